// Over 800 lines on purpose: one state machine (the playhead, flow control, fades, volume and
// the cue look-ahead) whose every transition reads and writes the same members under the
// caller's one lock. Split by subject, each part would reach into the others' state; it stays
// one file, in the order of the header.
#include "PlaybackCore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

namespace zarn::player {

namespace {

// Events returns this by reference when there is no song or flow, so it has to outlive every
// caller.
const std::vector<FlowEvent> kNoEvents;
// JumpTo's cap on back-to-back jumps with no time between them: the 65th such jump is refused.
constexpr int kMaxJumpsWithoutTime = 64;

// Label sent with StatusFlowControl notices; any code other than vamp, repeat or skip gives an
// empty label.
const char* FlowLabel(char code)
{
    switch (code) {
    case flow_code::kVamp:
        return "Vamp";
    case flow_code::kRepeat:
        return "Repeat";
    case flow_code::kSkip:
        return "Skip";
    default:
        return "";
    }
}

// The kinds whose being in force shows in the flow-control status; AnnounceFlowState and
// ResetFlowState look only at these.
bool IsFlowLabelKind(char code)
{
    return code == flow_code::kVamp || code == flow_code::kRepeat || code == flow_code::kSkip;
}

} // namespace

// One time map per song, in show order, so maps_[i] belongs to show_->songs[i]. The flow starts
// empty, and EnterSong(0) loads the first song stopped.
PlaybackCore::PlaybackCore(std::shared_ptr<const ShowDefinition> show)
    : show_(std::move(show))
{
    if (!show_ || show_->songs.empty())
        throw std::invalid_argument("A show without songs cannot be played.");
    for (const auto& song : show_->songs)
        maps_.emplace_back(song);
    flow_ = FlowSnapshot::Build(*show_, {}, {});
    out_.Reserve();
    EnterSong(0, std::nullopt, false);
}

const SongTimeMap& PlaybackCore::TimeMapOf(const std::string& song) const
{
    const int i = show_->IndexOfSong(song);
    if (i < 0)
        throw std::invalid_argument("The show has no song \"" + song + "\".");
    return maps_[static_cast<size_t>(i)];
}

// active_ and passes_ are indexed in parallel with the vector returned here, so any change to
// song_ or flow_ must be followed by RebuildSongCaches.
const std::vector<FlowEvent>& PlaybackCore::Events() const
{
    if (song_ < 0)
        return kNoEvents;
    const SongFlow* flow = flow_.Find(show_->songs[static_cast<size_t>(song_)].number);
    return flow ? flow->events : kNoEvents;
}

// Loop passes survive a flow swap. They are keyed by code character plus id: an active repeat on
// pass 2 stays on pass 2 if the new flow has an event with the same code and id that still spans
// pos_.
void PlaybackCore::SetFlow(FlowSnapshot flow)
{
    std::map<std::string, int> activePasses;
    const auto& old = Events();
    for (size_t i = 0; i < old.size() && i < active_.size(); ++i) {
        if (active_[i])
            activePasses[std::string(1, old[i].code) + old[i].id] = passes_[i];
    }
    flow_ = std::move(flow);
    ++flowGeneration_;
    RebuildSongCaches();
    const auto& now = Events();
    for (size_t i = 0; i < now.size(); ++i) {
        auto it = activePasses.find(std::string(1, now[i].code) + now[i].id);
        if (it != activePasses.end() && now[i].start <= pos_ && pos_ < now[i].end) {
            active_[i] = true;
            passes_[i] = it->second;
        }
    }
    UpdateScale();
    // While holding at a caesura, ranges are not reactivated here; ReleaseHold resumes the arrival
    // at the hold tick.
    if (!holding_)
        ActivateRangesAt(Tick());
    // Cues already handed out ahead of the playhead are not handed out again.
    if (playing_ && lastCueTick_ >= pos_) {
        const double last = lastCueTick_;
        ResetCueCursor(last, false);
        lastCueTick_ = last;
    } else
        ResetCueCursor(pos_, !playing_);
}

// State 2 makes NextPlayableSong skip the song. State 1 carries playback into the next song at
// lengthTicks (HandleSongEnd). The caches and cue cursor are left as they are.
void PlaybackCore::SetAttacca(const std::string& song, uint8_t state)
{
    auto it = flow_.songs.find(song);
    if (it == flow_.songs.end())
        throw std::invalid_argument("The show has no song \"" + song + "\".");
    if (state > 2)
        throw std::out_of_range("Attacca state " + std::to_string(state) + " is not 0, 1 or 2.");
    it->second.attacca = state;
    ++flowGeneration_;
}

const std::string& PlaybackCore::CurrentSong() const
{
    static const std::string none;
    return song_ < 0 ? none : show_->songs[static_cast<size_t>(song_)].number;
}

// The 1e-9 nudge lets a position such as 479.9999999999, left by floating-point sums, count as
// tick 480; negative positions count as 0.
uint32_t PlaybackCore::Tick() const
{
    return static_cast<uint32_t>(std::floor(std::max(0.0, pos_) + 1e-9));
}

// The start moves past any cut covering it, repeating until nothing moves; with start 0 and cuts
// [0,480) and [480,960), the result is 960.
uint32_t PlaybackCore::StartTickOf(const std::string& song) const
{
    const SongDefinition* def = show_->FindSong(song);
    if (!def)
        throw std::invalid_argument("The show has no song \"" + song + "\".");
    uint32_t start = def->startTick;
    if (const SongFlow* flow = flow_.Find(song)) {
        for (bool moved = true; moved;) {
            moved = false;
            for (const auto& e : flow->events) {
                if (e.code == flow_code::kCut && e.start <= start && e.end > start) {
                    start = e.end;
                    moved = true;
                }
            }
        }
    }
    return start;
}

uint32_t PlaybackCore::CurrentStartTick() const
{
    return song_ < 0 ? 0 : StartTickOf(CurrentSong());
}

// With applyClicks, the click ranges and their values reshape the grid; without it, BuildGrid gets
// no ranges.
std::vector<GridEntry> PlaybackCore::GridOf(const std::string& song, bool applyClicks) const
{
    const SongTimeMap& map = TimeMapOf(song);
    std::vector<ClickRange> clicks;
    if (applyClicks) {
        if (const SongFlow* flow = flow_.Find(song)) {
            for (const auto& e : flow->events) {
                if (e.code == flow_code::kClick)
                    clicks.push_back({e.start, e.end, e.intValue});
            }
        }
    }
    return map.BuildGrid(clicks);
}

std::vector<FlowEvent> PlaybackCore::CurrentEvents(char code) const
{
    std::vector<FlowEvent> result;
    for (const auto& e : Events()) {
        if (e.code == code)
            result.push_back(e);
    }
    return result;
}

std::vector<ScaleRange> PlaybackCore::CurrentScales() const
{
    std::vector<ScaleRange> scales;
    for (const auto& e : Events()) {
        if (e.code == flow_code::kTempoScale)
            scales.push_back({e.start, e.end, e.floatValue});
    }
    return scales;
}

// TakeOutput hands the whole buffer over and leaves out_ empty. SwapOutput instead gives the core
// the caller's cleared containers, whose vectors keep their capacity.
PlaybackCore::Output PlaybackCore::TakeOutput()
{
    Output out;
    std::swap(out, out_);
    return out;
}

void PlaybackCore::SwapOutput(Output& into)
{
    into.notices.clear();
    into.cues.clear();
    into.completions.clear();
    // Clearing retired here destroys the old completions on the thread that calls SwapOutput.
    into.retired.clear();
    std::swap(into, out_);
}

void PlaybackCore::Notify(EngineEventKind kind, int value, std::string text)
{
    out_.notices.push_back({kind, value, std::move(text)});
}

void PlaybackCore::NotifyVolume()
{
    // Sent in thousandths of the effective gain: volume 0.8 under a fade gain of 0.5 gives 400.
    Notify(EngineEventKind::StatusVolume, static_cast<int>(std::lround(volume_ * fadeGain_ * 1000.0)));
    sinceVolumeNotice_ = 0.0;
}

void PlaybackCore::NotifyPlayhead()
{
    Notify(EngineEventKind::Playhead, static_cast<int>(Tick()));
    sincePlayheadNotice_ = 0.0;
}

// Boundaries are every tick where something may happen: the grid, tempo, meter and key points,
// pages, event starts, range ends, song length and end of material. They are sorted and unique, so
// AdvancePosition stops exactly on each.
void PlaybackCore::RebuildSongCaches()
{
    const auto& events = Events();
    // active_ and passes_ are resized even with no song, so they always match Events() in size.
    active_.assign(events.size(), false);
    passes_.assign(events.size(), 0);
    if (song_ < 0)
        return;
    const std::string& number = CurrentSong();
    grid_ = GridOf(number, true);
    const SongDefinition& def = maps_[static_cast<size_t>(song_)].Song();
    std::vector<uint32_t> b;
    for (const auto& g : grid_)
        b.push_back(g.tick);
    for (const auto& t : def.tempos)
        b.push_back(t.tick);
    for (const auto& m : def.meters)
        b.push_back(m.tick);
    for (const auto& k : def.keys)
        b.push_back(k.tick);
    for (const auto& p : show_->pages) {
        if (p.song == number)
            b.push_back(p.tick);
    }
    for (const auto& e : events) {
        b.push_back(e.start);
        if (e.IsRangeKind())
            b.push_back(e.end);
    }
    b.push_back(def.lengthTicks);
    b.push_back(def.EndOfMaterial());
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
    boundaries_ = std::move(b);
}

// Scanning from the latest event back means the latest-started active flow label wins; a skip
// reports pass 0. With none active, "ClearPickupBeat" clears the status.
void PlaybackCore::AnnounceFlowState()
{
    const auto& events = Events();
    for (size_t i = events.size(); i-- > 0;) {
        if (active_[i] && IsFlowLabelKind(events[i].code)) {
            Notify(EngineEventKind::StatusFlowControl, events[i].code == flow_code::kSkip ? 0 : passes_[i],
                   FlowLabel(events[i].code));
            return;
        }
    }
    Notify(EngineEventKind::StatusFlowControl, 0, "ClearPickupBeat");
}

// The kinds that were active are noted before clearing, so announce sends a reset notice only for
// what was in force. holding_ counts as flow because a caesura shows in the status.
void PlaybackCore::ResetFlowState(bool announce)
{
    const auto& events = Events();
    bool hadFlow = holding_, hadScale = false, hadTransposition = false, hadVamp = false;
    for (size_t i = 0; i < events.size() && i < active_.size(); ++i) {
        if (!active_[i])
            continue;
        const char c = events[i].code;
        hadFlow = hadFlow || IsFlowLabelKind(c);
        hadVamp = hadVamp || c == flow_code::kVamp;
        hadScale = hadScale || c == flow_code::kTempoScale;
        hadTransposition = hadTransposition || c == flow_code::kTransposition;
    }
    active_.assign(events.size(), false);
    passes_.assign(events.size(), 0);
    exitRequested_ = false;
    holding_ = false;
    UpdateScale();
    if (!announce)
        return;
    if (hadVamp)
        Notify(EngineEventKind::VampOff);
    if (hadScale)
        Notify(EngineEventKind::TempoScale, 0, SongTimeMap::ScaleText(1.0));
    if (hadTransposition)
        Notify(EngineEventKind::Transposition, 0);
    if (hadFlow)
        Notify(EngineEventKind::StatusFlowControl, 0, "ClearPickupBeat");
}

void PlaybackCore::UpdateScale()
{
    const auto& events = Events();
    scale_ = 1.0;
    for (size_t i = 0; i < events.size() && i < active_.size(); ++i) {
        if (active_[i] && events[i].code == flow_code::kTempoScale)
            scale_ = events[i].floatValue; // latest start wins: events are in start order
    }
    // Zero, a negative value or NaN falls back to 1.0, because AdvancePosition and
    // SecondsToNextBoundary divide by the rate.
    if (!(scale_ > 0.0))
        scale_ = 1.0;
}

// Callers pass an index into the current Events(). Vamp, repeat and skip update the status; tempo
// scale and transposition announce their new values; other kinds are only marked active.
void PlaybackCore::Activate(size_t i, int pass)
{
    const FlowEvent& e = Events()[i];
    active_[i] = true;
    passes_[i] = pass;
    switch (e.code) {
    case flow_code::kVamp:
        Notify(EngineEventKind::VampOn);
        Notify(EngineEventKind::StatusFlowControl, pass, "Vamp");
        break;
    case flow_code::kRepeat:
        Notify(EngineEventKind::StatusFlowControl, pass, "Repeat");
        break;
    case flow_code::kSkip:
        Notify(EngineEventKind::StatusFlowControl, 0, "Skip");
        break;
    case flow_code::kTempoScale:
        UpdateScale();
        Notify(EngineEventKind::TempoScale, 0, SongTimeMap::ScaleText(scale_));
        break;
    case flow_code::kTransposition:
        Notify(EngineEventKind::Transposition, e.intValue);
        break;
    default:
        break;
    }
}

void PlaybackCore::Deactivate(size_t i)
{
    const auto& events = Events();
    const FlowEvent& e = events[i];
    active_[i] = false;
    passes_[i] = 0;
    switch (e.code) {
    case flow_code::kVamp:
        Notify(EngineEventKind::VampOff);
        AnnounceFlowState();
        break;
    case flow_code::kRepeat:
    case flow_code::kSkip:
        AnnounceFlowState();
        break;
    case flow_code::kTempoScale:
        UpdateScale();
        Notify(EngineEventKind::TempoScale, 0, SongTimeMap::ScaleText(scale_));
        break;
    // After this range ends, the transposition reverts to the latest one still active, or to 0.
    case flow_code::kTransposition: {
        int value = 0;
        for (size_t j = 0; j < events.size(); ++j) {
            if (active_[j] && events[j].code == flow_code::kTransposition)
                value = events[j].intValue;
        }
        Notify(EngineEventKind::Transposition, value);
        break;
    }
    default:
        break;
    }
}

// Activates, at pass 1, every range covering tick except cuts, which act only when their start is
// crossed in ArriveAt. A playhead landing inside a range thus gets that range's effects.
void PlaybackCore::ActivateRangesAt(uint32_t tick)
{
    const auto& events = Events();
    for (size_t i = 0; i < events.size(); ++i) {
        const FlowEvent& e = events[i];
        if (e.IsRangeKind() && e.code != flow_code::kCut && e.start <= tick && tick < e.end && !active_[i])
            Activate(i, 1);
    }
}

// force announces everything in effect at tick (after a seek or song change); otherwise only what
// has a point exactly on tick. A forced page is the latest page at or before tick.
void PlaybackCore::AnnounceTimelineAt(uint32_t tick, bool force)
{
    const SongTimeMap& map = maps_[static_cast<size_t>(song_)];
    const SongDefinition& def = map.Song();
    if (!grid_.empty()) {
        const size_t g = SongTimeMap::IndexAtOrBefore(grid_, tick);
        if (force || grid_[g].tick == tick)
            Notify(EngineEventKind::BarBeat, 0, SongTimeMap::BarBeatText(grid_[g]));
    }
    auto pointHere = [&](const auto& points) {
        return std::any_of(points.begin(), points.end(), [&](const auto& p) { return p.tick == tick; });
    };
    if (force || pointHere(def.keys))
        Notify(EngineEventKind::Key, 0, SongTimeMap::KeyText(map.KeyAt(tick)));
    if (force || pointHere(def.tempos))
        Notify(EngineEventKind::Tempo, 0, SongTimeMap::TempoText(map.TempoAt(tick).bpm));
    if (force || pointHere(def.meters))
        Notify(EngineEventKind::Meter, 0, SongTimeMap::MeterText(map.MeterAt(tick)));
    const PageDefinition* page = nullptr;
    for (const auto& p : show_->pages) {
        if (p.song != def.number)
            continue;
        if (force ? (p.tick <= tick && (!page || p.tick >= page->tick)) : p.tick == tick)
            page = &p;
    }
    if (page)
        Notify(EngineEventKind::PageNum, static_cast<int>(page->page));
}

void PlaybackCore::AnnounceRangeValues()
{
    // Said whether or not a range is in force, so the banner never waits for a change to
    // learn what holds.
    Notify(EngineEventKind::TempoScale, 0, SongTimeMap::ScaleText(scale_));
    Notify(EngineEventKind::Transposition, CurrentTransposition());
}

// Notifies only when the gain actually changes.
void PlaybackCore::RestoreGain()
{
    if (fadeGain_ != 1.0) {
        fadeGain_ = 1.0;
        NotifyVolume();
    }
}

// The fadeGeneration_ bump gives fades started from now on a newer generation than any completion
// already queued.
void PlaybackCore::StopTransport(bool announce)
{
    playing_ = false;
    paused_ = false;
    faded_ = false;
    RetireFade();
    ++fadeGeneration_;
    RestoreGain();
    if (announce)
        Notify(EngineEventKind::PlaybackStopped);
}

void PlaybackCore::RetireFade()
{
    // Not destroyed here: this may be the render thread.
    if (fade_ && fade_->completion)
        out_.retired.push_back(std::move(fade_->completion));
    fade_.reset();
}

// Order matters, because Events() depends on song_. The old song's flow is reset with notices
// before song_ changes; the new song's caches are then rebuilt and cleared silently. tick is
// clamped to EndOfMaterial. keepPlaying, used for attacca, goes on with look-ahead cues; otherwise
// cues on the landing tick are queued at once.
void PlaybackCore::EnterSong(int index, std::optional<uint32_t> tick, bool keepPlaying)
{
    if (!keepPlaying)
        StopTransport(!IsStopped());
    if (song_ >= 0)
        ResetFlowState(true);
    song_ = index;
    RebuildSongCaches();
    ResetFlowState(false);
    const SongDefinition& def = show_->songs[static_cast<size_t>(index)];
    pos_ = tick ? std::min<uint32_t>(*tick, def.EndOfMaterial()) : CurrentStartTick();
    ++positionGeneration_;
    Notify(EngineEventKind::SongTitle, 0, def.title);
    Notify(EngineEventKind::SongLoaded, 0, def.number);
    AnnounceTimelineAt(Tick(), true);
    ActivateRangesAt(Tick());
    AnnounceRangeValues();
    NotifyPlayhead();
    if (keepPlaying && playing_) {
        ResetCueCursor(pos_, true);
        DispatchCues();
    } else {
        EnqueueCuesAt(Tick());
    }
}

// step is +1 or -1. Songs with attacca 2 are skipped, and songs without a flow entry are playable;
// the result is -1 when none is left.
int PlaybackCore::NextPlayableSong(int from, int step) const
{
    for (int i = from + step; i >= 0 && i < static_cast<int>(show_->songs.size()); i += step) {
        const SongFlow* flow = flow_.Find(show_->songs[static_cast<size_t>(i)].number);
        if (!flow || flow->attacca != 2)
            return i;
    }
    return -1;
}

// The cursor is exclusive at pos_: cues on the playhead were queued when it got there stopped, so
// they are not sent again.
void PlaybackCore::Play()
{
    if (playing_)
        return;
    faded_ = false;
    paused_ = false;
    // A fade still running keeps its gain; only a finished state is undone.
    if (!fade_)
        RestoreGain();
    playing_ = true;
    Notify(EngineEventKind::PlaybackStarted);
    NotifyPlayhead();
    ResetCueCursor(pos_, false);
    DispatchCues();
}

void PlaybackCore::Stop()
{
    // Stopped at the song's start already: nothing moves, and the cues there were handed over
    // when the playhead got there; handing them again would send them twice at the next start.
    const bool stayed = IsStopped() && !holding_ && pos_ == double(CurrentStartTick());
    StopTransport(true);
    ResetFlowState(true);
    pos_ = CurrentStartTick();
    ++positionGeneration_;
    NotifyPlayhead();
    AnnounceTimelineAt(Tick(), true);
    ActivateRangesAt(Tick());
    AnnounceRangeValues();
    if (!stayed)
        EnqueueCuesAt(Tick());
}

// Pausing is also allowed from the faded state (a halting fade ended). Leaving it drops the fade
// and restores full gain.
void PlaybackCore::Pause()
{
    if (paused_ || !(playing_ || faded_))
        return;
    if (faded_) {
        faded_ = false;
        RetireFade();
        ++fadeGeneration_;
        RestoreGain();
    }
    playing_ = false;
    paused_ = true;
    Notify(EngineEventKind::PlaybackPaused);
}

// Resumes ArriveAt at phase 1, which skips the loop, marker and caesura stage, so the same caesura
// cannot hold again.
bool PlaybackCore::ReleaseHold()
{
    if (!holding_)
        return false;
    holding_ = false;
    AnnounceFlowState();
    if (!playing_)
        Play();
    ArriveAt(holdTick_, 1);
    return true;
}

// The latest-started active skip is left by jumping to its end. The jump counter is reset because
// the operator asked for this jump.
bool PlaybackCore::LeaveSkip()
{
    const auto& events = Events();
    for (size_t i = events.size(); i-- > 0;) {
        if (active_[i] && events[i].code == flow_code::kSkip) {
            const uint32_t end = events[i].end;
            Deactivate(i);
            jumpsWithoutTime_ = 0;
            JumpTo(end);
            return true;
        }
    }
    return false;
}

void PlaybackCore::Continue()
{
    if (ReleaseHold())
        return;
    if (!playing_)
        Play();
    LeaveSkip();
}

// A loop is not left at once: exitRequested_ makes LoopWouldRepeat false, so the loop ends at its
// next end tick instead of going round.
void PlaybackCore::FlowControlExit()
{
    if (ReleaseHold() || LeaveSkip())
        return;
    const auto& events = Events();
    for (size_t i = 0; i < events.size(); ++i) {
        if (active_[i] && events[i].IsLoop())
            exitRequested_ = true;
    }
}

void PlaybackCore::NextSong()
{
    const int next = NextPlayableSong(song_, 1);
    if (next < 0) {
        Stop();
        return;
    }
    EnterSong(next, std::nullopt, false);
}

// Past the song's start, it restarts the current song; at the start, it goes to the previous
// playable song, or restarts the current one if there is none.
void PlaybackCore::PrevSong()
{
    if (Tick() > CurrentStartTick()) {
        EnterSong(song_, std::nullopt, false);
        return;
    }
    const int prev = NextPlayableSong(song_, -1);
    EnterSong(prev < 0 ? song_ : prev, std::nullopt, false);
}

void PlaybackCore::LoadSong(const std::string& song)
{
    const int i = show_->IndexOfSong(song);
    if (i < 0)
        throw std::invalid_argument("The show has no song \"" + song + "\".");
    EnterSong(i, std::nullopt, false);
}

void PlaybackCore::LoadSongAtTime(const std::string& song, uint32_t tick)
{
    const int i = show_->IndexOfSong(song);
    if (i < 0)
        throw std::invalid_argument("The show has no song \"" + song + "\".");
    EnterSong(i, tick, false);
}

// All ranges are reset, then those covering the target are reactivated. When playing, the
// inclusive cursor sends cues on the target through the look-ahead; when stopped, they are queued
// now.
void PlaybackCore::Seek(uint32_t tick)
{
    const SongDefinition& def = show_->songs[static_cast<size_t>(song_)];
    tick = std::min(tick, def.EndOfMaterial());
    ResetFlowState(true);
    pos_ = tick;
    ++positionGeneration_;
    NotifyPlayhead();
    AnnounceTimelineAt(tick, true);
    ActivateRangesAt(tick);
    AnnounceRangeValues();
    if (playing_) {
        ResetCueCursor(tick, true);
        DispatchCues();
    } else {
        EnqueueCuesAt(tick);
    }
}

// Bar numbers are compared as trimmed text, so " 12 " matches "12"; text that is all whitespace
// gives false.
bool PlaybackCore::SeekToBar(const std::string& barText)
{
    const auto first = barText.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return false;
    const auto last = barText.find_last_not_of(" \t\r\n");
    const std::string wanted = barText.substr(first, last - first + 1);
    for (const auto& bar : maps_[static_cast<size_t>(song_)].Bars()) {
        if (bar.number == wanted) {
            Seek(bar.tick);
            return true;
        }
    }
    return false;
}

void PlaybackCore::SeekToNextMeasure()
{
    const auto& map = maps_[static_cast<size_t>(song_)];
    for (const auto& bar : map.Bars()) {
        // Bars at or past the end of material are never targets.
        if (bar.tick > pos_ && bar.tick < map.Song().EndOfMaterial()) {
            Seek(bar.tick);
            return;
        }
    }
}

void PlaybackCore::SeekToPreviousMeasure()
{
    const auto& bars = maps_[static_cast<size_t>(song_)].Bars();
    for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
        if (it->tick < pos_) {
            Seek(it->tick);
            return;
        }
    }
}

