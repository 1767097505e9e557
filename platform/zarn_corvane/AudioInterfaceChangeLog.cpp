// The change log: loading, saving, the editor, and the flow built from it for the core.
#include "AudioInterface.h"

#include "FlowSnapshot.h"
#include "zarn_core/ChangeLogFile.h"
#include "zarn_core/ChangeLogName.h"
#include "zarn_core/CopyZarnEvent.h"
#include "zarn_core/NewestChangeLog.h"
#include "zarn_core/ShowCredential.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;
using zarn::player::FlowEvent;

namespace {

// Copies every field the flow needs from a change-log event into a core FlowEvent; the OSC message
// and network id both come from the event's osc_properties.
FlowEvent ToFlowEvent(const cmn::ZarnEvent& e)
{
    FlowEvent f;
    f.code = e.code();
    f.id = e.EventId();
    f.start = e.start();
    f.end = e.end();
    f.intValue = e.int_value();
    f.floatValue = e.double_value();
    f.text = e.value();
    f.oscMessage = e.osc_properties().Message();
    f.oscNetworkId = e.osc_properties().NetworkId();
    return f;
}

} // namespace

// The three callbacks capture their own copy of show_ rather than this, so they look songs up in
// the show as it was when the editor was made.
std::unique_ptr<CL::Editor> AudioInterface::MakeEditor(CL::ChangeLogData data, bool readOnly)
{
    CL::Editor::ShowInfo info;
    auto show = show_;
    // An unknown song, or one whose grid comes out empty, reports bar 1 and beat "1" at the asked
    // tick.
    info.barBeatAt = [show](const std::string& song, std::uint32_t tick) {
        const zarn::player::SongDefinition* def = show->FindSong(song);
        if (!def)
            return TL::BarsBeats(tick, 1, "1");
        const zarn::player::SongTimeMap map(*def);
        const auto grid = map.BuildGrid({});
        if (grid.empty())
            return TL::BarsBeats(tick, 1, "1");
        // The result carries the chosen grid entry's own tick, beat and bar, not the tick that was
        // asked for.
        const auto& e = grid[zarn::player::SongTimeMap::IndexAtOrBefore(grid, tick)];
        return TL::BarsBeats(e.tick, e.beat, e.bar);
    };
    info.clickValues = [show](const std::string& song, std::uint32_t start, std::uint32_t end) {
        const zarn::player::SongDefinition* def = show->FindSong(song);
        // A song the show does not know gets the change-log file's default click values instead of
        // its own time map's.
        return def ? zarn::player::SongTimeMap(*def).ClickValues(start, end) : CL::ChangeLogFile::DefaultClickValues();
    };
    // Every known song spans from tick 0 to its end of material; an unknown one has no range.
    info.songRange = [show](const std::string& song) -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
        const zarn::player::SongDefinition* def = show->FindSong(song);
        if (!def)
            return std::nullopt;
        return std::make_pair(std::uint32_t(0), def->EndOfMaterial());
    };
    return std::make_unique<CL::Editor>(std::move(data), readOnly, std::move(info));
}

// Move-assigns into the existing editor object rather than swapping the pointer, so a pointer
// handed out by GetChangeLogEditor still names the live editor; expects editor_ to exist and
// mutex_ to be held.
void AudioInterface::ReplaceEditorLocked(CL::Editor&& replacement)
{
    // Read before the move, which replaces the selection; an empty name means nothing was selected
    // and nothing is reselected.
    const std::string selected = editor_->GetSelectedSong();
    *editor_ = std::move(replacement);
    if (!selected.empty())
        editor_->SelectSongLogForEditing(selected);
}

