// The timeline controller on the harness window: on the real engine over the engine
// fixture's show, and on the fake engine where a call or a failure must be seen.
#include "EngineFixture.h"
#include "MarkerListSelection.h"
#include "ShowFakeEngine.h"
#include "TimelineFixture.h"
#include "zarn_core/CallbackDispatcher.h"
#include "zarn_core/Caesura.h"
#include "zarn_core/Click.h"
#include "zarn_core/Cut.h"
#include "zarn_core/Fermata.h"
#include "zarn_core/Marker.h"
#include "zarn_core/NotifyNames.h"
#include "zarn_core/Osc.h"
#include "zarn_core/Repeat.h"
#include "zarn_core/TempoScale.h"
#include "zarn_core/Transpose.h"
#include "zarn_core/Vamp.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include "TestRegistry.h"

#include <algorithm>
#include <memory>

using namespace zarn::qt;

namespace {

// Bars of 2000 ticks with beats every 500, so halfway points fall on whole position units.
TL::TimelineSequence<TL::BarsBeats> Grid(int bars, std::uint32_t barTicks = 2000)
{
    // Each bar gets four entries, one per beat, with beat numbers 1 to 4 and the bar number as
    // text from 1; for example, b = 2 and k = 3 give tick 4000 + 1500 = 5500, beat 4, bar "3".
    // Halfway between two beats is 250 ticks, which the tests below divide by 25 to get 10 units.
    std::vector<TL::BarsBeats> entries;
    for (int b = 0; b < bars; ++b) {
        // With the default bar of 2000 ticks, the step is 2000 / 4 = 500, so the last beat of
        // Grid(40) is 39 * 2000 + 1500 = 79500. That is the tick that a click beyond the end seeks
        // to.
        for (int k = 0; k < 4; ++k)
            entries.emplace_back(b * barTicks + k * (barTicks / 4), k + 1, std::to_string(b + 1));
    }
    // The entries are pushed in rising tick order, so the sequence is built already sorted.
    return TL::TimelineSequence<TL::BarsBeats>(std::move(entries));
}

// Song "1" spans 40 bars, which is 80000 ticks and the same as songLength. The audio end of 82000
// is the larger of the two, so it sets the timeline width. Song "2" has only 10 bars.
std::shared_ptr<ShowFakeEngine> MakeFake()
{
    auto fake = std::make_shared<ShowFakeEngine>();
    fake->songLength = 80000;
    fake->audioEndTick = 82000;
    fake->barsBeats["1"] = Grid(40);
    fake->barsBeats["2"] = Grid(10);
    CL::SongLog& log = fake->songLog;
    // In tick order, the seven regions are fermata, vamp, cut, repeat, transpose, click and tempo
    // scale. itemsPerRowOnTheFake expects exactly that order of kinds: 1, 3, 0, 2, 5, 6, 4.
    log.Insert(CL::Fermata(2000, 4000, "M1", 0));
    // The vamp starts at 6010, which is off a unit boundary. This lets the tests check that
    // positions are truncated to whole units.
    log.Insert(CL::Vamp(6010, 8000, "V1", 2));
    log.Insert(CL::Cut(10000, 12000, "B1", 0));
    log.Insert(CL::Repeat(14000, 16000, "A1", 0));
    // The caesura and the Osc event each have a single tick and no end. The test expects them in
    // separate lists from the regions: caesura items and glyph items.
    log.Insert(CL::Caesura(18000, "N1", 0));
    log.Insert(CL::Marker(20000, "Letter A", "E1"));
    log.Insert(CL::Marker(40000, "Letter B", "E2"));
    log.Insert(CL::Transpose(22000, 24000, "C1", -2));
    log.Insert(CL::Click(26000, 28000, "L1", 8));
    log.Insert(CL::TempoScale(30000, 32000, "D1", 1.5));
    log.Insert(CL::Osc(34000, "S1", CL::OscProperties("/zarn/sfx/Door/play", "NETWORK0")));
    // Each of the three sequences changes at 0 and at 40000. So the key, tempo and meter rows each
    // get two items, which the test expects to be labelled C/Eb, 120.00/96.50 and 4/4 and 3/4.
    fake->timeline = TL::Timeline(
        TL::TimelineSequence<TL::KeySignature>({{0, 0, 0}, {40000, 0, -3}}),
        TL::TimelineSequence<TL::TempoChange>({{0, TL::Tempo(120)}, {40000, TL::Tempo(96.5)}}),
        TL::TimelineSequence<TL::MeterChange>({{0, 4, 4}, {40000, 3, 4}}));
    return fake;
}

// The fake engine with every kind of event, on the harness, with song 1 loaded.
struct Loaded
{
    // LoadSong runs in the body, after both members below are built.
    Loaded() { f.LoadSong("1"); }

