// The marker list: its model (tick order, the passed-marker search, finding a row) under the
// model tester, and its controller on the real view over an edit model of a fake engine.
#include "EditModel.h"
#include "MarkerInfoItem.h"
#include "MarkerListController.h"
#include "MarkerListModel.h"
#include "ShowFakeEngine.h"
#include "ShowManager.h"
#include "TimelineMetaTypes.h"
#include "ViewWindow.h"
#include "QmlModuleLoader.h"
#include "zarn_core/CallbackDispatcher.h"
#include "zarn_core/Marker.h"
#include "zarn_core/NotifyNames.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include "TestRegistry.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using zarn::qt::EditModel;
using zarn::qt::MarkerInfoItem;
using zarn::qt::MarkerListController;
using zarn::qt::MarkerListModel;

namespace {

using Ticks = QList<uint>;

// Builds one item per tick, in the order given and unsorted, named M0, M1, … by position with
// location "Bar"; for example {100, 200} gives ("M0", "Bar", 100) and ("M1", "Bar", 200). Any
// ordering the tests check therefore comes from SetItems.
std::vector<MarkerInfoItem> AtTicks(const Ticks& ticks)
{
    std::vector<MarkerInfoItem> items;
    for (uint tick : ticks)
        items.emplace_back("M" + std::to_string(items.size()), "Bar", tick);
    return items;
}

// Reads NameRole row by row in model order, so a comparison with this list checks both the
// contents and the sorted order.
QStringList Names(const MarkerListModel& model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.data(model.index(row), MarkerListModel::NameRole).toString();
    return names;
}

// The row colour of the marker playback passed last, as the view computes it.
QColor PassedColour()
{
    // The tests compare this colour exactly, so any change to the view's passed-row colour must be
    // made here as well.
    return QColor::fromRgbF(54 / 255.0f, 54 / 255.0f, 54 / 255.0f).darker(130);
}

// Hands the view name to ViewWindow; the tests reach the view, its window, the list and the row
// items only through the members it provides.
struct ListWindow : ViewWindow
{
    ListWindow() : ViewWindow(QStringLiteral("MarkerListView")) {}
};

// Holds multibyte UTF-8 sequences and is long enough for the name column to cut it. The literal is
// split after the \xA9 sequence because a hex escape would otherwise swallow the following 'e'.
const std::string kLongName =
    "Ouverture \xE2\x80\x94 tr\xC3\xA8s longue entr\xC3\xA9" "e des ch\xC5\x93urs apr\xC3\xA8s le rideau, mesure 12";

} // namespace

class TestMarkerList : public QObject
{
    Q_OBJECT

private:
    // Shared with manager_, which is built from it in MakeList; cleanup releases it last.
    std::shared_ptr<ShowFakeEngine> engine_;
    std::shared_ptr<zarn::ShowManager> manager_;
    std::unique_ptr<EditModel> editModel_;
    std::unique_ptr<ListWindow> window_;
    std::unique_ptr<MarkerListController> controller_;
    // What the list announced, in order: "bus 2" for a bus post, "signal Chorus@3840 Bar 3"
    // for CurrentItemChangedSignal.
    std::vector<std::string> log_;
    // Rows received from the marker-panel event, kept apart from log_ so cleanup can check that
    // none is -1.
    std::vector<int> posted_;

    // Appends to the engine's list in call order, without sorting. The id is "E" plus the tick, so
    // two markers at one tick share an id.
    void AddMarker(std::uint32_t tick, const std::string& text)
    {
        engine_->markers.push_back(std::make_unique<CL::Marker>(tick, text, "E" + std::to_string(tick)));
    }

