/*
 * Implements the transport fake. Each overridden engine call appends one space-joined text line to
 * the shared Log, and queries answer from the public fields the test sets. Fade and FadeTo park
 * their completion under the engine's own mutex until the test takes it or runs it on a separate
 * thread. The Log has its own mutex, so calls from engine or worker threads are recorded without
 * racing the test's reads.
 */
#include "TransportFakeEngine.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

// Joins the parts with single spaces through a fold over the comma operator: the first part gets
// an empty separator, then `first` flips. So Line("SetVolume", 0.5, 2) gives "SetVolume 0.5 2".
// Floats use default stream formatting, so 3.0f prints as "3".
template <class... Parts>
std::string Line(const Parts&... parts)
{
    std::ostringstream out;
    bool first = true;
    ((out << (first ? "" : " ") << parts, first = false), ...);
    return out.str();
}

} // namespace

void TransportFakeEngine::Log::Add(std::string call)
{
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

// Returns a copy taken under the lock, so a test can read it while other threads keep adding.
std::vector<std::string> TransportFakeEngine::Log::Calls() const
{
    const std::lock_guard lock(mutex_);
    return calls_;
}

// Counts exact whole-line matches only: "Pause" does not match a recorded "Pause true".
int TransportFakeEngine::Log::Count(const std::string& call) const
{
    const std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
}

void TransportFakeEngine::Log::Clear()
{
    const std::lock_guard lock(mutex_);
    calls_.clear();
}

TransportFakeEngine::TransportFakeEngine() = default;

TransportFakeEngine::~TransportFakeEngine() = default;

std::function<void()> TransportFakeEngine::TakeCompletion()
{
    const std::lock_guard lock(mutex_);
    // Leaves the slot null, so a second take or run before another fade finds nothing.
    return std::exchange(completion_, nullptr);
}

void TransportFakeEngine::RunCompletionOnThread()
{
    std::function<void()> completion = TakeCompletion();
    // With no pending completion (none started, or already taken) this throws instead of doing
    // nothing.
    if (!completion)
        throw std::logic_error("no fade was started");
    // The completion runs on a new thread, as the engine runs it, and the join means its effects
    // are done when this returns.
    std::thread(std::move(completion)).join();
}

float TransportFakeEngine::LastFadeSeconds() const
{
    const std::lock_guard lock(mutex_);
    return lastFadeSeconds_;
}

void TransportFakeEngine::Shutdown()
{
    log->Add("Shutdown");
}

bool TransportFakeEngine::IsStopped()
{
    // Reads the atomic once. Any non-negative value decides (0 for not stopped, anything else for
    // stopped), while the default -1 falls back to the playing and paused fields.
    const int answer = stoppedAnswer;
    return answer >= 0 ? answer != 0 : !playing && !paused;
}

void TransportFakeEngine::Play()
{
    log->Add("Play");
}

void TransportFakeEngine::Stop()
{
    log->Add("Stop");
}

void TransportFakeEngine::Pause(bool fadeCompleted)
{
    log->Add(Line("Pause", fadeCompleted ? "true" : "false"));
}

void TransportFakeEngine::Continue()
{
    log->Add("Continue");
}

void TransportFakeEngine::FlowControlExit()
{
    log->Add("FlowControlExit");
}

void TransportFakeEngine::NextSong()
{
    log->Add("NextSong");
}

void TransportFakeEngine::PrevSong()
{
    log->Add("PrevSong");
}

void TransportFakeEngine::LoadSong(const std::string& song)
{
    log->Add(Line("LoadSong", song));
}

bool TransportFakeEngine::SeekToBar(const std::string& barText)
{
    log->Add(Line("SeekToBar", barText));
    // The attempt is logged even for unknown bars. The answer is only whether the exact text is in
    // knownBars, so "01" fails where "1" succeeds.
    return knownBars.count(barText) > 0;
}

void TransportFakeEngine::SeekToNextMeasure()
{
    log->Add("SeekToNextMeasure");
}

void TransportFakeEngine::SeekToPreviousMeasure()
{
    log->Add("SeekToPreviousMeasure");
}

void TransportFakeEngine::SeekRight()
{
    log->Add("SeekRight");
}

void TransportFakeEngine::SeekLeft()
{
    log->Add("SeekLeft");
}

bool TransportFakeEngine::GetIsPlaying()
{
    return playing;
}

bool TransportFakeEngine::GetIsPaused()
{
    return paused;
}

bool TransportFakeEngine::GetIsFaded()
{
    return faded;
}

void TransportFakeEngine::Fade(std::function<void()> completion, float seconds)
{
    // The call is logged before the engine mutex is taken, so the two mutexes are never held
    // together.
    log->Add(Line("Fade", seconds));
    const std::lock_guard lock(mutex_);
    completion_ = std::move(completion);
    lastFadeSeconds_ = seconds;
}

void TransportFakeEngine::FadeTo(std::function<void()> completion, float seconds, float target)
{
    // The target is recorded in the line but not kept; only the time and the completion are
    // stored.
    log->Add(Line("FadeTo", seconds, target));
    const std::lock_guard lock(mutex_);
    completion_ = std::move(completion);
    lastFadeSeconds_ = seconds;
}

void TransportFakeEngine::CancelFade()
{
    log->Add("CancelFade");
}

Interface::SongNameMap TransportFakeEngine::GetSongNamesBySongNumber()
{
    if (throwOnSongList)
        throw std::runtime_error("the song list cannot be read");
    return songs;
}

TL::TimelineSequence<TL::BarsBeats> TransportFakeEngine::GetBarsBeats(const std::string& song)
{
    if (songsWithoutBars.count(song) > 0)
        throw std::runtime_error("no bars for song " + song);
    // Songs not in songsWithoutBars get an empty sequence.
    return {};
}

std::string TransportFakeEngine::GetCurrentSongNumber()
{
    return currentSong;
}

CL::Editor* TransportFakeEngine::GetChangeLogEditor()
{
    return &editor;
}

void TransportFakeEngine::SetOutputDeviceUid(const std::string& uid)
{
    log->Add(Line("SetOutputDeviceUid", uid));
    // The empty uid stands for the default device and is always accepted; any other must be in
    // knownDevices. Logging comes first, so a refused device still shows in the record.
    if (!uid.empty() && knownDevices.count(uid) == 0)
        throw std::invalid_argument("Audio output device '" + uid + "' is not available.");
}

void TransportFakeEngine::SetVolume(double gain, int volumeType)
{
    log->Add(Line("SetVolume", gain, volumeType));
}

void TransportFakeEngine::UpdateNetworks(const std::vector<CL::NetworkPath>& networks)
{
    std::string line = "UpdateNetworks";
    // Each destination is appended as address:port after a space, in the order given.
    for (const CL::NetworkPath& network : networks)
        line += " " + network.IpAddress() + ":" + std::to_string(network.port);
    log->Add(line);
    // The line is logged before the throw, and a throw leaves the editor's destinations as they
    // were.
    if (throwOnUpdateNetworks)
        throw std::runtime_error("The change log is read-only.");
    // As the engine does: the log holds the destinations.
    editor.UpdateNetworks(networks);
}

void TransportFakeEngine::SetOscControlDefaultPort(std::uint16_t port)
{
    log->Add(Line("SetOscControlDefaultPort", port));
}

void TransportFakeEngine::DoOscProcessing(bool on)
{
    log->Add(Line("DoOscProcessing", on ? "true" : "false"));
}
