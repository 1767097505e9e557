// The engine's notifications on the main window: posted through the hub from threads of
// their own, as the engine does, and read back from the real window; the timeline and edit
// panel following the real engine; and the controller's destruction while notifications and
// fade completions keep arriving.

#include "DialogController.h"
#include "EditController.h"
#include "EditModel.h"
#include "MainWindowFixture.h"
#include "MarkerListController.h"
#include "zarn_core/EngineEventHub.h"

#include <QColor>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include "TestRegistry.h"

#include <atomic>
#include <stdexcept>
#include <thread>

using notify::EngineEvent;
using zarn::qt::MusicalMainController;

using Expected = QList<QPair<QByteArray, QVariant>>;

namespace {

// The window's measure, each time it changes.
class MeasureRecorder : public QObject
{
    Q_OBJECT

public:
    // The connection is by signal name, so a misspelt or missing signal only warns at run time;
    // the failOnWarning set up in init turns that warning into a test failure.
    explicit MeasureRecorder(QObject* window) : window_(window)
    {
        connect(window, SIGNAL(measureChanged()), this, SLOT(Record()));
    }

    // One entry per measureChanged emission, in emission order, so tests can compare it directly
    // with the list of bars they posted.
    QStringList seen;

private slots:
    // Reads the window's measure property when the slot runs, so each entry is the value the
    // window held right after that change.
    void Record() { seen.append(window_->property("measure").toString()); }

private:
    // Not owned: the window belongs to the fixture and has to outlive the recorder, which the
    // tests create as a local after Create.
    QObject* window_;
};

} // namespace

// Each test gets a fresh MainWindowFixture from init; most tests call UseFakeEngine before Create
// so that notifications come only from the test, while a few run the real engine on its demo show.
class TestMusicalMainNotices : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowFollowsTheNotifications_data();
    void windowFollowsTheNotifications();
    void transportNoticesReachTheTransportBar();
    void midiLearnedAndUnlearned();
    void vampOnThenOff();
    void unknownIdsChangeNothing();
    void aPostFromTheGuiThreadIsHandledAfterTheCallReturns();
    void whatTheEngineTellsWhileItIsMadeReachesTheWindow();
    void noticesAreHandledInPostingOrder();
    void playheadReachesTheTimeline();
    void aStalledWindowGetsTheLatestPlayheadAndEveryBar();
    void songLoadedReachesTheTimelineThenTheEditPanel();
    void markerPassedReachesTheMarkerList();
    void aFailingChildIsShownOncePerText();
    void aSongFailureRepeatedSongAfterSongIsOneMessage();
    void mixerIsMadeOnSongLoadsWhenTheEditionHasOne();

    void notificationsWhileTheControllerIsDestroyed();
    void fadeCompletionsWhileTheControllerIsDestroyed();

private:
    // Rebuilt by init for every test and reset by cleanup, so no window, controller or engine
    // carries over from one test to the next.
    std::unique_ptr<MainWindowFixture> f;
};

void TestMusicalMainNotices::init()
{
    // Any warning whose text matches QObject::connect fails the current test, including warnings
    // from connections made inside the window and the controller.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect")));
    f = std::make_unique<MainWindowFixture>();
}

void TestMusicalMainNotices::cleanup()
{
    f.reset();
}

