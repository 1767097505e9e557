/*
 * Edits the events of a change log song by song and keeps undo and redo history. Each event edit
 * runs inside Guarded, requires an editable log and a selected song, and validates the new event
 * with CheckEvent against the show information. It then changes the SongLog through InsertEvent or
 * RemoveEvent, so idUse_ keeps counting event ids, and records the change with Commit. BeginStep
 * and EndStep bracket edits that Commit folds into one Step; Undo and Redo replay a step's items
 * through Apply. revision_ grows with each change to the data.
 */
#include "Editor.h"

#include "EditorError.h"
#include "EditorHistoryNoActionError.h"
#include "EventRules.h"
#include "ZarnEventCode.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace CL {
namespace {

// Old steps beyond this are forgotten; a rehearsal never needs more.
constexpr std::size_t kMaxUndoSteps = 1000;

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Kinds with no dedicated prefix use their own code when it may appear in an id, and 'X'
// otherwise.
char IdPrefix(char kind)
{
    switch (kind) {
    case codes::Vamp: return 'V';
    case codes::TempoScale: return 'T';
    default:
        return EventRules::IsIdCharacter(kind) ? kind : 'X';
    }
}

// Point kinds keep end 0 whatever the tool sent.
cmn::ZarnEvent Normalised(const cmn::ZarnEvent& event)
{
    cmn::ZarnEvent copy(event);
    if (!copy.IsPairedEvent())
        copy.end(0);
    return copy;
}

} // namespace

namespace {

// A process-wide counter starting at 1, so every Editor gets a distinct logId_ even when
// constructed on several threads.
std::uint64_t NewLogId()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

} // namespace

Editor::Editor()
    : logId_(NewLogId())
{
}

Editor::Editor(ChangeLogData data, bool readOnly, ShowInfo info)
    : data_(std::move(data))
    , readOnly_(readOnly)
    , info_(std::move(info))
    , logId_(NewLogId())
{
    // Loaded data may already hold ids, and some may repeat, so each id's uses are counted before
    // any edit checks IdTaken.
    RebuildIdIndex();
}

void Editor::SetShowInfo(ShowInfo info)
{
    info_ = std::move(info);
}

void Editor::MarkSaved(cmn::ZARNVersion version, std::uint32_t modified)
{
    // Only records where the data was saved; it touches neither revision_ nor the undo history.
    data_.version = version;
    data_.modified = modified;
}

void Editor::RebuildIdIndex()
{
    idUse_.clear();
    for (const auto& [song, log] : data_.songs) {
        log.ForEachEvent([this](const cmn::ZarnEvent& e) {
            if (!e.EventId().empty())
                ++idUse_[e.EventId()];
        });
    }
}

bool Editor::IdTaken(const std::string& id) const
{
    const auto it = idUse_.find(id);
    // Counts drop to zero only transiently, since RemoveEvent erases an entry once it reaches
    // zero; the > 0 test keeps the answer right either way.
    return it != idUse_.end() && it->second > 0;
}

void Editor::InsertEvent(SongLog& log, const cmn::ZarnEvent& event)
{
    log.Insert(event);
    if (!event.EventId().empty())
        ++idUse_[event.EventId()];
}

void Editor::RemoveEvent(SongLog& log, const cmn::ZarnEvent& like)
{
    const cmn::ZarnEvent* found = log.Find(like);
    if (!found)
        throw EditorError("The change log no longer holds " + like.Describe() + ".");
    // The id is copied first because `found` points into the log and may no longer be valid after
    // Remove.
    const std::string id = found->EventId();
    log.Remove(like);
    if (!id.empty()) {
        auto it = idUse_.find(id);
        if (it != idUse_.end() && --it->second == 0)
            idUse_.erase(it);
    }
}

SongLog& Editor::SelectedSongLog()
{
    if (selectedSong_.empty())
        throw EditorError("No song is selected for editing.");
    // operator[] creates an empty log for a selected song the data does not hold yet, so a first
    // edit of a new song works.
    return data_.songs[selectedSong_];
}

void Editor::RequireEditable() const
{
    if (readOnly_)
        throw EditorError("This change log was written by a newer version of the application and can only be "
                          "read. Upgrade to edit it.");
}

