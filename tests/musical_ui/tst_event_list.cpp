// The event list: its model under the model tester, over the real engine on the fixture show
// and over a fake engine for bar texts the real one never gives; its controller on the real
// view in an offscreen window, driven with the mouse.
#include "EditModel.h"
#include "EngineFixture.h"
#include "EventInfoItem.h"
#include "EventListController.h"
#include "EventListModel.h"
#include "ShowFakeEngine.h"
#include "ShowManager.h"
#include "TimelineMetaTypes.h"
#include "ViewWindow.h"
#include "QmlModuleLoader.h"
#include "zarn_core/CallbackDispatcher.h"
#include "zarn_core/ChangeLogData.h"
#include "zarn_core/Cut.h"
#include "zarn_core/NotifyNames.h"
#include "zarn_core/ZarnEventCode.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include "TestRegistry.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

using zarn::qt::EditModel;
using zarn::qt::EventInfoItem;
using zarn::qt::EventListController;
using zarn::qt::EventListModel;

namespace {

using Tester = QAbstractItemModelTester;

// The fixture show on the real engine, with a show manager and an edit model over it. The
// current song is song 1, which has one event of every kind but the sound effects.
struct EngineShow
{
    // Declared first, so it is built before and destroyed after every member that uses its engine;
    // the shared pointer below never owns that engine.
    EngineFixture fixture;
    // A non-owning handle: the no-op deleter lets the show manager hold the engine as a shared
    // pointer while the fixture keeps ownership and does the shutdown.
    std::shared_ptr<Interface> engine;
    std::shared_ptr<zarn::ShowManager> manager;
    std::unique_ptr<EditModel> editModel;

    EngineShow()
    {
        // Start runs before anything reads fixture.engine, so the manager and edit model below are
        // built over a started engine.
        fixture.Start();
        // The fixture shuts its engine down itself.
        engine = std::shared_ptr<Interface>(fixture.engine.get(), [](Interface*) {});
        manager = std::make_shared<zarn::ShowManager>(engine);
        editModel = std::make_unique<EditModel>(manager, true);
    }

    // The engine's own text for a tick, used as the expected value so that the checks compare the
    // model with whatever the engine gives rather than with fixed strings.
    QString Bar(std::uint32_t tick) const { return QString::fromStdString(engine->GetBarString(tick)); }
};

// Bar texts the real engine never gives: empty, non-ASCII, broken UTF-8.
class BarTextEngine : public ShowFakeEngine
{
public:
    // Ticks whose text replaces the default "Bar <tick>"; rolesOfRecords fills it with an empty
    // text at 100, a non-ASCII one at 200 and a broken one at 300.
    std::map<std::uint32_t, std::string> barTexts;