void TestMusicalMainNotices::windowFollowsTheNotifications_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("text");
    // expected holds property name and value pairs; the first pair is also the one the sentinel
    // step waits on.
    QTest::addColumn<Expected>("expected");

    // Builds the three flow-control properties that every StatusFlowControl row checks together:
    // label, value and background colour.
    const auto flow = [](const char* label, const char* value, const char* colour) {
        return Expected{{"flowControlLabel", QString::fromUtf8(label)},
                        {"flowControlValue", QString::fromUtf8(value)},
                        {"flowControlBackgroundColor", QColor(QString::fromLatin1(colour))}};
    };
    const int flowKind = static_cast<int>(EngineEvent::StatusFlowControl);
    // "#333" is the colour these rows expect whenever no flow word matches; ClearPickupBeat
    // empties both label and value.
    QTest::newRow("flow: ClearPickupBeat clears") << flowKind << 7 << QByteArray("ClearPickupBeat")
                                                  << flow("", "", "#333");
    QTest::newRow("flow: Vamp 3, blanks trimmed") << flowKind << 3 << QByteArray(" Vamp ")
                                                  << flow("Vamp", "3", "#00BFFF");
    // An upper-case SKIP is still recognised, and a value of 0 shows as an empty value, not as
    // "0".
    QTest::newRow("flow: SKIP 0 shows no value") << flowKind << 0 << QByteArray("SKIP")
                                                 << flow("SKIP", "", "#6e3493");
    // The text contains both words and gets the skip colour, so skip is tested before repeat.
    QTest::newRow("flow: skip wins over repeat") << flowKind << 2 << QByteArray("skip then repeat")
                                                 << flow("skip then repeat", "2", "#6e3493");
    QTest::newRow("flow: repeat") << flowKind << 1 << QByteArray("Repeat") << flow("Repeat", "1", "#DAA520");
    QTest::newRow("flow: caesura, line break trimmed") << flowKind << 1 << QByteArray("Caesura\n")
                                                       << flow("Caesura", "1", "#DC143C");
    // With empty text the value 5 is not shown either, so an empty label never comes with a
    // number.
    QTest::newRow("flow: empty text with a value") << flowKind << 5 << QByteArray("") << flow("", "", "#333");
    QTest::newRow("flow: anything else") << flowKind << -4 << QByteArray("Fermata")
                                         << flow("Fermata", "-4", "#333");

    const int barBeat = static_cast<int>(EngineEvent::BarBeat);
    // The text is split at '|': "0012|03" gives measure "0012" and beat "03", and the leading
    // zeros are kept.
    QTest::newRow("bar and beat 0012|03") << barBeat << 0 << QByteArray("0012|03")
                                          << Expected{{"measure", QStringLiteral("0012")}, {"beat", QStringLiteral("03")}};
    // With no '|' in the text, both measure and beat take the whole text, as this row and the next
    // expect.
    QTest::newRow("bar and beat 12") << barBeat << 0 << QByteArray("12")
                                     << Expected{{"measure", QStringLiteral("12")}, {"beat", QStringLiteral("12")}};
    QTest::newRow("bar and beat 1") << barBeat << 0 << QByteArray("1")
                                    << Expected{{"measure", QStringLiteral("1")}, {"beat", QStringLiteral("1")}};

    // Only the value is shown; the "+7" text must not reach the transpose property.
    QTest::newRow("transposition -2, text ignored")
        << static_cast<int>(EngineEvent::Transposition) << -2 << QByteArray("+7")
        << Expected{{"transpose", QStringLiteral("-2")}};
    // The row expects 0.5 for a value of 500, which fits the value being divided by 1000.
    QTest::newRow("volume 500") << static_cast<int>(EngineEvent::StatusVolume) << 500 << QByteArray()
                                << Expected{{"volumeLevelPercent", 0.5}};
    QTest::newRow("key trimmed") << static_cast<int>(EngineEvent::Key) << 0 << QByteArray("  D minor\r\n")
                                 << Expected{{"key", QStringLiteral("D minor")}};
    // QString::fromUtf8 turns the invalid byte 0xFF into U+FFFD, so the key still shows "G" and
    // does not become empty.
    QTest::newRow("key with invalid UTF-8") << static_cast<int>(EngineEvent::Key) << 0 << QByteArray("G\xff")
                                            << Expected{{"key", QStringLiteral("G\uFFFD")}};
    QTest::newRow("tempo") << static_cast<int>(EngineEvent::Tempo) << 0 << QByteArray("q = 96")
                           << Expected{{"tempo", QStringLiteral("q = 96")}};
    QTest::newRow("meter") << static_cast<int>(EngineEvent::Meter) << 0 << QByteArray("6/8")
                           << Expected{{"meter", QStringLiteral("6/8")}};
    QTest::newRow("tempo scale") << static_cast<int>(EngineEvent::TempoScale) << 0 << QByteArray("110%")
                                 << Expected{{"tempoScale", QStringLiteral("110%")}};
    // The markup is kept literally and only the trailing blank is trimmed.
    QTest::newRow("song title as typed") << static_cast<int>(EngineEvent::SongTitle) << 0
                                         << QByteArray("<b>Finale</b> ")
                                         << Expected{{"songTitle", QStringLiteral("<b>Finale</b>")}};
}

