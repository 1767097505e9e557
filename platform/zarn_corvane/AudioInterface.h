#pragma once

#include "Clock.h"
#include "Interface.h"
#include "MidiInputBackend.h"
#include "PlaybackCore.h"
#include "PlayerOscCallback.h"
#include "ShowDefinition.h"
#include "ShowRender.h"
#include "SteadyClock.h"
#include "ThreadPriority.h"
#include "zarn_core/ChangeLogRepairs.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace zarn::midi {
class MidiCommandCenter;
}
namespace zarn::audio {
class AudioOutput;
class CueScheduler;
class FrameRing;
class PulseDevices;
class UnderrunWatch;
}

// The engine: plays one show folder in musical time on its own clock thread, keeps the
// show's change log, and reports through the core library's notification hub. Its members
// are defined by responsibility: AudioInterface.cpp (start, end, MIDI), AudioInterfaceCore.cpp
// (the core's owner, commands at block boundaries, the render's block, the control thread),
// AudioInterfaceDevices.cpp (devices, output paths, losses, underruns),
// AudioInterfaceCues.cpp (cues timed and sent), AudioInterfaceDelivery.cpp (the delivery
// queue), AudioInterfaceChangeLog.cpp and AudioInterfaceSongs.cpp (transport, the songs'
// reads). Outgoing cues leave through PlayerOscCallback, an interface this floor owns and the
// OSC layer implements, so the engine includes nothing of it. Its start
// removes the temporary files of saves and fetches that were killed
// (zarn::AtomicFile::RemoveLeftovers, CL::FetchTemporary::RemoveLeftovers) from the show
// folder before it reads the logs.
//
// The musical position advances by the frames rendered (zarn::audio::ShowRender), so the
// output is the clock: a PulseAudio device, or without one a null output consuming frames
// at real time; a clock given in the options (the tests' manual clock) instead steps the
// same render code itself.
//
// Threads: the output's render thread (renders blocks and advances the playback core; real
// time where the system allows), a control thread (with a clock given in the options it is
// the clock: it renders each step; else it prepares the songs' streams when playback moved
// on by itself, answers underruns and expires MIDI learning, and sleeps while the output
// idles), a delivery thread (hands out notifications, OSC cues and fade completions in the
// order they arose, without holding the engine's lock), the MIDI input thread and the disk
// reader.
//
// The render thread takes no lock. The playback core and everything a block touches (the
// render graph, the routing, the cue timing, the delivery queue's producing side, the
// published state) belong to one owner at a time, named by an atomic word: the render
// thread for each block, or else a thread that holds `mutex_`. Every other thread serialises
// itself on `mutex_`, which the render never takes, and reaches the core through RunOnCore: the
// command waits in a one-place mailbox, the render runs it at the start of its next block
// (a block boundary) and says it is done, and the caller, still holding `mutex_`, goes on.
// An output that does not pull (idle, just opened, lost, or a clock in the options) would
// never come, so the caller takes the core itself: it withdraws its command and owns the
// core for that moment (the render only ever tries the word; a block that finds it taken
// plays silent and its frames are owed, rendered without sound at the next block, so the
// position stays the frames the device played). What the screens read of playback
// (playing, paused, faded, the song, the tick, the volume) is published by the core's
// owner after every block and command and read without any lock (State); the rarer reads
// (grids, bar texts, the change log) take `mutex_` and read only what commands change (the
// flow, the editor), never what a block moves. The change log's events reach the core only
// as the flow copy BuildFlowLocked makes, on the caller's thread. The MIDI thread keeps its
// own state behind its own lock and reaches the engine through its locked members. So every
// change of what these threads read takes `mutex_` as well: it goes through an engine
// member, never through the program writing to the editor pointer (Interface.h lists the
// paths).
class AudioInterface : public Interface
{
public:
    struct Options
    {
        std::shared_ptr<zarn::player::Clock> clock;               // null: the steady clock
        std::unique_ptr<zarn::midi::MidiInputBackend> midiInput;  // null: the system's MIDI input
        bool sound = true;                                        // render the songs' audio files
        std::function<void()> startupHook;                        // runs on the clock thread at start-up
        // Sees every block rendered, after it is rendered (render or clock thread). Tests
        // and measurements listen through it.
        std::function<void(const float* interleavedStereo, int frames)> renderTap;
        // Sees every cue the cue thread sends, just before it goes, with the moment it was
        // due (when its frame is heard). For measurements.
        std::function<void(const CL::Osc& cue, std::chrono::steady_clock::time_point due)> cueTap;
        // Runs on the control thread when it has taken in a lost device, before it watches for
        // the device's return. Tests bring a device back there, at the worst moment.
        std::function<void()> lossTap;
        // Where the engine's lines for the operator's console about its sound go (a device's
        // underruns, its buffer enlarged, notices lost); null: standard error. Any engine
        // thread but the render thread.
        std::function<void(const std::string& line)> consoleLine;
        // Runs at the moments where the timing of threads decides the order of things
        // (RenderMoment; on the render thread but for kLevelPosted). Tests hold the render
        // there to force an order.
        std::function<void(int moment)> renderMoment;
    };
    // The render's moments for Options::renderMoment.
    enum RenderMoment : int {
        // A block has begun; the levels posted and the command waiting are taken next.
        kBlockBoundary = 0,
        // The render, quiet for long enough, is about to ask its output to idle and looks
        // for levels posted before it does.
        kIdleDecision = 1,
        // A level has been posted (the poster's thread, before it looks whether the render
        // is there to take it).
        kLevelPosted = 2,
    };

