// The edit controller on the harness editing page: on the fake engine where a call must be
// seen or a failure injected, on the real engine over a copy of the demo show where a real
// editor and engine reload matter.
#include "EditController.h"
#include "MarkerListModel.h"
#include "MarkerListSelection.h"
#include "ShowFakeEngine.h"
#include "TimelineFixture.h"
#include "zarn_core/CallbackDispatcher.h"
#include "zarn_core/Click.h"
#include "zarn_core/Cut.h"
#include "zarn_core/EditorError.h"
#include "zarn_core/Marker.h"
#include "zarn_core/NotifyNames.h"
#include "zarn_core/Osc.h"
#include "zarn_core/TempoScale.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>
#include "TestRegistry.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>

using namespace zarn::qt;

namespace {

const std::string warningLine =
    "WARNING: Incomplete code translation from Python? Should update bars on display here.\n";

// Builds a grid of four beats per bar: bar b starts at b * barTicks and its beats sit at quarter
// steps, numbered 1 to 4 and labelled with the bar number from 1. For example, Grid(2) gives ticks
// 0, 500, 1000 and 1500 labelled "1", then 2000 to 3500 labelled "2"; Grid(40) ends at 79500,
// inside the fake song's 80000 ticks.
TL::TimelineSequence<TL::BarsBeats> Grid(int bars, std::uint32_t barTicks = 2000)
{
    std::vector<TL::BarsBeats> entries;
    for (int b = 0; b < bars; ++b) {
        // The beat step is barTicks / 4 in integer division, so a barTicks that is not a multiple
        // of 4 drops the remainder.
        for (int k = 0; k < 4; ++k)
            entries.emplace_back(b * barTicks + k * (barTicks / 4), k + 1, std::to_string(b + 1));
    }
    return TL::TimelineSequence<TL::BarsBeats>(std::move(entries));
}

// Song 1 of the fake: a cut, a click, an OSC cue, a tempo scale and two markers, the same in
// what the engine answers (timeline, lists) and in its editor's log.
struct FakeShow
{
    // Given to the editor's constructor, so every edit of the log is refused with the read-only
    // message checked in failuresBecomeEditFailed.
    bool readOnly = false;
    // The value of the tempo scale event D1, set per row in floatIsWidenedAsWritten to compare an
    // OK that changes nothing with one that does.
    double tempoScale = 1.5;
};

// Puts each event into three places: the fake's songLog, which the engine answers from; the
// editor's own log, which edits change; and the fake's panel or marker list, which holds the
// objects the fake hands out. The engine and the editor therefore agree at the start.
std::shared_ptr<ShowFakeEngine> MakeFake(const FakeShow& show)
{
    auto fake = std::make_shared<ShowFakeEngine>();
    // Song and audio both end at 80000, past the last event (the marker at 40000).
    fake->songLength = 80000;
    fake->audioEndTick = 80000;
    fake->barsBeats["1"] = Grid(40);
    // The tests look these up by code: 'B' the cut, 'L' the click, 'S' the OSC cue, 'D' the tempo
    // scale, and 'E' for the markers.
    const std::vector<cmn::ZarnEvent> events{
        CL::Cut(10000, 12000, "B1", 0), CL::Click(26000, 28000, "L1", 8),
        CL::Osc(34000, "S1", CL::OscProperties("/zarn/sfx/Door/play", "NETWORK0")),
        CL::TempoScale(30000, 32000, "D1", show.tempoScale)};
    const std::vector<cmn::ZarnEvent> markers{CL::Marker(20000, "Letter A", "E1"),
                                              CL::Marker(40000, "Letter B", "E2")};
    CL::ChangeLogData data;
    // Indexing creates song 1's log inside the data handed to the editor below.
    CL::SongLog& editorLog = data.songs["1"];
    for (const auto& event : events) {
        fake->songLog.Insert(event);
        editorLog.Insert(event);
        // The lists own separate copies, so pointers the fake hands out are never the editor's
        // entries; the tests compare them by identity against the edit model.
        fake->panelEvents.push_back(std::make_unique<cmn::ZarnEvent>(event));
    }
    for (const auto& marker : markers) {
        fake->songLog.Insert(marker);
        editorLog.Insert(marker);
        fake->markers.push_back(std::make_unique<cmn::ZarnEvent>(marker));
    }
    // The editor is built last and takes the filled data by move, so its history starts empty:
    // CanUndo is false until a test edits.
    fake->editor = std::make_unique<CL::Editor>(std::move(data), show.readOnly);
    return fake;
}

// The fake engine on the harness with song 1 loaded and the calls so far forgotten.
struct FakePage
{
    // fake is declared before f, so it is built first and f receives a ready engine. Passing false
    // for enableOsc gives the page with OSC off used by the OSC-cue tests.
    explicit FakePage(bool enableOsc = true, FakeShow show = {})
        : fake(MakeFake(show)), f(fake, true, enableOsc)
    {
        f.LoadSong("1");
        // Forgets the calls made by loading, so each count in a test covers only what the test
        // itself did.
        fake->clearCalls();
    }