std::vector<uint32_t> PlaybackCore::MarkerTicks() const
{
    std::vector<uint32_t> ticks;
    for (const auto& e : Events()) {
        if (e.code == flow_code::kMarker)
            ticks.push_back(e.start);
    }
    std::sort(ticks.begin(), ticks.end());
    return ticks;
}

void PlaybackCore::SeekRight()
{
    for (uint32_t t : MarkerTicks()) {
        if (t > pos_) {
            Seek(t);
            return;
        }
    }
}

// pos_ is floored so a marker on the current tick is not the target: with pos_ 480.3 and a marker
// at 480, 480 < 480 fails and an earlier marker is chosen.
void PlaybackCore::SeekLeft()
{
    const auto ticks = MarkerTicks();
    const double here = std::floor(pos_);
    for (auto it = ticks.rbegin(); it != ticks.rend(); ++it) {
        if (*it < here) {
            Seek(*it);
            return;
        }
    }
}

// Returns false when the jump is refused. landed=true makes ArriveAt announce the whole banner at
// the landing tick.
bool PlaybackCore::JumpTo(uint32_t tick)
{
    // A flow that jumps without ever letting time pass (a cut into a loop's end, say)
    // would spin forever; past a limit the jump is not taken and playback moves on.
    if (++jumpsWithoutTime_ > kMaxJumpsWithoutTime)
        return false;
    pos_ = tick;
    ++positionGeneration_;
    NotifyPlayhead();
    ResetCueCursor(tick, true);
    ArriveAt(tick, 0, true);
    return true;
}