    // The view over the edit model of the fake; the engine lists Top, Verse, Chorus, Coda at
    // bars 1, 2, 3 and 4.
    void MakeList()
    {
        // Must run after the engine's markers are set, because building the controller fills the
        // list from them.
        manager_ = std::make_shared<zarn::ShowManager>(engine_);
        editModel_ = std::make_unique<EditModel>(manager_, false);
        window_ = std::make_unique<ListWindow>();
        controller_ = std::make_unique<MarkerListController>(window_->view, editModel_.get());
        // Connected after the controller is built, so only emissions from later calls reach log_.
        connect(controller_.get(), &MarkerListController::CurrentItemChangedSignal, this,
                [this](const MarkerInfoItem& item) {
                    log_.push_back("signal " + item.name + "@" + std::to_string(item.tick) + " " + item.location);
                });
    }

    // Tests call this after their setup steps, so only the action under test is compared.
    void ClearLog()
    {
        log_.clear();
        posted_.clear();
    }

    QQuickItem* RowItem(int row, const char* objectName) const { return window_->InRow(row, objectName); }

    // Returns an invalid QColor when the row has no background item, so a missing row never
    // matches PassedColour.
    QColor RowColour(int row) const
    {
        QQuickItem* background = RowItem(row, "rowBackground");
        return background ? background->property("color").value<QColor>() : QColor();
    }

    // Reads the view's property rather than the controller's state, so the checks see what QML
    // actually holds.
    int CurrentIndex() const { return window_->view->property("currentIndex").toInt(); }

    // Clicks at the row's centre in window coordinates, which drives the real QML delegate and not
    // the controller API.
    void Click(int row) { QTest::mouseClick(window_->window.get(), Qt::LeftButton, {}, window_->RowCentre(row)); }

private slots:
    void initTestCase() { zarn::qt::RegisterTimelineMetaTypes(); }

    void init()
    {
        // Any warning matching "QObject::connect" fails the test, so a SIGNAL-string connection
        // that cannot be resolved shows up as a failure.
        QTest::failOnWarning(QRegularExpression("QObject::connect"));
        engine_ = std::make_shared<ShowFakeEngine>();
        // The tests expect one bar every 1920 ticks: Top at 0 is Bar 1, Verse at 1920 is Bar 2,
        // Chorus at 3840 is Bar 3, Coda at 5760 is Bar 4, and a marker at 960 still falls in Bar
        // 1.
        engine_->barsBeats["1"] = TL::TimelineSequence<TL::BarsBeats>({{0, 1, "1"}, {1920, 1, "2"}});
        AddMarker(0, "Top");
        AddMarker(1920, "Verse");
        AddMarker(3840, "Chorus");
        AddMarker(5760, "Coda");
        ClearLog();
        // The payload points to an int row. Each post is recorded in both posted_ and log_, so the
        // tests can check its order relative to CurrentItemChangedSignal.
        notify::callbackDispatcher.AddCallback(this, notify::names::EVT_MARKER_PANEL_SELECTED, [this](void* p) {
            const int row = *static_cast<int*>(p);
            posted_.push_back(row);
            log_.push_back("bus " + std::to_string(row));
        });
    }

    void cleanup()
    {
        // Removed first so that nothing posted while the members are torn down is recorded after
        // the check value is taken.
        notify::callbackDispatcher.RemoveCallbacksForTarget(this);
        // Computed before the resets, and QVERIFY comes after them, because a failing QVERIFY
        // returns at once and would otherwise skip the teardown.
        const bool postedNone = std::find(posted_.begin(), posted_.end(), -1) == posted_.end();
        // The controller holds window_->view and editModel_.get() as plain pointers, so it goes
        // first; each later reset releases something the previous object was built on.
        controller_.reset();
        window_.reset();
        editModel_.reset();
        manager_.reset();
        engine_.reset();
        // Whatever a test did, no row of -1 ever reaches the edit controller.
        QVERIFY(postedNone);
    }

    // ---- the model ----

