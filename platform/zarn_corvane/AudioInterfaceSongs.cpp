// Transport commands and the songs' reads (bars, grids, lengths, the published state).
#include "AudioInterface.h"

#include "ShowRender.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace {

// Returns the text without its leading and trailing spaces, tabs, carriage returns and newlines,
// so "  07a\n" gives "07a" (first 2, last 4, length 3); an empty or all-blank text gives an empty
// string.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}
// Lowers each byte on its own; the cast to unsigned char keeps std::tolower defined for bytes
// above 127.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}
std::string StripLeadingZeros(const std::string& text)
{
    // "007" gives "7" and "000" gives "0", so an all-zero number still reads as zero rather than
    // vanishing; an empty text stays empty.
    const auto first = text.find_first_not_of('0');
    return first == std::string::npos ? (text.empty() ? text : "0") : text.substr(first);
}

} // namespace

std::string AudioInterface::CurrentSongLocked() const
{
    // The song the last block or command left current, as the screens read it.
    const int song = ReadState().song;
    // A negative index, or one past the show's songs, gives an empty number, which the song
    // lookups treat as no song.
    return song >= 0 && size_t(song) < show_->songs.size() ? show_->songs[size_t(song)].number : std::string();
}

const std::vector<zarn::player::GridEntry>& AudioInterface::CurrentGridLocked()
{
    // The flow only changes by commands, which hold `mutex_`: under it, its grids are safe
    // to build while the render plays on.
    const int song = ReadState().song;
    const uint64_t flow = core_->FlowGeneration();
    // The grid is rebuilt only when the current song index or the core's flow generation moves;
    // the returned reference stays good until the next rebuild, so callers use it while still
    // holding `mutex_`.
    if (song != gridCacheSong_ || flow != gridCacheFlow_) {
        // A negative index (no song) caches an empty grid; the cached grid is always built with
        // the clicks applied.
        gridCache_ = song >= 0 ? core_->GridOf(show_->songs[size_t(song)].number, true) : std::vector<zarn::player::GridEntry>{};
        gridCacheSong_ = song;
        gridCacheFlow_ = flow;
    }
    return gridCache_;
}

TL::Timeline AudioInterface::GetTimeline()
{
    std::lock_guard lock(mutex_);
    const auto* def = FindSongLocked(CurrentSongLocked());
    TL::Timeline timeline;
    // With no current song, or a number the show lacks, the timeline comes back with no keys,
    // tempos or meters.
    if (!def)
        return timeline;
    // Keys, tempos and meters are copied in the order the song definition lists them.
    for (const auto& k : def->keys)
        timeline.MutableKeys().push_back(TL::KeySignature{k.tick, k.minor, k.sharpsFlats});
    for (const auto& t : def->tempos)
        timeline.MutableTempos().push_back(TL::TempoChange{t.tick, TL::Tempo(t.bpm)});
    for (const auto& m : def->meters)
        timeline.MutableMeters().push_back(TL::MeterChange{m.tick, m.numerator, m.denominator});
    return timeline;
}

bool AudioInterface::IsStopped()
{
    const State state = ReadState();
    // A faded show counts as not stopped, just as a playing or paused one does.
    return !state.playing && !state.paused && !state.faded;
}

void AudioInterface::Play()
{
    Locked([&] { core_->Play(); });
}

void AudioInterface::Stop()
{
    Locked([&] { core_->Stop(); });
}

// The flag is not looked at: every pause goes to the core the same way.
void AudioInterface::Pause(bool)
{
    Locked([&] { core_->Pause(); });
}

void AudioInterface::Continue()
{
    Locked([&] { core_->Continue(); });
}

void AudioInterface::FlowControlExit()
{
    Locked([&] { core_->FlowControlExit(); });
}

void AudioInterface::NextSong()
{
    Locked([&] { core_->NextSong(); });
}

void AudioInterface::PrevSong()
{
    Locked([&] { core_->PrevSong(); });
}