    static constexpr int kSampleRate = 48000;

    static constexpr const char* kShowFileName = "show.json";
    static constexpr const char* kMidiSettingsFileName = "midi_commands.json";

    AudioInterface(const std::string& showFolder, const std::string& dataFolder,
                   std::shared_ptr<zarn::PlayerOscCallback> oscCallback, Options options);
    ~AudioInterface() override;

    // Rethrows, on the caller's thread, the first failure of an engine thread's start-up.
    void ThrowIfThreadExceptions();
    // Blocks until everything queued for delivery so far has been handed out.
    void WaitForDeliveries();
    bool WaitForHandOvers(std::chrono::milliseconds patience) override;
    // Engine threads alive in this process (clock and delivery threads of every engine).
    static int LiveEngineThreads();
    // Where the sound stands (for diagnostics and tests): empty when playing or silent by
    // choice; else why it is silent (no device), the audio files that cannot be played and
    // the show's warnings, one a line.
    std::string GetSoundProblem() override;
    // Whether a device renders the engine's sound (not the null output).
    bool IsSoundActive();
    // Whether the output stands idle: stopped, paused, faded out or held at a caesura, with
    // what was rendered played out, it pulls no frames (a stream is corked, the null
    // output's clock stands) until a command needs time again. Any thread.
    bool IsIdle();
    // Frames rendered so far (for tests and measurements): every frame the core advanced by.
    int64_t FramesRendered() const { return framesRendered_.load(std::memory_order_relaxed); }
    // Blocks the output played silent because a command's thread held the core when the
    // block came (it took the core, the output seeming idle or absent; the frames are owed
    // and the position stays exact). Any thread.
    int64_t SilentBlocks() const { return silentBlocks_.load(std::memory_order_relaxed); }
    // Whether a command waits in the mailbox for the render's next block (for tests). Any
    // thread.
    bool CommandWaiting() const { return coreTask_.load(std::memory_order_acquire) != nullptr; }
    // The driving device's underruns since its output opened, and the buffer the server
    // granted it (0 without a device). For tests and measurements; any thread.
    int64_t OutputUnderruns();
    double OutputBufferSeconds();
    // How the driving output's render thread got scheduled (said on the console once known:
    // "Audio render thread on <device>: real-time priority (SCHED_FIFO 4)"). Any thread.
    zarn::audio::ThreadPriority RenderPriority();
    // The buffer asked of a device's stream until its underruns call for more.
    static constexpr double kOutputBufferSeconds = 0.010;
    // Notices the delivery queue could not keep because its receiver took none for so long
    // that the ring filled (said on standard error once it takes them again). Any thread.
    uint64_t LostDeliveries() const { return lostTotal_.load(std::memory_order_relaxed); }
    // How long a pulling output may go without a block before a command stops waiting for
    // it and takes the core itself (a device lost or a stream not yet started).
    static constexpr std::chrono::milliseconds kRenderAbsence{50};

    void Shutdown() override;
    bool IsStopped() override;
    void Play() override;
    void Stop() override;
    void Pause(bool fadeCompleted) override;
    void Continue() override;
    void FlowControlExit() override;
    void NextSong() override;
    void PrevSong() override;
    void LoadSong(const std::string& song) override;
    void LoadSongAtTime(const std::string& song, uint32_t tick) override;
    void Seek(uint32_t tick) override;
    bool SeekToBar(const std::string& barText) override;
    void SeekToNextMeasure() override;
    void SeekToPreviousMeasure() override;
    void SeekRight() override;
    void SeekLeft() override;
    bool GetIsPlaying() override;
    bool GetIsPaused() override;
    bool GetIsFaded() override;