void AudioInterface::LoadNewestChangeLog()
{
    // The program's rule for the newest local log (CL::NewestLogIn); a folder that cannot be
    // read starts with an empty log, as one without any does.
    fs::path best;
    try {
        const std::string name = CL::NewestLogIn(showFolder_);
        if (!name.empty())
            best = fs::path(showFolder_) / name;
    } catch (const fs::filesystem_error&) {
    }
    if (best.empty()) {
        editor_ = MakeEditor(CL::ChangeLogData{}, false);
        return;
    }
    auto show = show_;
    auto result = CL::ChangeLogFile::Load(best, [show](const std::string& song, std::uint32_t s, std::uint32_t e) {
        const zarn::player::SongDefinition* def = show->FindSong(song);
        return def ? zarn::player::SongTimeMap(*def).ClickValues(s, e) : CL::ChangeLogFile::DefaultClickValues();
    });
    // Unlike SetChangelogFilename, no lock is taken here, the editor pointer itself is replaced,
    // and no flow is sent to the core.
    editor_ = MakeEditor(std::move(result.data), result.readOnly);
    repairs_ = std::move(result.repairs);
    // Stored absolute and normalized, the same form SetChangelogFilename and SaveChangelog store.
    changelogPath_ = fs::absolute(best).lexically_normal().string();
}

// Only songs that have a log appear in either map; a log with no events still gets an empty list,
// because events[song.number] creates it.
zarn::player::FlowSnapshot AudioInterface::BuildFlowLocked()
{
    std::map<std::string, std::vector<FlowEvent>> events;
    std::map<std::string, uint8_t> attacca;
    for (const auto& song : show_->songs) {
        const CL::SongLog* log = editor_->GetSongLog(song.number);
        if (!log)
            continue;
        attacca[song.number] = log->GetAttacca();
        auto& list = events[song.number];
        for (const cmn::ZarnEvent* e : log->GetAllEvents())
            list.push_back(ToFlowEvent(*e));
    }
    return zarn::player::FlowSnapshot::Build(*show_, std::move(events), attacca);
}

// The lock covers only reading the pointer; callers use the editor afterwards without it.
CL::Editor* AudioInterface::GetChangeLogEditor()
{
    std::lock_guard lock(mutex_);
    return editor_.get();
}

// A relative name must be a plain name and is taken from the show folder; an absolute path is used
// as given.
void AudioInterface::SetChangelogFilename(const std::string& fileName)
{
    fs::path path(fileName);
    if (path.is_relative()) {
        CL::ChangeLogName::RequirePlainName(path.string());
        path = fs::path(showFolder_) / path;
    }
    auto show = show_;
    auto result = CL::ChangeLogFile::Load(path, [show](const std::string& song, std::uint32_t s, std::uint32_t e) {
        const zarn::player::SongDefinition* def = show->FindSong(song);
        return def ? zarn::player::SongTimeMap(*def).ClickValues(s, e) : CL::ChangeLogFile::DefaultClickValues();
    });
    // The file is read and the editor built before mutex_ is taken, so an exception from either
    // leaves the current editor, repairs and path untouched.
    auto editor = MakeEditor(std::move(result.data), result.readOnly);
    std::unique_lock lock(mutex_);
    ReplaceEditorLocked(std::move(*editor));
    repairs_ = std::move(result.repairs);
    changelogPath_ = fs::absolute(path).lexically_normal().string();
    auto flow = BuildFlowLocked();
    PublishNetworksLocked();
    // The flow is built and the networks published under mutex_; only then is the flow moved into
    // the core through LockedHeld.
    LockedHeld(lock, [&] { core_->SetFlow(std::move(flow)); });
}

// Reads no file: it rebuilds the flow from whatever the editor holds now and hands it to the core,
// as SetChangelogFilename does after loading.
void AudioInterface::LoadNewChangeLog()
{
    std::unique_lock lock(mutex_);
    auto flow = BuildFlowLocked();
    PublishNetworksLocked();
    LockedHeld(lock, [&] { core_->SetFlow(std::move(flow)); });
}