    std::string GetBarString(std::uint32_t tick) override
    {
        // The base call is made only so that the call is counted like any other; its result is
        // dropped.
        ShowFakeEngine::GetBarString(tick); // recorded
        const auto found = barTexts.find(tick);
        // A tick missing from the map gets "Bar " plus its number, so 1920 gives "Bar 1920" and 0
        // gives "Bar 0".
        return found == barTexts.end() ? "Bar " + std::to_string(tick) : found->second;
    }
};

// The kind byte goes through unsigned char, so 'Z' or '\0' can be stored as a kind the engine
// never makes.
EventInfoItem Record(std::uint32_t start, std::uint32_t end, char code, const QString& text, bool paired)
{
    // Field order is start tick, end tick, kind byte, value text, paired flag.
    return EventInfoItem{start, end, static_cast<unsigned char>(code), text, paired};
}

QString Cell(const QAbstractItemModel& model, int row, int role)
{
    // Always reads column 0; a role the model does not serve gives an invalid variant, which reads
    // here as an empty string.
    return model.data(model.index(row, 0), role).toString();
}

// What the controller sends, in order: "bus 3" for a notice on the bus, "signal 3" for
// CurrentItemChangedSignal with the record of row 3 (or "signal ?" for a record of no row).
class Traffic
{
public:
    // Listens on both channels the controller uses and writes them to one log in arrival order, so
    // a test can check the order of bus notices and signals together.
    Traffic(EventListController& controller, EditModel& editModel)
    {
        // As the edit controller does: the posted row selects that panel event.
        notify::callbackDispatcher.AddCallback(this, notify::names::EVT_CHANGE_LOG_PANEL_SELECTED,
                                               [this, &editModel](void* payload) {
                                                   // The payload is taken to point at an int row; it is
                                                   // read right away and never kept.
                                                   const int row = *static_cast<int*>(payload);
                                                   // Every posted row is logged, even one outside the
                                                   // panel events.
                                                   log << QStringLiteral("bus %1").arg(row);
                                                   // Only a row inside panelEvents selects an event;
                                                   // any other row is logged and otherwise ignored.
                                                   if (row >= 0 && std::size_t(row) < editModel.panelEvents.size())
                                                       editModel.SelectEvent(editModel.panelEvents[std::size_t(row)].get());
                                               });
        // context_ is the receiver, so this connection ends when the Traffic object is destroyed
        // and the lambda never runs on a dead this.
        QObject::connect(&controller, &EventListController::CurrentItemChangedSignal, &context_,
                         [this, &controller](const EventInfoItem& item) {
                             // IndexOf gives the first equal row, so with duplicate rows the
                             // logged number is the first copy's row.
                             const int row = controller.GetModel()->IndexOf(item);
                             log << (row < 0 ? QStringLiteral("signal ?") : QStringLiteral("signal %1").arg(row));
                         });
    }
    // The dispatcher callbacks are removed by target, so they must be gone before this object is;
    // otherwise a later notice would reach a lambda that captured a dead this.
    ~Traffic() { notify::callbackDispatcher.RemoveCallbacksForTarget(this); }
    // Copying is blocked because both the dispatcher callbacks and the connection are tied to this
    // exact object.
    Traffic(const Traffic&) = delete;
    Traffic& operator=(const Traffic&) = delete;

    QStringList log;

private:
    // Exists only as the context object for the signal connection; its lifetime bounds that
    // connection.
    QObject context_;
};

// A window over the QML view named "EventListView".
struct EventListWindow : ViewWindow
{
    EventListWindow() : ViewWindow(QStringLiteral("EventListView")) {}
};

} // namespace

class TestEventList : public QObject
{
    Q_OBJECT

private:
    // One engine show for the whole class, built in initTestCase and destroyed in cleanupTestCase;
    // each test function shares it, so init clears the selection that one test leaves for the
    // next.
    std::unique_ptr<EngineShow> show_;

    // The list on its own window with the controller over the engine show.
    struct Page
    {
        // Declared before the controller, so the view exists when the controller is built over it
        // and outlives the controller when the Page is destroyed.
        EventListWindow window;
        std::unique_ptr<EventListController> controller;

        explicit Page(EditModel& editModel)
            : controller(std::make_unique<EventListController>(window.view, &editModel))
        {
        }

        // The view's current row; -1 means no row is current.
        int CurrentIndex() const { return window.view->property("currentIndex").toInt(); }
        void Click(int row) const
        {
            // Clicks the centre of the row's "inText" item in window coordinates, the way a user
            // picks a row.
            QTest::mouseClick(window.window.get(), Qt::LeftButton, {}, window.RowCentre(row, "inText"));
        }
        QQuickItem* RowItem(int row, const char* name) const { return window.InRow(row, name); }
        QString RowText(int row, const char* name) const
        {
            QQuickItem* item = RowItem(row, name);
            // A missing item gives a visible placeholder, so the comparison fails with a readable
            // value instead of dereferencing null.
            return item ? item->property("text").toString() : QStringLiteral("<no item>");
        }
    };

    // The row of the engine's panel event of a kind; -1 when the song has none.
    int RowOfKind(char code) const
    {
        // Uses the edit model's current panel events, so the row numbers it gives match models
        // built from those same events in the same order.
        const auto& events = show_->editModel->panelEvents;
        for (std::size_t i = 0; i < events.size(); ++i) {
            // Returns the first event of the kind; song 1 has one of each kind it uses.
            if (events[i]->code() == static_cast<unsigned char>(code))
                return int(i);
        }
        return -1;
    }

private slots:
    void initTestCase()
    {
        // Registered before anything else, because QSignalSpy, QVariant columns and qvariant_cast
        // all need EventInfoItem as a meta type.
        zarn::qt::RegisterTimelineMetaTypes();
        show_ = std::make_unique<EngineShow>();
        // Every tick, row and count below assumes the fixture's current song is song 1.
        QCOMPARE(show_->editModel->songNumber, std::string("1"));
    }