cmn::ZarnEvent& Editor::FindOrThrow(SongLog& log, const cmn::ZarnEvent& event) const
{
    cmn::ZarnEvent* found = log.Find(event);
    if (!found)
        throw EditorError("The event " + event.Describe() + " is not in the change log of song "
                          + Quoted(selectedSong_) + ".");
    return *found;
}

void Editor::CheckEvent(const std::string& song, const cmn::ZarnEvent& event, const cmn::ZarnEvent* replacing) const
{
    const char code = event.code();
    if (!codes::IsKnownEventCode(code))
        throw EditorError(std::string("Events of kind '") + code + "' cannot be edited.");
    const std::string name = EventRules::KindName(code);

    const std::string& id = event.EventId();
    if (!EventRules::IsValidEventId(id))
        throw EditorError("The event id " + Quoted(id) + " may only hold letters, digits, '.', '_' and '-' (at most "
                          + std::to_string(EventRules::kMaxEventIdLength) + " characters).");
    // Lets an edited event keep the id it already has without colliding with its own count.
    const bool keepsOwnId = replacing && replacing->EventId() == id;
    if (!id.empty() && !keepsOwnId && IdTaken(id))
        throw EditorError("The event id " + Quoted(id) + " is already used in this change log.");

    if (event.IsPairedEvent() && event.end() <= event.start())
        throw EditorError("The end of the " + name + " must come after its start.");

    if (info_.songRange) {
        if (const auto range = info_.songRange(song)) {
            // A paired event must end inside the song; a point event is tested by its start alone.
            // With a range of 0 to 1000, a paired event from 900 to 1100 is refused.
            const std::uint32_t last = event.IsPairedEvent() ? event.end() : event.start();
            if (event.start() < range->first || last > range->second)
                throw EditorError("The " + name + " must lie within the song (ticks " + std::to_string(range->first)
                                  + " to " + std::to_string(range->second) + ").");
        }
    }

    switch (code) {
    case codes::Vamp:
        if (event.int_value() < 0 || event.int_value() > EventRules::kMaxVampCount)
            throw EditorError("A vamp count must be from 0 (no limit) to " + std::to_string(EventRules::kMaxVampCount)
                              + ".");
        break;
    case codes::Repeat:
        if (event.int_value() < EventRules::kMinRepeatCount || event.int_value() > EventRules::kMaxRepeatCount)
            throw EditorError("A repeat count must be from " + std::to_string(EventRules::kMinRepeatCount) + " to "
                              + std::to_string(EventRules::kMaxRepeatCount) + ".");
        break;
    case codes::Transpose:
        // Compared on both sides: std::abs of INT_MIN is undefined, and a file may hold any int.
        if (event.int_value() < -EventRules::kMaxTransposeHalfSteps
            || event.int_value() > EventRules::kMaxTransposeHalfSteps)
            throw EditorError("A transposition must be from -6 to 6 half steps.");
        break;
    case codes::TempoScale:
        if (!std::isfinite(event.double_value()) || event.double_value() < EventRules::kMinTempoScale
            || event.double_value() > EventRules::kMaxTempoScale)
            throw EditorError("A tempo scale must be from 50% to 200%.");
        break;
    case codes::Click: {
        // The allowed values depend on the song and the event's range when the show supplies them;
        // otherwise the defaults apply.
        const auto allowed = info_.clickValues ? info_.clickValues(song, event.start(), event.end())
                                               : EventRules::DefaultClickValues();
        if (std::find(allowed.begin(), allowed.end(), event.int_value()) == allowed.end())
            throw EditorError("The click value " + std::to_string(event.int_value())
                              + " is not allowed over this range.");
        break;
    }
    default:
        break;
    }
}