    void passedIndex_data()
    {
        QTest::addColumn<Ticks>("ticks");
        QTest::addColumn<uint>("tick");
        QTest::addColumn<int>("row");

        // Two markers share tick 200, so the search must return the last row at or before the
        // tick: 250 gives row 2 and 99 gives -1.
        const Ticks four{100, 200, 200, 300};
        QTest::newRow("before the first") << four << 99u << -1;
        QTest::newRow("on the first") << four << 100u << 0;
        QTest::newRow("on two at one tick: the last") << four << 200u << 2;
        QTest::newRow("between: the second at 200") << four << 250u << 2;
        QTest::newRow("on the last") << four << 300u << 3;
        QTest::newRow("past the end") << four << 5000u << 3;
        // The largest uint must still land on the last row and not wrap around.
        QTest::newRow("largest tick") << four << 0xFFFFFFFFu << 3;
        QTest::newRow("empty, tick 0") << Ticks{} << 0u << -1;
        QTest::newRow("empty, tick 5000") << Ticks{} << 5000u << -1;
        // A tick equal to a marker's tick counts as passed, including tick 0.
        QTest::newRow("one marker at 0, tick 0") << Ticks{0} << 0u << 0;
    }
    void passedIndex()
    {
        QFETCH(Ticks, ticks);
        QFETCH(uint, tick);
        QFETCH(int, row);
        MarkerListModel model;
        // Fatal mode stops the test on the first model-contract violation the tester detects while
        // SetItems changes the model.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.SetItems(AtTicks(ticks));
        QCOMPARE(model.GetPassedIndex(tick), row);
    }

    void setItemsSortsByTickInOneReset()
    {
        MarkerListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);