void AudioInterface::LoadSong(const std::string& song)
{
    Locked([&] { core_->LoadSong(song); });
}

void AudioInterface::LoadSongAtTime(const std::string& song, uint32_t tick)
{
    Locked([&] { core_->LoadSongAtTime(song, tick); });
}

void AudioInterface::Seek(uint32_t tick)
{
    Locked([&] { core_->Seek(tick); });
}

bool AudioInterface::SeekToBar(const std::string& barText)
{
    // Reports whatever the core answers for the bar text.
    return Locked([&] { return core_->SeekToBar(barText); });
}

void AudioInterface::SeekToNextMeasure()
{
    Locked([&] { core_->SeekToNextMeasure(); });
}

void AudioInterface::SeekToPreviousMeasure()
{
    Locked([&] { core_->SeekToPreviousMeasure(); });
}

void AudioInterface::SeekRight()
{
    Locked([&] { core_->SeekRight(); });
}

void AudioInterface::SeekLeft()
{
    Locked([&] { core_->SeekLeft(); });
}

bool AudioInterface::GetIsPlaying()
{
    return ReadState().playing;
}

bool AudioInterface::GetIsPaused()
{
    return ReadState().paused;
}

bool AudioInterface::GetIsFaded()
{
    return ReadState().faded;
}

void AudioInterface::Fade(std::function<void()> completion, float seconds)
{
    Locked([&] { core_->Fade(std::move(completion), seconds); });
}

void AudioInterface::FadeTo(std::function<void()> completion, float seconds, float target)
{
    // A fade to a level only matters as the latest (a desk may send one after another): it
    // waits for no block.
    if (!std::isfinite(target))
        throw std::invalid_argument("The fade target level is not a number.");
    std::unique_lock lock(mutex_);
    PostFadeToHeld(std::move(completion), seconds, target);
    SettlePostedHeld(lock);
    // SettlePostedHeld may give the lock up; unlocking a unique_lock that no longer owns its mutex
    // would throw, hence the check.
    if (lock.owns_lock())
        lock.unlock();
    // The fade this one replaces is parked by the render where the delivery ring is full.
    DropParkedCompletions();
}

void AudioInterface::CancelFade()
{
    Locked([&] { core_->CancelFade(); });
}

void AudioInterface::RunMidiCommand(uint8_t id)
{
    // Maps the MIDI command ids to transport commands; an id outside 1 to 9 does nothing.
    Locked([&] {
        switch (id) {
        case 1: core_->Play(); break;
        case 2:
            // Id 2 toggles: it plays from a pause or a stop and pauses in any other state.
            if (core_->IsPaused() || core_->IsStopped())
                core_->Play();
            else
                core_->Pause();
            break;
        case 3: core_->Stop(); break;
        case 4: core_->Continue(); break;
        case 5: core_->FlowControlExit(); break;
        case 6: core_->NextSong(); break;
        case 7: core_->PrevSong(); break;
        case 8: core_->SeekRight(); break;
        case 9: core_->SeekLeft(); break;
        default: break;
        }
    });
}

const zarn::player::SongDefinition* AudioInterface::FindSongLocked(const std::string& song) const
{
    return show_->FindSong(song);
}

Interface::SongNameMap AudioInterface::GetSongNamesBySongNumber()
{
    SongNameMap names;
    // Read without `mutex_`, relying on the show's songs never changing.
    for (const auto& s : show_->songs)
        names.emplace(s.number, s.title);
    return names;
}

std::string AudioInterface::GetCurrentSongNumber()
{
    // The show never changes; the song's index is the published state's.
    const int song = ReadState().song;
    return song >= 0 && size_t(song) < show_->songs.size() ? show_->songs[size_t(song)].number : std::string();
}

std::string AudioInterface::GetActualSongNumber(const std::string& song)
{
    // Tried in turn: the trimmed text as written, then ignoring case, then also ignoring leading
    // zeros; " 07a " finds a song numbered "7A" ("7a" both ways), and the first such song in show
    // order wins.
    const std::string wanted = Trim(song);
    if (show_->FindSong(wanted))
        return wanted;
    for (const auto& s : show_->songs) {
        if (Lower(s.number) == Lower(wanted) || StripLeadingZeros(Lower(s.number)) == StripLeadingZeros(Lower(wanted)))
            return s.number;
    }
    return {};
}

