/*
 * Unit tests for EditModel, run against a ShowFakeEngine wrapped in a ShowManager. init builds a
 * fresh fake engine with two bars-and-beats timelines and records the model's save, upload and
 * selection notices from the callback dispatcher as strings in notices_. Each case then shapes the
 * engine's change log, panel events or markers, builds the model through MakeModel, and checks the
 * model's fields, the engine calls it recorded and the notices it posted. cleanup removes the
 * callbacks before releasing the manager and the engine, so no handler outlives the state it
 * writes to.
 */
#include "EditModel.h"
#include "ShowFakeEngine.h"
#include "ShowManager.h"
#include "zarn_core/CallbackDispatcher.h"
#include "zarn_core/ChangeLogData.h"
#include "zarn_core/Cut.h"
#include "zarn_core/EditorError.h"
#include "zarn_core/Marker.h"
#include "zarn_core/NotifyNames.h"
#include "zarn_core/Osc.h"
#include "zarn_core/Vamp.h"

#include <QtTest>
#include "TestRegistry.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using zarn::qt::EditModel;

// Each private slot is a Qt Test case; a slot ending in _data feeds rows to the case of the same
// name, which reads them with QFETCH.
class TestEditModel : public QObject
{
    Q_OBJECT

private:
    // Recreated in init for every case, so recorded calls, events and editor state never carry
    // over between cases; the model reaches it only through manager_.
    std::shared_ptr<ShowFakeEngine> engine_;
    // Built around engine_ by MakeModel, or directly in failingEngineFailsConstruction, and kept
    // as a member so it outlives the model under test.
    std::shared_ptr<zarn::ShowManager> manager_;
    // Bus traffic seen by the test, in order: "save=true", "upload=false", "selection".
    std::vector<std::string> notices_;

    // Replaces the engine's editor with one whose change log carries the given version, so it must
    // run before MakeModel for the model to see it.
    void UseLogVersion(std::uint16_t major, std::uint16_t minor)
    {
        CL::ChangeLogData data;
        data.version = cmn::ZARNVersion(major, minor);
        engine_->editor = std::make_unique<CL::Editor>(data);
    }

    // The recorded calls and notices are cleared after the manager is built but before the model,
    // so assertions see only what the EditModel constructor does; osc is read back as oscEnabled.
    std::unique_ptr<EditModel> MakeModel(bool osc = true)
    {
        manager_ = std::make_shared<zarn::ShowManager>(engine_);
        engine_->clearCalls();
        notices_.clear();
        return std::make_unique<EditModel>(manager_, osc);
    }

    // The song's change log holds a cut, a vamp and an OSC cue; the engine lists the same.
    void FillChangeLog()
    {
        // Events go into song 1's log so DeleteSelectedEvent has real entries to remove, while
        // equal but separate copies go into the engine's panel list; only content links the two
        // lists.
        CL::Editor& editor = *engine_->editor;
        editor.SelectSongLogForEditing("1");
        editor.AddEvent(CL::Cut(1920, 3840, "B2.1", 0));
        editor.AddEvent(CL::Vamp(5760, 7680, "V4.1", 2));
        editor.AddEvent(CL::Osc(9600, "S6.1", CL::OscProperties("/lights/go", "")));
        engine_->panelEvents.push_back(std::make_unique<CL::Cut>(1920, 3840, "B2.1", 0));
        engine_->panelEvents.push_back(std::make_unique<CL::Vamp>(5760, 7680, "V4.1", 2));
        engine_->panelEvents.push_back(std::make_unique<CL::Osc>(9600, "S6.1", CL::OscProperties("/lights/go", "")));
        // A single marker at tick 0, so marker selection has an engine object to pick once
        // GetMarkers has run.
        engine_->markers.push_back(std::make_unique<CL::Marker>(0, "Top", "E1.1"));
    }