void Editor::Commit(std::vector<HistoryItem> items)
{
    // Inside an open step after its first commit, items join the last Step, and lastCodes_ covers
    // the whole joined step.
    if (joinLastStep_ && !undo_.empty()) {
        std::vector<HistoryItem>& step = undo_.back().items;
        step.insert(step.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        lastCodes_ = GetAffectedCodes(step);
    } else {
        lastCodes_ = GetAffectedCodes(items);
        undo_.push_back(Step{std::move(items)});
        // The oldest step is dropped once kMaxUndoSteps is exceeded, so at most 1000 steps can be
        // undone.
        if (undo_.size() > kMaxUndoSteps)
            undo_.pop_front();
        // The first commit inside BeginStep opens the Step that later commits join; outside a step
        // every commit stays separate.
        joinLastStep_ = openSteps_ > 0;
    }
    // Any new edit makes the undone steps unreachable, so redo is emptied.
    redo_.clear();
    ++revision_;
}

void Editor::BeginStep()
{
    // Only the outermost BeginStep starts a fresh step; nested calls join the same one.
    if (openSteps_++ == 0)
        joinLastStep_ = false;
}

void Editor::EndStep()
{
    // An EndStep with no open step is ignored instead of letting the counter wrap.
    if (openSteps_ > 0 && --openSteps_ == 0)
        joinLastStep_ = false;
}

template <class F>
void Editor::Guarded(F&& edit)
{
    // A refused edit leaves nothing to report, so the caller refreshes every kind. Callers
    // catch CL::EditorError only, so a failure of the engine's show information is one too.
    try {
        edit();
    } catch (const EditorError&) {
        lastCodes_.clear();
        throw;
    } catch (const std::exception& e) {
        lastCodes_.clear();
        throw EditorError(e.what());
    }
}

void Editor::AddEvent(const cmn::ZarnEvent& event)
{
    Guarded([&] {
        RequireEditable();
        SongLog& log = SelectedSongLog();
        const cmn::ZarnEvent added = Normalised(event);
        // The event is validated before insertion, so a refused event leaves the log and history
        // untouched.
        CheckEvent(selectedSong_, added, nullptr);
        InsertEvent(log, added);
        Commit({HistoryItem{selectedSong_, HistoryItem::Action::Add, cmn::ZarnEvent(), added}});
    });
}

void Editor::EditEventStartEndValues(const cmn::ZarnEvent& event, std::uint32_t start, std::uint32_t end,
                                     bool adjustLeft, bool adjustRight)
{
    Guarded([&] {
        RequireEditable();
        SongLog& log = SelectedSongLog();
        // `before` is a copy because RemoveEvent can invalidate the reference FindOrThrow returns.
        const cmn::ZarnEvent before = FindOrThrow(log, event);
        cmn::ZarnEvent after = before;
        // For a paired event, setting one side keeps the other; with both flags or neither, both
        // sides are set. For example, 100–200 with start 150, end 300 and adjustLeft only becomes
        // 150–200.
        if (!after.IsPairedEvent()) {
            after.start(start);
            after.end(0);
        } else if (adjustLeft && !adjustRight) {
            after.start(start);
        } else if (adjustRight && !adjustLeft) {
            after.end(end);
        } else {
            after.start(start);
            after.end(end);
        }
        CheckEvent(selectedSong_, after, &before);
        // An edit that changes nothing makes no history step, but still reports the event's kind
        // through lastCodes_.
        if (after == before) {
            lastCodes_ = {static_cast<unsigned char>(before.code())};
            return;
        }
        // Remove and insert rather than assign in place, since a new start can change where the
        // event belongs in the log.
        RemoveEvent(log, before);
        InsertEvent(log, after);
        Commit({HistoryItem{selectedSong_, HistoryItem::Action::Change, before, after}});
    });
}

template <class F>
void Editor::EditValue(const cmn::ZarnEvent& event, const char* what, bool (*carries)(char), F&& change)
{
    Guarded([&] {
        RequireEditable();
        SongLog& log = SelectedSongLog();
        cmn::ZarnEvent& target = FindOrThrow(log, event);
        // `carries` tells whether the event's kind holds the kind of value being set; for other
        // kinds the edit is refused with `what` in the message.
        if (!carries(target.code()))
            throw EditorError("A " + EventRules::KindName(target.code()) + " has no " + what + ".");
        const cmn::ZarnEvent before = target;
        cmn::ZarnEvent after = before;
        change(after);
        CheckEvent(selectedSong_, after, &before);
        if (after == before) {
            lastCodes_ = {static_cast<unsigned char>(before.code())};
            return;
        }
        // The start is unchanged, so the event keeps its place in its vector.
        static_cast<cmn::ZarnEvent&>(target) = after;
        Commit({HistoryItem{selectedSong_, HistoryItem::Action::Change, before, after}});
    });
}

void Editor::EditEventStringValue(const cmn::ZarnEvent& event, const std::string& value)
{
    EditValue(event, "text", &EventRules::CarriesText, [&value](cmn::ZarnEvent& e) { e.value(value); });
}

void Editor::EditEventIntValue(const cmn::ZarnEvent& event, int value)
{
    EditValue(event, "whole-number value", &EventRules::CarriesInt, [value](cmn::ZarnEvent& e) { e.int_value(value); });
}

void Editor::EditEventFloatValue(const cmn::ZarnEvent& event, double value)
{
    EditValue(event, "scale value", &EventRules::CarriesReal, [value](cmn::ZarnEvent& e) { e.float_value(value); });
}

void Editor::EditEventOscPropertyValues(const cmn::ZarnEvent& event, const OscProperties& properties)
{
    EditValue(event, "OSC message", &EventRules::CarriesOsc, [&properties](cmn::ZarnEvent& e) { e.osc_properties(properties); });
}

void Editor::EditEventSFXPropertyValues(const cmn::ZarnEvent& event, const SfxProperties& properties)
{
    EditValue(event, "sound effect", &EventRules::CarriesSfx, [&properties](cmn::ZarnEvent& e) { e.sfx_properties(properties); });
}

void Editor::DeleteEvent(const cmn::ZarnEvent& event)
{
    Guarded([&] {
        RequireEditable();
        SongLog& log = SelectedSongLog();
        // A copy, because the reference into the log is gone once RemoveEvent runs.
        const cmn::ZarnEvent before = FindOrThrow(log, event);
        RemoveEvent(log, before);
        Commit({HistoryItem{selectedSong_, HistoryItem::Action::Delete, before, cmn::ZarnEvent()}});
    });
}

bool Editor::CanUndo() const
{
    // A read-only log reports no undo or redo even when history exists.
    return !readOnly_ && !undo_.empty();
}

bool Editor::CanRedo() const
{
    return !readOnly_ && !redo_.empty();
}

void Editor::Apply(const HistoryItem& item, bool forward)
{
    // Uses the same InsertEvent and RemoveEvent as the edits, so id counts follow undo and redo.
    // RemoveEvent throws EditorError when the log no longer holds the event.
    SongLog& log = data_.songs[item.song];
    switch (item.action) {
    case HistoryItem::Action::Add:
        if (forward)
            InsertEvent(log, item.after);
        else
            RemoveEvent(log, item.after);
        break;
    case HistoryItem::Action::Delete:
        if (forward)
            RemoveEvent(log, item.before);
        else
            InsertEvent(log, item.before);
        break;
    case HistoryItem::Action::Change:
        if (forward) {
            RemoveEvent(log, item.before);
            InsertEvent(log, item.after);
        } else {
            RemoveEvent(log, item.after);
            InsertEvent(log, item.before);
        }
        break;
    }
}

std::vector<HistoryItem> Editor::Undo()
{
    if (!CanUndo())
        return {};
    // Ends any joining, so the next edit after an undo starts its own step.
    joinLastStep_ = false;
    Step step = std::move(undo_.back());
    undo_.pop_back();
    // Items are undone last to first, so a step that added an event and then changed it reverses
    // the change before removing the event.
    for (auto it = step.items.rbegin(); it != step.items.rend(); ++it)
        Apply(*it, false);
    lastCodes_ = GetAffectedCodes(step.items);
    ++revision_;
    // A copy is returned because the step itself moves to the redo stack.
    std::vector<HistoryItem> applied = step.items;
    redo_.push_back(std::move(step));
    return applied;
}

std::vector<HistoryItem> Editor::Redo()
{
    if (!CanRedo())
        return {};
    joinLastStep_ = false;
    Step step = std::move(redo_.back());
    redo_.pop_back();
    // Items are redone in their original order, the reverse of Undo.
    for (const auto& item : step.items)
        Apply(item, true);
    lastCodes_ = GetAffectedCodes(step.items);
    ++revision_;
    std::vector<HistoryItem> applied = step.items;
    undo_.push_back(std::move(step));
    return applied;
}

std::vector<int> Editor::GetEditedCodes() const
{
    // The list is empty before any edit and after a refused one, so callers are told to refresh
    // every kind.
    if (lastCodes_.empty())
        throw EditorHistoryNoActionError("There is no edit to report.");
    return lastCodes_;
}

std::string Editor::GetSuggestedEventIdAtTick(std::uint32_t tick, char kind) const
{
    TL::BarsBeats position;
    if (info_.barBeatAt) {
        position = info_.barBeatAt(selectedSong_, tick);
    } else {
        // 4/4 at 480 ticks per quarter note, bar 1 at tick 0.
        constexpr std::uint32_t kBar = 1920;
        constexpr std::uint32_t kBeat = 480;
        position = TL::BarsBeats(tick, static_cast<std::int32_t>((tick % kBar) / kBeat + 1),
                                 std::to_string(tick / kBar + 1));
    }
    std::string bar = EventRules::SanitizeEventId(position.bar_number());
    // A bar number that sanitises to nothing still yields an id.
    if (bar.empty())
        bar = "0";
    const std::string base = std::string(1, IdPrefix(kind)) + bar + "." + std::to_string(position.beat());
    // IdTaken decides which candidate ids are already in use.
    return EventRules::WithFreeSuffix(EventRules::SanitizeEventId(base),
                                      [this](const std::string& id) { return IdTaken(id); });
}

void Editor::SelectSongLogForEditing(const std::string& song)
{
    // The song is not checked here; an empty name leaves no song selected, and later edits throw.
    selectedSong_ = song;
}

void Editor::UpdateNetworks(const NetworkPathVectorT& networks)
{
    // Network changes bump revision_ but make no undo step.
    RequireEditable();
    data_.networks = networks;
    ++revision_;
}

const NetworkPath& Editor::GetNetwork(const std::string& networkId) const
{
    for (const auto& network : data_.networks) {
        if (network.NetworkId() == networkId)
            return network;
    }
    // Throws std::out_of_range, not EditorError, for an unknown id.
    throw std::out_of_range("There is no network destination " + Quoted(networkId) + ".");
}

std::map<std::string, cmn::ZarnEvent*> Editor::GetEventsByEventId()
{
    std::map<std::string, cmn::ZarnEvent*> byId;
    auto it = data_.songs.find(selectedSong_);
    // Looked up with find, so asking never creates a song entry.
    if (selectedSong_.empty() || it == data_.songs.end())
        return byId;
    it->second.ForEachEvent([&byId](cmn::ZarnEvent& e) {
        if (!e.EventId().empty())
            byId.emplace(e.EventId(), &e);
    });
    return byId;
}

const SongLog* Editor::GetSongLog(const std::string& song) const
{
    const auto it = data_.songs.find(song);
    // Returns emptyLog_ for an unknown song instead of null, so callers such as GetAttacca can
    // dereference it.
    return it == data_.songs.end() ? &emptyLog_ : &it->second;
}

std::uint8_t Editor::GetAttacca(const std::string& song) const
{
    return GetSongLog(song)->GetAttacca();
}

void Editor::SetAttacca(const std::string& song, std::uint8_t state)
{
    if (state > 2)
        throw std::invalid_argument("An attacca state must be 0, 1 or 2, not " + std::to_string(state) + ".");
    if (song.empty())
        throw std::invalid_argument("An attacca state needs a song.");
    // Creates the song's log when absent; this bumps revision_ without an undo step.
    data_.songs[song].SetAttacca(state);
    ++revision_;
}

void Editor::AddOrReplaceOutputPath(const OutputPath& path)
{
    auto it = std::find_if(data_.outputPaths.begin(), data_.outputPaths.end(),
                           [&path](const OutputPath& p) { return p.GetId() == path.GetId(); });
    // Matched by id: an existing path is replaced in place, otherwise the new one is appended;
    // revision_ grows either way.
    if (it == data_.outputPaths.end())
        data_.outputPaths.push_back(path);
    else
        *it = path;
    ++revision_;
}

void Editor::RemoveOutputPath(const std::string& pathId)
{
    // Removes every path with that id, and bumps revision_ only when one was found.
    const auto removed = std::erase_if(data_.outputPaths, [&pathId](const OutputPath& p) { return p.GetId() == pathId; });
    if (removed > 0)
        ++revision_;
}

void Editor::SetOutputPathRemoved(const std::string& pathId, bool removed)
{
    auto& ids = data_.removedOutputPaths;
    const auto it = std::find(ids.begin(), ids.end(), pathId);
    // Keeps removedOutputPaths free of duplicates: asking for the state it already has changes
    // nothing and leaves revision_ as it is.
    if (removed == (it != ids.end()))
        return;
    if (removed)
        ids.push_back(pathId);
    else
        ids.erase(it);
    ++revision_;
}

} // namespace CL
