// The edit panel's song list: the model under the model tester, and the controller on the
// real view in an offscreen window, over the fake engine where a call must be seen and
// once over the real engine.
#include "EngineFixture.h"
#include "ShowFakeEngine.h"
#include "SongListController.h"
#include "SongListModel.h"
#include "TimelineMetaTypes.h"
#include "ViewWindow.h"

#include <QAbstractItemModelTester>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>
#include "TestRegistry.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using zarn::qt::SongListController;
using zarn::qt::SongListModel;

namespace {

// With Fatal, the model tester stops the test at the first model rule it sees broken, instead of
// recording a failure and going on.
constexpr auto Fatal = QAbstractItemModelTester::FailureReportingMode::Fatal;

// Catches what is written to a standard stream while it lives.
class StreamCapture
{
public:
    // Members are built in declaration order, so buffer_ already exists when the stream is
    // switched onto its buffer, and old_ keeps the buffer the stream had before.
    explicit StreamCapture(std::ostream& stream) : stream_(stream), old_(stream.rdbuf(buffer_.rdbuf())) {}
    // Puts the stream's own buffer back. Captures on one stream must therefore end in the reverse
    // order of their start, or a stream is left on a dead buffer.
    ~StreamCapture() { stream_.rdbuf(old_); }
    // Everything written to the stream since construction, newlines included.
    std::string Text() const { return buffer_.str(); }

private:
    std::ostream& stream_;
    std::ostringstream buffer_;
    std::streambuf* old_;
};

// The song list as the edit panel holds it: the fake engine, the view in its window and the
// controller over both. Fields of the fake may be changed before Start().
struct Page
{
    // Reads the fake only here. So a test can set fake.attacca or fake.songs after the Page is
    // built and the controller still sees those values first.
    void Start() { controller = std::make_unique<SongListController>(window.view, &fake); }

    // Finds a named item inside one row's delegate. ensurePolished lays out pending delegates
    // first. itemAtIndex gives null for a row with no delegate, so an unknown row or name gives
    // null.
    QQuickItem* InRow(int row, const char* objectName) const
    {
        QQuickItem* list = window.List();
        list->ensurePolished();
        QQuickItem* delegate = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, delegate), Q_ARG(int, row));
        return delegate ? delegate->findChild<QQuickItem*>(QString::fromLatin1(objectName)) : nullptr;
    }
    // An empty QUrl when the row or its icon item is not there, so a comparison fails cleanly
    // rather than crashing.
    QUrl Icon(int row) const
    {
        QQuickItem* icon = InRow(row, "stateIcon");
        return icon ? icon->property("source").toUrl() : QUrl();
    }
    // The view's current index, as set either by a click or by SelectSong.
    int CurrentIndex() const { return window.view->property("currentIndex").toInt(); }
    int Count() const { return window.List()->property("count").toInt(); }
    // Clicks through the real window at the centre of the row, or of the named item within it. The
    // QML mouse handlers run as they would for an operator.
    void Click(int row, const char* objectName = nullptr) const
    {
        QTest::mouseClick(window.window.get(), Qt::LeftButton, {}, window.RowCentre(row, objectName));
    }

    ShowFakeEngine fake;
    ViewWindow window{QStringLiteral("SongListView")};
    // Declared last, so it is destroyed first, while the window and the fake it points at still
    // exist.
    std::unique_ptr<SongListController> controller;
};

// The icon for each attacca state: 0 check, 1 down, 2 x.
const QUrl kPlays(QStringLiteral("qrc:/images/check.svg"));
const QUrl kContinue(QStringLiteral("qrc:/images/down.svg"));
const QUrl kSkip(QStringLiteral("qrc:/images/x.svg"));

// Song numbers are text here: 1, 2, 10 and 12a, with states 0, 1, 2 and 0. This lets findSongRow
// tell "10" from "1" and test a letter in a number.
std::vector<SongListRow> FourSongs()
{
    return {{"1", "Overture", 0}, {"2", "Opening", 1}, {"10", "Finale", 2}, {"12a", "Encore", 0}};
}

} // namespace

