// The engine's life: its start (the show, the change log, the threads, the outputs), its end,
// and the MIDI centre's calls. The other parts of AudioInterface are in the files beside it.
#include "AudioInterface.h"

#include "AudioOutput.h"
#include "CueScheduler.h"
#include "FrameRing.h"
#include "MidiCommandCenter.h"
#include "OutputPathDevices.h"
#include "PulseDevices.h"
#include "RtMidiInputBackend.h"
#include "ShowRender.h"
#include "SteadyClock.h"
#include "UnderrunWatch.h"
#include "zarn_core/AtomicFile.h"
#include "zarn_core/Directories.h"
#include "zarn_core/FetchTemporary.h"
#include "zarn_core/MakeDirectoryIfNeeded.h"

#include <algorithm>
#include <filesystem>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace fs = std::filesystem;
using zarn::player::EngineEventKind;
using zarn::player::PlaybackCore;

namespace {

std::atomic<int> g_liveEngineThreads{0};
void NameThread(const char* name)
{
#if defined(__linux__)
    pthread_setname_np(pthread_self(), name);
#else
    (void)name;
#endif
}
class ThreadCount
{
public:
    ThreadCount() { ++g_liveEngineThreads; }
    ~ThreadCount() { --g_liveEngineThreads; }
};

} // namespace

AudioInterface::AudioInterface(const std::string& showFolder, const std::string& dataFolder,
                               std::shared_ptr<zarn::PlayerOscCallback> oscCallback, Options options)
    : showFolder_(showFolder)
    , dataFolder_(dataFolder)
    , clock_(options.clock ? options.clock : std::make_shared<zarn::player::SteadyClock>())
    , steadyClock_(options.clock ? nullptr : static_cast<zarn::player::SteadyClock*>(clock_.get()))
    , osc_(std::move(oscCallback))
    , pendingMidiInput_(std::move(options.midiInput))
    , sound_(options.sound)
    , clockDriven_(options.clock != nullptr)
    , renderTap_(std::move(options.renderTap))
    , lossTap_(std::move(options.lossTap))
    , renderMoment_(std::move(options.renderMoment))
    , cueTap_(std::move(options.cueTap))
    , consoleLine_(std::move(options.consoleLine))
{
    // A save killed before its rename left its temporary file beside the logs, a fetch killed
    // before its move its download: the show's start is the one moment that comes after, and
    // nothing else would ever take them away.
    zarn::AtomicFile::RemoveLeftovers(showFolder_);
    CL::FetchTemporary::RemoveLeftovers(showFolder_);

    show_ = std::make_shared<const zarn::player::ShowDefinition>(
        zarn::player::ShowDefinition::LoadFromFile((fs::path(showFolder_) / kShowFileName).string()));
    directories.SetShowDirectory(showFolder_);
    pathDevices_ = zarn::player::OutputPathDevices::Read(showFolder_, &pathDevicesProblem_);
    LoadNewestChangeLog();
    core_ = std::make_unique<PlaybackCore>(show_);
    taken_.Reserve(); // the core's output goes back and forth between it and the core's own
    core_->SetFlow(BuildFlowLocked());
    PublishNetworksLocked();
    zarn::audio::ShowRenderSettings settings;
    settings.sampleRate = kSampleRate;
    settings.maxBlockFrames = zarn::audio::AudioOutput::kMaxBlockFrames;
    // Stepped by hand, what is rendered must not depend on how fast the disk is.
    settings.waitForDisk = clockDriven_;
    render_ = std::make_unique<zarn::audio::ShowRender>(*core_, showFolder_, settings);
    if (!clockDriven_) {
        // The manual clock's steps hand cues to the callback with their delays instead, so
        // that what a test sees does not depend on real time.
        cueSlots_ = std::make_unique<CueSlot[]>(kCueSlots);
        for (int i = 0; i < kCueSlots; ++i) {
            // Room enough that filling a slot on the render thread does not allocate.
            cueSlots_[i].id.reserve(64);
            cueSlots_[i].message.reserve(256);
            cueSlots_[i].networkId.reserve(64);
        }
        cueScheduler_ = std::make_unique<zarn::audio::CueScheduler>();
        cueScheduler_->SetSendCallback(
            [this](const zarn::audio::CueScheduler::Cue& cue) { SendCue(cue.payload, cue.id, cue.deadline); });
        cueScheduler_->SetThreadCallbacks(nullptr, [this] {
            if (osc_)
                osc_->CueThreadFinished();
        });
        render_->SetPieceHook(&AudioInterface::OnRenderPiece, this);
        cueScheduler_->Start();
    }
    stepBuffer_.assign(static_cast<size_t>(zarn::audio::AudioOutput::kMaxBlockFrames) * 2, 0.0f);
    {
        std::lock_guard lock(mutex_);
        auto first = [this] {
            NoteWishLocked();
            QueueOutputLocked();
            PublishStateLocked(0);
        };
        RunOnCore(first);
        PrepareSoundHeld();
    }
    try {
        StartThreads(std::move(options.startupHook));
        OpenOutputs(true);
    } catch (...) {
        CloseOutput();
        StopThreads();
        throw;
    }
}

AudioInterface::~AudioInterface()
{
    try {
        Shutdown();
    } catch (...) {
    }
    StopThreads();
}

int AudioInterface::LiveEngineThreads()
{
    return g_liveEngineThreads.load();
}