    void cleanupTestCase() { show_.reset(); }

    void init()
    {
        // Any warning that matches QObject::connect fails the current test function, so a failed
        // connection made by the controller or the view cannot go unnoticed.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect")));
        // Clears the selection a click from an earlier test function left in the shared edit
        // model; clicks later checks that a click sets it again.
        show_->editModel->selectedEvent = nullptr;
    }

    // ---- the model ----

    void rolesOnEngine_data()
    {
        // The kind byte of the engine event to look up.
        QTest::addColumn<char>("code");
        QTest::addColumn<uint>("start");
        QTest::addColumn<uint>("end"); // 0: the out column shows "-"
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");

        // Ticks are song 1's; the skip row uses the Fermata code but shows "Skip".
        QTest::newRow("cut") << codes::Cut << 5760u << 7680u << "Cut" << "";
        QTest::newRow("vamp") << codes::Vamp << 7680u << 9600u << "Vamp" << "2x";
        QTest::newRow("repeat") << codes::Repeat << 13440u << 15360u << "Repeat" << "2x";
        QTest::newRow("skip") << codes::Fermata << 17280u << 19200u << "Skip" << "";
        QTest::newRow("tempo scale") << codes::TempoScale << 21120u << 23040u << "Tempo" << "150%";
        QTest::newRow("transposition") << codes::Transpose << 24960u << 26880u << "Transpose" << "-2";
        QTest::newRow("click") << codes::Click << 28800u << 30720u << "Click" << "";
        QTest::newRow("caesura") << codes::Caesura << 11520u << 0u << "Caesura" << "";
        QTest::newRow("osc cue") << codes::Osc << 3840u << 0u << "OSC" << "/cue/1/go";
    }

    // The model is built from a fresh copy of the panel events, runs under the model tester in
    // fatal mode, and the row checked is the event's position in panelEvents.
    void rolesOnEngine()
    {
        QFETCH(char, code);
        QFETCH(uint, start);
        QFETCH(uint, end);
        QFETCH(QString, type);
        QFETCH(QString, value);

        std::vector<EventInfoItem> rows;
        // Each engine event is turned into a row record with the same conversion the controller's
        // model uses.
        for (const auto& event : show_->editModel->RefreshChangeLogPanelEvents())
            rows.push_back(zarn::qt::MakeEventInfoItem(*event));
        EventListModel model(rows, show_->editModel.get());
        // The tester checks the model's structure while it lives and aborts the test function at
        // the first breach.
        Tester tester(&model, Tester::FailureReportingMode::Fatal);

        // A song without an event of the kind gives -1 and fails the next check.
        const int row = RowOfKind(code);
        QVERIFY(row >= 0);
        QCOMPARE(model.GetItem(row).startTick, start);
        QCOMPARE(Cell(model, row, EventListModel::InRole), show_->Bar(start));
        // An end of 0 must show "-"; any other end shows the engine's text for that tick, for
        // example 7680 for the cut.
        QCOMPARE(Cell(model, row, EventListModel::OutRole), end ? show_->Bar(end) : QStringLiteral("-"));
        QCOMPARE(Cell(model, row, EventListModel::TypeRole), type);
        QCOMPARE(Cell(model, row, EventListModel::CountRole), value);
        // The engine's bar texts are never empty, and a range's two ends differ.
        QVERIFY(!show_->Bar(start).isEmpty());
        // Events with no end, the caesura and the OSC cue, have no second text to compare.
        if (end)
            QVERIFY(show_->Bar(start) != show_->Bar(end));
    }