void TestMusicalMainNotices::windowFollowsTheNotifications()
{
    QFETCH(int, kind);
    QFETCH(int, value);
    QFETCH(QByteArray, text);
    QFETCH(Expected, expected);
    f->UseFakeEngine();
    f->Create();

    // First a notification of the same kind that sets every property to something else, so
    // that each expected value is one this case wrote.
    MainWindowFixture::PostFromThread(static_cast<EngineEvent>(kind), 999, "Vamp sentinel|99");
    // The sentinel is one notification, so once its first expected property differs, all the
    // properties it sets are in place, and a stale value cannot pass the checks below by accident.
    QTRY_VERIFY(f->WindowProperty(expected.first().first.constData()) != expected.first().second);

    MainWindowFixture::PostFromThread(static_cast<EngineEvent>(kind), value, text.toStdString());
    // Every property is polled because the second post is handled later, on the GUI thread's event
    // loop.
    for (const auto& [property, wanted] : expected)
        QTRY_COMPARE(f->WindowProperty(property.constData()), wanted);
}

void TestMusicalMainNotices::transportNoticesReachTheTransportBar()
{
    f->UseFakeEngine();
    f->Create();
    // Read once; the plain comparisons after each spy wait assume the transport bar has been
    // updated by the time the controller's signal has been emitted.
    QObject* playControl = f->WindowProperty("playControl").value<QObject*>();
    QSignalSpy started(f->controller.get(), &MusicalMainController::PlayStarted);
    QSignalSpy fading(f->controller.get(), &MusicalMainController::Fading);
    QSignalSpy paused(f->controller.get(), &MusicalMainController::Paused);
    QSignalSpy stopped(f->controller.get(), &MusicalMainController::Stopped);

    // Each step waits for its own signal before the next post, so each state of the bar is checked
    // on its own, in the order started, fading, paused, stopped.
    MainWindowFixture::PostFromThread(EngineEvent::PlaybackStarted, 0, "");
    QTRY_COMPARE(started.count(), 1);
    QCOMPARE(playControl->property("stopToggled").toBool(), true);
    QCOMPARE(playControl->property("fadeEnabled").toBool(), true);
    MainWindowFixture::PostFromThread(EngineEvent::PlaybackFading, 0, "");
    QTRY_COMPARE(fading.count(), 1);
    QCOMPARE(playControl->property("fadeEnabled").toBool(), false);
    MainWindowFixture::PostFromThread(EngineEvent::PlaybackPaused, 0, "");
    QTRY_COMPARE(paused.count(), 1);
    QCOMPARE(playControl->property("pauseToggled").toBool(), true);
    MainWindowFixture::PostFromThread(EngineEvent::PlaybackStopped, 0, "");
    QTRY_COMPARE(stopped.count(), 1);
    QCOMPARE(playControl->property("stopToggled").toBool(), false);
    QCOMPARE(playControl->property("pauseEnabled").toBool(), false);
}