// An active loop goes round unless an exit was asked for or its pass count is reached; a count of
// 3 repeats after passes 1 and 2 and leaves after 3. A count of zero or less never runs out. A
// loop not yet entered repeats unless its count is 1.
bool PlaybackCore::LoopWouldRepeat(size_t i) const
{
    const FlowEvent& e = Events()[i];
    if (active_[i])
        return !exitRequested_ && (e.intValue <= 0 || passes_[i] < e.intValue);
    return e.intValue <= 0 || e.intValue > 1;
}

bool PlaybackCore::LoopRepeatsAt(uint32_t tick) const
{
    const auto& events = Events();
    for (size_t i = 0; i < events.size(); ++i) {
        if (active_[i] && events[i].end == tick && events[i].IsLoop() && LoopWouldRepeat(i))
            return true;
    }
    return false;
}

// Returns true when a loop jumped back; the caller then stops handling this tick. If JumpTo
// refuses, the loop is ended instead and playback moves on.
bool PlaybackCore::EndRangesAt(uint32_t tick)
{
    const auto& events = Events();
    // Latest start first: ranges inside a loop that ends here are over before it goes round.
    for (size_t i = events.size(); i-- > 0;) {
        const FlowEvent& e = events[i];
        if (!active_[i] || e.end != tick)
            continue;
        if (e.IsLoop() && LoopWouldRepeat(i)) {
            ++passes_[i];
            Notify(EngineEventKind::StatusFlowControl, passes_[i], FlowLabel(e.code));
            if (JumpTo(e.start))
                return true;
        }
        if (e.IsLoop())
            exitRequested_ = false;
        Deactivate(i);
    }
    return false;
}

