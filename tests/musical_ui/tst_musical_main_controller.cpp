// The main window's controller on the real MusicalMain.qml: construction and its dialogs, the
// window's wiring, the transport, the fades and their completions, jump to bar, zoom, and
// destruction. The engine is the transport fake unless a case needs the real one.

#include "DialogController.h"
#include "EditController.h"
#include "EditModel.h"
#include "MainWindowFixture.h"
#include "zarn_core/EngineEventHub.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include "TestRegistry.h"
#include <QWindow>

#include <stdexcept>
#include <thread>

using zarn::qt::MusicalMainController;

namespace {

using Calls = std::vector<std::string>;

// The calls the log got since `from`.
Calls CallsSince(const TransportFakeEngine::Log& log, std::size_t from)
{
    // Copies the whole log, then keeps only the tail from index `from`, clamped to the log's size.
    // For example, with five calls logged, `from` 3 gives the last two, and `from` 7 gives an
    // empty list rather than an iterator past the end.
    const Calls all = log.Calls();
    return Calls(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
}

// Closes a dialog's window as a user would, so the controller can move on to the next waiting
// message. A failed QVERIFY here returns from this helper only; the calling test records the
// failure but keeps running.
void CloseDialog(zarn::qt::DialogController* dialog)
{
    QVERIFY(dialog && dialog->GetQmlObject());
    auto* window = qobject_cast<QWindow*>(dialog->GetQmlObject());
    QVERIFY(window);
    window->close();
}

} // namespace

// Each data row gets a fresh fixture from init() and loses it in cleanup(). The slots cover
// construction, the transport and destruction in that order, but no case depends on another.
class TestMusicalMainController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // construction
    void titleAndAlbumArt_data();
    void titleAndAlbumArt();
    void noticePrecedence_data();
    void noticePrecedence();
    void dialogsRaisedWhileTheNoticeIsUpFollowItInOrder_data();
    void dialogsRaisedWhileTheNoticeIsUpFollowItInOrder();
    void generalSettingsReachTheEngine_data();
    void generalSettingsReachTheEngine();
    void aNewDialogWaitsForTheOneOnScreen();
    void connectingTwiceAddsNothing();
    void theWindowsCloseIsRelayedAndRefused();
    void aCloseHeldForMessagesLapsesOnceTheShowStarts_data();
    void aCloseHeldForMessagesLapsesOnceTheShowStarts();
    void showLoadThatThrowsLeavesNothingBehind_data();
    void showLoadThatThrowsLeavesNothingBehind();
    void unsavedChangesFollowTheEditModel();

    // transport
    void pauseToggle_data();
    void pauseToggle();
    void transportButtonsReachTheEngine_data();
    void transportButtonsReachTheEngine();
    void fadeTime_data();
    void fadeTime();
    void fadeWhileStoppedDoesNothing();
    void fadeCompletion_data();
    void fadeCompletion();
    void fadeToWhileStoppedStillFades();
    void fadeAndStopStopsOnTheCompletionsThread();
    void fadeAndStopCompletingAfterTheControllerIsGone();
    void anOlderFadesCompletionLeavesANewerFadeAlone_data();
    void anOlderFadesCompletionLeavesANewerFadeAlone();
    void jumpToBarAnswersThePrompt_data();
    void jumpToBarAnswersThePrompt();
    void menuRequestsReachTheEngine();
    void zoomStepsAnimated();

    // destruction
    void destroyingStopsAPlayingEngineFirstAndTakesTheWindows_data();
    void destroyingStopsAPlayingEngineFirstAndTakesTheWindows();

private:
    // Owns the controller, its window and the fake engine's shared call log for one case; reset
    // between cases.
    std::unique_ptr<MainWindowFixture> f;
};

void TestMusicalMainController::init()
{
    // Every connection by signature must find both ends.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect")));
    // Made after failOnWarning, so a bad connection made while the fixture is built also fails the
    // case.
    f = std::make_unique<MainWindowFixture>();
}

void TestMusicalMainController::cleanup()
{
    // Before the next fixture: each one points the data location at a folder of its own.
    f.reset();
}

// --- construction ---

void TestMusicalMainController::titleAndAlbumArt_data()
{
    // Whether an album art image is placed in the show folder before the window is built.
    QTest::addColumn<bool>("artFile");
    QTest::newRow("art in the show folder") << true;
    QTest::newRow("no art") << false;
}