void TestMusicalMainNotices::midiLearnedAndUnlearned()
{
    f->UseFakeEngine();
    f->Create();
    QSignalSpy learned(f->controller.get(), &MusicalMainController::MidiLearned);
    QSignalSpy unlearned(f->controller.get(), &MusicalMainController::MidiUnlearned);
    // The expected arguments trace the value byte by byte: 0x05 gives 5, 0x91 gives 0x90 and 1,
    // and 0x3C gives 60.
    MainWindowFixture::PostFromThread(EngineEvent::LearnedMIDICommand, 0x05913C, "");
    MainWindowFixture::PostFromThread(EngineEvent::MIDICommandCanceled, 17, "");
    // Waiting on the later notification is enough: handling keeps posting order, so the learned
    // signal has already arrived.
    QTRY_COMPARE(unlearned.count(), 1);
    QCOMPARE(learned.count(), 1);
    QCOMPARE(learned.first(), (QList<QVariant>{5, 0x90, 1, 60}));
    QCOMPARE(unlearned.first(), (QList<QVariant>{17}));
}

void TestMusicalMainNotices::vampOnThenOff()
{
    f->UseFakeEngine();
    f->Create();
    MainWindowFixture::PostFromThread(EngineEvent::VampOn, 0, "");
    QTRY_COMPARE(f->WindowProperty("highlightContinueButton").toBool(), true);
    MainWindowFixture::PostFromThread(EngineEvent::VampOff, 0, "");
    QTRY_COMPARE(f->WindowProperty("highlightContinueButton").toBool(), false);
}

void TestMusicalMainNotices::unknownIdsChangeNothing()
{
    f->UseFakeEngine();
    f->Create();
    // Snapshot of text properties that the unknown kinds could plausibly touch, taken before
    // anything is posted.
    const QStringList texts{QStringLiteral("key"), QStringLiteral("tempo"), QStringLiteral("measure"),
                            QStringLiteral("songTitle"), QStringLiteral("flowControlLabel")};
    QVariantList before;
    for (const QString& name : texts)
        before.append(f->WindowProperty(name.toUtf8().constData()));
    QSignalSpy started(f->controller.get(), &MusicalMainController::PlayStarted);
    QSignalSpy learned(f->controller.get(), &MusicalMainController::MidiLearned);

    // Calls the controller's entry point directly with kinds 22 and -1, from a thread of its own
    // as the engine would, and joins it before the marker post so that ordering holds.
    std::thread([&] {
        f->controller->OnEngineEvent(22, 0x05913C, "0012|03");
        f->controller->OnEngineEvent(-1, 5, "Vamp");
    }).join();
    // Handled in order: once this one shows, the two before it have been handled too.
    MainWindowFixture::PostFromThread(EngineEvent::Meter, 0, "marker");
    QTRY_COMPARE(f->WindowProperty("meter").toString(), QStringLiteral("marker"));
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(f->WindowProperty(texts[i].toUtf8().constData()), before[i]);
    QCOMPARE(started.count(), 0);
    QCOMPARE(learned.count(), 0);
    // Unknown kinds must not raise a dialog either.
    QVERIFY(!f->controller->GetCurrentDialog());
}

void TestMusicalMainNotices::aPostFromTheGuiThreadIsHandledAfterTheCallReturns()
{
    f->UseFakeEngine();
    f->Create();
    QSignalSpy started(f->controller.get(), &MusicalMainController::PlayStarted);
    // Posted on the GUI thread itself; the hub still hands these over through the event loop, so
    // nothing is applied inside Post.
    notify::EngineEventHub::Post(EngineEvent::SongTitle, 0, "Now");
    notify::EngineEventHub::Post(EngineEvent::PlaybackStarted);
    // Checked before any event loop has run, which proves the title was not applied synchronously.
    QVERIFY(f->WindowProperty("songTitle").toString() != QLatin1String("Now"));
    QCOMPARE(started.count(), 0);
    // QTRY_COMPARE spins the event loop, which is what delivers both queued posts.
    QTRY_COMPARE(started.count(), 1);
    QCOMPARE(f->WindowProperty("songTitle").toString(), QStringLiteral("Now"));
}