    EditController& edit() { return *f.editController; }
    // Index of the first panel event with the given code, or -1 when none has it.
    int Row(char code) const
    {
        const auto& events = f.editModel->panelEvents;
        const auto found = std::find_if(events.begin(), events.end(),
                                        [code](const auto& e) { return e->code() == code; });
        return found == events.end() ? -1 : static_cast<int>(found - events.begin());
    }
    // Returns the edit model's own pointer, not a copy, so a test can compare it with
    // selectedEvent.
    cmn::ZarnEvent* Event(char code) const { return f.editModel->panelEvents[static_cast<std::size_t>(Row(code))].get(); }
    // The editor's view of song 1, which tells whether an edit really changed the log, apart from
    // the panel's copies.
    const CL::SongLog& EditorLog() const { return *fake->editor->GetSongLog("1"); }

    std::shared_ptr<ShowFakeEngine> fake;
    TimelineFixture f;
};

// Counts the notifications of one bus name and keeps the last payload's marker record.
struct BusCount
{
    // Registers with this object as the target. Every notification of the name counts, but only
    // for the marker-list-selected name is the payload read, as a MarkerListSelection.
    explicit BusCount(const char* name)
    {
        notify::callbackDispatcher.AddCallback(this, name, [this, name](void* payload) {
            ++count;
            // Compares the name by its text, not by pointer, and skips a null payload, so a null
            // never overwrites the last selection.
            if (payload && std::string(name) == notify::names::editControllerMarkerListSelected)
                selection = *static_cast<const MarkerListSelection*>(payload);
        });
    }
    // Removing by target means no callback is left pointing at a destroyed counter when a test's
    // scope ends.
    ~BusCount() { notify::callbackDispatcher.RemoveCallbacksForTarget(this); }

    int count = 0;
    // The -1 and false stay until a marker-list selection with a payload arrives.
    MarkerListSelection selection{-1, false};
};

// The payload is the address of a local, valid only during Notify, so a receiver must read the row
// at once.
void PostRow(const char* name, int row)
{
    notify::callbackDispatcher.Notify(name, &row);
}

// What the refresh wrote to standard error.
struct CapturedStderr
{
    // text is declared before old, so the stream exists when its buffer replaces cerr's. The
    // previous buffer is kept and put back by the destructor.
    CapturedStderr() : old(std::cerr.rdbuf(text.rdbuf())) {}
    ~CapturedStderr() { std::cerr.rdbuf(old); }
    std::string str() const { return text.str(); }

    std::ostringstream text;
    std::streambuf* old;
};

// The four flags in the order of UpdateUndoRedoState's arguments, so a spy's recorded argument
// list compares with this directly.
QList<QVariant> Args(bool canUndo, bool canRedo, bool canSave, bool canShare)
{
    return {canUndo, canRedo, canSave, canShare};
}

// The count of all four item kinds, used to show that a failed edit rebuilt nothing new.
std::size_t TimelineItemCount(const TimelineController& c)
{
    return c.GetRegionItems().size() + c.GetCaesuraItems().size() + c.GetMarkerItems().size()
        + c.GetGlyphItems().size();
}

} // namespace