void TestMusicalMainController::titleAndAlbumArt()
{
    QFETCH(bool, artFile);
    // The one file name and folder where the controller is expected to find the art.
    const QString art = QDir(f->showFolder).filePath(QStringLiteral("AlbumArtwork.jpg"));
    if (artFile) {
        // An 8 by 8 image is enough; only the file's presence matters. The save must succeed, or
        // the "art" row would prove nothing.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        QVERIFY(image.save(art, "JPG"));
    }
    // Every case that wants the fake picks it before Create(), which builds the controller and
    // window around whichever engine the fixture then holds.
    f->UseFakeEngine();
    f->Create();
    QCOMPARE(f->WindowProperty("title").toString(), QStringLiteral("Corvane - Lanterns - Hall Theatre"));
    QCOMPARE(f->WindowProperty("visible").toBool(), true);
    QCOMPARE(f->WindowProperty("showAlbumArtImage").toBool(), artFile);
    // Without the file the URL must be empty, not a local path to an image that does not exist.
    QCOMPARE(f->WindowProperty("albumArtImageUrl").toUrl(), artFile ? QUrl::fromLocalFile(art) : QUrl());
    QCOMPARE(f->WindowProperty("cornerLogoSource").toUrl(), QUrl(f->profile.cornerLogoUrl));
    // An edition with OSC hands the engine its outgoing-OSC callback.
    QVERIFY(f->profile.lastOscCallbackGiven);
}

void TestMusicalMainController::noticePrecedence_data()
{
    // The two profile flags for the start-up notice, and the text expected when one is shown.
    QTest::addColumn<bool>("rehearsal");
    QTest::addColumn<bool>("performance");
    QTest::addColumn<QString>("shown"); // a piece of the notice's text, or empty for none
    QTest::newRow("neither") << false << false << QString();
    QTest::newRow("rehearsal") << true << false << QStringLiteral("rehearsal purposes only");
    QTest::newRow("performance") << false << true << QStringLiteral("PERFORMANCE PURPOSES ONLY");
    // With both flags set, only the performance notice shows: it takes precedence over the
    // rehearsal one.
    QTest::newRow("both: performance") << true << true << QStringLiteral("PERFORMANCE PURPOSES ONLY");
}

void TestMusicalMainController::noticePrecedence()
{
    QFETCH(bool, rehearsal);
    QFETCH(bool, performance);
    QFETCH(QString, shown);
    f->profile.showRehearsalNotice = rehearsal;
    f->profile.showPerformanceNotice = performance;
    f->UseFakeEngine();
    f->Create();
    // Pending deletions are flushed before visible dialogs are counted, as the other counting
    // steps in this file also do.
    MainWindowFixture::FlushDeletes();

    const QList<QWindow*> dialogs = MainWindowFixture::VisibleDialogs();
    if (shown.isEmpty()) {
        QVERIFY(dialogs.isEmpty());
        return;
    }
    // At most one notice dialog is ever up, even when both flags are set.
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs.first()->property("title").toString(), QStringLiteral("Welcome to Corvane"));
    QVERIFY2(dialogs.first()->property("text").toString().contains(shown),
             qPrintable(dialogs.first()->property("text").toString()));
    // The performance notice stays until its steps are acknowledged; the rehearsal notice
    // offers never to show again.
    QCOMPARE(dialogs.first()->property("acknowledgeCheckbox").toBool(), performance);
    // The two checkboxes are exclusive: the performance notice gets the acknowledgement box and no
    // show-again box, the rehearsal notice the reverse.
    QCOMPARE(dialogs.first()->property("showCheckbox").toBool(), !performance);
    if (performance) {
        const QString text = dialogs.first()->property("text").toString();
        // The performance text carries the same essentials link twice; the count pins both
        // occurrences.
        QCOMPARE(text.count(QStringLiteral("href=\"https://lanternhillstudios.example/performance-essentials\"")), 2);
        QCOMPARE(dialogs.first()->property("okCheckboxString").toString(),
                 QStringLiteral("I have completed the performance essentials steps."));
    }
}

void TestMusicalMainController::dialogsRaisedWhileTheNoticeIsUpFollowItInOrder_data()
{
    // Each row writes one faulty general setting that makes the real engine raise an audio error
    // during construction.
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("audioError"); // a piece of the "Error Setting Audio" text
    QTest::newRow("unknown device") << QByteArray("defaultOutputDeviceString=no-such-device\n")
                                    << QStringLiteral("no-such-device");
    QTest::newRow("volume abc") << QByteArray("defaultVolume=abc\n") << QStringLiteral("\"abc\"");
}