std::string AudioInterface::SaveChangelog(int major, int minor)
{
    // Checked before the lock and before any file is touched: 256.0 or -1.3 throws, 255.255 is the
    // highest version accepted.
    if (major < 0 || major > 255 || minor < 0 || minor > 255)
        throw std::out_of_range("Change-log version " + std::to_string(major) + "." + std::to_string(minor)
                                + " is outside 0.0 to 255.255; nothing was saved.");
    std::lock_guard lock(mutex_);
    // A fetched copy kept as "<stem>~2-..." is one file's name: the saves made from it go on
    // under the show's own, or every machine that fetches them would carry the mark on.
    std::string stem = CL::ChangeLogName::WriterStem(changelogPath_);
    // With no stem from the current path, the show's id names the file.
    if (stem.empty())
        stem = show_->showId;
    const std::string fileName = CL::ChangeLogName::Compose(stem, static_cast<unsigned>(major), static_cast<unsigned>(minor));
    // Saved into the show folder whatever folder the current log was loaded from.
    const fs::path path = fs::path(showFolder_) / fileName;
    // Version and time are set on a copy; if Save throws, MarkSaved and the path update are never
    // reached, so the editor keeps its old label.
    CL::ChangeLogData data = editor_->Data();
    data.version = cmn::ZARNVersion(static_cast<uint16_t>(major), static_cast<uint16_t>(minor));
    // Seconds since the epoch, truncated to 32 bits.
    data.modified = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    CL::ChangeLogFile::Save(data, path);
    // Only the label changed: the program's editor keeps its undo history, its selection
    // and its events, and playback has nothing new to take up.
    editor_->MarkSaved(data.version, data.modified);
    changelogPath_ = fs::absolute(path).lexically_normal().string();
    return changelogPath_;
}

std::string AudioInterface::GetChangelogFilename()
{
    std::lock_guard lock(mutex_);
    return changelogPath_;
}

std::string AudioInterface::GetLogVersion()
{
    std::lock_guard lock(mutex_);
    return editor_->GetVersion().GetAsString();
}

const CL::SongLog* AudioInterface::GetSongLog()
{
    std::lock_guard lock(mutex_);
    return editor_->GetSongLog(CurrentSongLocked());
}

std::vector<cmn::ZarnEvent*> AudioInterface::GetMarkers()
{
    std::lock_guard lock(mutex_);
    std::vector<cmn::ZarnEvent*> markers;
    const CL::SongLog* log = editor_->GetSongLog(CurrentSongLocked());
    if (!log)
        return markers;
    for (const auto& m : log->GetMarkers())
        markers.push_back(const_cast<CL::Marker*>(&m)); // the song log keeps them in ascending, stable order
    // A stable sort, so markers that share a start keep the order the log gave them.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const cmn::ZarnEvent* a, const cmn::ZarnEvent* b) { return a->start() < b->start(); });
    return markers;
}

// Each non-marker event is copied into an object the caller owns, so the result holds no pointers
// into the song log.
std::vector<std::unique_ptr<cmn::ZarnEvent>> AudioInterface::GetChangeLogPanelEvents()
{
    std::lock_guard lock(mutex_);
    std::vector<std::unique_ptr<cmn::ZarnEvent>> events;
    const CL::SongLog* log = editor_->GetSongLog(CurrentSongLocked());
    if (!log)
        return events;
    for (const cmn::ZarnEvent* e : log->GetAllEvents()) {
        if (e->code() != zarn::player::flow_code::kMarker)
            events.push_back(CL::CopyZarnEvent(*e));
    }
    return events;
}

std::string AudioInterface::GetModifiedClickEditLog()
{
    std::lock_guard lock(mutex_);
    // These repair reports come from the most recent file load; loading with no log found leaves
    // the previous reports in place.
    return repairs_.modifiedClickEditLog;
}

std::string AudioInterface::GetTempoScaleWarnings()
{
    std::lock_guard lock(mutex_);
    return repairs_.tempoScaleWarnings;
}

unsigned AudioInterface::GetInvertedLoopEventCount()
{
    std::lock_guard lock(mutex_);
    return repairs_.fixedEventCount;
}

std::string AudioInterface::GetInvertedLoopEventDescription()
{
    std::lock_guard lock(mutex_);
    return repairs_.fixedEventDescription;
}

std::string AudioInterface::GetAccountData()
{
    // Read from the show folder on every call, without mutex_; no credential yields an empty
    // string.
    const auto credential = cmn::ShowCredential::TryReadFromFolder(showFolder_);
    return credential ? credential->accountData : std::string();
}