    void rolesOfRecords_data()
    {
        // A whole record per row, which is why EventInfoItem must be a registered meta type.
        QTest::addColumn<EventInfoItem>("record");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");

        // The fake's bar texts: 1920 "Bar 1920", 100 empty, 200 non-ASCII, 300 broken UTF-8.
        QTest::newRow("unpaired with an end") << Record(1920, 7680, codes::Caesura, "", false)
                                              << "Bar 1920" << "-" << "Caesura" << "";
        // A paired record starting at tick 0 still shows both ends; the unpaired row above shows
        // "-" even though its end is 7680, so the out column follows the paired flag, not the end
        // tick.
        QTest::newRow("paired at tick 0") << Record(0, 1920, codes::Cut, "", true)
                                          << "Bar 0" << "Bar 1920" << "Cut" << "";
        // The Fermata kind shows "Skip" here too, as it does on the engine.
        QTest::newRow("skip") << Record(1920, 3840, codes::Fermata, "", true)
                              << "Bar 1920" << "Bar 3840" << "Skip" << "";
        // An unknown kind byte gives an empty type, and its value text is still shown.
        QTest::newRow("unknown kind") << Record(1920, 3840, 'Z', "odd", true)
                                      << "Bar 1920" << "Bar 3840" << "" << "odd";
        // Kind byte 0, unpaired, with end 0: only the in column has text.
        QTest::newRow("kind byte 0") << Record(1920, 0, '\0', "", false) << "Bar 1920" << "-" << "" << "";
        // Tick 100 is mapped to an empty text, so both ends read empty.
        QTest::newRow("empty bar text") << Record(100, 100, codes::Cut, "", true) << "" << "" << "Cut" << "";
        // Non-ASCII text from the engine and in the value must arrive unchanged.
        QTest::newRow("non-ASCII bar text") << Record(200, 1920, codes::Vamp, "\u221E", true)
                                            << "Takt 3\u00BD" << "Bar 1920" << "Vamp" << "\u221E";
        // The invalid byte at tick 300 must show as the replacement character instead of being
        // dropped or cutting the text short.
        QTest::newRow("broken UTF-8") << Record(1920, 300, codes::Repeat, "2x", true)
                                      << "Bar 1920" << "3\uFFFD" << "Repeat" << "2x";
        // Sound effect kinds do not occur in song 1, so they are checked only here.
        QTest::newRow("sound effect value") << Record(1920, 3840, codes::Sfx, "\u25B6 Thunder", true)
                                            << "Bar 1920" << "Bar 3840" << "Sfx" << "\u25B6 Thunder";
        QTest::newRow("ambient") << Record(1920, 3840, codes::AmbientSfx, "Rain", true)
                                 << "Bar 1920" << "Bar 3840" << "Ambient Sfx" << "Rain";
    }

    // Runs on a fake engine whose bar texts are set per tick, so the cells can show texts the real
    // engine never gives.
    void rolesOfRecords()
    {
        QFETCH(EventInfoItem, record);
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(QString, type);
        QFETCH(QString, value);

        auto engine = std::make_shared<BarTextEngine>();
        // Song "1" gets a two-entry bars-and-beats sequence, at ticks 0 and 1920, and an editor
        // over an empty change log, which the edit model built next needs.
        engine->barsBeats["1"] = TL::TimelineSequence<TL::BarsBeats>({{0, 1, "1"}, {1920, 1, "2"}});
        engine->editor = std::make_unique<CL::Editor>(CL::ChangeLogData{});
        engine->barTexts = {{100, ""}, {200, "Takt 3\xC2\xBD"}, {300, "3\xFF"}};
        // A fresh edit model over the fake engine; the shared engine show is not involved.
        EditModel editModel(std::make_shared<zarn::ShowManager>(engine), true);

        // A filler record fills row 0, so the record under check is never the first row.
        EventListModel model({Record(0, 0, codes::Cut, "", false), record}, &editModel);
        Tester tester(&model, Tester::FailureReportingMode::Fatal);
        QCOMPARE(Cell(model, 1, EventListModel::InRole), in);
        QCOMPARE(Cell(model, 1, EventListModel::OutRole), out);
        QCOMPARE(Cell(model, 1, EventListModel::TypeRole), type);
        QCOMPARE(Cell(model, 1, EventListModel::CountRole), value);
    }