void TestMusicalMainController::dialogsRaisedWhileTheNoticeIsUpFollowItInOrder()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, audioError);
    f->profile.showPerformanceNotice = true;
    // A newer minor version in the change log makes construction raise the "Upgrade to Edit"
    // message behind the notice.
    f->MakeChangeLogNewerMinor();
    f->WriteGeneralSettings("[General]\n" + settings);
    f->Create(); // the real engine: it refuses the device and reads the log as read-only
    // Read before any dialog is closed, so the end of the case can show that the refused setting
    // never changed the volume.
    const double volumeBefore = f->controller->GetEngine()->GetVolume();
    // The launcher's notice comes after construction, while the performance notice is up.
    f->controller->ShowDialog("The show files have been repaired or updated to the latest version.",
                              "Files Were Updated", 2);

    // The expected queue order: the notice, then the messages raised during construction in the
    // order they were raised, then the launcher's message sent afterwards. A later message always
    // waits behind earlier ones.
    const QStringList expected{QStringLiteral("Welcome to Corvane"), QStringLiteral("Upgrade to Edit"),
                               QStringLiteral("Error Setting Audio"), QStringLiteral("Files Were Updated")};
    // For each title, wait for it to be current, check that it is the only dialog on screen, check
    // the audio text where it applies, then close it so the next one comes up.
    for (const QString& title : expected) {
        // QTRY because the next dialog is raised from the event loop after the previous window
        // closes, not during the close call.
        QTRY_COMPARE(DialogTitle(f->controller->GetCurrentDialog()), title);
        MainWindowFixture::FlushDeletes();
        QCOMPARE(MainWindowFixture::VisibleDialogs().size(), 1);
        if (title == QLatin1String("Error Setting Audio"))
            QVERIFY2(DialogText(f->controller->GetCurrentDialog()).contains(audioError),
                     qPrintable(DialogText(f->controller->GetCurrentDialog())));
        CloseDialog(f->controller->GetCurrentDialog());
    }
    // All four messages have been read, so nothing is left waiting.
    QCOMPARE(f->controller->GetWaitingDialogCount(), std::size_t(0));
    // A refused volume is not handed on: the show keeps sounding.
    QCOMPARE(f->controller->GetEngine()->GetVolume(), volumeBefore);

    // Once the line is empty, a new message shows at once.
    f->controller->onError("after", "Later");
    // No QTRY here: with an empty queue the message becomes current within the onError call
    // itself.
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Later"));
}

void TestMusicalMainController::generalSettingsReachTheEngine_data()
{
    QTest::addColumn<bool>("file");
    QTest::addColumn<QByteArray>("settings");
    // The audio calls the engine must receive, in order, after other start-up calls are filtered
    // out.
    QTest::addColumn<Calls>("calls");
    QTest::addColumn<QString>("error"); // the "Error Setting Audio" text, or empty for none
    QTest::newRow("no file") << false << QByteArray() << Calls{} << QString();
    QTest::newRow("device and volume")
        << true << QByteArray("defaultOutputDeviceString=speakers\ndefaultVolume=0.5\n")
        << Calls{"SetOutputDeviceUid speakers", "SetVolume 0.5 1"} << QString();
    QTest::newRow("file without values") << true << QByteArray("clickVolumeLinear=1\n")
                                         << Calls{"SetOutputDeviceUid ", "SetVolume 1 1"} << QString();
    QTest::newRow("volume 0 is a volume") << true << QByteArray("defaultVolume=0\n")
                                          << Calls{"SetOutputDeviceUid ", "SetVolume 0 1"} << QString();
    // A refused volume drops the SetVolume call but still sets the device, and raises the error
    // dialog with the exact text below.
    QTest::newRow("negative volume") << true << QByteArray("defaultVolume=-0.5\n")
                                     << Calls{"SetOutputDeviceUid "}
                                     << QStringLiteral("The stored default volume \"-0.5\" is not a number of 0 or "
                                                       "more, so the volume was left as it was.");
    QTest::newRow("infinite volume") << true << QByteArray("defaultVolume=inf\n") << Calls{"SetOutputDeviceUid "}
                                     << QStringLiteral("The stored default volume \"inf\" is not a number of 0 or "
                                                       "more, so the volume was left as it was.");
    // When the device is refused, the volume is not applied even though it is valid.
    QTest::newRow("unknown device: no volume")
        << true << QByteArray("defaultOutputDeviceString=gone\ndefaultVolume=0.5\n")
        << Calls{"SetOutputDeviceUid gone"} << QStringLiteral("Audio output device 'gone' is not available.");
}

void TestMusicalMainController::generalSettingsReachTheEngine()
{
    QFETCH(bool, file);
    QFETCH(QByteArray, settings);
    QFETCH(Calls, calls);
    QFETCH(QString, error);
    // Only the rows with a file get one written; the "no file" row expects no audio calls and no
    // dialog.
    if (file)
        f->WriteGeneralSettings("[General]\n" + settings);
    f->UseFakeEngine();
    f->Create();

    Calls audio;
    // Start-up logs other calls as well; rfind(prefix, 0) == 0 is the starts-with test used to
    // keep only the two audio calls.
    for (const std::string& call : f->log->Calls()) {
        if (call.rfind("SetOutputDeviceUid", 0) == 0 || call.rfind("SetVolume", 0) == 0)
            audio.push_back(call);
    }
    QCOMPARE(audio, calls);
    // An empty error column means no dialog at all may be current.
    if (error.isEmpty()) {
        QVERIFY(!f->controller->GetCurrentDialog());
    } else {
        QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Error Setting Audio"));
        QCOMPARE(DialogText(f->controller->GetCurrentDialog()), error);
    }
    // The settings path must end in this file name, whatever folder the fixture chose.
    QVERIFY(f->controller->GetGeneralSettingsPath().endsWith(QStringLiteral("/general_settings.zarn")));
}