// The engine is made on a thread of its own while the window is made; what it tells on the
// way (the song it stands on) is not lost for coming before the window exists.
void TestMusicalMainNotices::whatTheEngineTellsWhileItIsMadeReachesTheWindow()
{
    f->UseFakeEngine();
    // The fake engine maker is kept so that the wrapper only records the thread and posts, then
    // builds the same fake engine.
    const auto makeFake = f->profile.makeEngine;
    std::thread::id madeOn;
    f->profile.makeEngine = [&madeOn, makeFake](const QString& showFolder) {
        madeOn = std::this_thread::get_id();
        notify::EngineEventHub::Post(EngineEvent::SongTitle, 0, "Overture");
        return makeFake(showFolder);
    };
    f->Create();
    // A default id would mean makeEngine never ran; the next check shows that it ran off the GUI
    // thread.
    QVERIFY(madeOn != std::thread::id());
    QVERIFY(madeOn != std::this_thread::get_id());
    QTRY_COMPARE(f->WindowProperty("songTitle").toString(), QStringLiteral("Overture"));
}

void TestMusicalMainNotices::noticesAreHandledInPostingOrder()
{
    f->UseFakeEngine();
    f->Create();
    MeasureRecorder recorder(f->Window());

    QStringList posted;
    // Zero-padded to four digits, e.g. bar 7 becomes "0007", to match the measure text the window
    // shows.
    for (int bar = 1; bar <= 50; ++bar)
        posted.append(QStringLiteral("%1").arg(bar, 4, 10, QLatin1Char('0')));
    // Two engine threads, one after the other, as in a burst during playback.
    std::thread([&] {
        for (int i = 0; i < 25; ++i)
            notify::EngineEventHub::Post(EngineEvent::BarBeat, 0, (posted[i] + "|01").toStdString());
    }).join();
    std::thread([&] {
        for (int i = 25; i < 50; ++i)
            notify::EngineEventHub::Post(EngineEvent::BarBeat, 0, (posted[i] + "|01").toStdString());
    }).join();
    // Every bar differs from the one before it, so each post yields exactly one measureChanged,
    // and the sizes must match before the lists are compared.
    QTRY_COMPARE(recorder.seen.size(), posted.size());
    QCOMPARE(recorder.seen, posted);
}

// The GUI thread does not take notifications for a while (here it does not run its event
// loop) as an engine thread keeps posting: every bar and beat then reaches the window, in
// order; of the playheads queued meanwhile only the latest of each run between two bars.
void TestMusicalMainNotices::aStalledWindowGetsTheLatestPlayheadAndEveryBar()
{
    f->UseFakeEngine();
    f->Create();
    MeasureRecorder recorder(f->Window());
    QObject* playhead = f->ChildProperty("timelineControl", "playheadItem").value<QObject*>();
    QVERIFY(playhead);
    // A string-based spy; isValid fails if the playhead has no basePosChanged signal.
    QSignalSpy moves(playhead, SIGNAL(basePosChanged()));
    QVERIFY(moves.isValid());
    QStringList bars;
    std::thread([&] {
        for (int bar = 1; bar <= 10; ++bar) {
            for (int i = 0; i < 40; ++i)
                notify::EngineEventHub::Post(EngineEvent::Playhead, 1008 * bar + 25 * i, "");
            // bars is filled on the engine thread and only read by the test after join.
            bars.append(QStringLiteral("%1").arg(bar, 4, 10, QLatin1Char('0')));
            notify::EngineEventHub::Post(EngineEvent::BarBeat, 0, (bars.back() + "|01").toStdString());
        }
        // At 20160 ticks it lies beyond every earlier playhead, whose largest is 10080 + 975 =
        // 11055.
        notify::EngineEventHub::Post(EngineEvent::Playhead, 1008 * 20, "");
    }).join();
    // The last one posted stands furthest on (1008 ticks are 40 points).
    QTRY_VERIFY(playhead->property("basePos").toInt() >= 20 * 40);
    QTRY_COMPARE(recorder.seen, bars);
    // 401 playheads are posted; keeping only the latest of each run between bars leaves 10 runs
    // plus the final one, hence at most 11 moves.
    QVERIFY2(moves.size() <= 11, qPrintable(QString("the playhead moved %1 times").arg(moves.size())));
}