bool AudioInterface::SongExists(const std::string& song)
{
    // Blank text never counts as a song, whatever numbers the show holds.
    return !Trim(song).empty() && !GetActualSongNumber(song).empty();
}

uint8_t AudioInterface::GetAttacca(const std::string& song)
{
    std::lock_guard lock(mutex_);
    // A song the show lacks reports 0 rather than asking the editor.
    return show_->FindSong(song) ? editor_->GetAttacca(song) : 0;
}

void AudioInterface::SetAttacca(const std::string& song, uint8_t state)
{
    std::lock_guard lock(mutex_);
    // The check comes first, so an unknown song changes neither the editor nor the core.
    if (!show_->FindSong(song))
        throw std::invalid_argument("The show has no song \"" + song + "\".");
    editor_->SetAttacca(song, state);
    // Editor and core are both set while `mutex_` is held, so no command sees one changed without
    // the other.
    auto attacca = [&] { core_->SetAttacca(song, state); };
    RunOnCore(attacca);
}

uint32_t AudioInterface::GetSongLength(const std::string& song)
{
    const auto* def = show_->FindSong(song);
    // A song the show lacks gives 0 here and in the three tick reads below.
    return def ? def->lengthTicks : 0;
}

uint32_t AudioInterface::GetSongStartTickIndex(const std::string& song)
{
    const auto* def = show_->FindSong(song);
    return def ? def->startTick : 0;
}

uint32_t AudioInterface::GetSongAudioStartTick(const std::string& song)
{
    const auto* def = show_->FindSong(song);
    return def ? def->audioStartTick : 0;
}

uint32_t AudioInterface::GetSongAudioEndTick(const std::string& song)
{
    const auto* def = show_->FindSong(song);
    return def ? def->audioEndTick : 0;
}

uint32_t AudioInterface::GetMinStartTickIndex()
{
    // The same value as the current song's start tick from the published state.
    return GetCurrentStartTickIndex();
}

uint32_t AudioInterface::GetCurrentStartTickIndex()
{
    return ReadState().startTick;
}

uint32_t AudioInterface::GetTickIndex()
{
    return ReadState().tick;
}

std::string AudioInterface::GetBarString(uint32_t tick)
{
    std::lock_guard lock(mutex_);
    // Built from the cached grid, clicks applied.
    return zarn::player::SongTimeMap::BarString(CurrentGridLocked(), tick);
}

TL::TimelineSequence<TL::BarsBeats> AudioInterface::ToSequence(const std::vector<zarn::player::GridEntry>& grid) const
{
    TL::TimelineSequence<TL::BarsBeats> seq;
    // One entry per grid entry, kept in the grid's order.
    seq.entries().reserve(grid.size());
    for (const auto& e : grid)
        seq.push_back(TL::BarsBeats(e.tick, e.beat, e.bar));
    return seq;
}

TL::TimelineSequence<TL::BarsBeats> AudioInterface::GetBarsBeats(const std::string& song)
{
    return GetBarsBeats(song, true);
}

TL::TimelineSequence<TL::BarsBeats> AudioInterface::GetBarsBeats(const std::string& song, bool applyClicks)
{
    std::lock_guard lock(mutex_);
    if (!show_->FindSong(song))
        return {};
    return ToSequence(core_->GridOf(song, applyClicks));
}

TL::BarsBeats AudioInterface::GetBarBeatByTick(uint32_t tick)
{
    return GetBarBeatByTick(tick, true, false);
}