void TestMusicalMainController::aNewDialogWaitsForTheOneOnScreen()
{
    f->UseFakeEngine();
    f->Create();
    f->controller->onError("first", "First");
    QPointer<QWindow> first = qobject_cast<QWindow*>(f->controller->GetCurrentDialog()->GetQmlObject());
    QCOMPARE(first->property("type").toString(), QStringLiteral("error"));
    f->controller->onInformation("second", "Second");
    // Raised again while it is up or waits: said once.
    f->controller->onError("first", "First");
    f->controller->onInformation("second", "Second");
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("First"));
    QCOMPARE(f->controller->GetWaitingDialogCount(), std::size_t(1));
    MainWindowFixture::FlushDeletes();
    // The duplicate raises neither replaced nor hid the first dialog.
    QVERIFY(first && first->isVisible());
    QCOMPARE(MainWindowFixture::VisibleDialogs().size(), 1);

    CloseDialog(f->controller->GetCurrentDialog());
    // Closing the error makes the waiting information dialog current, with type "info" rather than
    // "error".
    QTRY_COMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Second"));
    QCOMPARE(f->controller->GetCurrentDialog()->GetQmlObject()->property("type").toString(), QStringLiteral("info"));
    QCOMPARE(f->controller->GetWaitingDialogCount(), std::size_t(0));
    MainWindowFixture::FlushDeletes();
    QCOMPARE(MainWindowFixture::VisibleDialogs().size(), 1);
}

void TestMusicalMainController::connectingTwiceAddsNothing()
{
    // Create() already wires the window; the two extra ConnectSignals calls check that rewiring is
    // idempotent.
    f->UseFakeEngine();
    f->Create();
    f->controller->ConnectSignals();
    f->controller->ConnectSignals();
    QObject* window = f->Window();

    const std::size_t from = f->log->Calls().size();
    QMetaObject::invokeMethod(window, "play");
    QMetaObject::invokeMethod(window, "jumpToBar", Q_ARG(QString, QStringLiteral("12")));
    // Each window signal reaches the engine once; duplicate connections would log Play twice and
    // SeekToBar twice.
    QCOMPARE(CallsSince(*f->log, from), (Calls{"Play", "SeekToBar 12"}));

    // The controller's signals reach the window's once each.
    QObject* playControl = window->property("playControl").value<QObject*>();
    QVERIFY(playControl);
    // The string-based SIGNAL form is needed because playStarted is declared in QML, not in a C++
    // header.
    QSignalSpy relayed(window, SIGNAL(playStarted()));
    emit f->controller->PlayStarted();
    QCOMPARE(relayed.count(), 1);
    // Each controller signal must set the play control's flags once: PlayStarted sets stop on,
    // Paused sets pause on, Fading disables fade and clears pause, and Stopped clears stop and
    // disables pause.
    QCOMPARE(playControl->property("stopToggled").toBool(), true);
    emit f->controller->Paused();
    QCOMPARE(playControl->property("pauseToggled").toBool(), true);
    emit f->controller->Fading();
    QCOMPARE(playControl->property("fadeEnabled").toBool(), false);
    QCOMPARE(playControl->property("pauseToggled").toBool(), false);
    emit f->controller->Stopped();
    QCOMPARE(playControl->property("stopToggled").toBool(), false);
    QCOMPARE(playControl->property("pauseEnabled").toBool(), false);
}

void TestMusicalMainController::theWindowsCloseIsRelayedAndRefused()
{
    f->UseFakeEngine();
    f->Create();
    f->controller->ConnectSignals();
    auto* window = qobject_cast<QWindow*>(f->Window());
    QVERIFY(window);
    // Closing is the controller's announcement of the window's close request.
    QSignalSpy closing(f->controller.get(), &MusicalMainController::Closing);
    window->close();
    // The close is relayed once and refused: the window stays visible, leaving the decision to
    // whoever handles Closing.
    QCOMPARE(closing.count(), 1);
    QVERIFY(window->isVisible());
}

// A close chosen while a message waits in line is held until every message has been read; a show
// started meanwhile, by whatever GO, means the operator went on working: reading the messages
// then ends nothing.
void TestMusicalMainController::aCloseHeldForMessagesLapsesOnceTheShowStarts_data()
{
    // Which GO, if any, starts the show while the close is held; an empty string starts nothing.
    QTest::addColumn<QString>("go");
    // How many Closing signals should follow once both messages have been read.
    QTest::addColumn<int>("closings");
    QTest::newRow("nothing started: the close follows the messages") << QString() << 1;
    QTest::newRow("the transport's play") << QStringLiteral("play") << 0;
    QTest::newRow("an OSC play") << QStringLiteral("osc") << 0;
    QTest::newRow("the engine's start notice (a MIDI command)") << QStringLiteral("engine") << 0;
}