    void Fade(std::function<void()> completion, float seconds) override;
    void FadeTo(std::function<void()> completion, float seconds, float target) override;
    void CancelFade() override;

    SongNameMap GetSongNamesBySongNumber() override;
    std::string GetCurrentSongNumber() override;
    bool SongExists(const std::string& song) override;
    std::string GetActualSongNumber(const std::string& song) override;
    uint8_t GetAttacca(const std::string& song) override;
    void SetAttacca(const std::string& song, uint8_t state) override;
    uint32_t GetSongLength(const std::string& song) override;
    uint32_t GetSongStartTickIndex(const std::string& song) override;
    uint32_t GetSongAudioStartTick(const std::string& song) override;
    uint32_t GetSongAudioEndTick(const std::string& song) override;
    uint32_t GetMinStartTickIndex() override;
    uint32_t GetCurrentStartTickIndex() override;
    uint32_t GetTickIndex() override;
    std::string GetBarString(uint32_t tick) override;
    TL::TimelineSequence<TL::BarsBeats> GetBarsBeats(const std::string& song) override;
    TL::TimelineSequence<TL::BarsBeats> GetBarsBeats(const std::string& song, bool applyClicks) override;
    TL::BarsBeats GetBarBeatByTick(uint32_t tick) override;
    TL::BarsBeats GetBarBeatByTick(uint32_t tick, bool applyClicks, bool atOrBefore) override;
    TL::BarsBeats GetBarBeatLeftByTick(uint32_t tick) override;
    uint32_t GetAvailableShiftAfterBarBeat(uint32_t tick, bool applyClicks) override;
    std::vector<int> GetClickValues(uint32_t start, uint32_t end) override;
    std::pair<std::string, uint32_t> LookupPage(unsigned page) override;

    CL::Editor* GetChangeLogEditor() override;
    void SetChangelogFilename(const std::string& fileName) override;
    void LoadNewChangeLog() override;
    std::string SaveChangelog(int major, int minor) override;
    std::string GetChangelogFilename() override;
    std::string GetLogVersion() override;
    const CL::SongLog* GetSongLog() override;
    TL::Timeline GetTimeline() override;
    std::vector<cmn::ZarnEvent*> GetMarkers() override;
    std::vector<std::unique_ptr<cmn::ZarnEvent>> GetChangeLogPanelEvents() override;
    std::string GetModifiedClickEditLog() override;
    std::string GetTempoScaleWarnings() override;
    unsigned GetInvertedLoopEventCount() override;
    std::string GetInvertedLoopEventDescription() override;
    const std::vector<CL::NetworkPath>& GetNetworks() override;
    CL::NetworkPath GetNetwork(const std::string& networkId) override;
    void UpdateNetworks(const std::vector<CL::NetworkPath>& networks) override;
    const std::map<std::string, CL::OutputPath>& GetOutputPathMap() override;
    void onAddOutputhPath(const CL::OutputPath& path) override;
    void onRemoveOutputhPath(const CL::OutputPath& path) override;
    std::string GetAccountData() override;

    void SetOutputDeviceUid(const std::string& uid) override;
    std::string GetOutputDeviceUid() override;
    void SetVolume(double gain, int volumeType = 1) override;
    double GetVolume() override;

    void SetOscControlDefaultPort(uint16_t port) override;
    void DoOscProcessing(bool on) override;

    std::vector<MidiEndPoint> GetMidiSources() override;
    void SetMidiSource(int index) override;
    bool HasMidiSource() override;
    uint8_t GetConnectedSourceIndex() override;
    std::map<uint8_t, std::string> GetCommandNames() override;
    std::map<uint8_t, MidiCommandRecord> GetLearnedCommands() override;
    bool IsMidiCommandLearning(uint8_t id) override;
    std::vector<int> GetAllowedCommandStatuses() override;
    void SetMidiCommand(uint8_t id, uint8_t status, uint8_t channel, uint8_t note) override;
    void LearnMidiCommand(uint8_t id) override;
    std::string GetMidiProblem() override;

private:
    struct Delivery
    {
        enum class Type { Notice, Cue, Completion } type = Type::Notice;
        uint64_t sequence = 0; // the order items were queued in
        zarn::player::EngineNotice notice;
        zarn::player::PlaybackCore::CueDispatch cue;
        zarn::player::PlaybackCore::Completion completion;
    };