TL::BarsBeats AudioInterface::GetBarBeatByTick(uint32_t tick, bool applyClicks, bool atOrBefore)
{
    std::lock_guard lock(mutex_);
    std::vector<zarn::player::GridEntry> plain;
    // Without clicks a fresh grid is built each call into the local `plain`; with them the cached
    // grid is used, and `grid` binds to whichever applies.
    if (!applyClicks)
        plain = core_->GridOf(CurrentSongLocked(), false);
    const auto& grid = applyClicks ? CurrentGridLocked() : plain;
    // An empty grid answers bar "1", beat 1 at the asked tick itself.
    if (grid.empty())
        return TL::BarsBeats(tick, 1, "1");
    // With atOrBefore the entry at or before the tick is taken, otherwise the nearest one on
    // either side.
    const size_t i = atOrBefore ? zarn::player::SongTimeMap::IndexAtOrBefore(grid, tick)
                                : zarn::player::SongTimeMap::NearestIndex(grid, tick);
    return TL::BarsBeats(grid[i].tick, grid[i].beat, grid[i].bar);
}

TL::BarsBeats AudioInterface::GetBarBeatLeftByTick(uint32_t tick)
{
    return GetBarBeatByTick(tick, true, true);
}

uint32_t AudioInterface::GetAvailableShiftAfterBarBeat(uint32_t tick, bool applyClicks)
{
    std::lock_guard lock(mutex_);
    std::vector<zarn::player::GridEntry> plain;
    if (!applyClicks)
        plain = core_->GridOf(CurrentSongLocked(), false);
    const auto& grid = applyClicks ? CurrentGridLocked() : plain;
    const auto* def = show_->FindSong(CurrentSongLocked());
    if (!def)
        return 0;
    // The song's length bounds the shift when no grid entry lies past the tick.
    uint32_t next = def->lengthTicks;
    for (const auto& e : grid) {
        // The loop stops at the first entry past the tick, so it relies on the grid being in tick
        // order.
        if (e.tick > tick) {
            next = std::min(next, e.tick);
            break;
        }
    }
    // Counts the ticks strictly between the tick and the next entry: tick 100 with the next at 120
    // leaves 19; adjacent or later ticks leave 0.
    return next > tick + 1 ? next - tick - 1 : 0;
}

std::vector<int> AudioInterface::GetClickValues(uint32_t start, uint32_t end)
{
    std::lock_guard lock(mutex_);
    // The click values between start and end in the current song's time map.
    return core_->TimeMapOf(CurrentSongLocked()).ClickValues(start, end);
}

std::pair<std::string, uint32_t> AudioInterface::LookupPage(unsigned page)
{
    for (const auto& p : show_->pages) {
        // The first listed entry for the page wins.
        if (p.page == page)
            return {p.song, p.tick};
    }
    // A page number the score lacks throws rather than returning an empty song.
    throw std::out_of_range("The score has no page " + std::to_string(page) + ".");
}

void AudioInterface::SetVolume(double gain, int volumeType)
{
    if (volumeType == kClickVolume) {
        // A level that is not a number is no level: the click stays as it was.
        if (std::isfinite(gain))
            render_->SetClickVolume(static_cast<float>(std::max(gain, 0.0)));
        return;
    }
    // An unknown type throws, while a non-finite output level throws too, unlike the click level,
    // which is silently kept.
    if (volumeType != kOutputVolume)
        throw std::invalid_argument("Unknown volume type " + std::to_string(volumeType) + ".");
    if (!std::isfinite(gain))
        throw std::invalid_argument("The volume is not a number.");
    // Only the latest level matters (a fader, a desk's stream of them): it waits for no block.
    std::unique_lock lock(mutex_);
    // Posted, then settled while the lock is held, so a later level overwrites an earlier one not
    // yet taken by a block.
    PostVolumeHeld(gain);
    SettlePostedHeld(lock);
}

double AudioInterface::GetVolume()
{
    // A level posted and not yet applied is the one in force from the next block.
    if (volumesPosted_.load(std::memory_order_acquire) != volumesApplied_.load(std::memory_order_acquire))
        return std::clamp(postedVolume_.load(std::memory_order_relaxed), 0.0, 4.0);
    return ReadState().volume;
}