void TestMusicalMainController::aCloseHeldForMessagesLapsesOnceTheShowStarts()
{
    QFETCH(QString, go);
    QFETCH(int, closings);
    f->UseFakeEngine();
    f->Create();
    f->controller->ConnectSignals();
    auto* window = qobject_cast<QWindow*>(f->Window());
    QSignalSpy closing(f->controller.get(), &MusicalMainController::Closing);
    // One message on screen and one waiting, so the close below has messages to wait for.
    f->controller->onError("first", "First");
    f->controller->onError("second", "Second");
    QCOMPARE(f->controller->GetWaitingDialogCount(), std::size_t(1));
    window->close();
    // Held, not relayed, while messages remain.
    QCOMPARE(closing.count(), 0);

    if (go == QLatin1String("play")) {
        QMetaObject::invokeMethod(window, "play");
    } else if (go == QLatin1String("osc")) {
        // The OSC path starts play from the queued OSC events instead of from a window signal.
        f->controller->PlayQueuedOscEvents();
    } else if (go == QLatin1String("engine")) {
        QSignalSpy started(f->controller.get(), &MusicalMainController::PlayStarted);
        // The engine event this row calls the start notice; PlayStarted comes through the event
        // loop, hence QTRY.
        f->controller->OnEngineEvent(0, 0, "");
        QTRY_COMPARE(started.count(), 1);
    }

    CloseDialog(f->controller->GetCurrentDialog());
    // The close must still be held while the second message is on screen.
    QTRY_COMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Second"));
    QCOMPARE(closing.count(), 0);
    CloseDialog(f->controller->GetCurrentDialog());
    if (closings > 0) {
        // With no GO, the held close is relayed once the last message is closed.
        QTRY_COMPARE(closing.count(), closings);
        return;
    }
    // qWaitFor returns true as soon as the predicate holds; here it must stay false for the whole
    // second, because the held close lapsed when play started.
    QVERIFY2(!QTest::qWaitFor([&] { return closing.count() > 0; }, 1000),
             "the close chosen before the show started ended the run");
    // A new close, with nothing left to read, follows at once.
    window->close();
    QTRY_COMPARE(closing.count(), 1);
}

void TestMusicalMainController::showLoadThatThrowsLeavesNothingBehind_data()
{
    // Which step of construction throws: the song list from the fake, or the engine maker itself.
    QTest::addColumn<bool>("makingThrows");
    QTest::newRow("the song list throws") << false;
    // Made on its own thread, the engine's failure still surfaces from the construction.
    QTest::newRow("the engine's making throws") << true;
}

void TestMusicalMainController::showLoadThatThrowsLeavesNothingBehind()
{
    QFETCH(bool, makingThrows);
    // Taken first, so the failed construction can be shown to leave the hub as it found it.
    const std::size_t observersBefore = notify::EngineEventHub::ObserverCount();
    TransportFakeEngine* fake = f->UseFakeEngine();
    // Set in both rows; in the second row the profile's maker throws before any engine exists, so
    // the song list is never reached.
    fake->throwOnSongList = true;
    if (makingThrows) {
        f->profile.makeEngine = [](const QString&) -> std::unique_ptr<Interface> {
            throw std::runtime_error("The sound server is not answering.");
        };
    }
    // A weak reference that outlives the fixture's own share; it expires only if nothing from the
    // failed construction still holds the fake's log.
    std::weak_ptr<TransportFakeEngine::Log> log = f->log;
    const int windowsBefore = static_cast<int>(QGuiApplication::topLevelWindows().size());

    QVERIFY_THROWS_EXCEPTION(std::runtime_error, f->Create());
    // On a throw, the fixture must not keep a half-built controller.
    QVERIFY(!f->controller);
    MainWindowFixture::FlushDeletes();
    // The engine (made or not) went with the failed construction, as did the window and the
    // observer.
    f->log.reset();
    QVERIFY(log.expired());
    // QTRY because window teardown may complete from the event loop.
    QTRY_COMPARE(static_cast<int>(QGuiApplication::topLevelWindows().size()), windowsBefore);
    QCOMPARE(notify::EngineEventHub::ObserverCount(), observersBefore);
    // Nothing is left to receive what an engine still posts.
    MainWindowFixture::PostFromThread(notify::EngineEvent::SongTitle, 0, "late");
    QCoreApplication::processEvents();
}

void TestMusicalMainController::unsavedChangesFollowTheEditModel()
{
    f->UseFakeEngine();
    f->Create();
    QVERIFY(!f->controller->HasUnsavedChanges());
    // Set straight on the model; HasUnsavedChanges must reflect it with no notification in
    // between.
    f->controller->GetEditController()->GetEditModel()->needsSave = true;
    QVERIFY(f->controller->HasUnsavedChanges());
}

// --- transport ---

void TestMusicalMainController::pauseToggle_data()
{
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("faded");
    QTest::addColumn<Calls>("calls");
    // The fake's state columns; the expected call shows that faded, like playing, pauses, while
    // stopped or paused plays.
    QTest::newRow("playing: pause") << true << false << false << Calls{"Pause false"};
    QTest::newRow("paused: play") << true << true << false << Calls{"Play"};
    QTest::newRow("faded: pause") << false << false << true << Calls{"Pause false"};
    QTest::newRow("stopped: play") << false << false << false << Calls{"Play"};
}

void TestMusicalMainController::pauseToggle()
{
    QFETCH(bool, playing);
    QFETCH(bool, paused);
    QFETCH(bool, faded);
    QFETCH(Calls, calls);
    TransportFakeEngine* fake = f->UseFakeEngine();
    f->Create();
    fake->playing = playing;
    fake->paused = paused;
    fake->faded = faded;

    // The transport bar's button, and the menu's play/pause, toggle alike.
    std::size_t from = f->log->Calls().size();
    QMetaObject::invokeMethod(f->Window(), "pause");
    QCOMPARE(CallsSince(*f->log, from), calls);
    from = f->log->Calls().size();
    // The menu's slot, called directly rather than through the window.
    f->controller->PauseToggleSlot_();
    QCOMPARE(CallsSince(*f->log, from), calls);
}