using States = QList<int>;
using Urls = QList<QUrl>;

class TestSongList : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests. The spies later read std::string and UInt8 arguments back out of
    // QVariants.
    void initTestCase() { zarn::qt::RegisterTimelineMetaTypes(); }

    // Before each test, any warning matching QObject::connect fails that test. A connection the
    // controller gets wrong then does not pass silently.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect"))); }

    // --- the model ---

    void roles_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QVariant>("status");

        // State 3 is outside the three states, and the model answers an invalid variant for its
        // status.
        QTest::newRow("0 plays") << 0 << QVariant(QStringLiteral("plays"));
        QTest::newRow("1 continue") << 1 << QVariant(QStringLiteral("continue"));
        QTest::newRow("2 skip") << 2 << QVariant(QStringLiteral("x"));
        QTest::newRow("3 not a state") << 3 << QVariant();
    }

    void roles()
    {
        QFETCH(int, state);
        QFETCH(QVariant, status);

        // One row only. The cast lets state 3 through as a raw value.
        SongListModel model({{"12a", "Tonight", static_cast<UInt8>(state)}});
        QAbstractItemModelTester tester(&model, Fatal);

        // The three roles start at Qt::UserRole + 1: 257 is the number, 258 the status, 259 the
        // name.
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "song_number"}, {258, "status"}, {259, "song_name"}}));
        const QModelIndex index = model.index(0);
        QCOMPARE(model.data(index, 257), QVariant(QStringLiteral("12a")));
        QCOMPARE(model.data(index, 258), status);
        QCOMPARE(model.data(index, 259), QVariant(QStringLiteral("Tonight")));
        // Only the three named roles answer. DisplayRole, role 260, row 1 past the single row and
        // an invalid index all give an invalid variant.
        QVERIFY(!model.data(index, Qt::DisplayRole).isValid());
        QVERIFY(!model.data(index, 260).isValid());
        QVERIFY(!model.data(model.index(1), 257).isValid());
        QVERIFY(!model.data(QModelIndex(), 257).isValid());
    }

    void texts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");

        QTest::newRow("empty") << QByteArray() << QString();
        // Bytes as the engine hands them, and the QString expected. The byte 0xff is not valid
        // UTF-8, so it becomes U+FFFD, the replacement character.
        QTest::newRow("accents and symbols") << QByteArray("\xc3\x87" "a ira \xe2\x80\x93 \xe2\x99\xaa")
                                             << QStringLiteral("\u00c7a ira \u2013 \u266a");
        QTest::newRow("invalid byte") << QByteArray("Bad\xff" "Name") << QStringLiteral("Bad\ufffdName");
    }

    // Engine texts are UTF-8, whatever the show's author typed.
    void texts()
    {
        QFETCH(QByteArray, bytes);
        // The same raw bytes go in as both number and name, so roles 257 and 259 are checked for
        // the same conversion.
        const std::string raw = bytes.toStdString();

        SongListModel model({{raw, raw, 0}});
        QAbstractItemModelTester tester(&model, Fatal);

        QTEST(model.data(model.index(0), 257).toString(), "text");
        QTEST(model.data(model.index(0), 259).toString(), "text");
    }

    void findSongRow_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("row");

        // A number that matches nothing gives 4, the row count of FourSongs, not -1. Matching is
        // exact on the text, so "01" and "12A" miss.
        QTest::newRow("first") << "1" << 0;
        QTest::newRow("numeric text") << "10" << 2;
        QTest::newRow("with a letter") << "12a" << 3;
        QTest::newRow("leading zero is another song") << "01" << 4;
        QTest::newRow("case counts") << "12A" << 4;
        QTest::newRow("empty") << "" << 4;
    }

    void findSongRow()
    {
        QFETCH(QString, number);
        QFETCH(int, row);

        SongListModel model(FourSongs());
        QAbstractItemModelTester tester(&model, Fatal);

        QCOMPARE(model.FindSongRow(number.toStdString()), row);
        // For a found row, GetSongNumber gives the same number back. For the not-found answer, row
        // 4, it gives an empty string.
        QCOMPARE(model.GetSongNumber(row), row < model.rowCount() ? number.toStdString() : std::string());
    }

    void songNumberOutsideTheList()
    {
        SongListModel model(FourSongs());
        // A row before the first, or at or past the count, gives an empty string rather than
        // failing.
        for (int row : {-1, 4, 1000})
            QCOMPARE(model.GetSongNumber(row), std::string());
        SongListModel empty;
        QAbstractItemModelTester tester(&empty, Fatal);
        QCOMPARE(empty.rowCount(), 0);
        // On an empty model a missing number gives 0, again the row count.
        QCOMPARE(empty.FindSongRow("1"), 0);
        QCOMPARE(empty.GetSongNumber(0), std::string());
    }

    void cycleAttaccaState_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<States>("states");

        // Each call moves 0 to 1, 1 to 2 and 2 to 0. The stray value 7 goes to 2 first and then
        // joins that cycle.
        QTest::newRow("from plays") << 0 << States{1, 2, 0};
        QTest::newRow("from skip") << 2 << States{0, 1, 2};
        QTest::newRow("from a stray value") << 7 << States{2, 0, 1};
    }

    void cycleAttaccaState()
    {
        QFETCH(int, start);
        QFETCH(States, states);

        auto rows = FourSongs();
        // Row 2 is song "10".
        rows[2].attacca = static_cast<UInt8>(start);
        SongListModel model(rows);
        QAbstractItemModelTester tester(&model, Fatal);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        // Each call returns the new state and stores it in the row. It also emits exactly one
        // dataChanged whose top-left and bottom-right are both row 2.
        for (int k = 0; k < states.size(); ++k) {
            QCOMPARE(int(model.CycleAttaccaState("10")), states[k]);
            QCOMPARE(int(model.Rows()[2].attacca), states[k]);
            QCOMPARE(changed.size(), k + 1);
            QCOMPARE(changed.last().at(0).toModelIndex(), model.index(2));
            QCOMPARE(changed.last().at(1).toModelIndex(), model.index(2));
        }
        changed.clear();
        // An unknown number returns 0, changes no row and emits nothing.
        QCOMPARE(int(model.CycleAttaccaState("99")), 0);
        QCOMPARE(changed.size(), 0);
    }

    void setAttaccaStates()
    {
        SongListModel model(FourSongs()); // states 0, 1, 2, 0
        QAbstractItemModelTester tester(&model, Fatal);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        auto states = [&model] {
            States s;
            for (const auto& row : model.Rows())
                s << row.attacca;
            return s;
        };

        // Against 0, 1, 2, 0, only row 1 (1 to 2) and row 3 (0 to 1) differ. That gives two
        // dataChanged signals, one per changed row, in row order.
        model.SetAttaccaStates({0, 2, 2, 1});
        QCOMPARE(states(), (States{0, 2, 2, 1}));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(1));
        QCOMPARE(changed.at(1).at(0).toModelIndex(), model.index(3));

        // A list of another length touches only the rows it reaches.
        changed.clear();
        // {1} reaches only row 0, which goes from 0 to 1: one signal. The six-long list equals the
        // four rows it reaches, now 1, 2, 2, 1, and its two extra entries are ignored, so it emits
        // nothing.
        model.SetAttaccaStates({1});
        model.SetAttaccaStates({1, 2, 2, 1, 0, 0});
        QCOMPARE(states(), (States{1, 2, 2, 1}));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0));
    }

    // --- the controller on the view ---

    void rowsComeFromTheEngine_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QUrl>("icon");
        QTest::addColumn<QString>("tip");

        QTest::newRow("0 plays") << 0 << kPlays << "Play song when cued";
        QTest::newRow("1 continue") << 1 << kContinue << "Auto-play next song (attacca)";
        QTest::newRow("2 skip") << 2 << kSkip << "Skip song";
        // A state outside the three is drawn with the plays icon and tip.
        QTest::newRow("3 shows as plays") << 3 << kPlays << "Play song when cued";
    }

    void rowsComeFromTheEngine()
    {
        QFETCH(int, state);

        Page page;
        // The fake's attacca map is keyed by song number and read when the controller starts, so
        // it is set before Start.
        page.fake.attacca["2"] = static_cast<UInt8>(state);
        page.Start();

        SongListModel* model = page.controller->GetModel();
        // The controller hands its own model to the view's model property.
        QCOMPARE(page.window.view->property("model").value<QObject*>(), static_cast<QObject*>(model));
        // The fake's default show has three songs, 1, 2 and 10.
        QCOMPARE(page.Count(), 3);
        QCOMPARE(model->GetSongNumber(0), std::string("1"));
        QCOMPARE(model->GetSongNumber(1), std::string("2"));
        QCOMPARE(model->GetSongNumber(2), std::string("10"));
        QCOMPARE(model->data(model->index(2), 259).toString(), QStringLiteral("Finale"));
        QCOMPARE(int(model->Rows()[1].attacca), state);
        QTEST(page.Icon(1), "icon");
        QCOMPARE(page.Icon(0), kPlays);
        // The tip is a child of the state icon named stateToolTip, and its text follows the row's
        // state.
        QObject* tip = page.InRow(1, "stateIcon")->findChild<QObject*>(QStringLiteral("stateToolTip"));
        QVERIFY(tip);
        QTEST(tip->property("text").toString(), "tip");
    }

    void clickingARow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("loads");
        QTest::addColumn<std::string>("current");

        QTest::newRow("another song loads it") << 2 << 1 << std::string("10");
        // Song 1 is already loaded when the page starts, so clicking its row 0 must not load it
        // again.
        QTest::newRow("the loaded song does nothing") << 0 << 0 << std::string("1");
    }

    void clickingARow()
    {
        QFETCH(int, row);
        QFETCH(int, loads);

        Page page;
        page.Start();
        // Drops the calls made while starting, so only the click's calls are counted.
        page.fake.clearCalls();

        // The controller prints the clicked index to standard output, one line per click.
        StreamCapture out(std::cout);
        page.Click(row);

        // Adding both load calls counts a load whichever row was clicked.
        QCOMPARE(page.fake.count("LoadSong(10)") + page.fake.count("LoadSong(1)"), loads);
        QTEST(page.fake.currentSong, "current");
        // The view selects the clicked row whether or not a load happened.
        QCOMPARE(page.CurrentIndex(), row);
        QCOMPARE(out.Text(), "Index Changed: " + std::to_string(row) + "\n");
    }

    void rowsOutsideTheListLoadNothing()
    {
        Page page;
        page.Start();
        page.fake.clearCalls();

        // -1 and rows at or past the three songs make no engine call at all.
        for (int row : {-1, 3, 100})
            page.controller->ItemClicked_(row);
        QVERIFY(page.fake.calls().empty());
    }

    void clickingTheStateIcon_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<States>("states");
        QTest::addColumn<Urls>("icons");

        // Each click steps the state on, so the third click returns it to start. The icon shown
        // follows each step.
        QTest::newRow("from plays") << 0 << States{1, 2, 0} << Urls{kContinue, kSkip, kPlays};
        QTest::newRow("from continue") << 1 << States{2, 0, 1} << Urls{kSkip, kPlays, kContinue};
    }

    // Three clicks bring the song round to where it started; each one is relayed, redrawn at
    // once, and leaves the loaded song's row selected.
    void clickingTheStateIcon()
    {
        QFETCH(int, start);
        QFETCH(States, states);
        QFETCH(Urls, icons);

        Page page;
        page.fake.attacca["10"] = static_cast<UInt8>(start);
        page.Start();
        // Song 1 is selected first. Checking that the index stays 0 after each click on row 2's
        // icon shows the icon click does not select its row.
        page.controller->SelectSong("1");
        QCOMPARE(page.CurrentIndex(), 0);
        QSignalSpy relayed(page.controller.get(), &SongListController::AttaccaStateChanged);
        // Only calls made by the icon clicks count from here.
        page.fake.clearCalls();

        for (int k = 0; k < 3; ++k) {
            StreamCapture out(std::cout);
            // Clicks the state icon of row 2, song "10", not the row itself.
            page.Click(2, "stateIcon");
            QCOMPARE(relayed.size(), k + 1);
            QCOMPARE(relayed.last().at(0).value<std::string>(), std::string("10"));
            QCOMPARE(int(relayed.last().at(1).value<UInt8>()), states[k]);
            QCOMPARE(page.Icon(2), icons[k]);
            QCOMPARE(page.CurrentIndex(), 0);
            // The printed line uses the model's status text for row 2 after the click: plays,
            // continue or x.
            const QString status = page.controller->GetModel()->data(page.controller->GetModel()->index(2), 258).toString();
            QCOMPARE(out.Text(), "New state = " + status.toStdString() + "\n");
        }
        QCOMPARE(int(page.controller->GetModel()->Rows()[2].attacca), start);
        // Applying the state to the engine is the relay's receiver's business.
        QVERIFY(page.fake.calls().empty());
    }

    void unknownSongStateChangeIsNotAChange()
    {
        Page page;
        page.fake.attacca["2"] = 1;
        page.Start();
        QSignalSpy relayed(page.controller.get(), &SongListController::AttaccaStateChanged);
        QSignalSpy changed(page.controller->GetModel(), &QAbstractItemModel::dataChanged);

        StreamCapture err(std::cerr);
        // Called directly with a number not in the list. The error line has no newline, nothing is
        // relayed, and row 1 keeps state 1.
        page.controller->AttaccaStateChanged_(QStringLiteral("99"));

        QCOMPARE(err.Text(), std::string("Invalid index for attacca state change."));
        QCOMPARE(relayed.size(), 0);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(page.Icon(1), kContinue);
    }

    void updateAttaccaStates()
    {
        Page page;
        page.fake.attacca = {{"1", 0}, {"2", 1}, {"10", 2}};
        page.Start();
        QSignalSpy changed(page.controller->GetModel(), &QAbstractItemModel::dataChanged);

        // Only song 2 changes in the engine, from 1 to 2.
        page.fake.attacca["2"] = 2;
        page.controller->UpdateAttaccaStates();

        // The update reads every state again but signals only the row that differs, row 1. Row 2
        // already showed skip.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
        QCOMPARE(page.Icon(1), kSkip);
        QCOMPARE(page.Icon(2), kSkip);

        changed.clear();
        // A second update with nothing new signals nothing.
        page.controller->UpdateAttaccaStates();
        QCOMPARE(changed.size(), 0);
    }

    void selectSong_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<std::string>("song");
        QTest::addColumn<int>("index");
        QTest::addColumn<std::string>("output");

        const std::string moved = "Setting to New Index!\n";
        const std::string stays = "Already at loaded song index\n";
        // From index 1 to song 99 the index moves to -1, which counts as a move. From -1 to song
        // 99 it stays -1, which prints the "already" line.
        QTest::newRow("another song") << 0 << std::string("10") << 2 << moved;
        QTest::newRow("back to the first") << 2 << std::string("1") << 0 << moved;
        QTest::newRow("the current song") << 1 << std::string("2") << 1 << stays;
        QTest::newRow("a song not listed") << 1 << std::string("99") << -1 << moved;
        QTest::newRow("not listed, none selected") << -1 << std::string("99") << -1 << stays;
    }

    void selectSong()
    {
        QFETCH(int, start);
        QFETCH(std::string, song);

        Page page;
        page.Start();
        // Sets the view's index directly, so the controller starts from that selection without
        // loading anything.
        page.window.view->setProperty("currentIndex", start);
        page.fake.clearCalls();

        StreamCapture out(std::cout);
        page.controller->SelectSong(song);

        QTEST(page.CurrentIndex(), "index");
        QTEST(out.Text(), "output");
        // Selecting only moves the view and never calls the engine.
        QVERIFY(page.fake.calls().empty());
        // The controller's signals are not left blocked once SelectSong returns.
        QVERIFY(!page.controller->signalsBlocked());
    }

    void noSongs()
    {
        Page page;
        // With no songs, a click at row 0 loads nothing. Selecting finds no row, so the index
        // stays -1, and an update keeps the list empty.
        page.fake.songs.clear();
        page.Start();

        QCOMPARE(page.Count(), 0);
        page.controller->ItemClicked_(0);
        QCOMPARE(page.fake.count("LoadSong(1)"), 0);
        page.controller->SelectSong("1");
        QCOMPARE(page.CurrentIndex(), -1);
        page.controller->UpdateAttaccaStates();
        QCOMPARE(page.Count(), 0);
    }

    void longNamesAreElided()
    {
        Page page;
        // A 300-letter name, a name with a non-ASCII letter, and a song number far wider than its
        // column.
        page.fake.songs = {{"1", std::string(300, 'W')}, {"2", "\xc3\x87" "a ira"}, {"2000 Finale Ultimo", "Bows"}};
        page.Start();

        QQuickItem* name = page.InRow(0, "songName");
        QVERIFY(name);
        QVERIFY(name->property("truncated").toBool());
        // The elided name ends at least 40 px short of the list's right edge.
        QVERIFY(name->x() + name->width() <= page.window.List()->width() - 40);
        QCOMPARE(page.InRow(1, "songName")->property("text").toString(), QStringLiteral("\u00c7a ira"));

        // A song number wider than its column ends before the state icon, not over it and the name.
        QQuickItem* number = page.InRow(2, "songNumber");
        QVERIFY(number);
        QVERIFY(number->property("truncated").toBool());
        // contentWidth at most width shows that the elided number fits inside its own box.
        QVERIFY(number->property("contentWidth").toReal() <= number->width());
        QVERIFY(number->x() + number->width() <= page.InRow(2, "stateIcon")->x());
        QCOMPARE(number->property("text").toString(), QStringLiteral("2000 Finale Ultimo"));
        // The short number in row 1 is not truncated.
        QVERIFY(!page.InRow(1, "songNumber")->property("truncated").toBool());
    }

    // The edit panel's view outlives the controller when a show is closed.
    void viewKeepsNoModelOfAGoneController()
    {
        Page page;
        page.Start();
        QCOMPARE(page.Count(), 3);

        // Destroying the controller empties the view. count drops to 0 and the model property
        // becomes null, so the view keeps no pointer to the deleted model.
        page.controller.reset();
        QCOMPARE(page.Count(), 0);
        QVERIFY(!page.window.view->property("model").value<QObject*>());
    }

    void onTheRealEngine()
    {
        // The real engine, with song 1 loaded before the controller exists.
        EngineFixture fixture;
        fixture.Start();
        Interface* engine = fixture.engine.get();
        engine->LoadSong("1");
        ViewWindow window(QStringLiteral("SongListView"));
        SongListController controller(window.view, engine);
        SongListModel* model = controller.GetModel();

        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->GetSongNumber(2), std::string("10"));
        // Song 2 of the engine's show starts in state 1, continue.
        QCOMPARE(model->data(model->index(1), 258).toString(), QStringLiteral("continue"));

        // A real click on row 1 loads song 2 in the engine. The controller is then told of the new
        // song and selects row 1.
        QTest::mouseClick(window.window.get(), Qt::LeftButton, {}, window.RowCentre(1));
        QCOMPARE(engine->GetCurrentSongNumber(), std::string("2"));
        controller.SelectSong(engine->GetCurrentSongNumber());
        QCOMPARE(window.view->property("currentIndex").toInt(), 1);
    }
};

CORVANE_TEST_CLASS(TestSongList)
#include "tst_song_list.moc"