    // A command: runs f on the core (RunOnCore), then queues the core's output, publishes
    // the state, makes the songs ready and wakes an idle output when time moves again.
    template <class F> auto Locked(F&& f)
    {
        std::unique_lock lock(mutex_);
        return LockedHeld(lock, std::forward<F>(f));
    }
    template <class F> auto LockedHeld(std::unique_lock<std::mutex>& lock, F&& f)
    {
        using Result = decltype(f());
        std::conditional_t<std::is_void_v<Result>, bool, Result> result{};
        uint8_t done = 0;
        auto command = [&] {
            const uint64_t generation = CommandStartLocked();
            if constexpr (std::is_void_v<Result>)
                f();
            else
                result = f();
            done = CommandDoneLocked(generation);
        };
        RunOnCore(command);
        FinishCommand(lock, done);
        if constexpr (!std::is_void_v<Result>)
            return result;
    }
    uint64_t CommandStartLocked();
    // What the command leaves to do once it is done: wake the idle outputs (and the control
    // thread); time moves (a control thread asleep for good must look again).
    static constexpr uint8_t kWakeOutputs = 1;
    static constexpr uint8_t kTimeMoves = 2;
    uint8_t CommandDoneLocked(uint64_t generation);
    void FinishCommand(std::unique_lock<std::mutex>& lock, uint8_t done);
    // With `mutex_` held: runs f as the core's owner, on the render thread at its next
    // block or, when the render does not come, on this one. f's exceptions reach the caller.
    template <class F> void RunOnCore(F& f)
    {
        RunTaskOnCore([](void* context) { (*static_cast<F*>(context))(); }, &f);
    }
    void RunTaskOnCore(void (*run)(void*), void* context);
    bool RenderAbsent() const;
    // Levels (the output volume, a fade to a level) only matter as the latest: a caller posts
    // them and goes on, and the core's owner applies what waits at its next block or command,
    // before the command. No stream of them (a fader, a desk's flood) waits for the render.
    // Posting: with `mutex_` held. Applying: the core's owner.
    void PostVolumeHeld(double gain);
    void PostFadeToHeld(std::function<void()> completion, double seconds, double target);
    void ApplyPostedLevels();
    bool LevelsPosted() const;
    // After a post: an output that went idle (or is absent) before it took the level gets it
    // from a command of this thread, which wakes it where the level needs time.
    void SettlePostedHeld(std::unique_lock<std::mutex>& lock);
    // A completion that found the delivery ring full and can never run (a retired fade's, a
    // finished one a later one replaced) is parked by the core's owner, who must not free it
    // (the render thread among them); a thread that may free destroys it: the delivery
    // thread, the control thread at each look, a command's or a poster's thread when done.
    // Each parked completion was one fade, and every fade is started by a command or a post,
    // which drain what waits: far fewer than the room wait at any time.
    void ParkCompletion(std::function<void()>& completion); // the core's owner
    void DropParkedCompletions();                          // any thread but the render's, no lock held
    void TakeCore();
    void ReleaseCore();
    bool QueueOutputLocked(); // true when something was queued
    void QueueNotice(zarn::player::EngineEventKind kind, int value);
    // Any thread, without the engine's lock: the MIDI activity blink, a latest value.
    void NoteMidiActivity();
    // The producing side: the core's owner.
    Delivery& QueuedAt(uint64_t index);
    Delivery& QueuedSlot();
    void PushQueued(Delivery& d);
    void PushNoticeQueued(zarn::player::EngineNotice&& notice);
    void SignalDelivery();
    // The taking side, under queueMutex_.
    void TakeFresh();
    bool DeliveryWaiting();
    uint64_t FirstWaitingSequence(); // UINT64_MAX: none
    void TakeNextDelivery(Delivery& d);
    void ClearQueue();
    void Deliver(Delivery& d);
    void ClockLoop(zarn::player::Clock::Duration startTime);
    void DeliveryLoop();
    void StartThreads(std::function<void()> startupHook);
    void StopThreads();
    void RunMidiCommand(uint8_t id);
    zarn::midi::MidiCommandCenter* Midi();
    // The songs to make ready, noted by the core's owner after a command or a step
    // (ShowRender::Wanted); then, with `mutex_` held but not as the owner, they are built and
    // put in place (Build, Install as the core's owner, DropReleased) and their problems taken.
    void NoteWishLocked();
    void PrepareSoundHeld();
    zarn::audio::ShowRender::Wish wish_;
    // What the screens read of playback, published after every change of it (a block
    // rendered, a command) by whoever holds `mutex_`, and read without it: the render's lock
    // is not the screens' to take.
    struct State
    {
        bool playing = false, paused = false, faded = false;
        bool sounding = false; // playing and not held at a caesura
        int32_t song = -1;
        uint32_t tick = 0, startTick = 0;
        double volume = 1.0;
    };
    void PublishStateLocked(int64_t framesAdded);
    State ReadState() const;
    void RenderStepLocked(double seconds);
    void RenderDeviceBlock(zarn::audio::AudioOutput& output, float* out, int frames);
    void TakeSoundProblemsLocked();
    // Has idle outputs pull again and the control thread step again. Never with `mutex_` held.
    void WakeOutputs();
    bool MidiLearning();
    static bool IsSilent(const float* samples, int frames);
    static void OnRenderPiece(void* self, int64_t frame);
    void ScheduleCuesLocked(int64_t frame);
    void SendCue(uint32_t slot, uint64_t sequence, std::chrono::steady_clock::time_point due);
    void PublishNetworksLocked();
    std::string DeviceOfPathLocked(const std::string& path) const;
    std::string OutputDeviceLocked() const;
    // Opens the device the click's path plays on (it drives the show) and one output for
    // every other device a path of the show is bound to. Never with `mutex_` held.
    // The driving device is reopened only when asked or when it changed.
    void OpenOutputs(bool reopenDriving);
    void OpenPathOutputs(const std::vector<std::string>& devices);
    void ForgetLostDevices();
    // Underruns: each PulseAudio output's are looked at by the control thread, said on the
    // console once a minute and answered with a larger buffer when they recur (the device's
    // buffer is kept for its next output). Under outputMutex_ where it says so.
    double BufferTargetLocked(const std::string& device) const;
    void LookAtUnderrunsLocked(zarn::audio::AudioOutput* output, zarn::audio::UnderrunWatch* watch,
                               const std::string& device, bool flush);
    void RetireWatchLocked(zarn::audio::AudioOutput* output, std::unique_ptr<zarn::audio::UnderrunWatch>& watch,
                           const std::string& device);
    void LookAtUnderruns(bool flush);
    void ConsoleLine(const std::string& line);
    void OpenOutput(const std::string& device);
    void CloseOutput();
    void PlayOnAfterLoss();
    void DropLostPathOutputs();
    void WatchForReturnLocked();
    bool WatchDevicesLocked();
    void FollowDefault(); // under outputMutex_
    void ReopenReturnedDevices();