void TestMusicalMainController::transportButtonsReachTheEngine_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<std::string>("call");
    QTest::newRow("play") << QByteArray("play") << std::string("Play");
    QTest::newRow("stop") << QByteArray("stop") << std::string("Stop");
    QTest::newRow("continue flow") << QByteArray("continueFlow") << std::string("FlowControlExit");
    QTest::newRow("next song") << QByteArray("nextSong") << std::string("NextSong");
    QTest::newRow("previous song") << QByteArray("prevSong") << std::string("PrevSong");
}

void TestMusicalMainController::transportButtonsReachTheEngine()
{
    QFETCH(QByteArray, signal);
    QFETCH(std::string, call);
    f->UseFakeEngine();
    f->Create();
    const std::size_t from = f->log->Calls().size();
    // The row's name is a QML method on the window, invoked by its name.
    QMetaObject::invokeMethod(f->Window(), signal.constData());
    QCOMPARE(CallsSince(*f->log, from), Calls{call});
}

void TestMusicalMainController::fadeTime_data()
{
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<float>("seconds");
    // Milliseconds become seconds by dividing by 1000: 3000 gives 3.0.
    QTest::newRow("3000") << 3000 << 3.0f;
    // 1 ms must give 0.001 s, not 0, which an integer division would give.
    QTest::newRow("1") << 1 << 0.001f;
}

void TestMusicalMainController::fadeTime()
{
    QFETCH(int, milliseconds);
    QFETCH(float, seconds);
    TransportFakeEngine* fake = f->UseFakeEngine();
    f->Create();
    fake->playing = true;
    const std::size_t from = f->log->Calls().size();
    QMetaObject::invokeMethod(f->Window(), "fade", Q_ARG(int, milliseconds));
    const Calls calls = CallsSince(*f->log, from);
    QCOMPARE(calls.size(), std::size_t(1));
    // The log's text only proves that a fade was called; the exact seconds come from the fake as a
    // float.
    QVERIFY(calls.front().rfind("Fade ", 0) == 0);
    QCOMPARE(fake->LastFadeSeconds(), seconds);
}

void TestMusicalMainController::fadeWhileStoppedDoesNothing()
{
    TransportFakeEngine* fake = f->UseFakeEngine();
    f->Create();
    const std::size_t from = f->log->Calls().size();
    QMetaObject::invokeMethod(f->Window(), "fade", Q_ARG(int, 3000));
    // Neither the window's fade nor fade-and-stop calls the engine while it is stopped, and no
    // completion is registered.
    f->controller->FadeToStop_(3000);
    QCOMPARE(CallsSince(*f->log, from), Calls{});
    QVERIFY(!fake->TakeCompletion());
}

void TestMusicalMainController::fadeCompletion_data()
{
    QTest::addColumn<bool>("faded");
    QTest::addColumn<Calls>("calls");
    // A plain fade that ends faded moves to the next song and then cancels the fade; one that does
    // not stay faded only cancels.
    QTest::newRow("faded out: next song") << true << Calls{"NextSong", "CancelFade"};
    QTest::newRow("not faded: stays") << false << Calls{"CancelFade"};
}

void TestMusicalMainController::fadeCompletion()
{
    QFETCH(bool, faded);
    QFETCH(Calls, calls);
    TransportFakeEngine* fake = f->UseFakeEngine();
    f->Create();
    fake->playing = true;
    QMetaObject::invokeMethod(f->Window(), "fade", Q_ARG(int, 3000));
    // Set after the fade starts, to stand for the engine's state when the completion runs.
    fake->faded = faded;
    QSignalSpy completed(f->controller.get(), &MusicalMainController::FadeComplete);
    const std::size_t from = f->log->Calls().size();

    // The completion runs on a worker thread, and its effects reach the GUI thread later, hence
    // QTRY.
    fake->RunCompletionOnThread();
    QTRY_COMPARE(CallsSince(*f->log, from), calls);
    QCOMPARE(completed.count(), 1);
    // FadeComplete carries true for a plain fade.
    QCOMPARE(completed.first().first().toBool(), true);
}

void TestMusicalMainController::fadeToWhileStoppedStillFades()
{
    TransportFakeEngine* fake = f->UseFakeEngine();
    f->Create();
    fake->faded = true;
    const std::size_t from = f->log->Calls().size();
    // Invoked by name, so FadeTo_ must be invokable; 1500 ms becomes 1.5 s, and it calls the
    // engine even though nothing plays.
    QVERIFY(QMetaObject::invokeMethod(f->controller.get(), "FadeTo_", Q_ARG(int, 1500), Q_ARG(double, 0.25)));
    QCOMPARE(CallsSince(*f->log, from), Calls{"FadeTo 1.5 0.25"});

    // A fade to a level ends where it is, faded or not.
    QSignalSpy completed(f->controller.get(), &MusicalMainController::FadeComplete);
    fake->RunCompletionOnThread();
    QTRY_COMPARE(CallsSince(*f->log, from), (Calls{"FadeTo 1.5 0.25", "CancelFade"}));
    // A fade to a level announces false and never moves on, even with the engine faded.
    QCOMPARE(completed.first().first().toBool(), false);
}