// Phase 0 is a full arrival. Phase 1, from ReleaseHold, skips the first stage so the caesura that
// held is not met again. After that come the ranges ending here, then song end, then ranges
// starting here.
void PlaybackCore::ArriveAt(uint32_t tick, int phase, bool landed)
{
    const auto& events = Events();
    if (phase <= 0) {
        // A loop covers [start, end): what stands on its end tick (a tempo, key or meter
        // change, a marker, a caesura, a cue) belongs to the music after it, so a loop that
        // goes round again leaves before any of it is announced or held.
        if (LoopRepeatsAt(tick) && EndRangesAt(tick))
            return;
        // After a jump the banner shows the values where the playhead landed, not those it
        // showed before the jump.
        AnnounceTimelineAt(tick, landed);
        for (const auto& e : events) {
            if (e.code == flow_code::kMarker && e.start == tick)
                Notify(EngineEventKind::Marker, static_cast<int>(tick));
        }
        for (const auto& e : events) {
            if (e.code == flow_code::kCaesura && e.start == tick) {
                holding_ = true;
                holdTick_ = tick;
                Notify(EngineEventKind::StatusFlowControl, 0, "Caesura");
                return;
            }
        }
    }
    if (phase <= 1 && EndRangesAt(tick))
        return;
    if (HandleSongEnd(tick))
        return;
    for (size_t i = 0; i < events.size(); ++i) {
        const FlowEvent& e = events[i];
        if (e.start != tick || !e.IsRangeKind() || active_[i])
            continue;
        // A cut acts only on arrival at its start and is never marked active; if the jump is
        // refused, the cut is passed over.
        if (e.code == flow_code::kCut) {
            if (JumpTo(e.end))
                return;
            continue;
        }
        Activate(i, 1);
    }
}