    std::unique_ptr<CL::Editor> MakeEditor(CL::ChangeLogData data, bool readOnly);
    // The show folder's newest log by CL::NewestLogIn, the rule the program's "newest local
    // log" follows too; an empty log when there is none.
    void LoadNewestChangeLog();
    // Refills the engine's editor in place when another change-log file is taken up: the
    // program keeps the pointer it fetched; the old file's undo history goes with it.
    void ReplaceEditorLocked(CL::Editor&& replacement);
    // The core's flow from the editor's change log, built on the caller's thread; a command
    // hands it to the core (SetFlow).
    zarn::player::FlowSnapshot BuildFlowLocked();
    std::string CurrentSongLocked() const;
    const std::vector<zarn::player::GridEntry>& CurrentGridLocked();
    const zarn::player::SongDefinition* FindSongLocked(const std::string& song) const;
    TL::TimelineSequence<TL::BarsBeats> ToSequence(const std::vector<zarn::player::GridEntry>& grid) const;
    double ClockSeconds() const;

    std::string showFolder_;
    std::string dataFolder_;
    std::shared_ptr<const zarn::player::ShowDefinition> show_;
    std::shared_ptr<zarn::player::Clock> clock_;
    // clock_ when the engine made it (no clock in the options): the control thread's, which
    // waits without stepping while the output idles.
    zarn::player::SteadyClock* const steadyClock_;