void TestMusicalMainController::fadeAndStopStopsOnTheCompletionsThread()
{
    TransportFakeEngine* fake = f->UseFakeEngine();
    f->Create();
    fake->playing = true;
    // 500 ms becomes 0.5 s.
    f->controller->FadeToStop_(500);
    QCOMPARE(fake->LastFadeSeconds(), 0.5f);
    fake->faded = true;
    const std::size_t from = f->log->Calls().size();

    fake->RunCompletionOnThread();
    // The stop happened on the completion's thread, before the GUI thread ran anything.
    QCOMPARE(CallsSince(*f->log, from), Calls{"Stop"});
    // Moving on and cancelling follow from the GUI thread, as with a plain fade.
    QTRY_COMPARE(CallsSince(*f->log, from), (Calls{"Stop", "NextSong", "CancelFade"}));
}

void TestMusicalMainController::fadeAndStopCompletingAfterTheControllerIsGone()
{
    TransportFakeEngine* fake = f->UseFakeEngine();
    f->Create();
    fake->playing = true;
    f->controller->FadeToStop_(500);
    // Taken out of the fake, so the test decides when, and after what, it runs.
    std::function<void()> completion = fake->TakeCompletion();
    QVERIFY(completion);
    std::shared_ptr<TransportFakeEngine::Log> log = f->log;

    // The controller is destroyed while its fade-and-stop completion is still pending.
    f->Destroy();
    const std::size_t from = log->Calls().size();
    std::thread(completion).join();
    QCoreApplication::processEvents();
    // Run after destruction, the completion neither stops the engine nor posts anything that leads
    // to a call.
    QCOMPARE(CallsSince(*log, from), Calls{});
}

void TestMusicalMainController::anOlderFadesCompletionLeavesANewerFadeAlone_data()
{
    QTest::addColumn<QString>("older");
    QTest::addColumn<bool>("newerBeforeItRuns");
    // Three kinds of older fade times two timings gives six rows.
    for (const char* older : {"fade", "fade to a level", "fade and stop"}) {
        QTest::addRow("%s, the newer started once its completion ran", older) << QString(older) << false;
        QTest::addRow("%s, the newer started before its completion runs", older) << QString(older) << true;
    }
}

// The engine runs a fade's completion when it finds that fade still in force, and what the
// completion announces reaches the window's thread later: a fade started in between is the
// one in force, and the older fade's end must neither move on, nor stop, nor cancel it.
void TestMusicalMainController::anOlderFadesCompletionLeavesANewerFadeAlone()
{
    QFETCH(QString, older);
    QFETCH(bool, newerBeforeItRuns);
    TransportFakeEngine* fake = f->UseFakeEngine();
    f->Create();
    fake->playing = true;
    // Faded is set, so a stale completion that did act would show up as NextSong or Stop.
    fake->faded = true;
    if (older == "fade")
        f->controller->Fade_(3000);
    else if (older == "fade to a level")
        f->controller->FadeTo_(3000, 0.0);
    else
        f->controller->FadeToStop_(3000);
    std::function<void()> olderCompletion = fake->TakeCompletion();
    QVERIFY(olderCompletion);
    const std::size_t from = f->log->Calls().size();
    // In this timing the older completion runs while its fade is still the latest one.
    if (!newerBeforeItRuns)
        std::thread(olderCompletion).join();
    f->controller->FadeTo_(1500, 1.0);
    // In this timing the newer fade has already replaced the older one when its completion runs.
    if (newerBeforeItRuns)
        std::thread(olderCompletion).join();
    // Delivers whatever the older completion posted; none of it may touch the newer fade.
    QCoreApplication::processEvents(); // the older fade's announcement
    // A fade-and-stop that ran as the latest fade stopped then, before the newer began.
    Calls expected;
    // Only a fade-and-stop whose completion ran while it was latest stops, and it does so before
    // the newer fade begins.
    if (older == "fade and stop" && !newerBeforeItRuns)
        expected.push_back("Stop");
    expected.push_back("FadeTo 1.5 1");
    QCOMPARE(CallsSince(*f->log, from), expected);

    // The newer fade's own end is handled.
    fake->RunCompletionOnThread();
    expected.push_back("CancelFade");
    QTRY_COMPARE(CallsSince(*f->log, from), expected);
}

void TestMusicalMainController::jumpToBarAnswersThePrompt_data()
{
    QTest::addColumn<QString>("bar");
    QTest::addColumn<bool>("found");
    QTest::newRow("known bar") << QStringLiteral("12") << true;
    QTest::newRow("unknown bar") << QStringLiteral("99") << false;
}