void TestMusicalMainNotices::playheadReachesTheTimeline()
{
    f->UseFakeEngine();
    f->Create();
    QObject* playhead = f->ChildProperty("timelineControl", "playheadItem").value<QObject*>();
    QVERIFY(playhead);
    MainWindowFixture::PostFromThread(EngineEvent::Playhead, 1008, "");
    // 1008 ticks map to 40 points, as in the stalled-window test.
    QTRY_COMPARE(playhead->property("basePos").toInt(), 40);
}

void TestMusicalMainNotices::songLoadedReachesTheTimelineThenTheEditPanel()
{
    f->Create(); // the real engine on the demo show
    zarn::qt::EditModel& model = *f->controller->GetEditController()->GetEditModel();
    QCOMPARE(model.songNumber, std::string("1"));
    // Kept to show below that the load replaces the bar index instead of leaving the old one in
    // place.
    const auto indexBefore = model.barsBeats;

    // The engine announces the song from its own thread; the timeline reindexes its bars and
    // the edit panel follows the song.
    f->controller->GetEngine()->LoadSong("2");
    QTRY_COMPARE(model.songNumber, std::string("2"));
    QVERIFY(model.barsBeats && model.barsBeats != indexBefore);
    // A successful load raises no error dialog.
    QVERIFY(!f->controller->GetCurrentDialog());
}

void TestMusicalMainNotices::markerPassedReachesTheMarkerList()
{
    f->Create(); // the real engine: song 1 has the marker "Letter A" at tick 3840
    zarn::qt::MarkerListController* markers = f->controller->GetEditController()->GetMarkerListController();
    f->controller->GetEngine()->LoadSong("1");
    // Markers arrive with the loaded song; the lookup below needs them.
    QTRY_VERIFY(f->controller->GetEditController()->GetEditModel()->markers.size() > 0);
    // The expected index comes from the list's own lookup for tick 3840, so the test does not
    // depend on where "Letter A" sits in the list.
    const int expected = markers->GetPassedIndex(3840);
    QVERIFY(expected >= 0);
    MainWindowFixture::PostFromThread(EngineEvent::Marker, 3840, "");
    QTRY_COMPARE(markers->passedIndex(), expected);
    // A position of -1 must clear the passed marker, leaving no item marked.
    MainWindowFixture::PostFromThread(EngineEvent::Marker, -1, "");
    QTRY_COMPARE(markers->passedIndex(), -1);
}

void TestMusicalMainNotices::aFailingChildIsShownOncePerText()
{
    f->profile.showMixer = true;
    int made = 0;
    // Throws on every call: calls one and two share a text, and from the third call on the text
    // changes.
    f->profile.makeMixer = [&made](QObject*) -> std::unique_ptr<QObject> {
        ++made;
        throw std::runtime_error(made < 3 ? "The mixer cannot be shown." : "The mixer is gone.");
    };
    f->UseFakeEngine();
    f->Create();

    MainWindowFixture::PostFromThread(EngineEvent::SongLoaded, 0, "1");
    // made counts attempts, so waiting on it shows the song load reached the mixer step.
    QTRY_COMPARE(made, 1);
    zarn::qt::DialogController* first = f->controller->GetCurrentDialog();
    QVERIFY(first);
    QCOMPARE(first->GetQmlObject()->property("title").toString(), QStringLiteral("Display Error"));
    QCOMPARE(first->GetQmlObject()->property("text").toString(), QStringLiteral("The mixer cannot be shown."));

    // The same failure again shows nothing new; a new one does.
    MainWindowFixture::PostFromThread(EngineEvent::SongLoaded, 0, "1");
    QTRY_COMPARE(made, 2);
    // A failure with the same text as the dialog on screen adds no new dialog.
    QCOMPARE(f->controller->GetCurrentDialog(), first);
    MainWindowFixture::PostFromThread(EngineEvent::SongLoaded, 0, "1");
    QTRY_COMPARE(made, 3);
    // It waits behind the one on screen.
    QCOMPARE(f->controller->GetCurrentDialog(), first);
    // The new text is queued rather than replacing the dialog on screen.
    QCOMPARE(f->controller->GetWaitingDialogCount(), std::size_t(1));
    // Hiding the current dialog is what lets the waiting one come forward.
    first->GetQmlObject()->setProperty("visible", false);
    QTRY_COMPARE(f->controller->GetCurrentDialog()->GetQmlObject()->property("text").toString(),
                 QStringLiteral("The mixer is gone."));
    // Playback notifications go on being shown.
    MainWindowFixture::PostFromThread(EngineEvent::Key, 0, "F major");
    QTRY_COMPARE(f->WindowProperty("key").toString(), QStringLiteral("F major"));
}