    // Serialises every thread but the render's; guards what follows up to the thread
    // section. What a block touches (the core, the render graph, the routing, the cue timing,
    // the queue's producing side, the published state) is the core owner's besides (coreOwner_).
    mutable std::mutex mutex_;
    std::unique_ptr<zarn::player::PlaybackCore> core_;
    // The current song's grid for the reads, by song index and flow generation.
    std::vector<zarn::player::GridEntry> gridCache_;
    int gridCacheSong_ = -1;
    uint64_t gridCacheFlow_ = 0;
    std::unique_ptr<CL::Editor> editor_;
    std::string changelogPath_;
    CL::ChangeLogRepairs repairs_;
    std::map<std::string, CL::OutputPath> outputPathMap_;
    // This machine's device per output path id: the show folder's device file at load, then
    // the program's later choices.
    std::map<std::string, std::string> pathDevices_;
    std::string pathDevicesProblem_;
    std::string outputDeviceUid_;
    std::shared_ptr<zarn::PlayerOscCallback> osc_;
    std::unique_ptr<zarn::midi::MidiInputBackend> pendingMidiInput_;
    std::unique_ptr<zarn::midi::MidiCommandCenter> midi_;
    std::atomic<zarn::midi::MidiCommandCenter*> midiPointer_{nullptr}; // midi_, read without the lock
    std::unique_ptr<zarn::audio::ShowRender> render_;
    zarn::player::PlaybackCore::Output taken_; // the core's output, its buffers reused
    std::vector<std::string> soundProblems_; // unreadable audio files, each once
    double carryFrames_ = 0.0;                // a clock step's fraction of a frame, carried on
    std::vector<float> stepBuffer_;           // a clock step's blocks

    // Where the render puts each stem of each song: lane 0 is the driving device's block,
    // lane k the ring of the k-th other device (paths bound to devices that could not be
    // opened play on the driving device).
    struct Routing
    {
        std::vector<std::shared_ptr<zarn::audio::FrameRing>> rings; // lane k at k - 1
        std::vector<std::vector<float>> staging;                    // a block per ring
        std::vector<std::vector<int>> stemLanes;                    // by song index, by stem
    };
    std::unique_ptr<Routing> routing_; // null: every stem on the driving device

    const bool sound_;
    const bool clockDriven_; // a clock was given: it steps the render, no output runs
    const std::function<void(const float*, int)> renderTap_;
    const std::function<void()> lossTap_;
    std::atomic<int64_t> framesRendered_{0}; // goes up inside the state's publication
    std::atomic<uint64_t> stateSequence_{0};
    std::atomic<uint64_t> stateFlags_{0};
    std::atomic<uint64_t> stateTicks_{0};
    std::atomic<double> stateVolume_{1.0};
    std::atomic<uint64_t> stateFadeGeneration_{0}; // the core's, stored before its completions are queued
    // The core's owner: 0 none, 1 the render thread, 2 a thread holding `mutex_`.
    std::atomic<int> coreOwner_{0};
    // A command waiting for the render's next block (set and withdrawn under `mutex_`, taken
    // by the render), and the count of those it ran: the caller sleeps on it (a futex).
    struct CoreTask
    {
        void (*run)(void* context);
        void* context;
    };
    std::atomic<CoreTask*> coreTask_{nullptr};
    // The posted levels: the volume as a word and counts; a fade to a level with its
    // completion through three buffers (the poster fills its own and swaps it into the
    // middle; the core's owner swaps the middle out and moves the completion into the core,
    // so nothing is allocated or freed there; a request replaced before it was taken is
    // freed by the poster when its buffer comes back).
    // A volume is pending while the count posted differs from the count applied; the owner
    // publishes the state before it counts one applied, so a read never sees neither.
    std::atomic<uint64_t> volumesPosted_{0};
    std::atomic<uint64_t> volumesApplied_{0};
    std::atomic<double> postedVolume_{1.0};
    struct PostedFade
    {
        std::function<void()> completion;
        double seconds = 0.0;
        double target = 0.0;
    };
    static constexpr uint8_t kPostedFresh = 4;
    std::array<PostedFade, 3> postedFades_{};
    std::atomic<uint8_t> postedFadeMiddle_{1};
    uint8_t postedFadeBack_ = 0;  // the poster's (under `mutex_`)
    uint8_t postedFadeFront_ = 2; // the core owner's
    std::atomic<uint32_t> coreTasksDone_{0};
    std::atomic<int64_t> renderBlockAt_{0}; // steady-clock nanoseconds at the render's last block
    std::atomic<int64_t> owedFrames_{0}; // the render thread's: frames played silent while a command held the core
    std::atomic<int64_t> silentBlocks_{0};
    // Set by a command's thread that held the core where time stood: what was owed is void.
    std::atomic<bool> owedVoid_{false};
    // Idling: the render has asked its output to stop pulling (set by the render as the
    // core's owner, taken back by the command that needs time again, which then wakes the
    // outputs); how long the render has been quiet (the core owner's).
    static constexpr double kIdleAfterSeconds = 0.2;
    std::atomic<bool> idleAsked_{false};
    // True only while the render, about to idle, looks for levels posted: a poster that sees
    // it (or idleAsked_) applies its level itself. Kept apart from idleAsked_ so that no
    // reader of that (the control thread, an other device's output) sees an idling the render
    // takes back at once.
    std::atomic<bool> idleLook_{false};
    // The control thread sleeps until woken (the output idles); a command after which time
    // moves wakes it, whatever it found of the idling.
    std::atomic<bool> controlAsleep_{false};
    const std::function<void(int)> renderMoment_;
    int64_t quietFrames_ = 0;