    int SelectionNotices() const
    {
        // Counts only notices with a null payload; a notice with a payload is recorded as
        // selection+payload and is not counted.
        return static_cast<int>(std::count(notices_.begin(), notices_.end(), "selection"));
    }

private slots:
    void init()
    {
        engine_ = std::make_shared<ShowFakeEngine>();
        // Song 1's sequence gives an index of 2 bars in which tick 1920 reads as Bar 2; song 2's
        // gives 1 bar, as the cases below expect.
        engine_->barsBeats["1"] = TL::TimelineSequence<TL::BarsBeats>({{0, 1, "1"}, {480, 2, "1"}, {1920, 1, "2"}});
        engine_->barsBeats["2"] = TL::TimelineSequence<TL::BarsBeats>({{0, 1, "1"}});
        notices_.clear();
        // Each payload is read as a bool, so the model must post a pointer to a bool with the save
        // and upload notices; the selection handler records only whether its payload was null.
        notify::callbackDispatcher.AddCallback(this, notify::names::editModelChangeLogNeedsSave, [this](void* p) {
            notices_.push_back(std::string("save=") + (*static_cast<bool*>(p) ? "true" : "false"));
        });
        notify::callbackDispatcher.AddCallback(this, notify::names::editModelChangeLogNeedsUpload, [this](void* p) {
            notices_.push_back(std::string("upload=") + (*static_cast<bool*>(p) ? "true" : "false"));
        });
        notify::callbackDispatcher.AddCallback(this, notify::names::editModelUpdatedSelectedZarnEvent,
                                               [this](void* p) { notices_.push_back(p ? "selection+payload" : "selection"); });
    }
    void cleanup()
    {
        // The callbacks capture this, so they are removed first; the manager is then released
        // before the engine it holds.
        notify::callbackDispatcher.RemoveCallbacksForTarget(this);
        manager_.reset();
        engine_.reset();
    }

    // With major version 4, minor 0 is expected to need no upload and minor 3 to need one.
    void needsUploadFollowsTheLogVersion_data()
    {
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("needsUpload");
        QTest::newRow("shared version") << 0 << false;
        QTest::newRow("saved locally since") << 3 << true;
    }
    void needsUploadFollowsTheLogVersion()
    {
        QFETCH(int, minor);
        QFETCH(bool, needsUpload);
        UseLogVersion(4, static_cast<std::uint16_t>(minor));
        auto model = MakeModel();
        QCOMPARE(model->needsUpload, needsUpload);
        QVERIFY(!model->needsSave);
        // Construction posts exactly one upload notice carrying the computed flag, and no save
        // notice.
        QCOMPARE(notices_, (std::vector<std::string>{needsUpload ? "upload=true" : "upload=false"}));
    }

    void constructionTakesTheCurrentSong()
    {
        // With OSC off and song 2 current, the model selects that song in the editor, loads its
        // one-bar index and starts with no selection, panel events or markers.
        engine_->currentSong = "2";
        auto model = MakeModel(false);
        QCOMPARE(model->songNumber, std::string("2"));
        QCOMPARE(engine_->editor->GetSelectedSong(), std::string("2"));
        QVERIFY(model->barsBeats);
        QCOMPARE(model->barsBeats->GetBarCount(), std::size_t(1));
        QVERIFY(!model->oscEnabled);
        QVERIFY(model->selectedEvent == nullptr);
        QVERIFY(model->panelEvents.empty());
        QVERIFY(model->markers.empty());
        // Constructing pauses the engine once.
        QCOMPARE(engine_->count("Pause(false)"), 1);
        // Order matters: the current song is read first, its bars and beats are fetched for it,
        // and only then is the engine paused.
        QCOMPARE(engine_->calls(), (std::vector<std::string>{"GetCurrentSongNumber()", "GetBarsBeats(2)", "Pause(false)"}));
    }