// Only while playing. Attacca 1 at lengthTicks keeps playing into the next song; reaching end of
// material loads the next song stopped, or stops on the last song.
bool PlaybackCore::HandleSongEnd(uint32_t tick)
{
    if (!playing_)
        return false;
    const SongDefinition& def = show_->songs[static_cast<size_t>(song_)];
    const SongFlow* flow = flow_.Find(def.number);
    const int next = NextPlayableSong(song_, 1);
    if (tick == def.lengthTicks && flow && flow->attacca == 1 && next >= 0) {
        EnterSong(next, std::nullopt, true);
        return true;
    }
    if (tick >= def.EndOfMaterial()) {
        if (next >= 0) {
            EnterSong(next, std::nullopt, false);
        } else {
            Stop();
        }
        return true;
    }
    return false;
}

// Splits the elapsed time at each boundary so rate changes and arrivals happen exactly. From pos 0
// with a boundary at 480, 960 ticks per second and 1 s: 0.5 s reaches 480, ArriveAt(480) runs, and
// 0.5 s remains at the new rate.
void PlaybackCore::AdvancePosition(double seconds)
{
    double remaining = seconds;
    for (int guard = 0; remaining > 1e-12 && playing_ && !holding_ && guard < 100000; ++guard) {
        const double rate = maps_[static_cast<size_t>(song_)].TicksPerSecondAt(pos_) * scale_;
        // upper_bound returns the first boundary strictly after pos_, so a playhead resting on a
        // boundary does not arrive there twice.
        auto it = std::upper_bound(boundaries_.begin(), boundaries_.end(), pos_,
                                   [](double p, uint32_t b) { return p < b; });
        if (it == boundaries_.end()) {
            pos_ += remaining * rate;
            return;
        }
        const double need = (*it - pos_) / rate;
        if (need > remaining) {
            pos_ += remaining * rate;
            return;
        }
        remaining -= need;
        if (need > 0)
            jumpsWithoutTime_ = 0;
        pos_ = *it;
        ArriveAt(*it, 0);
    }
}