class TestEditController : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function.
    void init()
    {
        // A misspelt signature string in a connection must fail, not only warn.
        QTest::failOnWarning(QRegularExpression("QObject::connect"));
    }

    // The editor refuses a cut whose end 2000 comes before its start 4000. The controller reports
    // this as an error with its title, yet still reloads the log and refreshes the views, and the
    // state it emits shows nothing to undo, save or share.
    void refusedAddStillReloadsAndRefreshes()
    {
        FakePage page;
        TimelineFixture& f = page.f;
        const std::size_t items = TimelineItemCount(*f.controller);
        QSignalSpy error(&page.edit(), &EditController::error);
        QSignalSpy state(&page.edit(), &EditController::UpdateUndoRedoState);

        page.edit().onZarnMakeEvent(CL::Cut(4000, 2000, "B9", 0));
        // Deferred deletions are processed before the items are counted.
        TimelineFixture::FlushDeletes();

        QCOMPARE(error.size(), 1);
        // The error signal carries the message first and the title second.
        const std::string message = error[0][0].value<std::string>();
        QCOMPARE(message, std::string("The edit could not be made on this song. The end of the Cut must come after "
                                      "its start."));
        QCOMPARE(error[0][1].value<std::string>(), std::string("Edit Failed"));
        // The editor still holds only B1.
        QVERIFY(page.EditorLog().GetCuts().size() == 1);
        // A refusal leaves no edited codes: every kind is refreshed.
        QCOMPARE(page.fake->count("LoadNewChangeLog()"), 1);
        QCOMPARE(page.fake->count("GetBarsBeats(1)"), 1);
        QCOMPARE(page.fake->count("GetChangeLogPanelEvents()"), 1);
        QCOMPARE(page.fake->count("GetTimeline()"), 1);
        // The log is as it was: nothing to save or share.
        QVERIFY(!f.editModel->needsSave);
        QVERIFY(!f.editModel->needsUpload);
        QCOMPARE(state.size(), 1);
        QCOMPARE(state[0], Args(false, false, false, false));
        QCOMPARE(TimelineItemCount(*f.controller), items);
        // The refusal leaves automatic scrolling suspended.
        QVERIFY(f.controller->IsAutoScrollSuspended());
    }

    // Save and Share come on for a change of the log, and only for one: a refused edit or an
    // OK that changes nothing reloads the same log.
    void onlyAChangeNeedsSaving_data()
    {
        // Each row names an action and whether it changes the editor's log.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("changed");
        QTest::newRow("refused add") << "refused add" << false;
        QTest::newRow("refused drag") << "refused drag" << false;
        QTest::newRow("drag back onto its place") << "drag in place" << false;
        QTest::newRow("refused value of a tool") << "refused value" << false;
        QTest::newRow("tool OK that changes nothing") << "same value" << false;
        QTest::newRow("add") << "add" << true;
        QTest::newRow("drag") << "drag" << true;
        QTest::newRow("value of a tool") << "value" << true;
    }

    // The expected state after each action is canUndo = changed, canRedo off, and Save and Share =
    // changed. After a save, a later refusal must not turn Save back on.
    void onlyAChangeNeedsSaving()
    {
        QFETCH(QString, action);
        QFETCH(bool, changed);
        FakePage page;
        TimelineFixture& f = page.f;
        // A copy, so the edits get the event's value and not the model's pointer, which the
        // refresh replaces.
        const cmn::ZarnEvent cut = *page.Event('B'); // 10000 to 12000, value 0
        QSignalSpy state(&page.edit(), &EditController::UpdateUndoRedoState);
        // As the main window relays a drag and a tool's OK: the edits, then one refresh.
        const auto relayed = [&page](auto&& edits) {
            try {
                edits();
            } catch (const std::exception&) {
                // The tool reports it.
            }
            page.edit().RefreshAfterEdit({});
        };

        // The refused drag puts the end at 9000, before the start at 10000. The in-place drag
        // repeats 10000 to 12000. The same value repeats the cut's 0, while the changing value
        // sets 2. The text value is refused on a cut.
        if (action == "refused add")
            page.edit().onZarnMakeEvent(CL::Cut(4000, 2000, "B9", 0));
        else if (action == "add")
            page.edit().onZarnMakeEvent(CL::Marker(60000, "Letter C", "E9"));
        else if (action == "refused drag")
            relayed([&] { page.edit().onZarnMoveEvent(cut, 10000, 9000, false, true); });
        else if (action == "drag in place")
            relayed([&] { page.edit().onZarnMoveEvent(cut, 10000, 12000, false, false); });
        else if (action == "drag")
            relayed([&] { page.edit().onZarnMoveEvent(cut, 9000, 11000, false, false); });
        else if (action == "refused value")
            relayed([&] { page.edit().onZarnEditEventStringValues(cut, "Intro"); });
        else if (action == "same value")
            relayed([&] { page.edit().onZarnEditEventIntValues(cut, 0); });
        else
            relayed([&] { page.edit().onZarnEditEventIntValues(cut, 2); });

        QCOMPARE(f.editModel->needsSave, changed);
        QCOMPARE(f.editModel->needsUpload, changed);
        QVERIFY(!state.isEmpty());
        QCOMPARE(state.last(), Args(changed, false, changed, changed));
        // The QML Save button follows needsSave.
        QCOMPARE(f.PanelPart("editBarControl")->findChild<QQuickItem*>("saveButton")->isEnabled(), changed);

        // Saved, then refused: Save stays off; the share still waits for its upload.
        page.edit().MarkChangeLogSaved();
        page.edit().onZarnMakeEvent(CL::Cut(4000, 2000, "B9", 0));
        QVERIFY(!f.editModel->needsSave);
        QCOMPARE(f.editModel->needsUpload, changed);
        QCOMPARE(state.last(), Args(changed, false, false, changed));
    }

    // The engine loading another log replaces its editor's content in place: no change to
    // save, and a refusal after it is none either; an edit of the new log is one.
    void anotherLogLoadedIsNoChange()
    {
        FakePage page;
        TimelineFixture& f = page.f;
        page.edit().onZarnMakeEvent(CL::Marker(60000, "Letter C", "E9"));
        page.edit().MarkChangeLogSaved();
        QVERIFY(!f.editModel->needsSave);

        // Assigning over the editor object keeps its address while replacing its whole content,
        // which the controller must not count as a change.
        CL::ChangeLogData other;
        other.songs["1"].Insert(CL::Cut(10000, 12000, "B1", 0));
        *page.fake->editor = CL::Editor(std::move(other));
        page.fake->editor->SelectSongLogForEditing("1");
        // A refusal right after the swap must not be taken for a change either.
        page.edit().onZarnMakeEvent(CL::Cut(4000, 2000, "B9", 0));
        QVERIFY(!f.editModel->needsSave);

        // A real add to the new log is a change.
        page.edit().onZarnMakeEvent(CL::Marker(60000, "Letter D", "E10"));
        QVERIFY(f.editModel->needsSave);
    }

    void emptyHistoryOnlyPauses_data()
    {
        QTest::addColumn<bool>("undo");
        QTest::newRow("undo") << true;
        QTest::newRow("redo") << false;
    }

    // With no history, undo or redo only pauses the engine and suspends scrolling. It emits no
    // state, no error and no need to save.
    void emptyHistoryOnlyPauses()
    {
        QFETCH(bool, undo);
        FakePage page;
        QSignalSpy state(&page.edit(), &EditController::UpdateUndoRedoState);
        QSignalSpy error(&page.edit(), &EditController::error);
        QVERIFY(!page.f.controller->IsAutoScrollSuspended());

        undo ? page.edit().UndoRequested() : page.edit().RedoRequested();

        QCOMPARE(page.fake->calls(), std::vector<std::string>{"Pause(false)"});
        QVERIFY(page.f.controller->IsAutoScrollSuspended());
        QCOMPARE(state.size(), 0);
        QCOMPARE(error.size(), 0);
        QVERIFY(!page.f.editModel->needsSave);
        // The suspension is the short one of a history step, and it ends.
        QTRY_VERIFY_WITH_TIMEOUT(!page.f.controller->IsAutoScrollSuspended(), 2000);
    }

    void refreshFollowsTheEditedKinds_data()
    {
        // The codes are event code letters as ints. The three flags say whether the bars, the
        // event list and the marker list are refreshed.
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<bool>("cutEditedBefore");
        QTest::addColumn<bool>("bars");
        QTest::addColumn<bool>("eventList");
        QTest::addColumn<bool>("markerList");

        QTest::newRow("marker only") << QList<int>{'E'} << false << false << false << true;
        QTest::newRow("click") << QList<int>{'L'} << false << true << true << false;
        QTest::newRow("click and marker") << QList<int>{'L', 'E'} << false << true << true << true;
        QTest::newRow("cut") << QList<int>{'B'} << false << false << true << false;
        QTest::newRow("cut and marker") << QList<int>{'B', 'E'} << false << false << true << true;
        QTest::newRow("none given, the editor's last edit") << QList<int>{} << true << false << true << false;
        QTest::newRow("none given, no history: every kind") << QList<int>{} << false << true << true << true;
    }

    // For each set of edited codes, it checks which engine reads the refresh makes, that the
    // selection is cleared, and that save and upload are flagged only when the editor really
    // changed.
    void refreshFollowsTheEditedKinds()
    {
        QFETCH(QList<int>, codes);
        QFETCH(bool, cutEditedBefore);
        QFETCH(bool, bars);
        QFETCH(bool, eventList);
        QFETCH(bool, markerList);
        FakePage page;
        TimelineFixture& f = page.f;
        // Edits through the editor directly, so its history holds a cut edit that the controller
        // has not seen.
        if (cutEditedBefore)
            page.fake->editor->EditEventIntValue(*page.Event('B'), 1);
        // Selects the cut so the refresh's clearing of the selection can be observed.
        PostRow(notify::names::EVT_CHANGE_LOG_PANEL_SELECTED, page.Row('B'));
        QVERIFY(f.editModel->selectedEvent);
        // Clearing the calls here leaves only the refresh's own calls to count.
        page.fake->clearCalls();
        BusCount selection(notify::names::editModelUpdatedSelectedZarnEvent);
        BusCount needsSave(notify::names::editModelChangeLogNeedsSave);
        BusCount needsUpload(notify::names::editModelChangeLogNeedsUpload);
        QSignalSpy state(&page.edit(), &EditController::UpdateUndoRedoState);

        std::string written;
        {
            // The block ends the capture and restores cerr before the comparisons.
            CapturedStderr err;
            page.edit().RefreshAfterEdit(std::vector<int>(codes.begin(), codes.end()));
            written = err.str();
        }

        // The refresh clears the selection with exactly one notification.
        QCOMPARE(selection.count, 1);
        QVERIFY(!f.editModel->selectedEvent);
        QCOMPARE(page.fake->count("LoadNewChangeLog()"), 1);
        // Only the edit made before the refresh is a change to save and share.
        QCOMPARE(needsSave.count, cutEditedBefore ? 1 : 0);
        QCOMPARE(needsUpload.count, cutEditedBefore ? 1 : 0);
        QCOMPARE(f.editModel->needsSave && f.editModel->needsUpload, cutEditedBefore);
        QCOMPARE(page.fake->count("GetBarsBeats(1)"), bars ? 1 : 0);
        QCOMPARE(written, bars ? warningLine : std::string());
        QCOMPARE(page.fake->count("GetChangeLogPanelEvents()"), eventList ? 1 : 0);
        // The reload itself reads the markers once; the marker list's refresh reads them again.
        QCOMPARE(page.fake->count("GetMarkers()"), markerList ? 2 : 1);
        QCOMPARE(page.fake->count("GetTimeline()"), 1);
        QCOMPARE(state.size(), 1);
        QCOMPARE(state[0], Args(cutEditedBefore, false, cutEditedBefore, cutEditedBefore));
        // The reload comes before the views are rebuilt from it.
        const auto& calls = page.fake->calls();
        // Compares the positions of the two calls in the recorded order.
        QVERIFY(std::find(calls.begin(), calls.end(), "LoadNewChangeLog()")
                < std::find(calls.begin(), calls.end(), "GetTimeline()"));
    }

    void markersAreReadAgainAfterEveryReload()
    {
        // The engine's marker objects live only until its log changes: after a cut edit the
        // engine hands out new ones, though the marker list is not refreshed.
        FakePage page;
        TimelineFixture& f = page.f;
        std::vector<std::unique_ptr<cmn::ZarnEvent>> fresh;
        for (const auto& marker : page.fake->markers)
            fresh.push_back(std::make_unique<cmn::ZarnEvent>(*marker));
        page.fake->markers.swap(fresh);
        fresh.clear();

        // Only a cut code, so the marker list is not refreshed, yet the model must now hold the
        // new objects.
        page.edit().RefreshAfterEdit({'B'});
        QCOMPARE(f.editModel->markers[1], page.fake->markers[1].get());
        // Choosing row 1 in the panel selects the live object and seeks to its tick.
        QMetaObject::invokeMethod(f.editPanel, "markerSelected", Q_ARG(int, 1));
        QCOMPARE(f.editModel->selectedEvent, page.fake->markers[1].get());
        QCOMPARE(page.fake->count("Seek(40000)"), 1);
    }

    void deleteOnlyWhatMayBeDeleted()
    {
        {
            // Nothing selected: scrolling is suspended and that is all.
            FakePage page;
            // With nothing selected, Delete calls the engine not at all, not even to pause.
            QSignalSpy state(&page.edit(), &EditController::UpdateUndoRedoState);
            page.edit().DeleteRequested();
            QVERIFY(page.fake->calls().empty());
            QVERIFY(page.f.controller->IsAutoScrollSuspended());
            QCOMPARE(state.size(), 0);
        }
        {
            // An OSC cue left selected while OSC is off is kept, but the log is still
            // reloaded and the views rebuilt.
            FakePage page(false);
            // Set directly, because choosing the OSC row while OSC is off selects nothing (see
            // oscCueRowWhileOscIsOff).
            page.f.editModel->selectedEvent = page.Event('S');
            QSignalSpy state(&page.edit(), &EditController::UpdateUndoRedoState);
            QSignalSpy error(&page.edit(), &EditController::error);
            page.edit().DeleteRequested();
            // The cue stays and no undo step is made, yet one reload, one rebuild and one state
            // follow, and the selection is cleared.
            QCOMPARE(page.EditorLog().GetOscs().size(), std::size_t(1));
            QVERIFY(!page.fake->editor->CanUndo());
            QCOMPARE(page.fake->count("LoadNewChangeLog()"), 1);
            QCOMPARE(page.fake->count("GetTimeline()"), 1);
            QCOMPARE(state.size(), 1);
            QCOMPARE(error.size(), 0);
            QVERIFY(!page.f.editModel->selectedEvent);
        }
        {
            // A selected cut goes, through the edit bar's Delete.
            FakePage page;
            PostRow(notify::names::EVT_CHANGE_LOG_PANEL_SELECTED, page.Row('B'));
            QSignalSpy state(&page.edit(), &EditController::UpdateUndoRedoState);
            // The edit bar's own signal reaches the controller's delete.
            emit page.f.editBar->DeleteRequested();
            QVERIFY(page.EditorLog().GetCuts().empty());
            QCOMPARE(page.fake->count("LoadNewChangeLog()"), 1);
            QCOMPARE(state.size(), 1);
            // One undo step, nothing to redo, and Save and Share on.
            QCOMPARE(state[0], Args(true, false, true, true));
            QVERIFY(!page.f.editModel->selectedEvent);
        }
    }

    void selectionRule()
    {
        FakePage page;
        TimelineFixture& f = page.f;
        BusCount changed(notify::names::editModelUpdatedSelectedZarnEvent);
        BusCount showEditor(notify::names::editControllerShowEditor);
        // Posts an event pointer as the payload of the widget-selected name, as a timeline widget
        // does.
        auto widget = [](cmn::ZarnEvent* event) {
            notify::callbackDispatcher.Notify(notify::names::zarnEventWidgetSelected, event);
        };
        // Not in the model's lists, so it stands for an event the model does not know.
        CL::Cut stranger(50000, 52000, "B7", 0);

        // Unknown while nothing is selected: no notification.
        widget(&stranger);
        QCOMPARE(changed.count, 0);
        QVERIFY(!f.editModel->selectedEvent);
        // Each of the five widget posts in this test sends one show-editor notification, even for
        // an unknown event or a repeat. The Edit call at the end sends none, so the count ends at
        // 5.
        QCOMPARE(showEditor.count, 1);

        cmn::ZarnEvent* cut = page.Event('B');
        widget(cut);
        QCOMPARE(f.editModel->selectedEvent, cut);
        QCOMPARE(changed.count, 1);
        // The same event again: nothing.
        widget(cut);
        QCOMPARE(changed.count, 1);
        // Unknown while one is selected: cleared with one notification.
        widget(&stranger);
        QVERIFY(!f.editModel->selectedEvent);
        QCOMPARE(changed.count, 2);

        // A marker chosen elsewhere becomes the marker list's current row; the edit bar's
        // Edit passes it on.
        cmn::ZarnEvent* letterB = f.editModel->markers[1];
        widget(letterB);
        QCOMPARE(f.editModel->selectedEvent, letterB);
        QCOMPARE(f.PanelPart("markerListControl")->property("currentIndex").toInt(), 1);
        QSignalSpy edit(&page.edit(), &EditController::EditButtonSignal);
        // Calls the panel's QML function. EditButtonSignal carries the selected marker.
        QMetaObject::invokeMethod(f.editPanel, "editSelectedMarkerItem");
        QCOMPARE(edit.size(), 1);
        QCOMPARE(edit[0][0].value<cmn::ZarnEvent*>(), letterB);
        QCOMPARE(showEditor.count, 5);
    }

    void oscCueRowWhileOscIsOff()
    {
        // With OSC off, the OSC row selects nothing.
        FakePage page(false);
        TimelineFixture& f = page.f;
        BusCount changed(notify::names::editModelUpdatedSelectedZarnEvent);

        // From no selection there is no notification. From the selected cut, the selection is
        // cleared with one notification, so two in all.
        PostRow(notify::names::EVT_CHANGE_LOG_PANEL_SELECTED, page.Row('S'));
        QVERIFY(!f.editModel->selectedEvent);
        QCOMPARE(changed.count, 0);

        PostRow(notify::names::EVT_CHANGE_LOG_PANEL_SELECTED, page.Row('B'));
        QCOMPARE(f.editModel->selectedEvent, page.Event('B'));
        PostRow(notify::names::EVT_CHANGE_LOG_PANEL_SELECTED, page.Row('S'));
        QVERIFY(!f.editModel->selectedEvent);
        QCOMPARE(changed.count, 2);

        page.fake->clearCalls();
        // Nothing is selected now, so Delete reloads nothing and the cue stays.
        page.edit().DeleteRequested();
        QCOMPARE(page.EditorLog().GetOscs().size(), std::size_t(1));
        QCOMPARE(page.fake->count("LoadNewChangeLog()"), 0);
    }

    // Null payloads and rows of -1, one past the end and further past the end, on both bus names
    // and through the panel's markerSelected, must leave the selection, all notifications and
    // seeking untouched.
    void staleRowsAndPayloadsDoNothing()
    {
        FakePage page;
        TimelineFixture& f = page.f;
        PostRow(notify::names::EVT_CHANGE_LOG_PANEL_SELECTED, page.Row('B'));
        cmn::ZarnEvent* selected = f.editModel->selectedEvent;
        QVERIFY(selected);
        page.fake->clearCalls();
        BusCount changed(notify::names::editModelUpdatedSelectedZarnEvent);
        BusCount chosen(notify::names::editControllerMarkerListSelected);

        const int events = static_cast<int>(f.editModel->panelEvents.size());
        const int markers = static_cast<int>(f.editModel->markers.size());
        // Each pair is a bus name and its list length, which is the first row out of range.
        for (const auto& [name, size] : {std::pair{notify::names::EVT_CHANGE_LOG_PANEL_SELECTED, events},
                                         std::pair{notify::names::EVT_MARKER_PANEL_SELECTED, markers}}) {
            notify::callbackDispatcher.Notify(name, nullptr);
            for (int row : {-1, size, size + 7})
                PostRow(name, row);
        }
        for (int index : {-1, markers, markers + 7})
            QMetaObject::invokeMethod(f.editPanel, "markerSelected", Q_ARG(int, index));

        QCOMPARE(f.editModel->selectedEvent, selected);
        QCOMPARE(changed.count, 0);
        QCOMPARE(chosen.count, 0);
        // 20000 and 40000 are the two markers' ticks, so any seek caused by a stale row would show
        // here.
        QCOMPARE(page.fake->count("Seek(20000)") + page.fake->count("Seek(40000)"), 0);
    }

    void markerChosenInThePanel_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::newRow("stopped") << false;
        QTest::newRow("playing") << true;
    }

    // Choosing row 1 seeks once whether or not the engine plays. The payload carries the marker's
    // tick 40000 and the fake's playing flag, and the list's current row becomes 1.
    void markerChosenInThePanel()
    {
        QFETCH(bool, playing);
        FakePage page;
        TimelineFixture& f = page.f;
        page.fake->playing = playing;
        BusCount chosen(notify::names::editControllerMarkerListSelected);

        QMetaObject::invokeMethod(f.editPanel, "markerSelected", Q_ARG(int, 1));

        QCOMPARE(page.fake->count("Seek(40000)"), 1);
        QCOMPARE(f.editModel->selectedEvent, f.editModel->markers[1]);
        QCOMPARE(chosen.count, 1);
        QCOMPARE(chosen.selection.tick, 40000);
        QCOMPARE(chosen.selection.playing, playing);
        QCOMPARE(f.PanelPart("markerListControl")->property("currentIndex").toInt(), 1);
    }

    void failuresBecomeEditFailed_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("message");

        // Deleting passes the read-only text as it is. A drag and a start/end change each add
        // their own prefix to the editor's refusal.
        const QString readOnlyText = "This change log was written by a newer version of the application and can "
                                     "only be read. Upgrade to edit it.";
        const QString pauseText = "the engine could not pause";
        QTest::newRow("delete, engine failure") << "delete" << false << pauseText;
        QTest::newRow("undo, engine failure") << "undo" << false << pauseText;
        QTest::newRow("redo, engine failure") << "redo" << false << pauseText;
        QTest::newRow("drag, engine failure") << "drag" << false << pauseText;
        QTest::newRow("delete, read-only log") << "delete" << true << readOnlyText;
        QTest::newRow("drag, read-only log")
            << "drag" << true << "The edit could not be completed because: " + readOnlyText;
        QTest::newRow("drag, end before start")
            << "drag back" << false << "The edit could not be completed because: The end of the Cut must come after its start.";
        QTest::newRow("start and end, end before start")
            << "start end back" << false
            << "A change to the start or end time could not be completed: The end of the Cut must come after its start.";
    }

    // Every failure gives one error titled "Edit Failed" and nothing else: no reload, no state,
    // the same selection and items, and the cut still at 10000.
    void failuresBecomeEditFailed()
    {
        QFETCH(QString, action);
        QFETCH(bool, readOnly);
        QFETCH(QString, message);
        FakeShow show;
        show.readOnly = readOnly;
        FakePage page(true, show);
        TimelineFixture& f = page.f;
        // Selects the cut so Delete has a target and the kept selection can be checked.
        PostRow(notify::names::EVT_CHANGE_LOG_PANEL_SELECTED, page.Row('B'));
        cmn::ZarnEvent* cut = page.Event('B');
        const cmn::ZarnEvent copy = *cut;
        const std::size_t items = TimelineItemCount(*f.controller);
        // The pause fails only in rows where the editor would accept: "drag" on a writable log
        // sets it, while "drag back" (ending in "back") and any read-only row fail in the editor
        // with the pause working.
        page.fake->throwOnPause = !readOnly && !action.endsWith("back");
        QSignalSpy error(&page.edit(), &EditController::error);
        QSignalSpy state(&page.edit(), &EditController::UpdateUndoRedoState);

        if (action == "delete")
            page.edit().DeleteRequested();
        else if (action == "undo")
            page.edit().UndoRequested();
        else if (action == "redo")
            page.edit().RedoRequested();
        else if (action == "drag")
            page.edit().onZarnMoveEvent(copy, 9000, 11000, true);
        else if (action == "drag back")
            page.edit().onZarnMoveEvent(copy, 10000, 9000, false, true);
        else
            page.edit().onZarnEditEventStartEndValues(copy, 10000, 9000);
        TimelineFixture::FlushDeletes();

        QCOMPARE(error.size(), 1);
        QCOMPARE(QString::fromStdString(error[0][0].value<std::string>()), message);
        QCOMPARE(error[0][1].value<std::string>(), std::string("Edit Failed"));
        // Nothing else: no reload, no refresh, the selection and the items as they were.
        QCOMPARE(page.fake->count("LoadNewChangeLog()"), 0);
        QCOMPARE(state.size(), 0);
        QCOMPARE(f.editModel->selectedEvent, cut);
        QCOMPARE(TimelineItemCount(*f.controller), items);
        QCOMPARE(page.EditorLog().GetCuts().size(), std::size_t(1));
        QCOMPARE(page.EditorLog().GetCuts()[0].start(), 10000u);
    }

    void valueEditsLeaveFailuresToTheCaller()
    {
        // Value edits let the exception reach the caller: neither a refusal nor an engine failure
        // emits error or reloads.
        FakePage page;
        const cmn::ZarnEvent cut = *page.Event('B');
        QSignalSpy error(&page.edit(), &EditController::error);
        // A refused value edit: the tool reports it.
        QVERIFY_THROWS_EXCEPTION(CL::EditorError, page.edit().onZarnEditEventStringValues(cut, "Intro"));
        // A start/end change is answered here only when the editor refuses it.
        page.fake->throwOnPause = true;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, page.edit().onZarnEditEventStartEndValues(cut, 9000, 11000));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, page.edit().onZarnEditEventIntValues(cut, 2));
        QCOMPARE(error.size(), 0);
        QCOMPARE(page.fake->count("LoadNewChangeLog()"), 0);
    }

    void floatIsWidenedAsWritten_data()
    {
        // A float passed in is widened to the double of its decimal text. For example, 1.1f as a
        // plain double is about 1.100000023841858, but 1.1 is expected; two thirds as a float is
        // expected as 0.6666667.
        QTest::addColumn<double>("stored");
        QTest::addColumn<float>("given");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("newStep");

        QTest::newRow("1.1") << 1.5 << 1.1f << 1.1 << true;
        QTest::newRow("0.75") << 1.5 << 0.75f << 0.75 << true;
        QTest::newRow("1.9") << 1.5 << 1.9f << 1.9 << true;
        QTest::newRow("two thirds") << 1.5 << 2.0f / 3.0f << 0.6666667 << true;
        // The stored 1.1 already equals the widened 1.1f, so the OK changes nothing and adds no
        // undo step.
        QTest::newRow("unchanged 1.1") << 1.1 << 1.1f << 1.1 << false;
    }

    void floatIsWidenedAsWritten()
    {
        QFETCH(double, stored);
        QFETCH(float, given);
        QFETCH(double, expected);
        QFETCH(bool, newStep);
        FakeShow show;
        show.tempoScale = stored;
        FakePage page(true, show);

        page.edit().onZarnEditEventFloatValues(*page.Event('D'), given);

        const double written = page.EditorLog().GetTempoScales().at(0).double_value();
        // An exact comparison with 17 digits printed on failure, because QCOMPARE on doubles is
        // fuzzy and would hide a widening error.
        QVERIFY2(written == expected, QByteArray::number(written, 'g', 17));
        QCOMPARE(page.fake->editor->CanUndo(), newStep);
    }

    void destructionLeavesNoCallbackOnTheBus()
    {
        FakePage page;
        const char* names[] = {notify::names::zarnEventWidgetSelected,
                               notify::names::editModelUpdatedSelectedZarnEvent,
                               notify::names::EVT_CHANGE_LOG_PANEL_SELECTED,
                               notify::names::EVT_MARKER_PANEL_SELECTED};
        for (const char* name : names)
            QVERIFY(notify::callbackDispatcher.CallbackCount(name) >= 1);

        // Destroys the controller and sets the fixture's panel pointers to null.
        page.f.editController.reset();
        page.f.songList = nullptr;
        page.f.markerList = nullptr;
        page.f.eventList = nullptr;
        page.f.editBar = nullptr;

        // No callback remains on any of the four names.
        for (const char* name : names)
            QCOMPARE(notify::callbackDispatcher.CallbackCount(name), std::size_t(0));
        // And nothing answers any more.
        PostRow(notify::names::EVT_MARKER_PANEL_SELECTED, 0);
        notify::callbackDispatcher.Notify(notify::names::editModelUpdatedSelectedZarnEvent, nullptr);
        QVERIFY(!page.f.editModel->selectedEvent);
    }

    // On the demo show: an add, its undo and redo reach the marker list and the timeline,
    // and after any reload the edit model's markers are the engine's current ones.
    void addUndoRedoOnTheRealEngine()
    {
        // The real engine over the demo show, with song 1 loaded.
        TimelineFixture f;
        f.LoadSong("1");
        EditController& edit = *f.editController;
        QSignalSpy state(&edit, &EditController::UpdateUndoRedoState);
        QSignalSpy error(&edit, &EditController::error);
        const std::size_t markers = f.editModel->markers.size();
        const std::size_t markerItems = f.controller->GetMarkerItems().size();
        // The tick of the bar and beat found 1920 * 3 ticks past song 1's start. The marker goes
        // one tick after it, and the cut starts on it.
        const std::uint32_t tick = f.engine->GetBarBeatByTick(f.showManager->GetSongStartTickIndex("1") + 1920 * 3).tick();

        // An add gives one state: undo on, redo off, Save and Share on.
        edit.onZarnMakeEvent(CL::Marker(tick + 1, "Verse", "E-test"));
        TimelineFixture::FlushDeletes();
        QCOMPARE(error.size(), 0);
        QCOMPARE(f.editModel->markers.size(), markers + 1);
        QCOMPARE(f.controller->GetMarkerItems().size(), markerItems + 1);
        QCOMPARE(f.markerList->GetModel()->rowCount(), int(markers + 1));
        QCOMPARE(state.size(), 1);
        QCOMPARE(state.last(), Args(true, false, true, true));

        // After the undo the marker and its item are gone, undo is off and redo is on, while Save
        // and Share stay on.
        edit.UndoRequested();
        TimelineFixture::FlushDeletes();
        QCOMPARE(f.editModel->markers.size(), markers);
        QCOMPARE(f.controller->GetMarkerItems().size(), markerItems);
        QCOMPARE(state.last(), Args(false, true, true, true));

        edit.RedoRequested();
        TimelineFixture::FlushDeletes();
        QCOMPARE(f.editModel->markers.size(), markers + 1);
        QCOMPARE(state.last(), Args(true, false, true, true));

        // An edit of another kind does not refresh the marker list, yet the model's markers
        // are what the engine holds after the reload, so choosing one reads a live object.
        edit.onZarnMakeEvent(CL::Cut(tick, tick + 1920, "B-test", 0));
        TimelineFixture::FlushDeletes();
        QCOMPARE(error.size(), 0);
        std::vector<cmn::ZarnEvent*> current;
        // GetMarkers yields marker and bar pairs, and only the markers are compared, in order and
        // by pointer.
        for (const auto& [marker, bar] : f.showManager->GetMarkers())
            current.push_back(marker);
        QCOMPARE(f.editModel->markers, current);
        QMetaObject::invokeMethod(f.editPanel, "markerSelected", Q_ARG(int, 0));
        // Row 0 selects the engine's current object, not one from before the reload.
        QCOMPARE(f.editModel->selectedEvent, current[0]);
    }
};

CORVANE_TEST_CLASS(TestEditController)
#include "tst_edit_controller.moc"