void AudioInterface::StartThreads(std::function<void()> startupHook)
{
    deliveryThread_ = std::thread([this] {
        ThreadCount count;
        NameThread("corvane-deliver");
        DeliveryLoop();
    });
    clockThread_ = std::thread([this, hook = std::move(startupHook)] {
        ThreadCount count;
        NameThread("corvane-control");
        try {
            zarn::MakeDirectoryIfNeeded(dataFolder_);
            auto input = std::move(pendingMidiInput_);
            if (!input)
                input = std::make_unique<zarn::midi::RtMidiInputBackend>();
            zarn::midi::MidiCommandCenter::Handlers handlers;
            handlers.anyInput = [this] { NoteMidiActivity(); };
            handlers.learned = [this](uint8_t, int packed) { QueueNotice(EngineEventKind::LearnedMidiCommand, packed); };
            handlers.canceled = [this](uint8_t id) { QueueNotice(EngineEventKind::MidiCommandCanceled, id); };
            handlers.command = [this](uint8_t id) { RunMidiCommand(id); };
            auto midi = std::make_unique<zarn::midi::MidiCommandCenter>(
                std::move(input), (fs::path(dataFolder_) / kMidiSettingsFileName).string(), std::move(handlers));
            {
                std::lock_guard lock(mutex_);
                midi_ = std::move(midi);
                midiPointer_.store(midi_.get(), std::memory_order_release);
            }
            if (hook)
                hook();
        } catch (...) {
            // Start-up failed: the clock is never read, so nobody waits on it.
            std::lock_guard lock(startupMutex_);
            startupError_ = std::current_exception();
            started_ = true;
            startupDone_.notify_all();
            return;
        }
        // Attached before the constructor returns, so no step a caller takes is missed.
        const auto startTime = clock_->Attach();
        {
            std::lock_guard lock(startupMutex_);
            started_ = true;
        }
        startupDone_.notify_all();
        ClockLoop(startTime);
    });
    std::unique_lock lock(startupMutex_);
    startupDone_.wait(lock, [this] { return started_; });
}

void AudioInterface::ThrowIfThreadExceptions()
{
    std::exception_ptr error;
    {
        std::lock_guard lock(startupMutex_);
        error = startupError_;
    }
    if (error)
        std::rethrow_exception(error);
}

void AudioInterface::StopThreads()
{
    stopping_ = true;
    if (clock_)
        clock_->Wake();
    SignalDelivery();
    { std::lock_guard lock(queueMutex_); } // a waiter has either seen stopping_ or sleeps now
    queueIdle_.notify_all();
    const auto self = std::this_thread::get_id();
    for (std::thread* t : {&clockThread_, &deliveryThread_}) {
        if (!t->joinable())
            continue;
        if (t->get_id() == self)
            t->detach(); // shut down from one of our own callbacks: it ends on its own
        else
            t->join();
    }
    ClearQueue();
}

void AudioInterface::Shutdown()
{
    if (shutDown_.exchange(true))
        return;
    {
        std::lock_guard lock(mutex_);
        auto invalidate = [this] { core_->InvalidateCompletions(); };
        RunOnCore(invalidate);
    }
    // MIDI first: its thread feeds the queue.
    std::unique_ptr<zarn::midi::MidiCommandCenter> midi;
    {
        std::lock_guard lock(mutex_);
        midi = std::move(midi_);
        midiPointer_.store(nullptr, std::memory_order_release);
    }
    if (midi)
        midi->Shutdown();
    // The output first: its render thread feeds the queue and reads the core.
    CloseOutput();
    // Then the cue thread, which calls the OSC callback.
    if (cueScheduler_)
        cueScheduler_->Stop();
    StopThreads();
    midi.reset();
    std::lock_guard lock(mutex_);
    osc_.reset();
}

// MIDI calls never hold the engine lock: the input thread takes it to report, and
// closing a port waits for that thread.
zarn::midi::MidiCommandCenter* AudioInterface::Midi()
{
    // Without the engine's lock: the control thread asks at every step.
    return midiPointer_.load(std::memory_order_acquire);
}

std::string AudioInterface::GetMidiProblem()
{
    auto* midi = Midi();
    return midi ? midi->InputProblem() : std::string();
}

std::vector<MidiEndPoint> AudioInterface::GetMidiSources()
{
    auto* midi = Midi();
    return midi ? midi->GetSources() : std::vector<MidiEndPoint>{};
}

void AudioInterface::SetMidiSource(int index)
{
    if (auto* midi = Midi())
        midi->SetSource(index);
}

bool AudioInterface::HasMidiSource()
{
    auto* midi = Midi();
    return midi && midi->HasSource();
}

uint8_t AudioInterface::GetConnectedSourceIndex()
{
    auto* midi = Midi();
    return midi ? midi->ConnectedIndex() : 0;
}

std::map<uint8_t, std::string> AudioInterface::GetCommandNames()
{
    return zarn::midi::MidiCommandCenter::CommandNames();
}

std::map<uint8_t, Interface::MidiCommandRecord> AudioInterface::GetLearnedCommands()
{
    auto* midi = Midi();
    return midi ? midi->Learned() : std::map<uint8_t, MidiCommandRecord>{};
}

bool AudioInterface::IsMidiCommandLearning(uint8_t id)
{
    auto* midi = Midi();
    return midi && midi->IsLearning(id);
}

std::vector<int> AudioInterface::GetAllowedCommandStatuses()
{
    return zarn::midi::MidiCommandCenter::AllowedStatuses();
}

void AudioInterface::SetMidiCommand(uint8_t id, uint8_t status, uint8_t channel, uint8_t note)
{
    if (auto* midi = Midi())
        midi->SetCommand(id, status, channel, note);
}

void AudioInterface::LearnMidiCommand(uint8_t id)
{
    if (auto* midi = Midi())
        midi->Learn(id, ClockSeconds());
    // The control thread times the learning out, also while the output idles.
    if (steadyClock_)
        steadyClock_->Wake();
}