// Fade first, interpolated linearly: from 1 to 0 over 2 s, the gain after 0.5 s is 0.75. When the
// fade ends, a halting fade stops playback and its completion is queued with the current
// generation. The position advances after that.
void PlaybackCore::Advance(double seconds)
{
    if (!(seconds > 0.0))
        return;
    if (fade_) {
        FadeState& f = *fade_;
        f.elapsed += seconds;
        const double fraction = std::min(1.0, f.elapsed / f.duration);
        fadeGain_ = f.from + (f.to - f.from) * fraction;
        sinceVolumeNotice_ += seconds;
        if (fraction >= 1.0) {
            FadeState done = std::move(f);
            fade_.reset();
            if (done.haltAtEnd) {
                playing_ = false;
                faded_ = true;
            }
            NotifyVolume();
            out_.completions.push_back({std::move(done.completion), fadeGeneration_});
        } else if (sinceVolumeNotice_ >= kVolumeInterval - 1e-9) {
            NotifyVolume();
        }
    }
    if (!playing_)
        return;
    // Each call lets time pass, so jumps made in the previous call no longer count toward the
    // limit.
    jumpsWithoutTime_ = 0;
    if (!holding_)
        AdvancePosition(seconds);
    if (!playing_)
        return;
    sincePlayheadNotice_ += seconds;
    if (sincePlayheadNotice_ >= kPlayheadInterval - 1e-9)
        NotifyPlayhead();
    DispatchCues();
}

// inclusive keeps cues on tick pending; exclusive treats them as handled. The cursor assumes
// events are in start order.
void PlaybackCore::ResetCueCursor(double tick, bool inclusive)
{
    const auto& events = Events();
    lastCueTick_ = -1.0;
    cueCursor_ = 0;
    while (cueCursor_ < events.size()
           && (inclusive ? events[cueCursor_].start < tick : events[cueCursor_].start <= tick))
        ++cueCursor_;
}