    // Checks roles, lookups, bounds and refills on a fake engine, using cut and vamp records that
    // match no real events.
    void rowsAndLookups()
    {
        auto engine = std::make_shared<ShowFakeEngine>();
        engine->barsBeats["1"] = TL::TimelineSequence<TL::BarsBeats>({{0, 1, "1"}, {1920, 1, "2"}});
        engine->editor = std::make_unique<CL::Editor>(CL::ChangeLogData{});
        EditModel editModel(std::make_shared<zarn::ShowManager>(engine), true);

        const EventInfoItem cut = Record(1920, 3840, codes::Cut, "", true);
        const EventInfoItem vamp = Record(3840, 5760, codes::Vamp, "2x", true);
        // The cut appears twice so IndexOf can be shown to return the first copy.
        EventListModel model({cut, vamp, cut}, &editModel);
        Tester tester(&model, Tester::FailureReportingMode::Fatal);

        // Qt::UserRole is 256, so the four roles are UserRole+1 to UserRole+4.
        const QHash<int, QByteArray> roles{{257, "in"}, {258, "out"}, {259, "type"}, {260, "count"}};
        QCOMPARE(model.roleNames(), roles);
        QCOMPARE(model.rowCount(), 3);

        // The first of two equal rows; a record that differs in any field has no row.
        QCOMPARE(model.IndexOf(cut), 0);
        QCOMPARE(model.IndexOf(vamp), 1);
        EventInfoItem other = vamp;
        other.text = QStringLiteral("3x");
        // Changing only the value text from "2x" to "3x" is enough to find no row.
        QCOMPARE(model.IndexOf(other), -1);
        QCOMPARE(model.IndexOf(EventInfoItem{}), -1);

        QCOMPARE(model.GetItem(1), vamp);
        // Any row outside 0..2 gives a default-built record rather than failing.
        for (int outside : {-1, 3, 1000})
            QCOMPARE(model.GetItem(outside), EventInfoItem{});

        QVERIFY(!model.data(model.index(0, 0), Qt::DisplayRole).isValid());
        // Role 261, one past the last role, gives no value, just like DisplayRole.
        QVERIFY(!model.data(model.index(0, 0), 261).isValid());
        // An index the model never handed out, such as a view may keep across a reset.
        struct Open : EventListModel
        {
            using EventListModel::EventListModel;
            // createIndex makes an index at any row without bounds checks, which is how a view
            // could hold an index the model never gave out.
            QModelIndex At(int row) const { return createIndex(row, 0); }
        };
        const Open open({cut}, &editModel);
        QVERIFY(open.data(open.At(0), EventListModel::InRole).isValid());
        // A one-row model must refuse row 1 and row -1 even when given valid-looking indexes.
        QVERIFY(!open.data(open.At(1), EventListModel::InRole).isValid());
        QVERIFY(!open.data(open.At(-1), EventListModel::InRole).isValid());

        // Bar texts are asked every time a cell is read.
        engine->clearCalls();
        Cell(model, 1, EventListModel::InRole);
        Cell(model, 1, EventListModel::InRole);
        Cell(model, 1, EventListModel::OutRole);
        // Two reads of the in cell at the vamp's start 3840 give two calls, so no text is cached
        // between reads.
        QCOMPARE(engine->count("GetBarString(3840)"), 2);
        QCOMPARE(engine->count("GetBarString(5760)"), 1);

        // A refill is one reset, never row by row.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        model.SetItems({vamp});
        QCOMPARE(resets.count(), 1);
        QCOMPARE(inserts.count(), 0);
        QCOMPARE(removals.count(), 0);
        QCOMPARE(model.rowCount(), 1);
        // After refilling with only the vamp, the cut has no row.
        QCOMPARE(model.IndexOf(cut), -1);
        model.SetItems({});
        QCOMPARE(model.rowCount(), 0);
        // An empty model gives the default record even for row 0.
        QCOMPARE(model.GetItem(0), EventInfoItem{});
    }

    // ---- the controller on the view ----