        // Unsorted input with three rows at tick 200. These must stay in input order, so the sort
        // must be stable.
        model.SetItems({{"Coda", "Bar 9", 300}, {"Verse A", "Bar 3", 200}, {"Top", "Bar 1", 100},
                        {"Verse B", "Bar 3", 200}, {"Verse C", "Bar 3", 200}});
        // The whole fill arrives as one reset, never as row insertions.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(inserts.count(), 0);
        // Equal ticks keep the order in which they came.
        QCOMPARE(Names(model), (QStringList{"Top", "Verse A", "Verse B", "Verse C", "Coda"}));
        // ticks is a public vector kept parallel to the rows, one tick per row in the same order.
        QCOMPARE(model.ticks, (std::vector<std::uint32_t>{100, 200, 200, 200, 300}));
        QCOMPARE(model.data(model.index(4), MarkerListModel::LocationRole).toString(), QStringLiteral("Bar 9"));
        // These are Qt::UserRole + 1 and + 2, the only roles exposed to QML.
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "name"}, {258, "location"}}));

        // A second fill replaces every row, and the tick list with them.
        model.SetItems({{"Only", "Bar 2", 50}});
        QCOMPARE(resets.count(), 2);
        QCOMPARE(Names(model), QStringList{"Only"});
        QCOMPARE(model.ticks, std::vector<std::uint32_t>{50});
        // An empty fill leaves no rows, no ticks and no passed row.
        model.SetItems({});
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(model.ticks.empty());
        QCOMPARE(model.GetPassedIndex(50), -1);
    }

    void rowsOutsideAndOtherRoles()
    {
        MarkerListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.SetItems({{"Top", "Bar 1", 0}, {"Coda", "Bar 9", 900}});
        // GetItem returns a default MarkerInfoItem for any row outside 0..rowCount-1, both -1 and
        // one past the end.
        QCOMPARE(model.GetItem(1), MarkerInfoItem("Coda", "Bar 9", 900));
        QCOMPARE(model.GetItem(-1), MarkerInfoItem());
        QCOMPARE(model.GetItem(2), MarkerInfoItem());
        QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
        // 259 is the role just after LocationRole, and like DisplayRole it yields an invalid
        // QVariant.
        QVERIFY(!model.data(model.index(0), 259).isValid());
        // A row past the end, as an index of a longer list would name it.
        MarkerListModel longer;
        longer.SetItems(AtTicks({1, 2, 3}));
        // The index says row 2 while this model has only two rows, so data() must check the row
        // against its own size and not trust the index.
        QVERIFY(!model.data(longer.index(2), MarkerListModel::NameRole).isValid());
        QVERIFY(!model.data(QModelIndex(), MarkerListModel::NameRole).isValid());
    }

    void textsComeFromUtf8()
    {
        MarkerListModel model;
        // Texts are stored as std::string and decoded as UTF-8, so invalid bytes must come out as
        // U+FFFD rather than be dropped or cause a failure.
        model.SetItems({{kLongName, "Takt 3\xC2\xBD", 0}, {"bad \xFF\xFE bytes", "", 10}});
        QCOMPARE(model.data(model.index(0), MarkerListModel::NameRole).toString(), QString::fromUtf8(kLongName.c_str()));
        QCOMPARE(model.data(model.index(0), MarkerListModel::LocationRole).toString(),
                 QString::fromUtf8("Takt 3\xC2\xBD"));
        const QString bad = model.data(model.index(1), MarkerListModel::NameRole).toString();
        QVERIFY(bad.startsWith("bad "));
        QVERIFY(bad.contains(QChar::ReplacementCharacter));
    }

    void indexOf_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("tick");
        QTest::addColumn<int>("row");

        // IndexOf matches the exact name and tick; the location in the query never matches, yet
        // the rows are still found.
        QTest::newRow("found, location ignored") << "Verse" << 200u << 1;
        QTest::newRow("two equal rows: the first") << "Chorus" << 300u << 2;
        QTest::newRow("same text, other tick") << "Verse" << 201u << -1;
        QTest::newRow("same tick, other case") << "verse" << 200u << -1;
        QTest::newRow("same tick, trailing space") << "Verse " << 200u << -1;
        QTest::newRow("empty record") << "" << 0u << -1;
    }
    void indexOf()
    {
        QFETCH(QString, name);
        QFETCH(uint, tick);
        QFETCH(int, row);
        MarkerListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Rows 2 and 3 share name and tick and differ only in location, so a match must return the
        // first of them.
        model.SetItems({{"Top", "Bar 1", 100}, {"Verse", "Bar 2", 200}, {"Chorus", "Bar 3", 300},
                        {"Chorus", "Bar 3 again", 300}});
        QCOMPARE(model.IndexOf(MarkerInfoItem(name.toStdString(), "somewhere else", tick)), row);
    }

    // ---- the controller on the view ----

    void constructionFillsTheListWithNoCurrentRow()
    {
        // Replaces the default four markers with three added out of tick order, to show the
        // controller sorts them.
        engine_->markers.clear();
        AddMarker(3840, "Chorus");
        AddMarker(0, "Top");
        AddMarker(1920, "Verse");
        MakeList();
        // The view is bound to the controller's own model object.
        QCOMPARE(window_->view->property("model").value<QObject*>(), controller_->GetModel());
        QCOMPARE(window_->List()->property("count").toInt(), 3);
        // After construction nothing is current or passed in the controller or in the view.
        QCOMPARE(CurrentIndex(), -1);
        QCOMPARE(controller_->passedIndex(), -1);
        QCOMPARE(window_->view->property("passedIndex").toInt(), -1);
        // In tick order, each with the engine's bar text.
        const QStringList expected{"Top|Bar 1", "Verse|Bar 2", "Chorus|Bar 3"};
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(RowItem(row, "nameText")->property("text").toString() + "|" +
                         RowItem(row, "locationText")->property("text").toString(),
                     expected[row]);
        }
        // Construction posts no bus event and emits no signal.
        QVERIFY(log_.empty());
        QVERIFY(!controller_->signalsBlocked());
    }

    void clickAnnouncesTheRow_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<int>("announcements");

        // A click that changes the current row logs the bus and signal pair twice; a click on the
        // current row logs it once. For current 0 and clicked 2, the log reads bus 2, signal
        // Chorus@3840 Bar 3, then the same two again.
        QTest::newRow("no current row") << -1 << 0 << 2;
        QTest::newRow("another row") << 0 << 2 << 2;
        QTest::newRow("the current row") << 2 << 2 << 1;
    }
    void clickAnnouncesTheRow()
    {
        QFETCH(int, current);
        QFETCH(int, clicked);
        QFETCH(int, announcements);
        MakeList();
        // Setting -1 posts nothing, and ClearLog drops whatever another start row announced.
        controller_->SetCurrentIndex(current);
        ClearLog();
        QSignalSpy clicks(window_->view, SIGNAL(itemClicked()));

        Click(clicked);
        QCOMPARE(CurrentIndex(), clicked);
        QCOMPARE(clicks.count(), 1);
        // The bus first, so the edit controller has selected the marker when the signal arrives.
        const MarkerInfoItem item = controller_->GetModel()->GetItem(clicked);
        const std::vector<std::string> once{
            "bus " + std::to_string(clicked),
            "signal " + item.name + "@" + std::to_string(item.tick) + " " + item.location};
        std::vector<std::string> expected;
        for (int i = 0; i < announcements; ++i)
            expected.insert(expected.end(), once.begin(), once.end());
        QCOMPARE(log_, expected);
    }

    void setCurrentIndexIsAnnouncedLikeAClick()
    {
        MakeList();
        // The edit controller connects by this signature string.
        QSignalSpy bySignature(controller_.get(), SIGNAL(CurrentItemChangedSignal(MarkerInfoItem)));
        QVERIFY(bySignature.isValid());
        controller_->SetCurrentIndex(3);
        QCOMPARE(CurrentIndex(), 3);
        QCOMPARE(log_, (std::vector<std::string>{"bus 3", "signal Coda@5760 Bar 4"}));
        QCOMPARE(bySignature.count(), 1);
        // The signal's argument carries the whole item, including the location text from the
        // engine's bars.
        QCOMPARE(bySignature.at(0).at(0).value<MarkerInfoItem>(), MarkerInfoItem("Coda", "Bar 4", 5760));

        // Even right after a quiet selection.
        ClearLog();
        // The id differs from the engine's, so selection matches by text and tick alone.
        CL::Marker verse(1920, "Verse", "other id");
        controller_->SelectMarker(&verse);
        ClearLog();
        // A quiet SelectMarker does not leave later SetCurrentIndex calls quiet.
        controller_->SetCurrentIndex(0);
        QCOMPARE(log_, (std::vector<std::string>{"bus 0", "signal Top@0 Bar 1"}));

        ClearLog();
        // Clearing the current row announces nothing; cleanup also verifies that -1 is never
        // posted.
        controller_->SetCurrentIndex(-1);
        QCOMPARE(CurrentIndex(), -1);
        QVERIFY(log_.empty());
    }

    void selectMarkerIsQuiet_data()
    {
        QTest::addColumn<bool>("null");
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("tick");
        QTest::addColumn<int>("row");

        QTest::newRow("found whatever its location") << false << "Verse" << 1920u << 1;
        // With the extra Chorus the rows are Top, Verse, Chorus, Chorus, Coda, so the first Chorus
        // is row 2 and Coda is row 4.
        QTest::newRow("two alike: the first") << false << "Chorus" << 3840u << 2;
        QTest::newRow("the current row again") << false << "Coda" << 5760u << 4;
        QTest::newRow("text at another tick") << false << "Verse" << 1921u << -1;
        QTest::newRow("other text at the tick") << false << "Bridge" << 1920u << -1;
        // A null marker clears the current row.
        QTest::newRow("no marker") << true << "" << 0u << -1;
    }
    void selectMarkerIsQuiet()
    {
        QFETCH(bool, null);
        QFETCH(QString, name);
        QFETCH(uint, tick);
        QFETCH(int, row);
        AddMarker(3840, "Chorus"); // listed last by the engine, shown after the first Chorus
        MakeList();
        // Coda becomes current, so selecting it again leaves the row unchanged.
        controller_->SetCurrentIndex(4);
        ClearLog();

        const CL::Marker marker(tick, name.toStdString(), "not the engine's id");
        controller_->SelectMarker(null ? nullptr : &marker);
        QCOMPARE(CurrentIndex(), row);
        QVERIFY(!controller_->signalsBlocked());
        // The view still reports a new row, and the edit controller still hears of it on the
        // bus; only the controller's own signal is held back.
        std::vector<std::string> expected;
        // A bus post is expected only when the row moves to a real row: no post for -1, and none
        // for 4 since it is already current.
        if (row != -1 && row != 4)
            expected.push_back("bus " + std::to_string(row));
        QCOMPARE(log_, expected);
    }

    void refreshClearsTheCurrentRowButNotThePassedOne()
    {
        MakeList();
        controller_->setPassedIndex(1);
        controller_->SetCurrentIndex(2);
        ClearLog();
        QSignalSpy passedWrites(window_->view, SIGNAL(passedIndexChanged()));

        // The engine now lists one marker more, out of order.
        AddMarker(960, "Pickup");
        controller_->Refresh();
        QCOMPARE(window_->List()->property("count").toInt(), 5);
        QCOMPARE(controller_->GetModel()->GetItem(1), MarkerInfoItem("Pickup", "Bar 1", 960));
        // Refresh also reloads the edit model's marker list, not just the view's model.
        QCOMPARE(editModel_->markers.size(), std::size_t(5));
        QCOMPARE(CurrentIndex(), -1);
        QVERIFY(log_.empty());
        QVERIFY(!controller_->signalsBlocked());
        // The old passed row stays marked until the next marker notification.
        QCOMPARE(controller_->passedIndex(), 1);
        QCOMPARE(window_->view->property("passedIndex").toInt(), 1);
        QCOMPARE(passedWrites.count(), 0);
        QCOMPARE(RowColour(1), PassedColour());

        // Down to no markers: still nothing current, the search finds none.
        engine_->markers.clear();
        controller_->Refresh();
        QCOMPARE(window_->List()->property("count").toInt(), 0);
        QCOMPARE(CurrentIndex(), -1);
        // With no markers the search returns -1, while the stored passed index stays 1.
        QCOMPARE(controller_->GetPassedIndex(5000), -1);
        QCOMPARE(controller_->passedIndex(), 1);
    }

    void passedIndexTouchesTheViewOnlyOnAChange()
    {
        MakeList();
        QSignalSpy passedWrites(window_->view, SIGNAL(passedIndexChanged()));
        // Verse at 1920 is the last marker at or before 2000. 3000 also gives row 1, so the second
        // setPassedIndex changes nothing and causes no write.
        QCOMPARE(controller_->GetPassedIndex(2000), 1);
        controller_->setPassedIndex(controller_->GetPassedIndex(2000));
        controller_->setPassedIndex(controller_->GetPassedIndex(3000));
        QCOMPARE(passedWrites.count(), 1);
        QCOMPARE(window_->view->property("passedIndex").toInt(), 1);

        // The same through the property, as QML or a string connection would do it.
        QVERIFY(controller_->setProperty("passedIndex", 3));
        QCOMPARE(controller_->property("passedIndex").toInt(), 3);
        QCOMPARE(window_->view->property("passedIndex").toInt(), 3);
        controller_->setPassedIndex(-1);
        QCOMPARE(window_->view->property("passedIndex").toInt(), -1);
        // Three changes (1, 3, -1) give three writes; the unchanged set added none.
        QCOMPARE(passedWrites.count(), 3);
        QVERIFY(log_.empty());
    }

    void passedColourOnlyOffTheCurrentRow()
    {
        MakeList();
        controller_->setPassedIndex(1);
        QCOMPARE(RowColour(1), PassedColour());
        // Rows that are neither passed nor current stay fully transparent.
        for (int row : {0, 2, 3})
            QCOMPARE(RowColour(row).alpha(), 0);

        // The current row's own look replaces the passed colour on that row.
        controller_->SetCurrentIndex(1);
        QCOMPARE(RowColour(1).alpha(), 0);

        // Once row 1 is no longer current, its passed colour returns.
        Click(2);
        QCOMPARE(RowColour(1), PassedColour());
        QCOMPARE(RowColour(2).alpha(), 0);

        // When the passed row is the current row, no row shows the passed colour, and row 1 has
        // lost it too.
        controller_->setPassedIndex(2);
        QCOMPARE(RowColour(1).alpha(), 0);
        QCOMPARE(RowColour(2).alpha(), 0);
    }

    void listKeepsItsPlaceWhenTheCurrentRowMoves()
    {
        // Bars 4 to 59 follow Coda, so the marker for bar b sits at row b, for 60 rows in all.
        for (std::uint32_t bar = 4; bar < 60; ++bar)
            AddMarker(bar * 1920, "Bar marker " + std::to_string(bar));
        MakeList();
        QQuickItem* list = window_->List();
        // Taken before any selection, to show the list never scrolls afterwards.
        const qreal top = list->property("contentY").toReal();
        CL::Marker far(50 * 1920, "Bar marker 50", "id");
        controller_->SelectMarker(&far);
        QCOMPARE(CurrentIndex(), 50);
        controller_->SetCurrentIndex(55);
        // The highlight goes there all the same, out of sight.
        QTRY_COMPARE(list->findChild<QQuickItem*>("highlight")->y(), 55.0 * 25);
        QCOMPARE(list->property("contentY").toReal(), top);
    }

    void doubleClickAsksForTheMarkerTool()
    {
        MakeList();
        QSignalSpy edits(window_->view, SIGNAL(editSelectedItem()));
        QSignalSpy clicks(window_->view, SIGNAL(itemClicked()));
        // One double click on row 3 must request exactly one edit.
        QTest::mouseDClick(window_->window.get(), Qt::LeftButton, {}, window_->RowCentre(3));
        QCOMPARE(edits.count(), 1);
        // Its first click made the row current.
        QCOMPARE(CurrentIndex(), 3);
        // The double click's press and release may also count as clicks, so only a lower bound is
        // checked.
        QVERIFY(clicks.count() >= 1);
        // The first posted row is 3, which shows the click selected before the edit request.
        QCOMPARE(posted_.front(), 3);

        // A single click never asks for an edit.
        Click(0);
        QCOMPARE(edits.count(), 1);
    }

    void longTextsAreCutWithTheWholeTextOnHover()
    {
        // Tick 7680 follows Coda, so this marker is row 4.
        AddMarker(7680, kLongName);
        MakeList();
        QQuickItem* name = RowItem(4, "nameText");
        QVERIFY(name);
        QCOMPARE(name->property("text").toString(), QString::fromUtf8(kLongName.c_str()));
        QVERIFY(name->property("truncated").toBool());

        // No tool tip exists until the mouse rests on the cut text.
        auto* nameTip = name->findChild<QObject*>("toolTipLoader");
        QVERIFY(nameTip);
        QVERIFY(!nameTip->property("active").toBool());
        QTest::mouseMove(window_->window.get(), window_->RowCentre(4, "nameText"));
        QTRY_VERIFY(nameTip->property("active").toBool());
        auto* tip = nameTip->property("item").value<QObject*>()->findChild<QObject*>("toolTip");
        QVERIFY(tip);
        QCOMPARE(tip->property("text").toString(), QString::fromUtf8(kLongName.c_str()));
        // The tip waits 1000 ms before showing and closes after 5000 ms.
        QCOMPARE(tip->property("delay").toInt(), 1000);
        QCOMPARE(tip->property("timeout").toInt(), 5000);
        // Shown only once the mouse has rested there a while.
        QVERIFY(!tip->property("visible").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(tip->property("opened").toBool(), 3000);

        // A text that fits never gets one.
        QQuickItem* location = RowItem(4, "locationText");
        QVERIFY(!location->property("truncated").toBool());
        QTest::mouseMove(window_->window.get(), window_->RowCentre(4, "locationText"));
        // Moving onto the location text deactivates the name's loader.
        QTRY_VERIFY(!nameTip->property("active").toBool());
        // The location text has its own loader, which stays inactive because its text is not cut.
        QVERIFY(!location->findChild<QObject*>("toolTipLoader")->property("active").toBool());
    }
};

CORVANE_TEST_CLASS(TestMarkerList)
#include "tst_marker_list.moc"