// Queues OSC cues within kCueLookahead seconds, with their delays. It stops at blockers (later cut
// or caesura starts, song end, attacca end) and before the end of a loop that will go round. A cue
// on the blocker tick itself is still sent, but one on that loop end is not.
void PlaybackCore::DispatchCues()
{
    if (!oscOn_ || !playing_ || holding_ || song_ < 0)
        return;
    const auto& events = Events();
    const SongDefinition& def = show_->songs[static_cast<size_t>(song_)];
    // Cues past the next jump, hold or song end are not about to be reached.
    double blocker = def.EndOfMaterial();
    const SongFlow* flow = flow_.Find(def.number);
    if (flow && flow->attacca == 1 && NextPlayableSong(song_, 1) >= 0)
        blocker = std::min<double>(blocker, def.lengthTicks);
    // A cue on the end tick of a loop that goes round again belongs to the pass that goes on,
    // so it waits: that end blocks its own tick too.
    double loopEnd = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < events.size(); ++i) {
        const FlowEvent& e = events[i];
        if ((e.code == flow_code::kCut || e.code == flow_code::kCaesura) && e.start > pos_)
            blocker = std::min<double>(blocker, e.start);
        if (e.IsLoop() && e.end > pos_ && (active_[i] || e.start > pos_) && LoopWouldRepeat(i))
            loopEnd = std::min<double>(loopEnd, e.end);
    }
    const auto scales = CurrentScales();
    const SongTimeMap& map = maps_[static_cast<size_t>(song_)];
    for (; cueCursor_ < events.size(); ++cueCursor_) {
        const FlowEvent& e = events[cueCursor_];
        if (e.code != flow_code::kOsc)
            continue;
        if (e.start > blocker || e.start >= loopEnd)
            break;
        // The delay allows for tempo-scale ranges and is rounded to milliseconds: 0.2504 s becomes
        // 250.
        const double seconds = e.start <= pos_ ? 0.0 : map.SecondsBetween(pos_, e.start, scales);
        if (seconds > kCueLookahead)
            break;
        out_.cues.push_back({e, static_cast<uint32_t>(std::lround(seconds * 1000.0)), seconds, true});
        lastCueTick_ = e.start;
    }
}

// Cues for a stopped playhead go out with no delay; the false flag marks them as not part of the
// look-ahead.
void PlaybackCore::EnqueueCuesAt(uint32_t tick)
{
    if (!oscOn_)
        return;
    for (const auto& e : Events()) {
        if (e.code == flow_code::kOsc && e.start == tick)
            out_.cues.push_back({e, 0, 0.0, false});
    }
}

// When processing turns on while stopped, cues are queued only if the playhead sits exactly on a
// whole tick; a pause between ticks sends nothing.
void PlaybackCore::SetOscProcessing(bool on)
{
    const bool was = oscOn_;
    oscOn_ = on;
    if (on && !was) {
        if (playing_) {
            ResetCueCursor(pos_, false);
            DispatchCues();
        } else if (pos_ == std::floor(pos_)) {
            EnqueueCuesAt(Tick());
        }
    }
}

// A fade to silence that then halts. If not playing, or the duration is not positive and finite,
// it goes silent, marks faded and queues the completion at once; otherwise it runs from the
// current fade gain.
void PlaybackCore::Fade(std::function<void()> completion, double seconds)
{
    ++fadeGeneration_;
    RetireFade();
    Notify(EngineEventKind::PlaybackFading);
    if (!playing_ || !std::isfinite(seconds) || seconds <= 0.0) {
        fadeGain_ = 0.0;
        playing_ = false;
        faded_ = true;
        NotifyVolume();
        out_.completions.push_back({std::move(completion), fadeGeneration_});
        return;
    }
    fade_ = FadeState{fadeGain_, 0.0, seconds, 0.0, true, std::move(completion)};
    sinceVolumeNotice_ = 0.0;
}

// Unlike Fade, this never halts playback. The target is clamped to 0..1 and NaN throws; a zero
// duration sets the gain at once.
void PlaybackCore::FadeTo(std::function<void()> completion, double seconds, double target)
{
    if (!std::isfinite(target))
        throw std::invalid_argument("The fade target level is not a number.");
    target = std::clamp(target, 0.0, 1.0);
    ++fadeGeneration_;
    RetireFade();
    if (!std::isfinite(seconds) || seconds <= 0.0) {
        fadeGain_ = target;
        NotifyVolume();
        out_.completions.push_back({std::move(completion), fadeGeneration_});
        return;
    }
    fade_ = FadeState{fadeGain_, target, seconds, 0.0, false, std::move(completion)};
    sinceVolumeNotice_ = 0.0;
}

void PlaybackCore::CancelFade()
{
    ++fadeGeneration_;
    RetireFade();
    faded_ = false;
}

// Clamped to 0..4 after rejecting NaN and infinity; the effective level is this times the fade
// gain.
void PlaybackCore::SetVolume(double gain)
{
    if (!std::isfinite(gain))
        throw std::invalid_argument("The volume is not a number.");
    volume_ = std::clamp(gain, 0.0, 4.0);
    NotifyVolume();
}

// Time until the next point that needs exact handling, either a halting fade's end or the next
// boundary. It is infinity when stopped, and when holding only a halting fade counts.
double PlaybackCore::SecondsToNextBoundary() const
{
    double seconds = std::numeric_limits<double>::infinity();
    if (!playing_)
        return seconds;
    if (fade_ && fade_->haltAtEnd)
        seconds = std::max(0.0, fade_->duration - fade_->elapsed);
    if (holding_ || song_ < 0)
        return seconds;
    auto it = std::upper_bound(boundaries_.begin(), boundaries_.end(), pos_,
                               [](double p, uint32_t b) { return p < b; });
    if (it != boundaries_.end()) {
        // The same rate AdvancePosition uses, so advancing by this lands on the tick.
        const double rate = maps_[static_cast<size_t>(song_)].TicksPerSecondAt(pos_) * scale_;
        seconds = std::min(seconds, (*it - pos_) / rate);
    }
    return seconds;
}