    void rowsFollowThePanelEvents()
    {
        // The page's controller fills its model from the shared edit model's panel events when it
        // is built.
        Page page(*show_->editModel);
        // The signal is named by string, which works only because EventInfoItem is registered as a
        // meta type.
        QSignalSpy changed(page.controller.get(), SIGNAL(CurrentItemChangedSignal(EventInfoItem)));
        QVERIFY(changed.isValid());
        Traffic traffic(*page.controller, *show_->editModel);

        const auto& events = show_->editModel->panelEvents;
        // Checks that the model and the QML list both hold one row per panel event, in order and
        // equal to the converted event, and that no row is current.
        const auto check = [&] {
            QCOMPARE(page.controller->GetModel()->rowCount(), int(events.size()));
            QCOMPARE(page.window.List()->property("count").toInt(), int(events.size()));
            for (std::size_t i = 0; i < events.size(); ++i)
                QCOMPARE(page.controller->GetModel()->GetItem(int(i)), zarn::qt::MakeEventInfoItem(*events[i]));
            QCOMPARE(page.CurrentIndex(), -1);
        };
        // Song 1's change log less its two markers.
        QCOMPARE(events.size(), std::size_t(9));
        check();
        // A failing QCOMPARE returns only from the lambda, so the failure is checked here before
        // going on.
        if (QTest::currentTestFailed())
            return;

        // The cells of the real rows.
        const int cut = RowOfKind(codes::Cut);
        // The cut's cells on the view must match the engine's texts for ticks 5760 and 7680.
        QCOMPARE(page.RowText(cut, "inText"), show_->Bar(5760));
        QCOMPARE(page.RowText(cut, "outText"), show_->Bar(7680));
        QCOMPARE(page.RowText(cut, "typeText"), QStringLiteral("Cut"));
        QCOMPARE(page.RowText(RowOfKind(codes::Vamp), "countText"), QStringLiteral("2x"));
        QCOMPARE(page.RowText(RowOfKind(codes::Caesura), "outText"), QStringLiteral("-"));
        QCOMPARE(page.RowText(RowOfKind(codes::Fermata), "typeText"), QStringLiteral("Skip"));

        // Makes row 3 current so the refresh below has a current row to clear.
        page.Click(3);
        QCOMPARE(page.CurrentIndex(), 3);
        changed.clear();
        traffic.log.clear();

        // Refresh is called with the controller's signals already blocked.
        page.controller->blockSignals(true);
        page.controller->Refresh();
        // Refresh must leave signals unblocked even though they were blocked when it was called.
        QVERIFY(!page.controller->signalsBlocked());
        // The refresh clears the current row without sending a signal or a bus notice.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(traffic.log, QStringList{});
        // After the refresh, the rows still match the panel events and no row is current.
        check();
    }

    void clicks_data()
    {
        QTest::addColumn<int>("before"); // the row clicked first; -1: none
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("traffic");

        // A click on a row that is not current gives two bus and signal pairs for that row; a
        // click on the current row gives one pair.
        const QStringList twice{"bus 4", "signal 4", "bus 4", "signal 4"};
        QTest::newRow("first choice") << -1 << 4 << twice;
        QTest::newRow("another row") << 1 << 4 << twice;
        QTest::newRow("current row") << 4 << 4 << QStringList{"bus 4", "signal 4"};
        // A click on row 0 with row 2 current shows the top row behaves like any other.
        QTest::newRow("top row") << 2 << 0 << QStringList{"bus 0", "signal 0", "bus 0", "signal 0"};
    }

    void clicks()
    {
        QFETCH(int, before);
        QFETCH(int, row);
        QFETCH(QStringList, traffic);

        Page page(*show_->editModel);
        // The log starts before the first click, so it is cleared once that click is done.
        Traffic seen(*page.controller, *show_->editModel);
        QSignalSpy changed(page.controller.get(), SIGNAL(CurrentItemChangedSignal(EventInfoItem)));
        if (before >= 0)
            page.Click(before);
        seen.log.clear();
        changed.clear();

        page.Click(row);
        QCOMPARE(seen.log, traffic);
        QCOMPARE(page.CurrentIndex(), row);
        // The record sent is the row's, and the bus made its event the selected one.
        QCOMPARE(changed.count(), traffic.size() / 2);
        // The record in the last signal must be the clicked row's record.
        const auto item = qvariant_cast<EventInfoItem>(changed.last().at(0));
        QCOMPARE(item, page.controller->GetModel()->GetItem(row));
        // The bus callback in Traffic selected the event, since init cleared the selection before
        // this test function.
        QVERIFY(show_->editModel->selectedEvent);
        QCOMPARE(zarn::qt::MakeEventInfoItem(*show_->editModel->selectedEvent), item);
    }