// A show played through songs whose timelines cannot be drawn: one message, naming each song
// once, that grows while it is on screen; once answered, the next failure is a message again.
void TestMusicalMainNotices::aSongFailureRepeatedSongAfterSongIsOneMessage()
{
    TransportFakeEngine* fake = f->UseFakeEngine();
    // Loading songs 2, 3 or 4 fails to draw the timeline, giving one error per song load.
    fake->songsWithoutBars = {"2", "3", "4"};
    f->Create();
    const auto failed = [](const char* song) {
        return QStringLiteral("The timeline could not be drawn for song %1: no bars for song %1").arg(song);
    };

    MainWindowFixture::PostFromThread(EngineEvent::SongLoaded, 0, "2");
    QTRY_COMPARE(DialogText(f->controller->GetCurrentDialog()), failed("2"));
    zarn::qt::DialogController* message = f->controller->GetCurrentDialog();
    QCOMPARE(DialogTitle(message), QStringLiteral("Display Error"));
    // Song 2 fails again in this burst but must not appear twice in the message.
    for (const char* song : {"3", "2", "4"})
        MainWindowFixture::PostFromThread(EngineEvent::SongLoaded, 0, song);
    // Texts are joined by a blank line, in the order each song first failed: 2, 3, 4.
    const QString joined = failed("2") + QStringLiteral("\n\n") + failed("3") + QStringLiteral("\n\n") + failed("4");
    QTRY_COMPARE(DialogText(message), joined);
    QCOMPARE(f->controller->GetCurrentDialog(), message);
    QCOMPARE(f->controller->GetWaitingDialogCount(), std::size_t(0));
    // Counts dialogs on screen across the whole application, not only the controller's current
    // one.
    QCOMPARE(MainWindowFixture::VisibleDialogs().size(), 1);

    message->GetQmlObject()->setProperty("visible", false);
    QTRY_VERIFY(MainWindowFixture::VisibleDialogs().isEmpty());
    // After the message is answered, a repeat of an earlier failure (song 3) opens a fresh message
    // with only its own text.
    MainWindowFixture::PostFromThread(EngineEvent::SongLoaded, 0, "3");
    QTRY_COMPARE(MainWindowFixture::VisibleDialogs().size(), 1);
    QCOMPARE(DialogText(f->controller->GetCurrentDialog()), failed("3"));
}

void TestMusicalMainNotices::mixerIsMadeOnSongLoadsWhenTheEditionHasOne()
{
    QObject* mixerItem = nullptr;
    // Records the item the mixer is built on, so the test can check that it is the window's
    // mixerControl.
    f->profile.makeMixer = [&mixerItem](QObject* item) {
        mixerItem = item;
        return std::make_unique<QObject>();
    };
    f->UseFakeEngine();
    f->Create();
    MainWindowFixture::PostFromThread(EngineEvent::SongLoaded, 0, "1");
    // Handled in posting order, so once the meter shows "after" the song load has been fully
    // handled.
    MainWindowFixture::PostFromThread(EngineEvent::Meter, 0, "after");
    QTRY_COMPARE(f->WindowProperty("meter").toString(), QStringLiteral("after"));
    QVERIFY(!f->controller->GetMixerController()); // this edition has no mixer

    // showMixer is read when the controller is created, so the fixture is destroyed and rebuilt
    // with a fresh fake engine.
    f->Destroy();
    f->profile.showMixer = true;
    f->UseFakeEngine();
    f->Create();
    MainWindowFixture::PostFromThread(EngineEvent::SongLoaded, 0, "1");
    QTRY_VERIFY(f->controller->GetMixerController());
    QCOMPARE(mixerItem, f->WindowProperty("mixerControl").value<QObject*>());
    // QPointer becomes null when the object is deleted, which shows whether the next load replaced
    // the mixer.
    QPointer<QObject> first = f->controller->GetMixerController();
    MainWindowFixture::PostFromThread(EngineEvent::SongLoaded, 0, "1");
    // A second load of the same song still deletes the old mixer and makes a new one.
    QTRY_VERIFY(!first);
    QVERIFY(f->controller->GetMixerController());
}