void TestMusicalMainController::jumpToBarAnswersThePrompt()
{
    QFETCH(QString, bar);
    QFETCH(bool, found);
    f->UseFakeEngine();
    f->Create();
    QObject* window = f->Window();
    // The jump control exposes its popup and text field as properties that the test drives
    // directly.
    QObject* jump = window->property("jumpControl").value<QObject*>();
    QVERIFY(jump);
    QObject* popup = jump->property("popup").value<QObject*>();
    QObject* field = jump->property("field").value<QObject*>();
    QSignalSpy answered(f->controller.get(), &MusicalMainController::JumpToBarResult);

    QMetaObject::invokeMethod(window, "startJumpToBar");
    QTRY_VERIFY(popup->property("opened").toBool());
    // Types the bar number as the user would, then submits through the control.
    field->setProperty("text", bar);
    QMetaObject::invokeMethod(jump, "submit");

    // The seek is tried exactly once whatever the answer; only bar 12 is known to the fake, as the
    // rows show.
    QCOMPARE(f->log->Count("SeekToBar " + bar.toStdString()), 1);
    QCOMPARE(answered.count(), 1);
    // JumpToBarResult reports whether the bar was found.
    QCOMPARE(answered.first().first().toBool(), found);
    if (found) {
        // A found bar closes the popup; QTRY because closing may be animated.
        QTRY_VERIFY(!popup->property("visible").toBool());
    } else {
        // An unknown bar keeps the popup open and replaces the typed text with the message below.
        QVERIFY(popup->property("visible").toBool());
        QCOMPARE(field->property("text").toString(), QStringLiteral("Bar not found!"));
    }
}

void TestMusicalMainController::menuRequestsReachTheEngine()
{
    f->UseFakeEngine();
    f->Create();
    const std::size_t from = f->log->Calls().size();
    f->controller->SeekNextMarkerRequested_();
    f->controller->SeekPrevMarkerRequested_();
    f->controller->SeekNextBarRequested_();
    f->controller->SeekPrevBarRequested_();
    f->controller->ContinuePlay_();
    f->controller->ReloadCurrentSong();
    // One engine call per request, in the same order; the reload asks for LoadSong with the
    // argument shown.
    QCOMPARE(CallsSince(*f->log, from), (Calls{"SeekRight", "SeekLeft", "SeekToNextMeasure",
                                               "SeekToPreviousMeasure", "Continue", "LoadSong 1"}));

    QObject* jump = f->Window()->property("jumpControl").value<QObject*>();
    QObject* popup = jump->property("popup").value<QObject*>();
    // The menu's request opens the same popup as the window's startJumpToBar.
    f->controller->JumpToBarStartRequested();
    QTRY_VERIFY(popup->property("opened").toBool());
}

void TestMusicalMainController::zoomStepsAnimated()
{
    f->UseFakeEngine();
    f->Create();
    const double start = f->ChildProperty("timelineControl", "viewScale").toDouble();
    f->controller->ZoomInRequested_();
    // Animated: the scale is on its way, not there yet.
    QVERIFY(f->ChildProperty("timelineControl", "viewScale").toDouble() < start + 0.6);
    // One zoom-in step adds 0.6 to the scale; QTRY_COMPARE on doubles uses a fuzzy compare.
    QTRY_COMPARE(f->ChildProperty("timelineControl", "viewScale").toDouble(), start + 0.6);
    f->controller->ZoomOutRequested_();
    // One zoom-out step returns exactly to the start.
    QTRY_COMPARE(f->ChildProperty("timelineControl", "viewScale").toDouble(), start);
}

// --- destruction ---

void TestMusicalMainController::destroyingStopsAPlayingEngineFirstAndTakesTheWindows_data()
{
    QTest::addColumn<bool>("playing");
    QTest::newRow("playing") << true;
    QTest::newRow("stopped") << false;
}

void TestMusicalMainController::destroyingStopsAPlayingEngineFirstAndTakesTheWindows()
{
    QFETCH(bool, playing);
    // Counted before the window exists, so destruction must return to this number.
    const auto windowsBefore = QGuiApplication::topLevelWindows().size();
    TransportFakeEngine* fake = f->UseFakeEngine();
    f->Create();
    fake->playing = playing;
    // A dialog left open must go with the controller too.
    f->controller->onError("open while the controller goes", "Error");
    std::shared_ptr<TransportFakeEngine::Log> log = f->log;
    const std::size_t from = log->Calls().size();
    f->Destroy();
    const Calls calls = CallsSince(*log, from);
    if (playing) {
        QVERIFY(!calls.empty());
        // When playing, the engine is stopped before anything else is called on it.
        QCOMPARE(calls.front(), std::string("Stop"));
    }
    // Stopped exactly once when playing, and never when already stopped.
    QCOMPARE(std::count(calls.begin(), calls.end(), "Stop"), playing ? 1 : 0);
    // The window and its dialog went with it.
    QCOMPARE(QGuiApplication::topLevelWindows().size(), windowsBefore);
}

CORVANE_TEST_CLASS(TestMusicalMainController)
#include "tst_musical_main_controller.moc"