    void selectEvent_data()
    {
        QTest::addColumn<int>("event"); // a panel event's position; -1: none there; -2: null
        QTest::addColumn<bool>("duplicate"); // the rows start with a copy of that event's row
        QTest::addColumn<int>("row");

        QTest::newRow("listed") << 5 << false << 5;
        QTest::newRow("not listed") << -1 << false << -1;
        QTest::newRow("null") << -2 << false << -1;
        // Two equal rows: the copy at row 0 is the one chosen, as IndexOf returns the first match.
        QTest::newRow("two equal rows") << 5 << true << 0;
    }

    void selectEvent()
    {
        QFETCH(int, event);
        QFETCH(bool, duplicate);
        QFETCH(int, row);

        Page page(*show_->editModel);
        const auto& events = show_->editModel->panelEvents;
        // Puts a copy of the chosen event's row in front of all the panel event rows, so that
        // event appears twice.
        if (duplicate) {
            std::vector<EventInfoItem> rows{zarn::qt::MakeEventInfoItem(*events[std::size_t(event)])};
            for (const auto& e : events)
                rows.push_back(zarn::qt::MakeEventInfoItem(*e));
            page.controller->GetModel()->SetItems(rows);
        }
        // Row 2 becomes current first, so selecting no row must clear it; the log and spy are made
        // after this click, so it is not counted.
        page.Click(2);
        Traffic seen(*page.controller, *show_->editModel);
        QSignalSpy changed(page.controller.get(), SIGNAL(CurrentItemChangedSignal(EventInfoItem)));

        // A cut at ticks 100 to 200, which matches no panel event.
        const CL::Cut missing(100, 200, "B0.9", 0);
        // event -1 selects the unlisted cut and -2 selects null; both must leave no current row.
        const cmn::ZarnEvent* target = event >= 0 ? events[std::size_t(event)].get()
            : event == -1 ? static_cast<const cmn::ZarnEvent*>(&missing) : nullptr;
        page.controller->SelectEvent(target);
        // SelectEvent sets the view's current row to the event's first row, or to -1 when there is
        // none.
        QCOMPARE(page.CurrentIndex(), row);
        // The caller knows the selection already: only the bus hears of a row.
        QCOMPARE(changed.count(), 0);
        // A listed event sends a single bus notice for its row; an unlisted or null one sends
        // nothing.
        QCOMPARE(seen.log, row >= 0 ? QStringList{QStringLiteral("bus %1").arg(row)} : QStringList{});
        QVERIFY(!page.controller->signalsBlocked());
    }

    void setCurrentIndex()
    {
        Page page(*show_->editModel);
        Traffic seen(*page.controller, *show_->editModel);

        // Setting the index from code sends the same bus notice and signal as a single click.
        page.controller->SetCurrentIndex(2);
        QCOMPARE(page.CurrentIndex(), 2);
        QCOMPARE(seen.log, (QStringList{"bus 2", "signal 2"}));

        seen.log.clear();
        // Setting -1 clears the current row and sends nothing at all.
        page.controller->SetCurrentIndex(-1);
        QCOMPARE(page.CurrentIndex(), -1);
        QCOMPARE(seen.log, QStringList{});
    }

    void doubleClick_data()
    {
        QTest::addColumn<char>("code");
        QTest::addColumn<bool>("enableOsc");
        QTest::addColumn<int>("edits");

        // An OSC row asks for editing only when enableOsc is on; the other kinds always do.
        QTest::newRow("osc, osc off") << codes::Osc << false << 0;
        QTest::newRow("osc, osc on") << codes::Osc << true << 1;
        QTest::newRow("cut, osc off") << codes::Cut << false << 1;
        QTest::newRow("skip, osc on") << codes::Fermata << true << 1;
    }