void TestMusicalMainNotices::notificationsWhileTheControllerIsDestroyed()
{
    // Repeated to vary where destruction falls among the queued notifications.
    for (int round = 0; round < 3; ++round) {
        f->UseFakeEngine();
        f->Create();
        // Shared with the posting thread; both are atomic because the test thread reads and writes
        // them while that thread runs.
        std::atomic<bool> posting{true};
        std::atomic<int> posts{0};
        std::thread engine([&] {
            while (posting) {
                notify::EngineEventHub::Post(EngineEvent::BarBeat, 0, "0001|01");
                notify::EngineEventHub::Post(EngineEvent::Playhead, 480, "");
                // Each loop posts three kinds, one of which (SongLoaded) does the heaviest work in
                // the window.
                notify::EngineEventHub::Post(EngineEvent::SongLoaded, 0, "1");
                ++posts;
            }
        });
        // Some handled, many still queued when the controller goes.
        QTRY_VERIFY(posts > 20);
        QCoreApplication::processEvents();
        f->Destroy();
        const int atDestruction = posts;
        // Posting must go on well after destruction, so posts into the hub without a controller
        // are exercised too.
        QTRY_VERIFY(posts > atDestruction + 20);
        posting = false;
        engine.join();
        // Drains anything still queued for the destroyed controller before the next round builds a
        // new one.
        QCoreApplication::processEvents();
    }
}

void TestMusicalMainNotices::fadeCompletionsWhileTheControllerIsDestroyed()
{
    // Many rounds, since each round gives only one chance for the race to fall at a different
    // point.
    for (int round = 0; round < 20; ++round) {
        TransportFakeEngine* fake = f->UseFakeEngine();
        f->Create();
        // Marked as playing so that each fade request reaches the engine and leaves a completion
        // to collect.
        fake->playing = true;
        // Every kind of fade, its completion racing the destruction.
        std::vector<std::function<void()>> completions;
        // The window's QML fade is invoked by name with 3000, covering the fade started from the
        // window as well as the two controller calls below.
        QMetaObject::invokeMethod(f->Window(), "fade", Q_ARG(int, 3000));
        // TakeCompletion hands back the fake engine's callback for the fade just started, so the
        // test decides when and on which thread it runs.
        completions.push_back(fake->TakeCompletion());
        f->controller->FadeTo_(1000, 0.5);
        completions.push_back(fake->TakeCompletion());
        f->controller->FadeToStop_(1000);
        completions.push_back(fake->TakeCompletion());
        std::atomic<bool> go{false};
        std::thread engine([&] {
            // Spins rather than sleeps, so the completions start as close as possible to Destroy
            // on the test thread.
            while (!go) {
            }
            // Each completion is called 50 times, so some calls land before, during and after
            // destruction.
            for (int i = 0; i < 50; ++i) {
                for (auto& completion : completions)
                    completion();
            }
        });
        go = true;
        // Destroyed while the engine thread is still calling completions; join then waits for
        // those calls to end.
        f->Destroy();
        engine.join();
        // Runs any events the completions queued, after the controller is gone and before the next
        // round.
        QCoreApplication::processEvents();
    }
}

CORVANE_TEST_CLASS(TestMusicalMainNotices)
#include "tst_musical_main_notices.moc"