double PlaybackCore::TicksPerSecond() const
{
    return song_ < 0 ? 0.0 : maps_[static_cast<size_t>(song_)].TicksPerSecondAt(pos_) * scale_;
}

int PlaybackCore::CurrentTransposition() const
{
    const auto& events = Events();
    int value = 0;
    for (size_t i = 0; i < events.size() && i < active_.size(); ++i) {
        if (active_[i] && events[i].code == flow_code::kTransposition)
            value = events[i].intValue;
    }
    return value;
}

// Predicts, without changing state, what ArriveAt would do at tick: On goes on in place, Holds
// stops at a caesura, Moves jumps or changes song.
PlaybackCore::Arrival PlaybackCore::ArrivalAhead(uint32_t tick) const
{
    const auto& events = Events();
    const auto holdsOn = [&](uint32_t at) {
        return std::any_of(events.begin(), events.end(),
                           [at](const FlowEvent& e) { return e.code == flow_code::kCaesura && e.start == at; });
    };
    // In ArriveAt's order: a loop going round leaves first (its latest-starting one), then a
    // caesura holds, then the song may end, then a cut jumps. Where a jump lands, a loop
    // going round from there leaves before a caesura holds.
    for (size_t i = events.size(); i-- > 0;) {
        const FlowEvent& e = events[i];
        // A loop about to go round lands on its start; a caesura there holds unless another loop
        // going round at that start leaves first.
        if (e.IsLoop() && e.end == tick && (active_[i] || (e.start > pos_ && e.start < tick)) && LoopWouldRepeat(i))
            return holdsOn(e.start) && !LoopRepeatsAt(e.start) ? Arrival::Holds : Arrival::Moves;
    }
    if (holdsOn(tick))
        return Arrival::Holds;
    const SongDefinition& def = show_->songs[static_cast<size_t>(song_)];
    const SongFlow* flow = flow_.Find(def.number);
    const bool attaccaAtEnd = flow && flow->attacca == 1 && NextPlayableSong(song_, 1) >= 0;
    if ((tick == def.lengthTicks && attaccaAtEnd) || tick >= def.EndOfMaterial())
        return Arrival::Moves;
    for (const FlowEvent& e : events) {
        if (e.code == flow_code::kCut && e.start == tick)
            return holdsOn(e.end) && !LoopRepeatsAt(e.end) ? Arrival::Holds : Arrival::Moves;
    }
    return Arrival::On;
}

// A range counts if it is active or starts after pos_ and by tick, and does not end by tick; the
// latest in event order wins.
void PlaybackCore::RangeValuesAhead(uint32_t tick, double& scale, int& semitones) const
{
    // As ArriveAt leaves it: ranges ending here are over, those starting here have begun,
    // and the latest start of each kind is in force.
    const auto& events = Events();
    scale = 1.0;
    semitones = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        const FlowEvent& e = events[i];
        if (e.code != flow_code::kTempoScale && e.code != flow_code::kTransposition)
            continue;
        if (e.end <= tick || !(active_[i] || (e.start > pos_ && e.start <= tick)))
            continue;
        if (e.code == flow_code::kTempoScale)
            scale = e.floatValue;
        else
            semitones = e.intValue;
    }
    if (!(scale > 0.0))
        scale = 1.0;
}

// Lists up to max ticks, up to untilTick, where scale or transposition changes, for example {960,
// 0.9, 0}. It stops at the first tick where playback would not simply go on, since predictions
// past a hold or jump do not apply.
int PlaybackCore::UpcomingSoundChanges(double untilTick, SoundChange* out, int max) const
{
    if (song_ < 0 || holding_ || max <= 0)
        return 0;
    double scale = scale_;
    int semitones = CurrentTransposition();
    int count = 0;
    for (auto it = std::upper_bound(boundaries_.begin(), boundaries_.end(), pos_,
                                    [](double p, uint32_t b) { return p < b; });
         it != boundaries_.end() && *it <= untilTick && count < max; ++it) {
        const uint32_t tick = *it;
        if (ArrivalAhead(tick) != Arrival::On)
            break;
        double s = 1.0;
        int t = 0;
        RangeValuesAhead(tick, s, t);
        if (s != scale || t != semitones) {
            out[count++] = {tick, s, t};
            scale = s;
            semitones = t;
        }
    }
    return count;
}

// Seconds until playback holds at a caesura within withinSeconds, summing each stretch at its own
// scale. It is infinity if a jump or song change comes first or the hold is beyond the window;
// atTick gets the tick when one is found.
double PlaybackCore::SecondsToHold(double withinSeconds, uint32_t* atTick) const
{
    const double never = std::numeric_limits<double>::infinity();
    if (!playing_ || holding_ || song_ < 0)
        return never;
    const SongTimeMap& map = maps_[static_cast<size_t>(song_)];
    double at = pos_;
    double scale = scale_;
    int semitones = 0;
    double seconds = 0.0;
    for (auto it = std::upper_bound(boundaries_.begin(), boundaries_.end(), pos_,
                                    [](double p, uint32_t b) { return p < b; });
         it != boundaries_.end(); ++it) {
        // Each stretch at the rate AdvancePosition takes over it, so the sum lands on the
        // frame the core holds at (the first stretch is SecondsToNextBoundary's, exactly).
        seconds += (*it - at) / (map.TicksPerSecondAt(at) * scale);
        if (seconds > withinSeconds)
            return never;
        switch (ArrivalAhead(*it)) {
        case Arrival::Holds:
            if (atTick)
                *atTick = *it;
            return seconds;
        case Arrival::Moves:
            return never;
        case Arrival::On:
            break;
        }
        at = *it;
        RangeValuesAhead(*it, scale, semitones);
    }
    return never;
}

} // namespace zarn::player