    void doubleClick()
    {
        QFETCH(char, code);
        QFETCH(bool, enableOsc);
        QFETCH(int, edits);

        Page page(*show_->editModel);
        // enableOsc is a property of the QML view, set before the double click.
        page.window.view->setProperty("enableOsc", enableOsc);
        QSignalSpy edit(page.controller.get(), SIGNAL(EditSelectedItem()));
        QVERIFY(edit.isValid());

        const int row = RowOfKind(code);
        // The double click lands on the centre of the row's "inText" item, just as a single click
        // does.
        QTest::mouseDClick(page.window.window.get(), Qt::LeftButton, {}, page.window.RowCentre(row, "inText"));
        QCOMPARE(edit.count(), edits);
        // Even when no edit is asked, the double-clicked row becomes current.
        QCOMPARE(page.CurrentIndex(), row);
    }

    void icons_data()
    {
        QTest::addColumn<char>("code");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("icon");

        QTest::newRow("skip") << codes::Fermata << "Skip" << "qrc:/images/fermata_event.svg";
        QTest::newRow("caesura") << codes::Caesura << "Caesura" << "qrc:/images/caesura.svg";
        QTest::newRow("click") << codes::Click << "Click" << "qrc:/images/click_event.svg";
        QTest::newRow("cut") << codes::Cut << "Cut" << "qrc:/images/cut.svg";
        QTest::newRow("repeat") << codes::Repeat << "Repeat" << "qrc:/images/repeat_event.svg";
        QTest::newRow("tempo scale") << codes::TempoScale << "Tempo" << "qrc:/images/tempo_event.svg";
        QTest::newRow("vamp") << codes::Vamp << "Vamp" << "qrc:/images/vamp_event.svg";
        QTest::newRow("transposition") << codes::Transpose << "Transpose" << "qrc:/images/transpose_event.svg";
        QTest::newRow("sound effect") << codes::Sfx << "Sfx" << "qrc:/images/sfx.svg";
        QTest::newRow("ambient") << codes::AmbientSfx << "Ambient Sfx" << "qrc:/images/ambient_audio_event.svg";
        QTest::newRow("osc") << codes::Osc << "OSC" << "qrc:/images/lan.svg";
        // An unknown kind gets no type text and an empty icon source.
        QTest::newRow("unknown kind") << 'Z' << "" << "";
    }

    void icons()
    {
        QFETCH(char, code);
        QFETCH(QString, type);
        QFETCH(QString, icon);

        Page page(*show_->editModel);
        // A single row of the given kind replaces the panel events in the page's model.
        page.controller->GetModel()->SetItems({Record(1920, 3840, code, "", true)});
        QCOMPARE(page.RowText(0, "typeText"), type);
        QQuickItem* image = page.RowItem(0, "icon");
        QVERIFY(image);
        QCOMPARE(image->property("source").toUrl(), QUrl(icon));
        // The picture is there, and as high as the row's text.
        if (!icon.isEmpty()) {
            // The image loads asynchronously, so QTRY_COMPARE waits until its status becomes
            // Ready.
            QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
            QVERIFY(image->width() > 0);
            // The icon's height must match the row text's implicit height.
            QCOMPARE(image->height(), page.RowItem(0, "inText")->implicitHeight());
        }
    }

    void controllerGoesFirst()
    {
        // The edit controller may go before the panel that holds the list.
        auto page = std::make_unique<Page>(*show_->editModel);
        // A current row gives the controller state that is still live when it goes.
        page->Click(1);
        // The controller is destroyed while the window and view stay alive.
        page->controller.reset();
        // Runs pending deleteLater calls now, so a deferred deletion set off by the controller's
        // destruction happens before the view is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The view must still exist after the controller has gone.
        QVERIFY(page->window.view);
        // The window goes last, after its controller.
        page.reset();
    }
};

CORVANE_TEST_CLASS(TestEventList)
#include "tst_event_list.moc"