    // fake must be declared before f: members are built in declaration order, and f is built from
    // fake.
    std::shared_ptr<ShowFakeEngine> fake = MakeFake();
    TimelineFixture f{fake};
};

// Reads each item's "labelText" property from its QML object, keeping the list order. The test
// compares the result with the leading-space labels the items show.
template <class List>
QStringList Labels(const List& items)
{
    QStringList labels;
    for (const auto& item : items)
        labels << item->GetQmlObject()->property("labelText").toString();
    return labels;
}

// Counts whole-string matches among the fake's recorded calls, so "Seek(500)" does not match
// "Seek(5000)".
int Count(const ShowFakeEngine& fake, const std::string& call)
{
    return static_cast<int>(std::count(fake.calls().begin(), fake.calls().end(), call));
}

} // namespace

// Each test function builds its own fixture, so no items, timers or song state carry over from one
// test to the next.
class TestTimelineController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A wrong signature string must fail, not only warn.
        QTest::failOnWarning(QRegularExpression("QObject::connect"));
    }

    // Loads song 1 on the fake and checks the row, position, width and label of every kind of
    // item.
    void itemsPerRowOnTheFake()
    {
        Loaded loaded;
        auto& fake = loaded.fake;
        TimelineFixture& f = loaded.f;
        TimelineController& c = *f.controller;

        std::vector<int> kinds;
        std::vector<QObject*> rows;
        for (const auto& item : c.GetRegionItems()) {
            kinds.push_back(item->GetKind());
            rows.push_back(item->GetQmlObject()->parent());
        }
        QCOMPARE(kinds, (std::vector<int>{1, 3, 0, 2, 5, 6, 4}));
        QCOMPARE(rows, (std::vector<QObject*>{f.Row("editsBar"), f.Row("editsBar"), f.Row("editsBar"),
                                              f.Row("editsBar"), f.Row("keyMarkersBar"),
                                              f.Row("meterMarkersBar"), f.Row("tempoMarkersBar")}));
        // 6010 ticks are 240.4 units: items take whole units, cut toward zero.
        QObject* vamp = c.GetRegionItems()[1]->GetQmlObject();
        // The width of 79 comes from the vamp's length, 1990 ticks = 79.6 units cut to 79. It does
        // not come from 320 - 240 = 80.
        QCOMPARE(vamp->property("basePosition").toDouble(), 240.0);
        QCOMPARE(vamp->property("baseWidth").toDouble(), 79.0);
        QCOMPARE(c.GetCaesuraItems().size(), std::size_t(1));
        QCOMPARE(c.GetCaesuraItems()[0]->GetQmlObject()->parent(), f.Row("editsBar"));
        QCOMPARE(Labels(c.GetMarkerItems()), (QStringList{" Letter A", " Letter B"}));
        QCOMPARE(Labels(c.GetKeyItems()), (QStringList{" C", " Eb"}));
        QCOMPARE(Labels(c.GetTempoItems()), (QStringList{" 120.00", " 96.50"}));
        QCOMPARE(Labels(c.GetMeterItems()), (QStringList{" 4/4", " 3/4"}));
        QCOMPARE(c.GetKeyItems()[0]->GetQmlObject()->parent(), f.Row("keyMarkersBar"));
        QCOMPARE(c.GetTempoItems()[0]->GetQmlObject()->parent(), f.Row("tempoMarkersBar"));
        QCOMPARE(c.GetMeterItems()[0]->GetQmlObject()->parent(), f.Row("meterMarkersBar"));
        QCOMPARE(c.GetMarkerItems()[0]->GetQmlObject()->parent(), f.Row("markersBar"));
        // Markers come from the song log and can be edited. Key items come from the timeline, so
        // they are read-only and have no event.
        QVERIFY(c.GetMarkerItems()[0]->IsEditable());
        QVERIFY(!c.GetKeyItems()[0]->IsEditable());
        QVERIFY(c.GetKeyItems()[0]->GetEvent() == nullptr);
        QCOMPARE(c.GetGlyphItems().size(), std::size_t(1));
        QCOMPARE(c.GetGlyphItems()[0]->GetQmlObject()->parent(), f.Row("effectBar"));
        // The single Osc event is the only glyph, drawn with the lan.svg image on the effect row.
        QCOMPARE(c.GetGlyphItems()[0]->GetQmlObject()->property("glyphPath").toUrl(), QUrl("qrc:/images/lan.svg"));
        // The greater of the length and the audio end, plus 200 units.
        QCOMPARE(f.timeline->property("baseWidth").toInt(), 82000 / 25 + 200);
        QCOMPARE(f.timeline->property("viewScale").toDouble(), 1.0);
        // The check is ">= 1" because loading may ask for the bars more than once.
        QVERIFY(Count(*fake, "GetBarsBeats(1)") >= 1);
        QVERIFY(c.GetBarsBeatsView()->GetGrid()->lineCount() > 0);
    }

    // With no song log, the event rows stay empty, but the key, tempo and meter rows are still
    // drawn from the fake's timeline, two items each.
    void songWithoutEventsKeepsItsTimeline()
    {
        auto fake = MakeFake();
        fake->nullSongLog = true;
        TimelineFixture f(fake);
        f.LoadSong("2");
        TimelineController& c = *f.controller;
        QVERIFY(c.GetRegionItems().empty());
        QVERIFY(c.GetMarkerItems().empty());
        QVERIFY(c.GetGlyphItems().empty());
        QCOMPARE(c.GetKeyItems().size(), std::size_t(2));
        QCOMPARE(c.GetTempoItems().size(), std::size_t(2));
        QCOMPARE(c.GetMeterItems().size(), std::size_t(2));
        QVERIFY(c.GetBarsBeatsView()->GetGrid()->lineCount() > 0);
    }

    // Runs the same checks on the real engine, over the show that the engine fixture writes.
    void realEngineSongs()
    {
        EngineFixture engineFixture;
        engineFixture.WriteShow();
        std::shared_ptr<Interface> engine = engineFixture.MakeEngine();
        TimelineFixture f(engine);
        f.LoadSong("1");
        TimelineController& c = *f.controller;
        QCOMPARE(Labels(c.GetMarkerItems()), (QStringList{" Letter A", " Letter B"}));
        QCOMPARE(c.GetRegionItems().size(), std::size_t(7));
        QCOMPARE(c.GetCaesuraItems().size(), std::size_t(1));
        QCOMPARE(c.GetGlyphItems().size(), std::size_t(1));
        QCOMPARE(Labels(c.GetKeyItems()), (QStringList{" C"}));
        QCOMPARE(Labels(c.GetTempoItems()), (QStringList{" 120.00"}));
        QCOMPARE(Labels(c.GetMeterItems()), (QStringList{" 4/4"}));
        // Integer division truncates: 40320 / 25 = 1612, plus 200 gives 1812.
        QCOMPARE(f.timeline->property("baseWidth").toInt(), 40320 / 25 + 200);

        f.LoadSong("2"); // no change-log events
        QVERIFY(c.GetRegionItems().empty());
        QVERIFY(c.GetMarkerItems().empty());
        // Song 2 on the real engine has a single key, Bb, and a single meter, 3/4, which replace
        // song 1's rows.
        QCOMPARE(Labels(c.GetKeyItems()), (QStringList{" Bb"}));
        QCOMPARE(Labels(c.GetMeterItems()), (QStringList{" 3/4"}));
        QVERIFY(c.GetBarsBeatsView()->GetGrid()->lineCount() > 0);
    }

    // The playhead sits at (tick - 8) / 25 units. The view scrolls only when the tick falls
    // outside [viewStart * 25, viewEnd * 25], and then it jumps to tick / 25.
    void playheadAndItsView()
    {
        Loaded loaded;
        TimelineFixture& f = loaded.f;
        TimelineController& c = *f.controller;
        QObject* playhead = f.timeline->property("playheadItem").value<QObject*>();
        QObject* flick = f.timeline->property("flickable").value<QObject*>();
        QSignalSpy moves(f.timeline, SIGNAL(setViewStart(int)));

        flick->setProperty("contentX", 100.0);
        const int start = f.timeline->property("viewStart").toInt() * 25;
        const int end = f.timeline->property("viewEnd").toInt() * 25;
        // Setting contentX to 100 makes viewStart 100 units, so start is 2500 ticks.
        QCOMPARE(start, 2500);

        struct Case { int tick; int basePos; int jumpTo; };
        const Case cases[] = {
            {start, (start - 8) / 25, -1},
            {end, (end - 8) / 25, -1},
            {start - 1, (start - 9) / 25, (start - 1) / 25},
            {end + 1, (end - 7) / 25, (end + 1) / 25},
            {8, 0, 0},
            {78, 2, 3}, // 2.8 units: cut, not rounded
        };
        for (const Case& k : cases) {
            // A jump in the previous case moves the view, so each case first resets it to the same
            // start.
            flick->setProperty("contentX", 100.0);
            moves.clear();
            c.SetPlayhead(k.tick);
            QCOMPARE(playhead->property("basePos").toInt(), k.basePos);
            if (k.jumpTo < 0) {
                // The tick is printed so that a failing case can be identified.
                QVERIFY2(moves.isEmpty(), qPrintable(QString::number(k.tick)));
            } else {
                QCOMPARE(moves.size(), 1);
                QCOMPARE(moves.at(0).at(0).toInt(), k.jumpTo);
            }
        }
    }

    // A second suspend during a running one must not add a timer. The suspension ends on its own,
    // after which playhead moves scroll the view again.
    void suspensionIsNeitherRestartedNorExtended()
    {
        Loaded loaded;
        TimelineFixture& f = loaded.f;
        TimelineController& c = *f.controller;
        QSignalSpy moves(f.timeline, SIGNAL(setViewStart(int)));

        QElapsedTimer clock;
        clock.start();
        c.SuspendAutoScroll(100);
        QVERIFY(c.IsAutoScrollSuspended());
        // Waits until about half the suspension has passed before calling SuspendAutoScroll a
        // second time.
        QTRY_VERIFY(clock.elapsed() >= 50);
        c.SuspendAutoScroll(100);
        // The second call left the controller with one QTimer child, not two.
        QCOMPARE(c.findChildren<QTimer*>().size(), 1);
        c.SetPlayhead(60000); // outside: lost while suspended
        QVERIFY(moves.isEmpty());

        QTRY_VERIFY(!c.IsAutoScrollSuspended());
        // The suspension lasted at least the first 100 ms before it ended.
        QVERIFY(clock.elapsed() >= 100);
        c.SetPlayhead(70000);
        QCOMPARE(moves.size(), 1);
        // 70000 ticks lie outside the view, so the view jumps to 70000 / 25 = 2800.
        QCOMPARE(moves.at(0).at(0).toInt(), 2800);
    }

    void clicksSeekToTheNearestBeat_data()
    {
        // pos is in units of 25 ticks. For example, 10 units is 250 ticks, exactly halfway between
        // the beats at 0 and 500, and the tie goes to the earlier beat.
        QTest::addColumn<int>("pos");
        QTest::addColumn<QString>("seek");
        QTest::newRow("halfway: the earlier") << 10 << "Seek(0)";
        QTest::newRow("past halfway") << 11 << "Seek(500)";
        // 100000 units is 2,500,000 ticks, past the last beat of 79500, so the click clamps to
        // that beat.
        QTest::newRow("beyond the end") << 100000 << "Seek(79500)";
        QTest::newRow("on a beat") << 40 << "Seek(1000)";
    }

    void clicksSeekToTheNearestBeat()
    {
        QFETCH(int, pos);
        QFETCH(QString, seek);
        Loaded loaded;
        auto& fake = loaded.fake;
        TimelineFixture& f = loaded.f;
        QSignalSpy clicked(f.controller.get(), &TimelineController::timelineClicked);
        // Clearing the calls means only the calls made by this click are counted.
        fake->clearCalls();
        // Invokes the QML object's timelineClicked, the same path a click on the timeline takes.
        // The controller then emits its own timelineClicked.
        QMetaObject::invokeMethod(f.timeline, "timelineClicked", Q_ARG(int, pos));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(Count(*fake, seek.toStdString()), 1);
    }

    // No song is loaded, and the bars-and-beats index is dropped. The click must still be
    // reported, but nothing is seeked.
    void aClickWithoutAnIndexOnlyReportsIt()
    {
        auto fake = MakeFake();
        TimelineFixture f(fake);
        f.editModel->barsBeats.reset();
        QSignalSpy clicked(f.controller.get(), &TimelineController::timelineClicked);
        fake->clearCalls();
        QMetaObject::invokeMethod(f.timeline, "timelineClicked", Q_ARG(int, 40));
        QCOMPARE(clicked.size(), 1);
        for (const std::string& call : fake->calls())
            QVERIFY2(call.rfind("Seek(", 0) != 0, call.c_str());
    }

    // A label is hidden only when the next marker in its row starts within 10 pixels of its right
    // edge. The last label in a row is always shown.
    void markerLabelsMakeRoomStrictly()
    {
        Loaded loaded;
        auto& fake = loaded.fake;
        TimelineFixture& f = loaded.f;
        TimelineController& c = *f.controller;
        const int rightEdge = c.GetMarkerItems()[0]->GetRightEdge();
        const int firstX = c.GetMarkerItems()[0]->GetX();
        // The first marker is at 20000 ticks, which is 20000 / 25 = 800.
        QCOMPARE(firstX, 800);

        // The second marker exactly 10 pixels after the first label's right edge, then 11.
        for (int gap : {10, 11}) {
            // Replaces the second marker with one at (rightEdge + gap) * 25 ticks, so that its x
            // is exactly rightEdge + gap.
            fake->songLog.Remove(*c.GetMarkerItems()[1]->GetEvent());
            fake->songLog.Insert(CL::Marker(static_cast<std::uint32_t>((rightEdge + gap) * 25), "Letter B", "E2"));
            // Refresh rebuilds the items from the changed log. Without it, the items would still
            // show the old marker.
            c.Refresh();
            QCOMPARE(c.GetMarkerItems()[1]->GetX(), rightEdge + gap);
            QCOMPARE(c.GetMarkerItems()[0]->GetQmlObject()->property("visibleLabel").toBool(), gap > 10);
            QVERIFY(c.GetMarkerItems()[1]->GetQmlObject()->property("visibleLabel").toBool()); // the last
        }

        // Tempo and meter changes at one tick: each row is judged on its own.
        fake->timeline = TL::Timeline(TL::TimelineSequence<TL::KeySignature>(),
                                      TL::TimelineSequence<TL::TempoChange>({{0, TL::Tempo(120)}, {50, TL::Tempo(90)}}),
                                      TL::TimelineSequence<TL::MeterChange>({{0, 4, 4}}));
        // The tempo changes are 50 ticks apart, which is 2 units. That crowds the first tempo
        // label, but the meter row has a single change, so its label stays shown.
        c.Refresh();
        QVERIFY(!c.GetTempoItems()[0]->GetQmlObject()->property("visibleLabel").toBool());
        QVERIFY(c.GetTempoItems()[1]->GetQmlObject()->property("visibleLabel").toBool());
        QVERIFY(c.GetMeterItems()[0]->GetQmlObject()->property("visibleLabel").toBool());
    }

    void markerChosenInTheList()
    {
        Loaded loaded;
        TimelineFixture& f = loaded.f;
        QObject* playhead = f.timeline->property("playheadItem").value<QObject*>();
        QSignalSpy moves(f.timeline, SIGNAL(setViewStart(int)));
        // Suspends auto-scroll first, the way a click in the marker list would. This shows that a
        // stopped selection moves the view despite the suspension.
        f.controller->SuspendAutoScroll(250); // the list click's own suspension

        MarkerListSelection playing{60000, true};
        notify::callbackDispatcher.Notify(notify::names::editControllerMarkerListSelected, &playing);
        // With the flag true, neither the playhead nor the view moves.
        QCOMPARE(playhead->property("basePos").toInt(), 0);
        QVERIFY(moves.isEmpty());

        MarkerListSelection stopped{60000, false};
        notify::callbackDispatcher.Notify(notify::names::editControllerMarkerListSelected, &stopped);
        // With the flag false, the playhead goes to (60000 - 8) / 25 = 2399, and the view scrolls
        // to 60000 / 25 = 2400.
        QCOMPARE(playhead->property("basePos").toInt(), (60000 - 8) / 25);
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves.at(0).at(0).toInt(), 2400);
    }

    void eventRowSelectsAndScrolls_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("suspended");
        QTest::newRow("scale 0.5") << 0.5 << false;
        QTest::newRow("scale 2") << 2.0 << false;
        QTest::newRow("scale 2, suspended") << 2.0 << true;
    }

    void eventRowSelectsAndScrolls()
    {
        QFETCH(double, scale);
        QFETCH(bool, suspended);
        Loaded loaded;
        TimelineFixture& f = loaded.f;
        TimelineController& c = *f.controller;
        // The viewScale set on the QML timeline is what the controller reports.
        f.timeline->setProperty("viewScale", scale);
        QCOMPARE(c.GetViewScale(), scale);
        if (suspended)
            c.SuspendAutoScroll(250);

        // Index 2 is the cut at 10000 ticks, the third region in tick order.
        const auto& cut = c.GetRegionItems()[2];
        QCOMPARE(cut->GetKind(), 0);
        c.SelectEventItem(MakeEventInfoItem(*cut->GetEvent()));
        for (const auto& item : c.GetRegionItems())
            QCOMPARE(item->IsSelected(), item.get() == cut.get());
        QVERIFY(!c.GetMarkerItems()[0]->IsSelected());
        // At every scale, and even while suspended, the view starts at the cut's tick / 25 = 400
        // units.
        QCOMPARE(f.timeline->property("viewStart").toInt(), 10000 / 25);
    }

    void markerRowSelectsWithoutScrolling()
    {
        Loaded loaded;
        TimelineFixture& f = loaded.f;
        TimelineController& c = *f.controller;
        QSignalSpy moves(f.timeline, SIGNAL(setViewStart(int)));
        // Selecting a marker from the list must not scroll.
        c.SelectMarkerItem(MarkerInfoItem("Letter B", "bar 21", 40000));
        QVERIFY(!c.GetMarkerItems()[0]->IsSelected());
        QVERIFY(c.GetMarkerItems()[1]->IsSelected());
        QVERIFY(moves.isEmpty());
        // A marker with the same name but a different tick and bar text matches nothing, so Letter
        // B is deselected.
        c.SelectMarkerItem(MarkerInfoItem("Letter B", "", 40001));
        QVERIFY(!c.GetMarkerItems()[1]->IsSelected());
    }

    void itemSignalsReachTheController()
    {
        Loaded loaded;
        TimelineFixture& f = loaded.f;
        TimelineController& c = *f.controller;
        QSignalSpy selected(&c, &TimelineController::EditSelectedSignal);
        QSignalSpy doubled(&c, &TimelineController::EditDoubleClickedSignal);
        QSignalSpy dragged(&c, &TimelineController::EditDraggedSignal);

        const auto& vamp = c.GetRegionItems()[1];
        // Marker 0 is selected first, to show that clicking a region clears the selection in other
        // rows.
        c.GetMarkerItems()[0]->SetSelected(true);
        for (int click = 0; click < 2; ++click) {
            QMetaObject::invokeMethod(vamp->GetQmlObject(), "clicked");
            QVERIFY(vamp->IsSelected()); // a second click keeps it selected
            QCOMPARE(selected.size(), click + 1);
            // Each click emits the item's own event pointer. The test reads it back as const
            // cmn::ZarnEvent*.
            QCOMPARE(selected.last().at(0).value<const cmn::ZarnEvent*>(), vamp->GetEvent());
        }
        QVERIFY(!c.GetMarkerItems()[0]->IsSelected());

        QMetaObject::invokeMethod(c.GetCaesuraItems()[0]->GetQmlObject(), "doubleClicked");
        QCOMPARE(doubled.size(), 1);

        // The drag's unit arguments become ticks at 25 per unit: 10 becomes 250 and 21 becomes
        // 525. The last bool is passed through as argument 4.
        QMetaObject::invokeMethod(vamp->GetQmlObject(), "dragged", Q_ARG(int, 10), Q_ARG(int, 21),
                                  Q_ARG(bool, false), Q_ARG(bool, true));
        QCOMPARE(dragged.size(), 1);
        QCOMPARE(dragged.at(0).at(1).toInt(), 250);
        QCOMPARE(dragged.at(0).at(2).toInt(), 525);
        QCOMPARE(dragged.at(0).at(4).toBool(), true);
        // A drag suspends auto-scroll, and the suspension lapses on its own.
        QVERIFY(c.IsAutoScrollSuspended());
        QTRY_VERIFY(!c.IsAutoScrollSuspended());
    }

    // An edit as the edit controller makes one: the items let go of the log before it
    // changes and report nothing meanwhile; afterwards the items it did not touch are the
    // same objects, on the new log's events, and every row is stacked as a timeline made
    // anew on that log would stack it.
    void anEditKeepsTheItemsItDoesNotTouch()
    {
        Loaded loaded;
        TimelineFixture& f = loaded.f;
        TimelineController& c = *f.controller;
        CL::SongLog& log = loaded.fake->songLog;
        QSignalSpy selected(&c, &TimelineController::EditSelectedSignal);
        const QPointer<QObject> vamp = c.GetRegionItems()[1]->GetQmlObject();
        const QPointer<QObject> letterA = c.GetMarkerItems()[0]->GetQmlObject();
        const QPointer<QObject> letterB = c.GetMarkerItems()[1]->GetQmlObject();
        const QPointer<QObject> key = c.GetKeyItems()[0]->GetQmlObject();
        c.GetRegionItems()[1]->SetSelected(true);

        // After ResetItems, the items no longer report clicks. Without this, a click during the
        // edit would emit an event from a log that is about to change.
        c.ResetItems();
        QMetaObject::invokeMethod(vamp, "clicked");
        QVERIFY(selected.isEmpty());
        // The marker is held by value, so it stays usable while the log is changed.
        const CL::Marker letterBEvent = log.GetMarkers()[1];
        log.Remove(letterBEvent);
        // The cut at 12400 sorts after the cut at 10000. This leaves the vamp at index 1, so the
        // reused vamp object can be checked there.
        log.Insert(CL::Cut(12400, 13000, "B2", 0)); // between the cut and the repeat
        log.Insert(CL::Marker(30000, "Letter C", "E3"));
        c.Refresh();

        QCOMPARE(c.GetRegionItems()[1]->GetQmlObject(), vamp.data());
        // The reused item comes back unselected, although it was selected before the edit.
        QVERIFY(!c.GetRegionItems()[1]->IsSelected());
        QCOMPARE(c.GetMarkerItems()[0]->GetQmlObject(), letterA.data());
        QCOMPARE(c.GetKeyItems()[0]->GetQmlObject(), key.data());
        QCOMPARE(Labels(c.GetMarkerItems()), (QStringList{" Letter A", " Letter C"}));
        // Seven regions plus the new cut.
        QCOMPARE(c.GetRegionItems().size(), std::size_t(8));
        // Each item on the new log's event.
        const std::vector<const cmn::ZarnEvent*> events = log.GetAllEvents();
        for (const auto& item : c.GetRegionItems())
            QVERIFY(std::find(events.begin(), events.end(), item->GetEvent()) != events.end());
        QMetaObject::invokeMethod(vamp, "clicked");
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.at(0).at(0).value<const cmn::ZarnEvent*>(), c.GetRegionItems()[1]->GetEvent());
        // Letter B's QML object is removed by FlushDeletes, not at Refresh, so the QPointer is
        // null only afterwards.
        TimelineFixture::FlushDeletes();
        QVERIFY(letterB.isNull());

        // The same log on a timeline made anew.
        auto fresh = MakeFake();
        // The fresh fake gets a copy of the edited log, so both timelines are built from the same
        // events.
        fresh->songLog = log;
        TimelineFixture g(fresh);
        g.LoadSong("1");
        auto rows = [](const TimelineFixture& fixture, const char* row) {
            QStringList shown;
            for (QQuickItem* item : fixture.RowItems(row))
                shown << QStringLiteral("%1@%2").arg(QString::fromLatin1(item->metaObject()->className()).section('_', 0, 0))
                             .arg(item->x());
            return shown;
        };
        for (const char* row : {"editsBar", "markersBar", "keyMarkersBar", "tempoMarkersBar", "meterMarkersBar",
                                "effectBar"})
            QCOMPARE(rows(f, row), rows(g, row));
    }

    void aDragThatRebuildsTheTimeline()
    {
        Loaded loaded;
        TimelineFixture& f = loaded.f;
        TimelineController& c = *f.controller;
        // As the edit controller does: the items go while the dragged one is still emitting.
        connect(&c, &TimelineController::EditDraggedSignal, &c, [&c] {
            c.ResetItems();
            c.Refresh();
        });
        QPointer<QObject> oldItem = c.GetRegionItems()[0]->GetQmlObject();
        QMetaObject::invokeMethod(oldItem, "dragged", Q_ARG(int, 1), Q_ARG(int, 2), Q_ARG(bool, false),
                                  Q_ARG(bool, false));
        // The log did not change, so the rebuild brings back the same seven regions.
        QCOMPARE(c.GetRegionItems().size(), std::size_t(7));
        TimelineFixture::FlushDeletes();
        // The old item survives until deferred deletion runs, so it is still alive when its signal
        // handler returns.
        QVERIFY(oldItem.isNull());
    }

    void failuresOfASongLoadAreReported()
    {
        Loaded loaded;
        auto& fake = loaded.fake;
        TimelineFixture& f = loaded.f;
        TimelineController& c = *f.controller;
        const int width = f.timeline->property("baseWidth").toInt();
        const auto index = f.editModel->barsBeats;
        QSignalSpy errors(&c, &QmlController::error);

        // The bars lookup throws only for song 2. The flag is reset before song 10, so the second
        // error comes from the duplicate ticks.
        fake->throwOnBarsBeats = true;
        f.LoadSong("2");
        fake->throwOnBarsBeats = false;
        // Two entries at tick 0 make the index fail with the duplicate-tick error.
        fake->barsBeats["10"] = TL::TimelineSequence<TL::BarsBeats>(
            {TL::BarsBeats(0, 1, "1"), TL::BarsBeats(0, 1, "2")});
        f.LoadSong("10");

        // Each failed load emits one error with a message and a title.
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors.at(0).at(0).value<std::string>(),
                 std::string("The timeline could not be drawn for song 2: no bars for song 2"));
        QCOMPARE(errors.at(0).at(1).value<std::string>(), std::string("Display Error"));
        QCOMPARE(errors.at(1).at(0).value<std::string>(),
                 std::string("The timeline could not be drawn for song 10: barBeat with duplicate tick index."));
        // The previous song's index, width and items stay.
        QCOMPARE(f.editModel->barsBeats, index);
        QCOMPARE(f.timeline->property("baseWidth").toInt(), width);
        QCOMPARE(c.GetRegionItems().size(), std::size_t(7));
    }

    void destructionCutsTheTimerAndTheBus()
    {
        Loaded loaded;
        TimelineFixture& f = loaded.f;
        // Starts a 20 ms suspension so that a live timer exists when the controller is destroyed.
        f.controller->SuspendAutoScroll(20);
        QCOMPARE(f.controller->findChildren<QTimer*>().size(), 1);
        f.DestroyController();

        // Nothing may fire or answer after the controller is gone.
        bool passed = false;
        // Waits 60 ms, well past the 20 ms timer. If the timer still reached the controller, the
        // test would crash or misbehave here.
        QTimer::singleShot(60, [&passed] { passed = true; });
        QTRY_VERIFY(passed);
        MarkerListSelection stopped{4000, false};
        notify::callbackDispatcher.Notify(notify::names::editControllerMarkerListSelected, &stopped);
        QObject* playhead = f.timeline->property("playheadItem").value<QObject*>();
        // The playhead stays at 0, so the notification did not reach the destroyed controller.
        QCOMPARE(playhead->property("basePos").toInt(), 0);
    }
};

CORVANE_TEST_CLASS(TestTimelineController)
#include "tst_timeline_controller.moc"