    // Cues while the output is the clock: each one the core hands out is timed, by the
    // core's owner, to the moment its frame is heard and sent then by the scheduler's thread.
    // What to send waits in a slot the scheduler's cue names; a slot is the producer's while
    // its state is free or its cue was cancelled (an older generation), the sender's while
    // it reads it.
    struct CueSlot
    {
        std::atomic<int> state{0}; // 0 free, 1 scheduled, 2 being read, 3 being written
        uint64_t sequence = 0;
        uint32_t generation = 0;
        uint32_t start = 0;
        uint64_t halts = 0; // haltCount_ when it was scheduled
        uint64_t pass = 0;  // the core's PositionGeneration when it was scheduled
        std::string id;
        std::string message;
        std::string networkId;
    };
    static constexpr int kCueSlots = 128;
    std::unique_ptr<CueSlot[]> cueSlots_;
    std::unique_ptr<zarn::audio::CueScheduler> cueScheduler_;
    const std::function<void(const CL::Osc&, std::chrono::steady_clock::time_point)> cueTap_;
    const std::function<void(const std::string&)> consoleLine_;
    uint64_t cueSequence_ = 0;  // the core owner's
    bool cuesRunning_ = false;   // the core owner's: the core played when its cues were last taken
    // Where playback last halted without moving (a pause, a fade's end), and how many times it
    // has: a cue scheduled before a halt for a tick past it is not sent (playing on sends it).
    std::atomic<double> haltTick_{0.0};
    std::atomic<uint64_t> haltCount_{0};
    // The cue thread's own record of the cues it sent lately, by tick, id and pass: the core
    // times a cue again when playback goes on after a halt, and a cue its first timing sent
    // already (a late render lets the clock reach a cue before the render does) is not sent
    // twice in one pass.
    struct SentCue
    {
        uint64_t pass = 0;
        uint64_t idHash = 0;
        uint32_t start = 0;
        bool used = false;
    };
    std::array<SentCue, 64> sentCues_{};
    size_t sentCueNext_ = 0;
    size_t cuesTimed_ = 0;       // the core owner's: the core's pending cues already scheduled
    int64_t blockStartFrame_ = 0; // the core owner's: the block being rendered
    std::chrono::steady_clock::time_point blockTime_{};
    double blockLatency_ = 0.0;
    std::atomic<double> outputLatency_{0.0}; // the last the output reported
    // The change log's destinations as the cue thread reads them (atomic_load/atomic_store).
    std::shared_ptr<const std::vector<CL::NetworkPath>> networks_;

    // Never taken by the render thread; not together with `mutex_` held.
    std::mutex outputMutex_;
    std::unique_ptr<zarn::audio::AudioOutput> output_;
    std::unique_ptr<zarn::audio::UnderrunWatch> outputWatch_; // with a PulseAudio output_
    bool outputPrioritySaid_ = false;
    std::map<std::string, double> bufferTargets_; // by device id: a buffer underruns asked for
    std::string outputDevice_; // what output_ was opened for
    std::string outputProblem_;
    std::atomic<bool> soundActive_{false};
    // The device went away: its thread says so, the control thread switches to the null
    // output (an output cannot be stopped from its own thread).
    std::mutex lostMutex_;
    std::string lostMessage_;
    const void* lostOutput_ = nullptr;
    std::atomic<bool> outputLost_{false};
    // The outputs of the devices other than the driving one, in lane order, each reading the
    // ring the render fills for it.
    struct PathOutput
    {
        std::string device;
        std::shared_ptr<zarn::audio::FrameRing> ring;
        std::unique_ptr<zarn::audio::AudioOutput> output;
        std::unique_ptr<zarn::audio::UnderrunWatch> watch;
        bool prioritySaid = false;
    };
    std::vector<PathOutput> pathOutputs_;       // under outputMutex_
    std::vector<std::string> pathOutputProblems_; // under outputMutex_
    // Under lostMutex_: devices of paths that went away, with what was said, not reopened
    // until the operator chooses again.
    std::vector<std::pair<std::string, std::string>> lostDevices_;
    std::atomic<bool> pathOutputLost_{false};
    // Watches the sinks once a device was lost, or from the moment the show plays on the
    // system's default device (under outputMutex_): a sink that appears has the control thread
    // reopen what waited for it, a new default has it move a show that plays on the default.
    std::unique_ptr<zarn::audio::PulseDevices> devicesWatch_;
    std::atomic<bool> deviceAdded_{false};
    std::atomic<bool> defaultChanged_{false};
    bool drivingLost_ = false; // under outputMutex_: the driving device went; the null output plays
    static constexpr const char* kLostSuffix = ". Sound is off until it returns or another device is chosen.";