    void failingEngineFailsConstruction()
    {
        // An engine failure must leave the constructor as std::runtime_error, and a null manager
        // as std::invalid_argument.
        engine_->throwOnBarsBeats = true;
        manager_ = std::make_shared<zarn::ShowManager>(engine_);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, EditModel(manager_, true));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, EditModel(nullptr, true));
    }

    void reloadReplacesTheIndex()
    {
        auto model = MakeModel();
        // The old shared index is held so the case can check that it is replaced rather than
        // changed in place.
        const auto first = model->barsBeats;
        QCOMPARE(first->GetBarCount(), std::size_t(2));
        // ReloadBarsBeats reads songNumber, so changing the field is enough to switch songs.
        model->songNumber = "2";
        model->ReloadBarsBeats();
        QVERIFY(model->barsBeats != first);
        QCOMPARE(model->barsBeats->GetBarCount(), std::size_t(1));
        QCOMPARE(first->GetBarCount(), std::size_t(2)); // a reader's old reference stays usable
    }

    void failedReloadKeepsTheOldIndex_data()
    {
        QTest::addColumn<bool>("engineThrows");
        QTest::newRow("engine fails") << true;
        QTest::newRow("duplicate bar start") << false;
    }
    void failedReloadKeepsTheOldIndex()
    {
        QFETCH(bool, engineThrows);
        auto model = MakeModel();
        const auto old = model->barsBeats;
        if (engineThrows)
            engine_->throwOnBarsBeats = true;
        else
            engine_->barsBeats["1"] = TL::TimelineSequence<TL::BarsBeats>({{0, 1, "1"}, {0, 1, "2"}});
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, model->ReloadBarsBeats());
        QCOMPARE(model->barsBeats, old);
    }

    void audioEndTickOfTheModelsSong()
    {
        auto model = MakeModel();
        model->songNumber = "2";
        engine_->audioEndTick = 123456;
        // The end tick is asked for the model's songNumber, not the engine's current song, while
        // the bar string still comes from song 1's index loaded at construction, so tick 1920
        // reads Bar 2.
        QCOMPARE(model->GetSongAudioEndTick(), 123456u);
        QCOMPARE(engine_->calls().back(), std::string("GetSongAudioEndTick(2)"));
        QCOMPARE(model->GetBarString(1920), std::string("Bar 2"));
    }

    void markersAreRebuiltEachTime()
    {
        auto model = MakeModel();
        // Before the engine lists any markers, the result and both caches are empty.
        QVERIFY(model->GetMarkers().empty());
        QVERIFY(model->markers.empty());
        QVERIFY(model->markerIndexByTick.empty());
        engine_->markers.push_back(std::make_unique<CL::Marker>(0, "Top", "E1.1"));
        engine_->markers.push_back(std::make_unique<CL::Marker>(1920, "Verse", "E2.1"));
        engine_->markers.push_back(std::make_unique<CL::Marker>(1920, "Key change", "E2.1-2"));
        // Called twice so that the second call must rebuild rather than append; the result still
        // holds three entries.
        model->GetMarkers();
        const auto result = model->GetMarkers();
        QCOMPARE(result.size(), std::size_t(3));
        // The model keeps the engine's own marker objects by address, in engine order.
        QCOMPARE(model->markers, (std::vector<cmn::ZarnEvent*>{engine_->markers[0].get(), engine_->markers[1].get(),
                                                               engine_->markers[2].get()}));
        // The second of each pair is the bar string for the marker's tick: 1920 gives Bar 2.
        QCOMPARE(result[1].second, std::string("Bar 2"));
        // Of two markers at one tick, the later one answers for the tick.
        QCOMPARE(model->markerIndexByTick, (std::map<std::uint32_t, std::size_t>{{0, 0}, {1920, 2}}));
    }

    void panelEventsComeFromTheEngine()
    {
        FillChangeLog();
        auto model = MakeModel();
        auto& events = model->RefreshChangeLogPanelEvents();
        // The returned reference is the model's own panelEvents, not a copy.
        QCOMPARE(&events, &model->panelEvents);
        QCOMPARE(events.size(), std::size_t(3));
        // In engine order, code() gives B for the cut, @ for the vamp and S for the OSC cue.
        QCOMPARE(events[0]->code(), 'B');
        QCOMPARE(events[1]->code(), '@');
        QCOMPARE(events[2]->code(), 'S');
    }

    void panelMembership_data()
    {
        QTest::addColumn<bool>("osc");
        QTest::addColumn<int>("which"); // 0 cut, 1 vamp, 2 OSC cue, 3 a vamp not in the log
        QTest::addColumn<bool>("member");
        QTest::newRow("cut") << true << 0 << true;
        QTest::newRow("vamp") << true << 1 << true;
        QTest::newRow("OSC cue, OSC on") << true << 2 << true;
        // With OSC off, an OSC cue equal to one in the panel does not count as a member.
        QTest::newRow("OSC cue, OSC off") << false << 2 << false;
        // This vamp differs from the listed one only in its last constructor argument, 3 instead
        // of 2, and that alone fails the content match.
        QTest::newRow("stranger") << true << 3 << false;
    }
    void panelMembership()
    {
        QFETCH(bool, osc);
        QFETCH(int, which);
        QFETCH(bool, member);
        FillChangeLog();
        auto model = MakeModel(osc);
        model->RefreshChangeLogPanelEvents();
        // Equal copies, not the model's own objects: membership is by content.
        std::vector<std::unique_ptr<cmn::ZarnEvent>> probes;
        probes.push_back(std::make_unique<CL::Cut>(1920, 3840, "B2.1", 0));
        probes.push_back(std::make_unique<CL::Vamp>(5760, 7680, "V4.1", 2));
        probes.push_back(std::make_unique<CL::Osc>(9600, "S6.1", CL::OscProperties("/lights/go", "")));
        probes.push_back(std::make_unique<CL::Vamp>(5760, 7680, "V4.1", 3));
        QCOMPARE(model->IsChangeLogPanelEvent(probes[which].get()), member);

        // A member is selected at the probe's own address with one notice; a non-member leaves the
        // selection null, and since nothing was selected before, no notice is posted.
        model->SelectEvent(probes[which].get());
        QCOMPARE(model->selectedEvent, member ? probes[which].get() : nullptr);
        QCOMPARE(SelectionNotices(), member ? 1 : 0);
        // Cleared before probes goes out of scope, so the model never holds a pointer to a freed
        // probe.
        model->selectedEvent = nullptr;
    }

    void selectionRules()
    {
        FillChangeLog();
        auto model = MakeModel();
        model->RefreshChangeLogPanelEvents();
        model->GetMarkers();
        cmn::ZarnEvent* cut = model->panelEvents[0].get();
        cmn::ZarnEvent* marker = model->markers[0];

        model->SelectEvent(cut);
        QCOMPARE(model->selectedEvent, cut);
        QCOMPARE(SelectionNotices(), 1);
        model->SelectEvent(cut); // already selected: nothing
        QCOMPARE(SelectionNotices(), 1);

        model->SelectEvent(marker); // a marker by address
        QCOMPARE(model->selectedEvent, marker);
        QCOMPARE(SelectionNotices(), 2);

        // The engine holds an equal marker, but the model refuses this copy; because a marker was
        // selected, the selection drops to null and one notice is posted.
        CL::Marker markerCopy(0, "Top", "E1.1"); // equal, but not the engine's marker
        model->SelectEvent(&markerCopy);
        QVERIFY(model->selectedEvent == nullptr);
        QCOMPARE(SelectionNotices(), 3);
        model->SelectEvent(&markerCopy); // nothing selected already: nothing
        QCOMPARE(SelectionNotices(), 3);
        // Every notice carries a null payload.
        QCOMPARE(std::count(notices_.begin(), notices_.end(), "selection+payload"), 0L);
    }

    void deleteRemovesTheSelectedEvent()
    {
        FillChangeLog();
        auto model = MakeModel();
        model->RefreshChangeLogPanelEvents();
        model->SelectEvent(model->panelEvents[1].get());
        notices_.clear();
        engine_->clearCalls();

        // Deleting the selected vamp removes it from song 1's log, clears the selection with one
        // notice and pauses the engine once, while the cut stays.
        model->DeleteSelectedEvent();
        QVERIFY(model->selectedEvent == nullptr);
        QCOMPARE(notices_, (std::vector<std::string>{"selection"}));
        QCOMPARE(engine_->calls(), (std::vector<std::string>{"Pause(false)"}));
        QCOMPARE(engine_->editor->GetSongLog("1")->GetVamps().size(), std::size_t(0));
        QCOMPARE(engine_->editor->GetSongLog("1")->GetCuts().size(), std::size_t(1));
    }

    void deleteDoesNothingWithoutADeletableSelection()
    {
        FillChangeLog();
        auto model = MakeModel(false);
        model->RefreshChangeLogPanelEvents();
        engine_->clearCalls();
        notices_.clear();
        // With nothing selected, this first call changes nothing.
        model->DeleteSelectedEvent();
        // An OSC cue put in place directly while OSC is off is not deleted either.
        model->selectedEvent = model->panelEvents[2].get();
        model->DeleteSelectedEvent();
        // Neither call pauses the engine, posts a notice or changes the log, and the selection
        // stays in place.
        QCOMPARE(model->selectedEvent, model->panelEvents[2].get());
        QCOMPARE(engine_->count("Pause(false)"), 0);
        QVERIFY(notices_.empty());
        QCOMPARE(engine_->editor->GetSongLog("1")->GetOscs().size(), std::size_t(1));
    }

    void failedDeleteKeepsTheSelection()
    {
        FillChangeLog();
        auto model = MakeModel();
        // The engine lists an event that its change log does not hold.
        engine_->panelEvents.push_back(std::make_unique<CL::Cut>(20000, 21000, "B9.1", 0));
        model->RefreshChangeLogPanelEvents();
        // Index 3 is the extra cut appended after the three events from FillChangeLog.
        cmn::ZarnEvent* stranger = model->panelEvents[3].get();
        model->SelectEvent(stranger);
        notices_.clear();
        // The editor reports the event missing from its log as CL::EditorError, which the model
        // lets through while keeping its selection and posting no notice.
        QVERIFY_THROWS_EXCEPTION(CL::EditorError, model->DeleteSelectedEvent());
        QCOMPARE(model->selectedEvent, stranger);
        QVERIFY(notices_.empty());
    }

    // A refresh replaces the panel events; a selected one must not be left dangling.
    void refreshKeepsASelectedPanelEventValid()
    {
        FillChangeLog();
        auto model = MakeModel();
        model->RefreshChangeLogPanelEvents();
        model->SelectEvent(model->panelEvents[1].get());
        notices_.clear();

        // While the vamp is still listed, the selection moves to the new object at the same index,
        // checked by its id, and no notice is posted.
        model->RefreshChangeLogPanelEvents();
        QCOMPARE(model->selectedEvent, model->panelEvents[1].get());
        QCOMPARE(model->selectedEvent->EventId(), std::string("V4.1"));
        QVERIFY(notices_.empty());

        // Once the vamp is removed from the engine's list, the next refresh drops the selection
        // and posts one notice.
        engine_->panelEvents.erase(engine_->panelEvents.begin() + 1);
        model->RefreshChangeLogPanelEvents();
        QVERIFY(model->selectedEvent == nullptr);
        QCOMPARE(notices_, (std::vector<std::string>{"selection"}));

        // A selected marker is the engine's, not the panel's: a refresh leaves it alone.
        model->GetMarkers();
        model->SelectEvent(model->markers[0]);
        model->RefreshChangeLogPanelEvents();
        QCOMPARE(model->selectedEvent, model->markers[0]);
    }
};

CORVANE_TEST_CLASS(TestEditModel)
#include "tst_edit_model.moc"