    // What waits for the delivery thread, bounded and without a lock on the producing side
    // (the core's owner, one at a time): the items that must each arrive, in order, in a
    // single-producer ring of fixed size whose slots are reused (queuing allocates nothing);
    // the latest value of each kind that only matters as the latest, handed over through
    // three buffers of its own (the producer fills one, swaps it into the middle; the
    // delivery thread swaps the middle out); and a finished fade that found the ring full,
    // the same way. Each item carries the number it was queued under, and the delivery
    // thread hands out the lowest waiting. The ring holds many minutes of a show's ordered
    // notices; a receiver stalled for longer loses what does not fit, counted and said on
    // standard error (LostDeliveries). The producer bumps a counter the delivery thread
    // sleeps on (a futex), waking it only when it sleeps. The taking side's state and the
    // waiters (WaitForDeliveries, WaitForHandOvers) are under queueMutex_, which the
    // producer never takes.
    static constexpr size_t kQueueCapacity = 4096; // a power of two
    struct Handoff
    {
        static constexpr uint8_t kFresh = 4;
        std::array<Delivery, 3> buffers{};
        std::atomic<uint8_t> middle{1}; // an index, with kFresh while the producer left a value there
        uint8_t back = 0;                // the producer's
        uint8_t front = 2;               // the taking side's
        bool frontWaiting = false;       // the front holds a value not yet handed out
        std::atomic<uint64_t> sequence{0}; // the newest value's number, for the waiters
    };
    std::mutex queueMutex_;
    void Publish(Handoff& handoff, uint64_t sequence);
    std::condition_variable queueIdle_;
    std::vector<Delivery> queued_ = std::vector<Delivery>(kQueueCapacity);
    std::array<Handoff, zarn::player::kEngineEventKindCount> latest_{};
    Handoff overflowCompletion_;
    Delivery overflowScratch_; // the producer's: where an item goes that finds the ring full
    static constexpr size_t kParkedCapacity = 64; // a power of two
    std::array<std::function<void()>, kParkedCapacity> parked_{};
    std::atomic<uint64_t> parkedIn_{0};  // the producer's count
    std::atomic<uint64_t> parkedOut_{0}; // the destroyers' count, under parkedMutex_
    std::mutex parkedMutex_;             // the destroyers'; never the producer's
    bool delivering_ = false;
    uint64_t deliveringSequence_ = 0;
    // Ordered items ever queued and taken, the next number to give, and the items refused
    // while the ring was full, not yet said.
    std::atomic<uint64_t> pushed_{0};
    std::atomic<uint64_t> popped_{0};
    std::atomic<uint64_t> nextSequence_{0};
    std::atomic<uint64_t> lostDeliveries_{0};
    std::atomic<uint64_t> lostTotal_{0};
    std::atomic<uint32_t> queueSignal_{0};
    std::atomic<bool> deliverySleeping_{false};
    // The MIDI input's activity blink: every incoming message (clock, active sensing, a
    // fader's sweep) says only that something arrived, so it is a latest value handed over
    // by its own word, never through the core's owner: the newest blink's number plus one (0:
    // none waiting). Any thread sets it; the taking side moves it to midiBlink_ (under
    // queueMutex_), replacing a blink not yet handed out.
    std::atomic<uint64_t> midiActivity_{0};
    uint64_t midiBlink_ = 0; // the waiting blink's number plus one, 0: none

    std::mutex startupMutex_;
    std::condition_variable startupDone_;
    bool started_ = false;
    std::exception_ptr startupError_;

    std::atomic<bool> stopping_{false};
    std::atomic<bool> shutDown_{false};
    std::thread clockThread_;
    std::thread deliveryThread_;
};
