// The main window's four waits for its show server, as the operator meets them in a plain X
// session: the real launcher and edition on the demo show, on a virtual display with no window
// manager, the real engine playing into a PulseAudio null sink, every key and click sent
// through the X server (xdotool; a window manager's title-bar close as its WM_DELETE_WINDOW
// message), and the show server scripted request by request (ScriptedShowServer: held,
// trickled, failed, cut, or served from a copy of the demo server root).
//
// A wait runs inside the click that starts it: the flow's local event loop turns under the
// test's own wait for that click. What the operator does meanwhile is armed beforehand (Cues)
// and runs from a polling timer inside the flow's loop, once its condition holds (a request
// held at the server, a prompt on screen); the checks of how the wait ended come once the
// click has returned. One program start serves every row: each starts on a stopped show with
// nothing unsaved and a new newest version on the server. The same start then plays through
// songs whose timelines cannot be drawn, for the message line's one message per failing part.
#include "AppSettings.h"
#include "CorvanePlayerFactory.h"
#include "DialogController.h"
#include "EditController.h"
#include "EditToolController.h"
#include "EditModel.h"
#include "EditionNotices.h"
#include "FreeOscPort.h"
#include "Interface.h"
#include "IsolatedDataHome.h"
#include "Launcher.h"
#include "ProgramUnderTest.h"
#include "ResponsiveMenuController.h"
#include "MenuEntry.h"
#include "MusicalMainController.h"
#include "OscUdpClient.h"
#include "OtherWindows.h"
#include "PlainXSession.h"
#include "PulseNullSink.h"
#include "PulseProbe.h"
#include "QmlModuleLoader.h"
#include "ScriptedShowServer.h"
#include "ShowInstaller.h"
#include "TempoToolController.h"
#include "TestFiles.h"
#include "ShowManager.h"
#include "WaitWindows.h"
#include "zarn_core/LogLineage.h"
#include "zarn_core/Marker.h"
#include "zarn_core/ShowStore.h"
#include "zarn_core/ZarnEventCode.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Act = ScriptedShowServer::Act;
using namespace std::chrono_literals;

PulseNullSink* g_sink = nullptr;

// The four waits: a share, "Download Latest Log", the Event Log Manager's listing ("View Past
// Logs...") and its download of a server row ("Load Selected").
enum class Wait
{
    Share,
    Latest,
    PastList,
    PastFetch,
};

// What the operator does while the server is waited for.
enum class Meanwhile
{
    Transport,    // plays, stops and plays again; the wait ends with the show playing
    Edit,         // adds a marker; the wait ends with it unsaved
    EditAtClick,  // has an unsaved marker when starting the wait
    CloseManager, // closes the Event Log Manager
    Close,        // closes the main window
    Nothing,      // waits: the server's behaviour decides how the wait ends
    KeysOver,     // plays through the wait; the transport's keys while its outcome is up
    ShareOver,    // shares over a newer server version, answering its question
    TypeOver,     // types into a text field of another window while the wait ends
    Replace,      // a key meant for the close question lands on the error that takes its place
    ManagerSpace, // Space on the Event Log Manager's Load Selected
    SubWindow,    // types into an OSC Manager's sub-window, closes it, types into the manager
    Away,         // types into the Marker tool, looks at another program, comes back and types on
    LateKey,      // presses Return in the outcome's first half second while the program is busy
    ManagerError, // an act of the OSC Manager's own fails while the wait runs
    HeldKept,     // a message comes after the outcome held back for the Marker tool
    CloseHeld,    // closes while the share's question and then its outcome are held back
    MessageUp,    // a message of the operator's own act is on screen as the question and outcome come
    OwnError,     // an act of the OSC Manager's own fails while the outcome is held behind it
    CloseOver,    // closes (Ctrl+Q, the title bar) while the outcome is held behind a field
    CloseUnsaved, // closes (Ctrl+Q) with an edit in no file while the outcome is held behind a field
};

// The requests of the waits, as ScriptedShowServer matches them.
const QString kListing = QStringLiteral("GET /changelogs");
const QString kLatest = QStringLiteral("GET /changelogs/latest");
const QString kLink = QStringLiteral("GET /changelogs/[0-9.]+/link");
const QString kFile = QStringLiteral("GET /changelogs/[0-9.]+/file");
const QString kUpload = QStringLiteral("POST /changelogs/[0-9.]+");

// What a wait may take on a loaded two-core machine beyond its own limit.
constexpr qint64 kSlackMs = 4000;
// The limit of the trickle rows; the others keep one far beyond what their steps take.
constexpr auto kTrickleLimit = 3s;
constexpr auto kRowLimit = 30s;
// How far into the song the show must be before a wait ends on it: a rewind to the top
// shows as a playhead below it.
constexpr std::uint32_t kIntoSong = 960;
// The null sink's monitor as recorded (float stereo). How long the show fell silent across the
// end of a wait is printed, not judged: on a loaded machine that measures the machine (the
// render underruns). bench/ui/server_wait_silence.sh collects it over repeated runs.
constexpr int kMonitorRate = 48000;

// Whether any sample of a stereo recording, from `from` on, stands above the noise.
bool SoundIn(const std::vector<float>& stereo, size_t from)
{
    for (size_t at = from; at < stereo.size(); ++at) {
        if (std::fabs(stereo[at]) >= 0.002f)
            return true;
    }
    return false;
}

// The longest run of 10 ms stretches with no sample above the noise in a stereo recording.
int LongestSilenceMs(const std::vector<float>& stereo)
{
    const size_t stretch = kMonitorRate / 100 * 2;
    int quiet = 0;
    int longest = 0;
    for (size_t at = 0; at + stretch <= stereo.size(); at += stretch) {
        const auto loudest = std::max_element(stereo.begin() + at, stereo.begin() + at + stretch,
                                              [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        quiet = std::fabs(*loudest) < 0.002f ? quiet + 1 : 0;
        longest = std::max(longest, quiet);
    }
    return longest * 10;
}

// Whether a key sent now reaches `window`'s own handlers: it has the keys, and a window a
// wait raised unasked is past its first half second with them.
bool TakesKeys(const QWindow* window)
{
    return HasKeys(window) && !window->property("keysGuarded").toBool();
}

QQuickWindow* Manager()
{
    return ShownWindow({}, QStringLiteral("Event Log Manager"));
}

// The question before another log replaces edits that are in no file.
// A picture of the window as the operator sees it, next to the test program (once a run).
void SavePicture(QQuickWindow* window, const char* name)
{
    if (!QTest::qWaitForWindowExposed(window))
        return;
    const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name)
                         + QStringLiteral(".png");
    if (!QFileInfo::exists(path))
        window->grabWindow().save(path);
}

QQuickWindow* EditsPrompt()
{
    return ShownWindow(QStringLiteral("replaceEditsPrompt"));
}

// The question on a close of the main window while it waits for the server.
QQuickWindow* ClosePrompt()
{
    return ShownWindow(QStringLiteral("closeWhileWaitingPrompt"));
}

// The question before a share over a newer server version.
QQuickWindow* SharePrompt()
{
    return ShownWindow(QStringLiteral("shareOverNewerPrompt"));
}

// The row of the manager's server pane that lists `version`, as drawn; null when none is.
QQuickItem* ServerRow(QQuickWindow* manager, const QString& version)
{
    QQuickItem* pane = manager ? manager->findChild<QQuickItem*>(QStringLiteral("serverPane")) : nullptr;
    auto* list = pane ? pane->property("listView").value<QQuickItem*>() : nullptr;
    auto* model = list ? qobject_cast<QAbstractItemModel*>(list->property("model").value<QObject*>()) : nullptr;
    if (!model)
        return nullptr;
    const int role = model->roleNames().key("version", -1);
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->data(model->index(row, 0), role).toString() != version)
            continue;
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
        return item;
    }
    return nullptr;
}

// The launcher's question on a close with unsaved edits: its accept button saves and closes.
QQuickWindow* LauncherPrompt()
{
    for (QQuickWindow* window : VisibleDialogs(nullptr)) {
        if (window->property("acceptButtonText").toString() == QLatin1String("Save and Close"))
            return window;
    }
    return nullptr;
}

// The titles of the windows that come over `main` from now on, in the order they come, each
// time it comes.
class WindowsComing
{
public:
    explicit WindowsComing(QQuickWindow* main)
    {
        QObject::connect(&watch_, &QTimer::timeout, [this, main] {
            const QList<QQuickWindow*> now = VisibleDialogs(main);
            for (QQuickWindow* window : now) {
                if (!up_.contains(window))
                    titles_ << window->property("title").toString();
            }
            up_ = now;
        });
        watch_.start(5);
    }
    const QStringList& Titles() const { return titles_; }

private:
    QTimer watch_;
    QList<QQuickWindow*> up_;
    QStringList titles_;
};

// Watches the show while a wait ends under it: whether it ever stopped playing, and how far
// back its playhead ever stood (relative to the song's top).
class PlayWatch
{
public:
    explicit PlayWatch(std::function<std::shared_ptr<Interface>()> engine)
        : engine_(std::move(engine))
    {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Sample(); });
    }
    void Start()
    {
        stopped_ = false;
        lowest_ = UINT32_MAX;
        largestStep_ = 0;
        back_ = false;
        last_.reset();
        Sample();
        timer_.start();
    }
    void Stop()
    {
        Sample();
        timer_.stop();
    }
    bool EverStopped() const { return stopped_; }
    std::uint32_t Lowest() const { return lowest_; }
    // The largest step forward between two samples, and whether the playhead ever went back:
    // a seek (a marker, a bar) shows as one or the other.
    std::uint32_t LargestStep() const { return largestStep_; }
    bool EverBack() const { return back_; }

private:
    void Sample()
    {
        const std::shared_ptr<Interface> engine = engine_();
        if (!engine)
            return;
        if (!engine->GetIsPlaying() || engine->GetIsPaused())
            stopped_ = true;
        const std::uint32_t tick = engine->GetTickIndex();
        lowest_ = std::min(lowest_, tick - engine->GetCurrentStartTickIndex());
        if (last_) {
            if (tick < *last_)
                back_ = true;
            else
                largestStep_ = std::max(largestStep_, tick - *last_);
        }
        last_ = tick;
    }

    std::function<std::shared_ptr<Interface>()> engine_;
    QTimer timer_;
    bool stopped_ = false;
    std::uint32_t lowest_ = UINT32_MAX;
    std::uint32_t largestStep_ = 0;
    bool back_ = false;
    std::optional<std::uint32_t> last_;
};

} // namespace

Q_DECLARE_METATYPE(Wait)
Q_DECLARE_METATYPE(Meanwhile)
Q_DECLARE_METATYPE(ScriptedShowServer::Act)

class TestServerWaits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void serverWait_data();
    void serverWait();
    void songFailuresComeAsOne();

    // What is typed into a field that a popup or a kept window opens replaces what it shows, at
    // every opening: a slider's value popup, the OSC Manager's New Network window.
    void typedAtEveryOpening_data();
    void typedAtEveryOpening();
    // A tool's own keys after its popups: Return and Escape close the Caesura tool after its
    // value popup, however that closed; Scale Tempo's percent edited through the field's own
    // menu is the percent typed, not the range's floor or ceiling.
    void toolKeysAfterTheirPopups_data();
    void toolKeysAfterTheirPopups();

private:
    // The rows' parts, one per kind of thing done meanwhile.
    void Transport(Wait wait, const QString& route);
    void Edit(Wait wait, const QString& route, const QString& how, const QString& answer);
    void EditAtClick(Wait wait, const QString& how);
    void CloseManager(Wait wait, const QString& route, const QString& how);
    void Close(Wait wait, const QString& route, const QString& how, const QString& answer);
    void Ends(Wait wait, const QString& route, Act act, const QString& title, const QString& text);
    void KeysOver(Wait wait, const QString& route, Act act, const QString& title);
    void ShareOver(const QString& how);
    void TypeOver(Wait wait, const QString& route, Act act, const QString& title, const QString& field,
                  bool playing);
    void Replace();
    void ManagerSpace();
    // `which`: the New Network window or the chosen network's edit; `how` it is closed.
    void SubWindow(const QString& which, const QString& how);
    void Away();
    void LateKey();
    void ManagerError();
    void HeldKept();
    // `how`: "keep" closes again during the upload and keeps waiting.
    void CloseHeld(const QString& how);
    void MessageUp();
    void OwnError();
    // `then`: "play" starts the show through the outcome the close brought.
    void CloseOver(Wait wait, const QString& how, const QString& then);
    void CloseUnsaved();
    // Jump to Bar's field with "12" typed, the keys in it.
    void TypeIntoJump();
    // The Marker tool opened from the edit panel in the first song, its name field with the
    // keys; null with the test failed otherwise.
    QObject* OpenMarkerTool(QPointer<QWindow>* tool);
    // The Caesura tool opened as the edit panel opens it, at `tick` of the show, once it has the
    // keys; its Microshift slider and that slider's value popup. False with the test failed
    // otherwise.
    bool OpenCaesuraTool(int tick, QPointer<QWindow>* tool, QQuickItem** slider, QObject** popup);
    // The OSC Manager from its shortcut, with the keys.
    QQuickWindow* OpenOscManager();
    // Each key typed, waiting until it was handled.
    void TypeKeys(const QStringList& keys);
    // The held window, once it came: answered by Return once it hears keys.
    void AnswerRaised(const QString& title);
    // After typing into `typing` with a window held back: the keys stayed there, the window is
    // still held, and the show did not move from where it stood (`tickBefore`).
    void TypedWhileHeld(const QWindow* typing, std::uint32_t tickBefore);
    // Download Latest Log, its held request and its held window acted on by the cues armed;
    // once they have all run, the show is at rest with the fetched log loaded.
    void LatestEndsAtRest();
    int Held() const { return controller_->GetWaitWindows().Held(); }

    void Start();
    void Quit();
    // The click that starts the wait; returns once its flow has ended (PastFetch: the manager
    // must be open with the row chosen). Sets begun_ just before the click.
    bool Begin(Wait wait);
    // The menu's File entry that names `action` (its objectName), clicked.
    bool ClickFileEntry(const char* action);
    // The Event Log Manager up on a served listing, with the newest server row chosen.
    void OpenManagerOnNewest();
    // A marker in the first song, made as the edit panel makes it.
    void AddMarker(const QString& name);
    bool HasMarker(const QString& name) const;
    // A new newest version on the server: a copy of the installed log named and marked as one
    // major above every version the server and the show folder hold. Returns "N.0".
    QString PublishVersion();
    QString LogLabel() const;
    QStringList ShowFolderFiles() const;
    // The show folder's files that were not there when the row began.
    QStringList NewFilesHere() const;
    bool Playing() const { return engine_->GetIsPlaying() && !engine_->GetIsPaused(); }
    bool Stopped() const { return !engine_->GetIsPlaying() && !engine_->GetIsPaused(); }
    std::uint32_t IntoSong() const { return engine_->GetTickIndex() - engine_->GetCurrentStartTickIndex(); }
    bool Osc(const char* address);
    // Save, Share (the edit bar's and the menu's), Download Latest Log and View Past Logs...
    QList<bool> SavingControls() const;
    bool SaveOn() const { return SavingControls().value(0); }
    bool FetchOn() const { return SavingControls().value(4) && SavingControls().value(5); }
    QString DialogTitle() const;
    QString DialogText() const;
    // The transport while the wait runs: plays, stops and plays again, from the keys and the
    // Stop button when the main window takes input, by OSC when the manager is over it.
    void PlayStopPlay(bool byOsc);
    // Started once the show is well into the song; checked once the wait is over.
    void ExpectPlayingThrough();

    std::unique_ptr<IsolatedDataHome> home_;
    std::unique_ptr<QTemporaryDir> serverRoot_;
    std::unique_ptr<ScriptedShowServer> server_;
    std::filesystem::path dataFolder_;
    QString showFolder_;
    QString logFolder_;
    QByteArray installedLog_;
    int oscPort_ = 0;
    std::unique_ptr<QQmlApplicationEngine> qml_;
    std::unique_ptr<zarn::qt::Launcher> launcher_;
    zarn::qt::MusicalMainController* controller_ = nullptr;
    QQuickWindow* window_ = nullptr;
    std::shared_ptr<Interface> engine_;
    PlainXSession x_;
    Cues cues_;
    std::unique_ptr<PlayWatch> watch_;
    zarn::osc::OscUdpClient osc_;
    QElapsedTimer clock_;
    qint64 begun_ = -1;
    // The longest a wait on the server ran in this row (the controller's own wait, sampled).
    qint64 waitedMs_ = 0;
    std::chrono::milliseconds limit_ = kRowLimit;
    // A share over the newer version each row publishes asks first: answered "Share Anyway"
    // from the mouse, as the operator would, except in the rows about that question.
    QTimer shareAnswerer_;
    bool answerShare_ = true;
    bool answeringShare_ = false;
    // Set per row.
    QString version_;
    QString labelBefore_;
    QStringList filesBefore_;
    int markers_ = 0;
};

void TestServerWaits::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display (run under run_under_xvfb.sh, which needs Xvfb)");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed: the keys must come through the X server");
    if (!g_sink->Started())
        QSKIP(qPrintable(QStringLiteral("no PulseAudio: ") + g_sink->Problem()));
    QString problem;
    QVERIFY2(x_.Prepare(&problem), qPrintable(problem));
    clock_.start();

    home_ = std::make_unique<IsolatedDataHome>();
    serverRoot_ = std::make_unique<QTemporaryDir>();
    QVERIFY(serverRoot_->isValid());
    std::filesystem::copy(CORVANE_DEMO_SERVER_ROOT, serverRoot_->path().toStdString(),
                          std::filesystem::copy_options::recursive);
    logFolder_ = QDir(serverRoot_->path()).filePath(QStringLiteral("changelogs"));
    // The demo's lighting desk moved to a port nobody listens on: tests running beside this
    // one may listen on the desk's usual port.
    {
        QFile log(QDir(logFolder_).filePath(QStringLiteral("lanterns-1.0.logdata")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        installedLog_ = log.readAll();
        log.close();
        QVERIFY(installedLog_.contains("\"port\":53000"));
        QVERIFY(installedLog_.contains("\"version\":{\"major\":1,\"minor\":0}"));
        installedLog_.replace("\"port\":53000", "\"port\":" + QByteArray::number(FreeUdpPort()));
        QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(log.write(installedLog_), installedLog_.size());
    }
    server_ = std::make_unique<ScriptedShowServer>(serverRoot_->path());
    QVERIFY2(server_->Listen(&problem), qPrintable(problem));

    dataFolder_ = std::filesystem::path(home_->path().toStdString()) / "corvane";
    zarn::tools::ShowInstaller::Install(serverRoot_->path().toStdString(), dataFolder_);
    oscPort_ = UseFreeOscPort(dataFolder_);
    {
        cmn::ShowStore store(dataFolder_);
        cmn::ShowRecord record = store.CurrentShowRecord();
        record.apiBaseUrl = server_->BaseUrl().toStdString();
        cmn::ShowStore::Write(dataFolder_, record.id, {record});
        showFolder_ = QString::fromStdString(store.CurrentShowFolder().string());
    }
    // The edition's notice is another test's.
    const QString settings = QString::fromStdString((dataFolder_ / "general_settings.zarn").string());
    zarn::AppSettings(std::make_unique<QSettings>(settings, QSettings::IniFormat))
        .SetShowDialog(QString::fromLatin1(zarn::qt::EditionNotices::kNeverShowKey), false);
    watch_ = std::make_unique<PlayWatch>([this] { return engine_; });
    QObject::connect(&shareAnswerer_, &QTimer::timeout, [this] {
        QQuickWindow* prompt = answerShare_ && !answeringShare_ ? SharePrompt() : nullptr;
        if (!prompt || !HasKeys(prompt))
            return;
        answeringShare_ = true;
        QVERIFY(x_.Click(FindItem(prompt, "acceptButton")));
        answeringShare_ = false;
    });
    shareAnswerer_.start(10);
    // A failed row ends its wait at once: every request cut off, every prompt answered as
    // the harmless answer would (its close).
    cues_.rescue = [this] {
        server_->CutOff();
        server_->On(QStringLiteral(".*"), Act::Fail);
        for (QQuickWindow* dialog : VisibleDialogs(window_)) {
            if (dialog == ClosePrompt() || dialog == EditsPrompt() || dialog == SharePrompt())
                dialog->close();
        }
        // A question held back while a field had the keys is answered unshown.
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            const QString name = window->objectName();
            if (!window->isVisible()
                && (name == QLatin1String("closeWhileWaitingPrompt") || name == QLatin1String("replaceEditsPrompt")
                    || name == QLatin1String("shareOverNewerPrompt")))
                QMetaObject::invokeMethod(window, "escapeAction");
        }
    };

    QVERIFY(x_.ParkPointer());
    Start();
    // The start-up's check, served whole, fetched the show's log: its notice, answered from
    // the keyboard.
    QQuickWindow* notice = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((notice = OnlyDialog(window_)), 15000);
    QCOMPARE(notice->property("title").toString(), QStringLiteral("Files Were Updated"));
    QTRY_VERIFY(HasKeys(notice));
    QVERIFY(x_.Key(QStringLiteral("Return")));
    QTRY_VERIFY(VisibleDialogs(window_).isEmpty());
    QTRY_VERIFY(HasKeys(window_));
    QVERIFY(Stopped());
}

void TestServerWaits::cleanupTestCase()
{
    cues_.Clear();
    Quit();
}

void TestServerWaits::Start()
{
    StartProgram(qml_, launcher_, controller_, window_, engine_);
}

void TestServerWaits::Quit()
{
    StopProgram(qml_, launcher_, controller_, window_, engine_);
}

void TestServerWaits::init()
{
    QVERIFY(window_);
    server_->Reset();
    cues_.Clear();
    limit_ = kRowLimit;
    answerShare_ = true;
    controller_->SetServerTimeLimit(limit_);
    controller_->SetShareTimeout(zarn::qt::MusicalMainController::kShareTimeout);
    // Every row starts with nothing unsaved; a marker an earlier row left in the engine is
    // none of this row's business.
    controller_->GetEditController()->MarkChangeLogSavedAndUploaded();
    version_ = PublishVersion();
    QVERIFY(!version_.isEmpty());
    labelBefore_ = LogLabel();
    filesBefore_ = ShowFolderFiles();
    begun_ = -1;
    waitedMs_ = 0;
    QVERIFY(x_.ParkPointer());
    QTRY_VERIFY(HasKeys(window_));
}

void TestServerWaits::cleanup()
{
    cues_.Clear();
    watch_->Stop();
    if (!window_)
        return;
    // Never by itself: a row that ends the run takes that back where it checks it.
    const bool ended = RunEnded();
    // Every row starts on a stopped show with no window over the main one. The windows go as
    // the operator would close them: the one on top, once it has the keys; a window closed
    // before its first activation came would leave the keys with nobody.
    for (int left = 10; left > 0 && !VisibleDialogs(window_).isEmpty(); --left) {
        QWindow* top = QGuiApplication::modalWindow();
        if (!top || !top->isVisible())
            top = VisibleDialogs(window_).constLast();
        QVERIFY2(Until([&] { return HasKeys(top); }, 5000),
                 qPrintable(QStringLiteral("the window on top does not take the keys: ") + top->title()));
        top->close();
    }
    // Jump to Bar left open by a row is left as the operator would: by Escape.
    QObject* jump = window_->findChild<QObject*>(QStringLiteral("jumpToBar"));
    QObject* popup = jump ? jump->property("popup").value<QObject*>() : nullptr;
    if (popup && popup->property("opened").toBool()) {
        QVERIFY(Until([&] { return HasKeys(window_); }, 5000));
        QVERIFY(x_.Key(QStringLiteral("Escape")));
        QTRY_VERIFY(!popup->property("visible").toBool());
    }
    if (!Stopped())
        QMetaObject::invokeMethod(window_, "stop");
    QTRY_VERIFY_WITH_TIMEOUT(Stopped(), 10000);
    QTRY_VERIFY(VisibleDialogs(window_).isEmpty());
    QTRY_VERIFY(!controller_->GetServerWait());
    server_->Reset();
    QVERIFY2(!ended, "the run was ended");
}

QString TestServerWaits::PublishVersion()
{
    int newest = 2;
    const QRegularExpression named(QStringLiteral("^lanterns-(\\d+)\\.\\d+\\.logdata"));
    // Only the installed and the enciphered versions and this row's stay on the server: the
    // manager's list then shows this row's without scrolling.
    for (const QString& name : QDir(logFolder_).entryList(QDir::Files)) {
        const auto match = named.match(name);
        if (!match.hasMatch())
            continue;
        newest = std::max(newest, match.captured(1).toInt());
        if (name != QLatin1String("lanterns-1.0.logdata") && name != QLatin1String("lanterns-2.0.logdata.enc"))
            QFile::remove(QDir(logFolder_).filePath(name));
    }
    for (const QString& name : QDir(showFolder_).entryList(QDir::Files | QDir::Hidden)) {
        const auto match = named.match(name);
        if (match.hasMatch())
            newest = std::max(newest, match.captured(1).toInt());
    }
    const int major = newest + 1;
    QByteArray log = installedLog_;
    log.replace("\"version\":{\"major\":1,\"minor\":0}",
                "\"version\":{\"major\":" + QByteArray::number(major) + ",\"minor\":0}");
    QFile file(QDir(logFolder_).filePath(QStringLiteral("lanterns-%1.0.logdata").arg(major)));
    if (!file.open(QIODevice::WriteOnly) || file.write(log) != log.size())
        return {};
    return QStringLiteral("%1.0").arg(major);
}

QString TestServerWaits::LogLabel() const
{
    QObject* panel = window_->findChild<QObject*>(QStringLiteral("editPanelControl"));
    return panel ? panel->property("logVersionText").toString() : QString();
}

QStringList TestServerWaits::ShowFolderFiles() const
{
    QStringList names = QDir(showFolder_).entryList(QDir::Files | QDir::Hidden);
    // The record of what the logs descend from: written at the start's download, and again by
    // every row that shares or fetches.
    names.removeAll(QLatin1String(cmn::LogLineage::kFileName));
    names.sort();
    return names;
}

bool TestServerWaits::Osc(const char* address)
{
    return osc_.send(QString::fromLatin1(address), QHostAddress::LocalHost, oscPort_);
}

QStringList TestServerWaits::NewFilesHere() const
{
    QStringList names = ShowFolderFiles();
    for (const QString& name : filesBefore_)
        names.removeAll(name);
    return names;
}

QList<bool> TestServerWaits::SavingControls() const
{
    QList<bool> enabled;
    QObject* editBar = window_->findChild<QObject*>(QStringLiteral("editBar"));
    for (const char* alias : {"saveControl", "shareControl"}) {
        auto* button = editBar ? editBar->property(alias).value<QQuickItem*>() : nullptr;
        enabled << (button && button->isEnabled());
    }
    QObject* menu = window_->property("menu").value<QObject*>();
    for (const char* name : {"saveAction", "shareAction", "downloadLatestLogAction", "viewPastLogsAction"}) {
        QObject* action = menu ? menu->findChild<QObject*>(QLatin1String(name)) : nullptr;
        enabled << (action && action->property("enabled").toBool());
    }
    return enabled;
}

QString TestServerWaits::DialogTitle() const
{
    zarn::qt::DialogController* dialog = controller_->GetCurrentDialog();
    auto* window = qobject_cast<QWindow*>(dialog ? dialog->GetQmlObject() : nullptr);
    return window && window->isVisible() ? window->property("title").toString() : QString();
}

QString TestServerWaits::DialogText() const
{
    zarn::qt::DialogController* dialog = controller_->GetCurrentDialog();
    return dialog && dialog->GetQmlObject() ? dialog->GetQmlObject()->property("text").toString() : QString();
}

void TestServerWaits::AddMarker(const QString& name)
{
    zarn::qt::EditController* edit = controller_->GetEditController();
    QVERIFY(edit);
    const auto& engine = edit->GetPlayer();
    const std::uint32_t tick =
        engine->GetBarBeatByTick(edit->GetShowManager()->GetSongStartTickIndex("1") + 1920 * 3).tick();
    ++markers_;
    edit->onZarnMakeEvent(CL::Marker(tick + static_cast<std::uint32_t>(markers_), name.toStdString(),
                                     "E-wait-" + std::to_string(markers_)));
    QVERIFY(controller_->HasUnsavedChanges());
}

bool TestServerWaits::HasMarker(const QString& name) const
{
    for (cmn::ZarnEvent* marker : engine_->GetMarkers()) {
        if (marker && marker->value() == name.toStdString())
            return true;
    }
    return false;
}

bool TestServerWaits::ClickFileEntry(const char* action)
{
    QObject* menuItem = window_->property("menu").value<QObject*>();
    QObject* menu = menuItem ? menuItem->property("popupMenu").value<QObject*>() : nullptr;
    QQuickItem* icon = menuItem ? menuItem->findChild<QQuickItem*>(QStringLiteral("menuIcon")) : nullptr;
    if (!menu || !icon || !x_.Click(icon))
        return false;
    QQuickItem* file = MenuEntry(menu, QStringLiteral("File"));
    QObject* fileMenu = file ? file->property("subMenu").value<QObject*>() : nullptr;
    if (!fileMenu || !x_.Click(file, menu) || !Until([&] { return fileMenu->property("opened").toBool(); }))
        return false;
    for (int i = 0; i < fileMenu->property("count").toInt(); ++i) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(fileMenu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
        QObject* bound = entry ? entry->property("action").value<QObject*>() : nullptr;
        if (bound && bound->objectName() == QLatin1String(action)) {
            begun_ = clock_.elapsed();
            return x_.Click(entry, fileMenu);
        }
    }
    qWarning("no File entry for %s", action);
    return false;
}

bool TestServerWaits::Begin(Wait wait)
{
    // A wait that outlasts its limit by far fails the row and is cut off, instead of holding
    // the run for as long as the server would trickle.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [this] {
        QTest::qFail("the wait outlasted its limit", __FILE__, __LINE__);
        cues_.rescue();
    });
    watchdog.start(std::chrono::milliseconds(limit_) + 15s);
    QElapsedTimer span;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        if (!controller_->GetServerWait())
            return span.invalidate();
        if (!span.isValid())
            span.start();
        waitedMs_ = std::max(waitedMs_, span.elapsed());
    });
    sample.start(2);
    switch (wait) {
    case Wait::Share: {
        QObject* editBar = window_->findChild<QObject*>(QStringLiteral("editBar"));
        auto* share = editBar ? editBar->property("shareControl").value<QQuickItem*>() : nullptr;
        if (!share || !Until([&] { return share->isEnabled(); }, 5000))
            return false;
        begun_ = clock_.elapsed();
        return x_.Click(share);
    }
    case Wait::Latest:
        return ClickFileEntry("downloadLatestLogAction");
    case Wait::PastList:
        return ClickFileEntry("viewPastLogsAction");
    case Wait::PastFetch: {
        QQuickWindow* manager = Manager();
        QQuickItem* load = manager ? FindItem(manager, "loadSelectedButton") : nullptr;
        if (!load || !load->isEnabled())
            return false;
        begun_ = clock_.elapsed();
        return x_.Click(load);
    }
    }
    return false;
}

void TestServerWaits::OpenManagerOnNewest()
{
    QVERIFY(Begin(Wait::PastList));
    QQuickWindow* manager = nullptr;
    QTRY_VERIFY((manager = Manager()));
    QVERIFY(QTest::qWaitForWindowExposed(manager));
    QQuickItem* row = nullptr;
    QTRY_VERIFY((row = ServerRow(manager, version_)));
    QVERIFY(x_.Click(row));
    QTRY_VERIFY(FindItem(manager, "loadSelectedButton")->isEnabled());
    server_->Reset();
}

void TestServerWaits::PlayStopPlay(bool byOsc)
{
    if (byOsc) {
        // The manager is modal: the main window's keys and buttons are out of reach.
        QVERIFY(Osc("/zarn/go"));
    } else {
        QVERIFY(x_.Key(QStringLiteral("space")));
    }
    QVERIFY2(Until([&] { return Playing(); }, 5000), "the show did not start while the server was waited for");
    if (byOsc) {
        QVERIFY(Osc("/zarn/stop"));
    } else {
        QVERIFY(x_.Click(FindItem(window_, "stopButton")));
        QVERIFY(x_.ParkPointer());
    }
    QVERIFY2(Until([&] { return Stopped(); }, 5000), "the show did not stop while the server was waited for");
    QVERIFY(Osc("/zarn/go"));
    QVERIFY2(Until([&] { return Playing(); }, 5000), "GO did not start the show while the server was waited for");
    QVERIFY2(Until([&] { return IntoSong() >= kIntoSong; }, 10000), "the playhead did not move");
    watch_->Start();
}

void TestServerWaits::ExpectPlayingThrough()
{
    // A while of playing after the wait has ended, then what the show did across it.
    const std::uint32_t atEnd = IntoSong();
    QVERIFY2(Until([&] { return !Playing() || IntoSong() >= atEnd + 480 || IntoSong() < kIntoSong; }, 10000),
             "the playhead stood still after the wait");
    watch_->Stop();
    QVERIFY2(!watch_->EverStopped(), "the show stopped when the wait ended");
    QVERIFY2(watch_->Lowest() >= kIntoSong,
             qPrintable(QStringLiteral("the playhead went back to %1 ticks into the song").arg(watch_->Lowest())));
    QVERIFY(Playing());
}

void TestServerWaits::serverWait_data()
{
    QTest::addColumn<Wait>("wait");
    QTest::addColumn<Meanwhile>("meanwhile");
    // The request the server scripts (the others are served) and what it does to it.
    QTest::addColumn<QString>("route");
    QTest::addColumn<Act>("act");
    // How the operator acts or answers (by group), and the message the wait ends with.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    using M = Meanwhile;
    const auto row = [](const char* name, Wait wait, Meanwhile meanwhile, const QString& route, Act act,
                        const QString& how = {}, const QString& answer = {}, const QString& title = {},
                        const QString& text = {}) {
        QTest::newRow(name) << wait << meanwhile << route << act << how << answer << title << text;
    };

    // The transport during each wait, which then ends while the show plays: a wait that takes
    // no input; a share whose save and reload (held at its listing, so they come after), a
    // fetch's load, or the manager's listing that stops, rewinds or silences the show (the
    // engine's state, the playhead, and the null sink's monitor); Save, Share and the fetches
    // left on during a wait, or off after it.
    row("share, listing held: transport", Wait::Share, M::Transport, kListing, Act::Hold);
    row("latest, file held: transport", Wait::Latest, M::Transport, kFile, Act::Hold);
    row("past list, held: OSC transport", Wait::PastList, M::Transport, kListing, Act::Hold);
    row("past fetch, file held: OSC transport", Wait::PastFetch, M::Transport, kFile, Act::Hold);

    // An edit made while the wait runs: a share that marks it saved or shared, or puts it in
    // the shared file; a fetch that loads over it unasked, loads on Keep, keeps its file on
    // Keep (manager), or on Discard does not load or leaves Save on over the file loaded. The
    // answers by the buttons and by Escape.
    row("share, upload held: edit", Wait::Share, M::Edit, kUpload, Act::Hold);
    row("latest, file held: edit, discard at click, keep at end", Wait::Latest, M::Edit, kFile, Act::Hold, "button",
        "keep");
    row("latest, file held: edit, discard at end", Wait::Latest, M::Edit, kFile, Act::Hold, "button", "discard");
    row("past fetch, file held: edit, Escape keeps at end", Wait::PastFetch, M::Edit, kFile, Act::Hold, "Escape",
        "keep");
    row("past fetch, file held: edit, discard at end", Wait::PastFetch, M::Edit, kFile, Act::Hold, "button",
        "discard");
    // The question at the end comes unasked, maybe while the operator types into another
    // window: Return and Enter keep the edits, as Escape does.
    row("latest, file held: edit, Return keeps at end", Wait::Latest, M::Edit, kFile, Act::Hold, "Return", "keep");
    row("past fetch, file held: edit, Enter keeps at end", Wait::PastFetch, M::Edit, kFile, Act::Hold, "KP_Enter",
        "keep");

    // Unsaved edits when the wait would start: a fetch that does not ask, or asks and sends
    // its requests all the same. The keep answers: the title bar's close, Escape.
    row("latest: edit before, title bar keeps", Wait::Latest, M::EditAtClick, {}, Act::Serve, "title bar");
    row("past fetch: edit before, Escape keeps", Wait::PastFetch, M::EditAtClick, {}, Act::Serve, "Escape");
    row("latest: edit before, Return keeps", Wait::Latest, M::EditAtClick, {}, Act::Serve, "Return");
    row("past fetch: edit before, Enter keeps", Wait::PastFetch, M::EditAtClick, {}, Act::Serve, "KP_Enter");

    // The manager closed while its listing or download waits (Escape, the title bar): a
    // request that runs on, a manager shown again when the listing returns, a download loaded
    // or its file left behind after the close, a main window that stays blocked; and Ctrl+Q,
    // which the modal manager keeps from the main window.
    row("past list, held: manager closed by Escape", Wait::PastList, M::CloseManager, kListing, Act::Hold, "Escape");
    row("past fetch, file held: manager closed by title bar", Wait::PastFetch, M::CloseManager, kFile, Act::Hold,
        "title bar");

    // The main window closed while a share or a fetch waits, by each way there is: a close
    // held until the wait ends, or not offered at once; Keep that ends the wait; Stop that
    // does not cancel, acts on the answer after, closes without asking about unsaved edits
    // (share) or does not close (fetch); a prompt that stays, or a close carried out later
    // unasked, when the wait ends under it, by success or by failure.
    row("share, listing held: title bar, keep waiting", Wait::Share, M::Close, kListing, Act::Hold, "title bar",
        "keep");
    row("share, upload held: Ctrl+Q, stop", Wait::Share, M::Close, kUpload, Act::Hold, "ctrl+q", "stop");
    row("share, listing held: Ctrl+Q, fails under the prompt", Wait::Share, M::Close, kListing, Act::Hold, "ctrl+q",
        "lapse");
    row("latest, newest held: menu Quit, Escape keeps waiting", Wait::Latest, M::Close, kLatest, Act::Hold, "menu",
        "Escape");
    row("latest, link held: Ctrl+Q, stop", Wait::Latest, M::Close, kLink, Act::Hold, "ctrl+q", "stop");
    row("latest, file held: Ctrl+Q, ends under the prompt", Wait::Latest, M::Close, kFile, Act::Hold, "ctrl+q",
        "lapse");
    // Return and Enter on the close question keep waiting: the run never ends on a stray key.
    row("share, upload held: Ctrl+Q, Return keeps waiting", Wait::Share, M::Close, kUpload, Act::Hold, "ctrl+q",
        "Return");
    row("latest, link held: title bar, Enter keeps waiting", Wait::Latest, M::Close, kLink, Act::Hold, "title bar",
        "KP_Enter");

    // The show plays through the wait; the window its end raises (the message, the question
    // about edits made meanwhile) takes the keys, and Space, Shift+Space and Right still act on
    // the show while it is up; it stays until it is answered.
    row("share: transport keys over Share Complete", Wait::Share, M::KeysOver, kUpload, Act::Serve, {}, {},
        "Share Complete");
    row("latest: transport keys over Download successful", Wait::Latest, M::KeysOver, kFile, Act::Serve, {}, {},
        "Download successful");
    row("latest: transport keys over the edits question", Wait::Latest, M::KeysOver, kFile, Act::Serve, {}, {},
        "Unsaved Changes");
    row("past fetch: transport keys over Download Error", Wait::PastFetch, M::KeysOver, kFile, Act::Fail, {}, {},
        "Download Error");
    row("share: transport keys over the upload's error", Wait::Share, M::KeysOver, kUpload, Act::Fail, {}, {},
        "Save and Share Failed");

    // A share over the newer version on the server asks first; Return and Escape upload nothing.
    row("share over a newer version: Return shares nothing", Wait::Share, M::ShareOver, {}, Act::Serve, "Return");
    row("share over a newer version: Escape shares nothing", Wait::Share, M::ShareOver, {}, Act::Serve, "Escape");
    row("share over a newer version: Share Anyway", Wait::Share, M::ShareOver, {}, Act::Serve, "button");

    // A window the wait's end raises never takes the keys from a text field: the operator types
    // into the Marker tool's name, or into Jump to Bar's field in the main window, as the wait
    // ends, at rest and with the show playing. Every key goes into the field and none acts on
    // the show; the window comes once the field is left (Escape), and Return answers it as it
    // would have at rest.
    struct Kind
    {
        const char* name;
        Wait wait;
        QString route;
        Act act;
        const char* title;
    };
    const Kind kinds[] = {
        {"Share Complete", Wait::Share, kUpload, Act::Serve, "Share Complete"},
        {"the upload's error", Wait::Share, kUpload, Act::Fail, "Save and Share Failed"},
        {"the question over a newer version", Wait::Share, kListing, Act::Serve, "Newer Log on the Server"},
        {"Download successful", Wait::Latest, kFile, Act::Serve, "Download successful"},
        {"the edits question", Wait::Latest, kFile, Act::Serve, "Unsaved Changes"},
        {"Download Error", Wait::Latest, kFile, Act::Fail, "Download Error"},
    };
    for (const Kind& kind : kinds) {
        for (const char* field : {"marker", "jump"}) {
            for (const char* state : {"rest", "playing"}) {
                const QByteArray name = QByteArray(kind.wait == Wait::Share ? "share" : "latest") + ": typing into "
                                        + (QByteArray(field) == "marker" ? "the Marker tool" : "Jump to Bar")
                                        + " as " + kind.name + " comes, " + (QByteArray(state) == "rest" ? "at rest" : "playing");
                row(name.constData(), kind.wait, M::TypeOver, kind.route, kind.act, QString::fromLatin1(field),
                    QString::fromLatin1(state), QString::fromLatin1(kind.title));
            }
        }
    }
    // The share's listing ends at its limit under "Waiting for the Server": the Return meant for
    // Keep Waiting does not answer the error that takes its place.
    row("share, listing held: a key meant for the close question", Wait::Share, M::Replace, kListing, Act::Hold);
    // Space is the GO key: on the Event Log Manager's Load Selected it loads nothing.
    row("past list: Space on Load Selected", Wait::PastList, M::ManagerSpace, {}, Act::Serve);

    // The held window waits for the tool to close, not for a blink of the focus: a sub-window of
    // the OSC Manager closed (the focus with nobody until the manager has it back), the program
    // left for another and come back to. Typing after each stays in its field, the show
    // untouched.
    row("latest: the OSC Manager's New Network cancelled while held", Wait::Latest, M::SubWindow, kFile, Act::Hold,
        "new", "cancel");
    row("latest: the OSC Manager's network edit cancelled while held", Wait::Latest, M::SubWindow, kFile, Act::Hold,
        "edit", "cancel");
    row("latest: the OSC Manager's New Network closed by its title bar while held", Wait::Latest, M::SubWindow,
        kFile, Act::Hold, "new", "title bar");
    row("latest: another program looked at while held over the Marker tool", Wait::Latest, M::Away, kFile,
        Act::Hold);
    // A Return pressed in the outcome's first half second, read after it: still not an answer.
    row("latest: a key pressed early, read late", Wait::Latest, M::LateKey, {}, Act::Serve);
    // Only the flow's own outcome is held: the operator's own act in a manager says at once how
    // it failed; a message coming after a held outcome waits behind it; a close chosen meanwhile
    // waits until the outcome has been read.
    row("latest: the OSC Manager's own error while waiting", Wait::Latest, M::ManagerError, kFile, Act::Hold);
    row("share: the upload's error held, a message after it", Wait::Share, M::HeldKept, kUpload, Act::Hold);
    row("share: closed while its question and outcome are held", Wait::Share, M::CloseHeld, kListing, Act::Hold);
    // A message on screen is never taken away: the wait's question and its outcome come after
    // it, in order. The operator's own error comes at once over the manager an outcome is held
    // behind, and the outcome keeps its turn. A close chosen while an outcome is held behind a
    // field shows it, and the run ends once it has been read.
    row("latest: a message on screen as the question and outcome come", Wait::Latest, M::MessageUp, kFile,
        Act::Hold);
    row("latest: the OSC Manager's own error while the outcome is held", Wait::Latest, M::OwnError, kFile,
        Act::Hold);
    row("share fails: Ctrl+Q over the held outcome", Wait::Share, M::CloseOver, kUpload, Act::Fail, "ctrl+q");
    row("share fails: the title bar over the held outcome", Wait::Share, M::CloseOver, kUpload, Act::Fail,
        "title bar");
    row("latest: Ctrl+Q over the held outcome", Wait::Latest, M::CloseOver, kFile, Act::Serve, "ctrl+q");
    row("latest: the title bar over the held outcome", Wait::Latest, M::CloseOver, kFile, Act::Serve,
        "title bar");
    // The close lapses once the operator goes on working: the show started through the outcome
    // the close brought, Keep Waiting on a close during the upload after one over the held
    // question. The run goes on, the show plays.
    row("latest: the show started after Ctrl+Q over the held outcome", Wait::Latest, M::CloseOver, kFile,
        Act::Serve, "ctrl+q", "play");
    row("share: Keep Waiting after a close over the held question", Wait::Share, M::CloseHeld, kListing, Act::Hold,
        "keep");
    // With an edit made while the upload waited (in neither file) and a message in line behind
    // the outcome: each message comes once, then the question about the unsaved edit, once.
    row("share fails: Ctrl+Q with an unsaved edit over the held outcome", Wait::Share, M::CloseUnsaved, kUpload,
        Act::Fail);

    // The server alone decides: a trickle that outlasts every inactivity timeout (only the
    // overall limit ends it; one row per wait, each on its own transport path), an error
    // answer whose message must reach the operator, a cut answer that must not be taken for
    // a whole one or leave a partial file. Then the operator goes on from the keyboard.
    const QString within = QStringLiteral("The server did not finish within %1 s.").arg(kTrickleLimit.count());
    const QString failure = QString::fromLatin1(ScriptedShowServer::kFailureText);
    const QString download = QStringLiteral("Log failed to download.");
    // The upload went out whole before the answer trickled or was cut: the server may have
    // stored it, and the message says so.
    const QString mayHave = QStringLiteral("; it may have stored them all the same.");
    row("share: upload trickles", Wait::Share, M::Nothing, kUpload, Act::Trickle, {}, {}, "Save and Share Failed",
        "The edits failed to upload. " + within.chopped(1) + mayHave);
    row("latest: file trickles", Wait::Latest, M::Nothing, kFile, Act::Trickle, {}, {}, "Download Error", download);
    // Reached, and too slow: said so, not "could not be reached".
    row("past list: listing trickles", Wait::PastList, M::Nothing, kListing, Act::Trickle, {}, {}, {},
        QStringLiteral("The server did not answer within %1 s.").arg(kTrickleLimit.count()));
    row("past fetch: file trickles", Wait::PastFetch, M::Nothing, kFile, Act::Trickle, {}, {}, "Download Error",
        download);
    row("share: listing fails", Wait::Share, M::Nothing, kListing, Act::Fail, {}, {}, "Server Error on Save",
        "Failed to get current log on server.");
    row("latest: newest fails", Wait::Latest, M::Nothing, kLatest, Act::Fail, {}, {}, "Download Error", failure);
    row("past list: listing fails", Wait::PastList, M::Nothing, kListing, Act::Fail, {}, {}, {}, failure);
    row("past fetch: link fails", Wait::PastFetch, M::Nothing, kLink, Act::Fail, {}, {}, "Download Error", failure);
    row("share: upload cut", Wait::Share, M::Nothing, kUpload, Act::Cut, {}, {}, "Save and Share Failed",
        mayHave);
    row("latest: file cut", Wait::Latest, M::Nothing, kFile, Act::Cut, {}, {}, "Download Error", download);
    row("past fetch: file cut", Wait::PastFetch, M::Nothing, kFile, Act::Cut, {}, {}, "Download Error", download);
}

void TestServerWaits::serverWait()
{
    QFETCH(Wait, wait);
    QFETCH(Meanwhile, meanwhile);
    QFETCH(QString, route);
    QFETCH(Act, act);
    QFETCH(QString, how);
    QFETCH(QString, answer);
    QFETCH(QString, title);
    QFETCH(QString, text);
    if (wait == Wait::PastFetch) {
        OpenManagerOnNewest();
        if (QTest::currentTestFailed())
            return;
    }
    switch (meanwhile) {
    case Meanwhile::Transport:
        Transport(wait, route);
        break;
    case Meanwhile::Edit:
        Edit(wait, route, how, answer);
        break;
    case Meanwhile::EditAtClick:
        EditAtClick(wait, how);
        break;
    case Meanwhile::CloseManager:
        CloseManager(wait, route, how);
        break;
    case Meanwhile::Close:
        Close(wait, route, how, answer);
        break;
    case Meanwhile::Nothing:
        Ends(wait, route, act, title, text);
        break;
    case Meanwhile::KeysOver:
        KeysOver(wait, route, act, title);
        break;
    case Meanwhile::ShareOver:
        ShareOver(how);
        break;
    case Meanwhile::TypeOver:
        TypeOver(wait, route, act, title, how, answer == QLatin1String("playing"));
        break;
    case Meanwhile::Replace:
        Replace();
        break;
    case Meanwhile::ManagerSpace:
        ManagerSpace();
        break;
    case Meanwhile::SubWindow:
        SubWindow(how, answer);
        break;
    case Meanwhile::Away:
        Away();
        break;
    case Meanwhile::LateKey:
        LateKey();
        break;
    case Meanwhile::ManagerError:
        ManagerError();
        break;
    case Meanwhile::HeldKept:
        HeldKept();
        break;
    case Meanwhile::CloseHeld:
        CloseHeld(how);
        break;
    case Meanwhile::MessageUp:
        MessageUp();
        break;
    case Meanwhile::OwnError:
        OwnError();
        break;
    case Meanwhile::CloseOver:
        CloseOver(wait, how, answer);
        break;
    case Meanwhile::CloseUnsaved:
        CloseUnsaved();
        break;
    }
    if (QTest::currentTestFailed())
        return;
    qInfo("the longest wait on the server ran %lld ms", waitedMs_);
    QVERIFY2(waitedMs_ <= std::chrono::milliseconds(limit_).count() + kSlackMs, "a wait outlasted its limit");
}

void TestServerWaits::Transport(Wait wait, const QString& route)
{
    server_->On(route, Act::Hold, 1);
    if (wait == Wait::Share)
        controller_->GetEditController()->MarkChangeLogModified();
    const bool modal = wait == Wait::PastList || wait == Wait::PastFetch;
    // What the null sink plays, from before the wait ends until after.
    std::unique_ptr<PulseProbe> monitor;
    std::vector<float> heard;
    const auto listen = [&] {
        const std::vector<float> more = monitor->Take();
        heard.insert(heard.end(), more.begin(), more.end());
    };
    cues_.Add(QStringLiteral("the held request"), [&] { return server_->HeldCount() > 0; }, [&] {
        QCOMPARE(SavingControls(), QList<bool>(6, false));
        // The menu went when its entry started the wait; the manager loads nothing meanwhile.
        QObject* menu = window_->property("menu").value<QObject*>()->property("popupMenu").value<QObject*>();
        QVERIFY2(!menu->property("visible").toBool(), "the menu stayed open over the wait");
        if (modal) {
            QQuickItem* load = Manager() ? FindItem(Manager(), "loadSelectedButton") : nullptr;
            QVERIFY(load);
            QVERIFY2(!load->isEnabled(), "Load Selected was on while the manager waited for the server");
        }
        PlayStopPlay(modal);
        monitor = std::make_unique<PulseProbe>();
        QVERIFY2(monitor->Connected(), monitor->Problem().c_str());
        QVERIFY(monitor->Record("corvane_null.monitor", kMonitorRate));
        QVERIFY(Until([&] { return listen(), heard.size() >= kMonitorRate / 2; }, 5000));
        server_->Release();
    });
    QVERIFY(Begin(wait));
    QVERIFY2(cues_.Pending().isEmpty(), qPrintable(cues_.Pending().join(", ")));
    if (QTest::currentTestFailed())
        return;
    ExpectPlayingThrough();
    // Half a second more of what the sink plays; the song has no rest that long.
    listen();
    const size_t atEnd = heard.size();
    QVERIFY(Until([&] { return listen(), heard.size() >= atEnd + kMonitorRate; }, 5000));
    qInfo("the sink played %zu ms across the end of the wait, silent for at most %d ms at a time",
          heard.size() / 2 * 1000 / kMonitorRate, LongestSilenceMs(heard));
    QVERIFY2(SoundIn(heard, atEnd), "the show was silent after the wait ended");
    // Each wait ended as it does at rest.
    switch (wait) {
    case Wait::Share:
        QCOMPARE(DialogTitle(), QStringLiteral("Share Complete"));
        break;
    case Wait::Latest:
        QCOMPARE(DialogTitle(), QStringLiteral("Download successful"));
        QCOMPARE(LogLabel(), "Log v" + version_);
        break;
    case Wait::PastList: {
        QVERIFY2(ServerRow(Manager(), version_), "the manager does not list the server's newest version");
        break;
    }
    case Wait::PastFetch:
        QCOMPARE(LogLabel(), "Log v" + version_);
        QTRY_VERIFY(!Manager());
        break;
    }
    QVERIFY(FetchOn());
}

void TestServerWaits::Edit(Wait wait, const QString& route, const QString& how, const QString& answer)
{
    server_->On(route, Act::Hold, 1);
    const QString before = QStringLiteral("Marker before %1").arg(QTest::currentDataTag());
    const QString during = QStringLiteral("Marker during %1").arg(QTest::currentDataTag());
    const bool keep = answer == QLatin1String("keep");
    // The share needs edits to share; the fetch of the latest log asks about them first.
    if (wait == Wait::Share || (wait == Wait::Latest && keep)) {
        AddMarker(before);
        if (QTest::currentTestFailed())
            return;
    }
    if (wait == Wait::Latest && keep) {
        cues_.Add(QStringLiteral("the prompt at the click"), EditsPrompt,
                  [this] { QVERIFY(x_.Click(FindItem(EditsPrompt(), "acceptButton"))); });
    }
    cues_.Add(QStringLiteral("the held request"), [&] { return server_->HeldCount() > 0; }, [&] {
        AddMarker(during);
        server_->Release();
    });
    if (wait != Wait::Share) {
        // Asked again at the end of the wait: the log was edited meanwhile.
        cues_.Add(QStringLiteral("the prompt at the end"), EditsPrompt, [&] {
            QQuickWindow* prompt = EditsPrompt();
            SavePicture(prompt, "server-waits-edits-prompt");
            QCOMPARE(prompt->property("title").toString(), QStringLiteral("Unsaved Changes"));
            QCOMPARE(prompt->property("acceptButtonText").toString(), QStringLiteral("Discard Edits and Load"));
            QCOMPARE(prompt->property("cancelButtonText").toString(), QStringLiteral("Keep Edits"));
            if (how == QLatin1String("button")) {
                QVERIFY(x_.Click(FindItem(prompt, keep ? "cancelButton" : "acceptButton")));
            } else {
                // Escape, Return and Enter: each keeps the edits.
                QVERIFY(Until([&] { return TakesKeys(prompt); }, 5000));
                QVERIFY(x_.Key(how));
            }
        });
    }
    QVERIFY(Begin(wait));
    QVERIFY2(cues_.Pending().isEmpty(), qPrintable(cues_.Pending().join(", ")));
    if (QTest::currentTestFailed())
        return;
    const auto& model = controller_->GetEditController()->GetEditModel();
    if (wait == Wait::Share) {
        // Shared without the edit made during the upload: it stays unsaved and unshared.
        QCOMPARE(DialogTitle(), QStringLiteral("Share Complete"));
        const QStringList saved = NewFilesHere();
        QCOMPARE(saved.size(), 1);
        const QByteArray shared = ReadAll(QDir(showFolder_).filePath(saved.first()));
        QVERIFY(shared.contains(before.toUtf8()));
        QVERIFY2(!shared.contains(during.toUtf8()), "the edit made during the upload is in the shared file");
        QVERIFY(HasMarker(before) && HasMarker(during));
        QVERIFY2(model->needsSave && model->needsUpload, "the edit made during the upload was marked saved or shared");
        QVERIFY(SaveOn());
        return;
    }
    if (keep) {
        // Nothing loads: the edits, their flag and the log stay.
        QCOMPARE(LogLabel(), labelBefore_);
        QVERIFY(HasMarker(during));
        if (wait == Wait::Latest) {
            QVERIFY(HasMarker(before));
            QCOMPARE(DialogTitle(), QStringLiteral("Download successful"));
            QVERIFY2(DialogText().contains(QStringLiteral("not loaded")), qPrintable(DialogText()));
            // The folder as it was: a restart must not load the fetched log over the edits kept.
            QCOMPARE(ShowFolderFiles(), filesBefore_);
        } else {
            // The fetched file goes again; the manager stays for another choice.
            QCOMPARE(ShowFolderFiles(), filesBefore_);
            QVERIFY(Manager());
        }
        QVERIFY(controller_->HasUnsavedChanges());
        QTRY_VERIFY(SaveOn());
        return;
    }
    QCOMPARE(LogLabel(), "Log v" + version_);
    QVERIFY(!HasMarker(during));
    QVERIFY2(!model->needsSave, "the loaded log is a file's, whole, yet flagged unsaved");
    QTRY_VERIFY(!SaveOn());
}

void TestServerWaits::EditAtClick(Wait wait, const QString& how)
{
    const QString marker = QStringLiteral("Marker kept %1").arg(QTest::currentDataTag());
    AddMarker(marker);
    cues_.Add(QStringLiteral("the prompt at the click"), EditsPrompt, [&] {
        QQuickWindow* prompt = EditsPrompt();
        QCOMPARE(prompt->property("cancelButtonText").toString(), QStringLiteral("Keep Edits"));
        // Closed once it has the keys, as the operator sees it: a window closed before its first
        // activation came leaves the keys with nobody in a session without a window manager.
        QVERIFY(Until([&] { return TakesKeys(prompt); }, 5000));
        if (how == QLatin1String("title bar"))
            QVERIFY(x_.TitleBarClose(prompt));
        else
            QVERIFY(x_.Key(how));
    });
    QVERIFY(Begin(wait));
    QVERIFY2(cues_.Pending().isEmpty(), qPrintable(cues_.Pending().join(", ")));
    if (QTest::currentTestFailed())
        return;
    // Kept: not a request went out, nothing loaded, the edit and its flag are there.
    QStringList sent;
    for (const ScriptedShowServer::Request& request : server_->Requests())
        sent << request.path;
    QVERIFY2(sent.isEmpty(), qPrintable(sent.join(QStringLiteral(", "))));
    QCOMPARE(LogLabel(), labelBefore_);
    QCOMPARE(ShowFolderFiles(), filesBefore_);
    QVERIFY(HasMarker(marker));
    QVERIFY(controller_->HasUnsavedChanges());
    QTRY_VERIFY(SaveOn());
    QTRY_VERIFY(FetchOn());
}

void TestServerWaits::CloseManager(Wait wait, const QString& route, const QString& how)
{
    server_->On(route, Act::Hold, 1);
    QPointer<QQuickWindow> manager;
    qint64 closedAt = -1;
    const auto held = [&] { return server_->HeldCount() > 0 && (manager = Manager()); };
    cues_.Add(QStringLiteral("the held request"), held, [&] {
        if (wait == Wait::PastList) {
            // The manager is modal: Ctrl+Q goes nowhere near the main window.
            QVERIFY(Until([&] { return HasKeys(manager); }, 5000));
            QVERIFY(x_.Key(QStringLiteral("ctrl+q")));
            QVERIFY(!ClosePrompt());
            QVERIFY(!LauncherPrompt());
            QVERIFY(manager->isVisible());
        }
        if (how == QLatin1String("title bar")) {
            QVERIFY(x_.TitleBarClose(manager));
        } else {
            QVERIFY(Until([&] { return HasKeys(manager); }, 5000));
            QVERIFY(x_.Key(QStringLiteral("Escape")));
        }
        closedAt = clock_.elapsed();
        // At once: the window goes, the request is cut off, the main window plays.
        QVERIFY2(!manager || !manager->isVisible(), "the manager stayed up");
        QVERIFY2(Until([&] { return server_->Requests().last().closedMs >= 0; }, 1000),
                 "the request went on after the manager was closed");
        QVERIFY(Until([&] { return HasKeys(window_); }, 2000));
        QVERIFY(x_.Key(QStringLiteral("space")));
        QVERIFY2(Until([&] { return Playing(); }, 2000), "the main window took no input after the manager closed");
    });
    QVERIFY(Begin(wait));
    QVERIFY2(cues_.Pending().isEmpty(), qPrintable(cues_.Pending().join(", ")));
    if (QTest::currentTestFailed())
        return;
    qInfo("the wait ended %lld ms after the close", clock_.elapsed() - closedAt);
    QVERIFY(!controller_->GetServerWait());
    // Nothing comes after: no manager again, no message, nothing loaded or left behind.
    QVERIFY(!Manager());
    QCOMPARE(VisibleDialogs(window_), QList<QQuickWindow*>());
    QCOMPARE(LogLabel(), labelBefore_);
    QCOMPARE(ShowFolderFiles(), filesBefore_);
    QCOMPARE(server_->HeldCount(), 0);
    QVERIFY(Playing());
}

void TestServerWaits::Close(Wait wait, const QString& route, const QString& how, const QString& answer)
{
    server_->On(route, Act::Hold, 1);
    if (wait == Wait::Share)
        AddMarker(QStringLiteral("Marker shared %1").arg(QTest::currentDataTag()));
    if (QTest::currentTestFailed())
        return;
    const QStringList sharedBefore = QDir(logFolder_).entryList(QDir::Files);
    cues_.Add(QStringLiteral("the held request"), [&] { return server_->HeldCount() > 0; }, [&] {
        const qint64 asked = clock_.elapsed();
        if (how == QLatin1String("title bar")) {
            QVERIFY(x_.TitleBarClose(window_));
        } else if (how == QLatin1String("menu")) {
            QVERIFY(ClickFileEntry("quitAction"));
            QVERIFY(x_.ParkPointer());
        } else {
            QVERIFY(x_.Type(QStringLiteral("ctrl+q")));
        }
        QQuickWindow* prompt = nullptr;
        QVERIFY2(Until([&] { return (prompt = ClosePrompt()); }, 2000),
                 "no prompt at once on the close");
        qInfo("the close prompt came %lld ms after the close", clock_.elapsed() - asked);
        SavePicture(prompt, "server-waits-close-prompt");
        QCOMPARE(prompt->property("title").toString(), QStringLiteral("Waiting for the Server"));
        QCOMPARE(prompt->property("acceptButtonText").toString(), QStringLiteral("Stop Waiting and Close"));
        QCOMPARE(prompt->property("cancelButtonText").toString(), QStringLiteral("Keep Waiting"));
        if (answer == QLatin1String("lapse")) {
            // The wait ends under the prompt.
            server_->Release(wait == Wait::Share ? Act::Fail : Act::Serve);
            return;
        }
        if (answer == QLatin1String("stop")) {
            QVERIFY(x_.Click(FindItem(prompt, "acceptButton")));
            QVERIFY2(Until([&] { return server_->Requests().last().closedMs >= 0; }, 1000),
                     "the request went on after Stop Waiting and Close");
            return;
        }
        if (answer == QLatin1String("Escape") || answer == QLatin1String("Return")
            || answer == QLatin1String("KP_Enter")) {
            QVERIFY(Until([&] { return TakesKeys(prompt); }, 5000));
            QVERIFY(x_.Key(answer));
        } else {
            QVERIFY(x_.Click(FindItem(prompt, "cancelButton")));
        }
        QVERIFY(Until([&] { return !ClosePrompt(); }, 2000));
        // Nothing happened: the request still waits, and the work goes on.
        QVERIFY(controller_->GetServerWait());
        QCOMPARE(server_->HeldCount(), 1);
        QVERIFY(!LauncherPrompt());
        server_->Release();
    });
    QVERIFY(Begin(wait));
    QVERIFY2(cues_.Pending().isEmpty(), qPrintable(cues_.Pending().join(", ")));
    if (QTest::currentTestFailed())
        return;
    if (answer == QLatin1String("stop")) {
        // Nothing of the request is acted on (a share's local save came before its upload).
        QCOMPARE(QDir(logFolder_).entryList(QDir::Files), sharedBefore);
        if (wait == Wait::Share) {
            // Stopped during its upload, the share had saved its version here: its edits are in
            // that file, only not shared, as after a failed upload. Nothing is unsaved, and the
            // close goes on as at rest without a question, or a second copy saved.
            const QStringList saved = NewFilesHere();
            QCOMPARE(saved.size(), 1);
            QVERIFY(ReadAll(QDir(showFolder_).filePath(saved.first())).contains("Marker shared"));
            QVERIFY(!controller_->HasUnsavedChanges());
            QVERIFY2(Until(RunEnded, 5000), "Stop Waiting and Close did not end the run");
            QVERIFY(!LauncherPrompt());
            QVERIFY2(DialogTitle().isEmpty(), qPrintable(DialogTitle()));
        } else {
            QVERIFY2(Until(RunEnded, 5000), "Stop Waiting and Close did not end the run");
            QCOMPARE(LogLabel(), labelBefore_);
            QCOMPARE(ShowFolderFiles(), filesBefore_);
            QVERIFY2(DialogTitle().isEmpty(), qPrintable(DialogTitle()));
        }
        return;
    }
    QVERIFY2(!RunEnded(), "the run ended");
    QVERIFY(!ClosePrompt());
    QVERIFY(!LauncherPrompt());
    if (wait == Wait::Latest)
        QCOMPARE(LogLabel(), "Log v" + version_);
    if (answer != QLatin1String("lapse")) {
        QCOMPARE(DialogTitle(), QString::fromLatin1(wait == Wait::Share ? "Share Complete" : "Download successful"));
        return;
    }
    // The close asked before lapsed with the wait: a show started now plays on unasked.
    QCOMPARE(DialogTitle(), QString::fromLatin1(wait == Wait::Share ? "Server Error on Save" : "Download successful"));
    zarn::qt::DialogController* message = controller_->GetCurrentDialog();
    auto* messageWindow = qobject_cast<QWindow*>(message->GetQmlObject());
    QTRY_VERIFY(TakesKeys(messageWindow));
    QVERIFY(x_.Key(QStringLiteral("Return")));
    QTRY_VERIFY(!messageWindow->isVisible());
    QTRY_VERIFY(HasKeys(window_));
    QVERIFY(x_.Key(QStringLiteral("space")));
    QTRY_VERIFY(Playing());
    QTRY_VERIFY(IntoSong() >= kIntoSong);
    QVERIFY2(!RunEnded(), "the run ended after the close had lapsed");
    QVERIFY(!LauncherPrompt());
    QVERIFY(Playing());
}

void TestServerWaits::Ends(Wait wait, const QString& route, Act act, const QString& title, const QString& text)
{
    server_->On(route, act);
    if (act == Act::Trickle)
        controller_->SetServerTimeLimit((limit_ = kTrickleLimit));
    if (wait == Wait::Share)
        controller_->GetEditController()->MarkChangeLogModified();
    const QStringList sharedBefore = QDir(logFolder_).entryList(QDir::Files);
    QVERIFY(Begin(wait));
    const qint64 took = clock_.elapsed() - begun_;
    const qint64 limit = act == Act::Trickle ? std::chrono::milliseconds(kTrickleLimit).count() : 0;
    qInfo("the wait ended %lld ms after its click", took);
    QVERIFY2(!server_->Matching(route).isEmpty(), "the scripted request never came");
    QVERIFY2(took <= limit + kSlackMs, qPrintable(QStringLiteral("the wait took %1 ms").arg(took)));
    QVERIFY(!controller_->GetServerWait());
    if (wait == Wait::PastList) {
        QQuickWindow* manager = Manager();
        QVERIFY(manager);
        const QString notice = manager->property("serverNotice").toString();
        QVERIFY2(notice.contains(text), qPrintable(notice));
    } else {
        // Shown before the flow returns.
        QCOMPARE(DialogTitle(), title);
        QVERIFY2(DialogText().contains(text), qPrintable(DialogText()));
    }
    // Nothing loaded, nothing left behind. A share saves before it uploads, and the server may
    // have stored an upload whose answer went wrong.
    if (wait != Wait::Share) {
        QCOMPARE(LogLabel(), labelBefore_);
        QCOMPARE(ShowFolderFiles(), filesBefore_);
        QCOMPARE(QDir(logFolder_).entryList(QDir::Files), sharedBefore);
    } else {
        // A failed upload came after the share's save: its edits are in that file, unshared.
        const auto& model = controller_->GetEditController()->GetEditModel();
        const bool saved = title == QLatin1String("Save and Share Failed");
        QVERIFY2(model->needsSave != saved && model->needsUpload, "a failed share set the flags wrong");
    }
    QTRY_VERIFY(FetchOn());
    // The operator goes on from the keyboard: the message answered, the manager closed, and
    // the main window has the keys again.
    if (!title.isEmpty()) {
        auto* message = qobject_cast<QWindow*>(controller_->GetCurrentDialog()->GetQmlObject());
        QVERIFY2(Until([&] { return TakesKeys(message); }, 5000), "the message does not take the keys");
        // Its release goes where the keys go next.
        QVERIFY(x_.Type(QStringLiteral("Return")));
        QTRY_VERIFY(!message->isVisible());
    }
    if (QQuickWindow* manager = Manager()) {
        QVERIFY2(Until([&] { return HasKeys(manager); }, 5000), "the manager does not take the keys");
        QVERIFY(x_.Key(QStringLiteral("Escape")));
        QTRY_VERIFY(!Manager());
    }
    QVERIFY2(Until([&] { return HasKeys(window_); }, 5000), "the main window does not take the keys");
}

void TestServerWaits::KeysOver(Wait wait, const QString& route, Act act, const QString& title)
{
    server_->On(route, Act::Hold, 1);
    const bool question = title == QLatin1String("Unsaved Changes");
    if (wait == Wait::Share)
        AddMarker(QStringLiteral("Marker shared %1").arg(QTest::currentDataTag()));
    if (QTest::currentTestFailed())
        return;
    // Space, then Space again, then Stop and GO: the show as at rest, the window still up.
    const auto transportThrough = [&](QWindow* over) {
        QVERIFY2(Until([&] { return TakesKeys(over); }, 5000), "the window the wait raised does not take the keys");
        // Space toggles: from whatever the show does now, and back.
        const bool before = Playing();
        QVERIFY(x_.Key(QStringLiteral("space")));
        QVERIFY2(Until([&] { return Playing() != before; }, 2000), "Space did not act on the show under the window");
        QVERIFY(x_.Key(QStringLiteral("space")));
        QVERIFY2(Until([&] { return Playing() == before; }, 2000), "Space did not act on the show again under the window");
        QVERIFY(x_.Key(QStringLiteral("shift+space")));
        QVERIFY2(Until([&] { return Stopped(); }, 2000), "Shift+Space did not stop the show under the window");
        QVERIFY(Osc("/zarn/go"));
        QVERIFY(Until([&] { return Playing(); }, 5000));
        QVERIFY2(over->isVisible(), "the window went without an answer");
    };
    cues_.Add(QStringLiteral("the held request"), [&] { return server_->HeldCount() > 0; }, [&] {
        QVERIFY(Osc("/zarn/go"));
        QVERIFY(Until([&] { return Playing(); }, 5000));
        if (question)
            AddMarker(QStringLiteral("Marker during %1").arg(QTest::currentDataTag()));
        server_->Release(act);
    });
    if (question) {
        cues_.Add(QStringLiteral("the question at the end"), EditsPrompt, [&] {
            QQuickWindow* prompt = EditsPrompt();
            transportThrough(prompt);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(x_.Key(QStringLiteral("Return")));
            QVERIFY(Until([&] { return !EditsPrompt(); }, 2000));
        });
    }
    QVERIFY(Begin(wait));
    QVERIFY2(cues_.Pending().isEmpty(), qPrintable(cues_.Pending().join(", ")));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(Playing());
    if (question) {
        // Return kept the edits: nothing loaded.
        QCOMPARE(LogLabel(), labelBefore_);
        QVERIFY(controller_->HasUnsavedChanges());
        return;
    }
    QCOMPARE(DialogTitle(), title);
    auto* message = qobject_cast<QWindow*>(controller_->GetCurrentDialog()->GetQmlObject());
    transportThrough(message);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(DialogTitle(), title);
    QVERIFY(x_.Type(QStringLiteral("Return")));
    QTRY_VERIFY(!message->isVisible());
    // At rest again: the main window's own keys (the manager, modal, stays over it after a
    // failed download).
    if (wait == Wait::PastFetch)
        return;
    QVERIFY(Until([&] { return HasKeys(window_); }, 5000));
    QVERIFY(x_.Key(QStringLiteral("space")));
    QVERIFY2(Until([&] { return !Playing(); }, 2000), "Space did not pause the show once the window was answered");
}

void TestServerWaits::ShareOver(const QString& how)
{
    // Each row publishes a version newer than the log loaded.
    answerShare_ = false;
    AddMarker(QStringLiteral("Marker over %1").arg(QTest::currentDataTag()));
    if (QTest::currentTestFailed())
        return;
    const QStringList sharedBefore = QDir(logFolder_).entryList(QDir::Files);
    QString text;
    cues_.Add(QStringLiteral("the share's question"), SharePrompt, [&] {
        QQuickWindow* prompt = SharePrompt();
        SavePicture(prompt, "server-waits-share-prompt");
        text = prompt->property("text").toString();
        if (how == QLatin1String("button")) {
            QVERIFY(x_.Click(FindItem(prompt, "acceptButton")));
        } else {
            QVERIFY(Until([&] { return TakesKeys(prompt); }, 5000));
            QVERIFY(x_.Key(how));
        }
    });
    QVERIFY(Begin(Wait::Share));
    QVERIFY2(cues_.Pending().isEmpty(), qPrintable(cues_.Pending().join(", ")));
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(text.contains(QStringLiteral("The server holds log version ") + version_), qPrintable(text));
    QStringList uploads;
    for (const ScriptedShowServer::Request& request : server_->Requests()) {
        if (request.method == "POST")
            uploads << request.path;
    }
    if (how == QLatin1String("button")) {
        QCOMPARE(DialogTitle(), QStringLiteral("Share Complete"));
        QCOMPARE(uploads.size(), 1);
        QVERIFY(!controller_->HasUnsavedChanges());
        return;
    }
    // Nothing uploaded, nothing saved, nothing said: the edits wait as they were.
    QVERIFY2(uploads.isEmpty(), qPrintable(uploads.join(QStringLiteral(", "))));
    QCOMPARE(QDir(logFolder_).entryList(QDir::Files), sharedBefore);
    QCOMPARE(ShowFolderFiles(), filesBefore_);
    QCOMPARE(DialogTitle(), QString());
    QVERIFY(controller_->HasUnsavedChanges());
    QTRY_VERIFY(SaveOn());
}

void TestServerWaits::TypeOver(Wait wait, const QString& route, Act act, const QString& title, const QString& field,
                               bool playing)
{
    const bool editsQuestion = title == QLatin1String("Unsaved Changes");
    const bool shareQuestion = title == QLatin1String("Newer Log on the Server");
    server_->On(route, Act::Hold, 1);
    // This row answers the share's question itself, from the keyboard.
    answerShare_ = !shareQuestion;
    if (wait == Wait::Share)
        AddMarker(QStringLiteral("Marker typed over %1").arg(QTest::currentDataTag()));
    if (QTest::currentTestFailed())
        return;
    const QStringList sharedBefore = QDir(logFolder_).entryList(QDir::Files);
    // Every transport command the menu's keys can give, counted from the first typed key on.
    QObject* menu = controller_->GetMenuController();
    std::vector<std::unique_ptr<QSignalSpy>> commands;
    using Menu = zarn::qt::ResponsiveMenuController;
    const auto countCommands = [&] {
        for (auto signal : {&Menu::PlayPauseRequested, &Menu::StopRequested, &Menu::ContinuePlayRequested,
                            &Menu::SeekNextMarkerRequested, &Menu::SeekPrevMarkerRequested,
                            &Menu::SeekNextBarRequested, &Menu::SeekPrevBarRequested})
            commands.push_back(std::make_unique<QSignalSpy>(static_cast<Menu*>(menu), signal));
    };
    const auto commandsGiven = [&] {
        int given = 0;
        for (const auto& spy : commands)
            given += static_cast<int>(spy->count());
        return given;
    };
    QPointer<QWindow> typingWindow;
    QPointer<QObject> typedInto;
    std::uint32_t tickBefore = 0;
    const auto typed = [&] { return typedInto ? typedInto->property("text").toString() : QString(); };
    const auto typeKeys = [&](const QStringList& keys) {
        for (const QString& key : keys)
            QVERIFY(x_.Key(key));
    };
    cues_.Add(QStringLiteral("the held request"), [&] { return server_->HeldCount() > 0; }, [&] {
        // Edited while the fetch waits: asked about again at its end.
        if (editsQuestion)
            AddMarker(QStringLiteral("Marker during %1").arg(QTest::currentDataTag()));
        if (playing) {
            QVERIFY(Osc("/zarn/go"));
            QVERIFY(Until([&] { return Playing() && IntoSong() >= kIntoSong; }, 10000));
            watch_->Start();
        }
        if (field == QLatin1String("marker")) {
            const std::uint32_t tick = controller_->GetEditController()->GetShowManager()->GetSongStartTickIndex("1");
            QVERIFY(QMetaObject::invokeMethod(window_, "markerButtonPressed", Q_ARG(int, static_cast<int>(tick) + 3840)));
            zarn::qt::EditToolController* tool = controller_->GetEventTool(codes::Marker);
            QVERIFY(tool);
            typingWindow = qobject_cast<QWindow*>(tool->GetQmlObject());
            QQuickItem* input = FindItem(typingWindow, "markerInput");
            typedInto = input ? input->property("field").value<QObject*>() : nullptr;
        } else {
            QVERIFY(Until([&] { return HasKeys(window_); }, 5000));
            QVERIFY(x_.Key(QStringLiteral("ctrl+b")));
            typingWindow = window_;
            QObject* jump = window_->findChild<QObject*>(QStringLiteral("jumpToBar"));
            QVERIFY(jump);
            typedInto = jump->property("field").value<QObject*>();
        }
        QVERIFY(typingWindow && typedInto);
        QVERIFY2(Until([&] { return HasKeys(typingWindow) && QGuiApplication::focusObject() == typedInto; }, 5000),
                 "the field did not take the keys");
        typeKeys({QStringLiteral("A"), QStringLiteral("c"), QStringLiteral("t")});
        tickBefore = engine_->GetTickIndex();
        countCommands();
        server_->Release(act);
    });
    QPointer<QWindow> raised;
    // The wait's end raised its window: held back (or, were it to come at once, shown).
    const auto raisedAny = [&] {
        return controller_->GetWaitWindows().Held() > 0 || DialogTitle() == title || EditsPrompt() || SharePrompt();
    };
    cues_.Add(QStringLiteral("the window held back"), raisedAny, [&] {
        // The rest is typed with the window waiting: the keys the transport knows among them.
        typeKeys({QStringLiteral("period"), QStringLiteral("space"), QStringLiteral("T"), QStringLiteral("w"),
                  QStringLiteral("o"), QStringLiteral("comma"), QStringLiteral("shift+comma"),
                  QStringLiteral("shift+period"), QStringLiteral("shift+space"), QStringLiteral("Right")});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(typed(), QStringLiteral("Act. Two,<> "));
        if (auto* quick = qobject_cast<QQuickWindow*>(typingWindow.data()); quick && quick != window_)
            SavePicture(quick, "server-waits-typing-over");
        QVERIFY2(HasKeys(typingWindow), "the field's window lost the keys");
        QCOMPARE(controller_->GetWaitWindows().Held(), 1);
        QCOMPARE(commandsGiven(), 0);
        if (playing) {
            QVERIFY2(Playing() && !watch_->EverStopped(),
                     qPrintable(QStringLiteral("the typing stopped or paused the show (playing %1, paused %2, %3 "
                                               "ticks into the song)")
                                    .arg(engine_->GetIsPlaying())
                                    .arg(engine_->GetIsPaused())
                                    .arg(IntoSong())));
            QVERIFY2(!watch_->EverBack(), "the typing moved the playhead back");
        } else {
            QVERIFY2(Stopped(), "the typing started the show");
            QCOMPARE(engine_->GetTickIndex(), tickBefore);
        }
        // The field left, the window comes and takes the keys; Return answers it as at rest.
        QVERIFY(x_.Key(QStringLiteral("Escape")));
        QVERIFY2(Until([&] { return controller_->GetWaitWindows().Held() == 0; }, 5000),
                 "the window did not come once the field was left");
        for (QQuickWindow* dialog : VisibleDialogs(window_)) {
            if (dialog != typingWindow)
                raised = dialog;
        }
        QVERIFY(raised);
        QCOMPARE(raised->property("title").toString(), title);
        QVERIFY2(Until([&] { return TakesKeys(raised); }, 5000), "the window did not take the keys");
        QVERIFY(x_.Key(QStringLiteral("Return")));
        QVERIFY(Until([&] { return !raised || !raised->isVisible(); }, 2000));
    });
    QVERIFY(Begin(wait));
    QVERIFY2(Until([&] { return cues_.Pending().isEmpty(); }, 20000), qPrintable(cues_.Pending().join(", ")));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(commandsGiven(), 0);
    if (playing) {
        watch_->Stop();
        QVERIFY2(Playing() && !watch_->EverStopped(), "the show stopped or paused");
        QVERIFY2(!watch_->EverBack(), "the playhead went back");
        // A marker or bar seek forward would be a step far longer than play makes between
        // samples a few milliseconds apart.
        qInfo("the largest step of the playhead: %u ticks", watch_->LargestStep());
    } else {
        QVERIFY(Stopped());
        QCOMPARE(engine_->GetTickIndex(), tickBefore);
    }
    QStringList uploads;
    for (const ScriptedShowServer::Request& request : server_->Requests()) {
        if (request.method == "POST")
            uploads << request.path;
    }
    // Each wait ended as it does at rest, answered by Return.
    if (title == QLatin1String("Share Complete")) {
        QCOMPARE(uploads.size(), 1);
    } else if (shareQuestion) {
        QVERIFY2(uploads.isEmpty(), "Return on the share's question uploaded");
        QCOMPARE(QDir(logFolder_).entryList(QDir::Files), sharedBefore);
        QVERIFY(controller_->HasUnsavedChanges());
    } else if (title == QLatin1String("Download successful")) {
        QCOMPARE(LogLabel(), "Log v" + version_);
    } else if (wait == Wait::Latest) {
        QCOMPARE(LogLabel(), labelBefore_);
    }
    if (editsQuestion)
        QVERIFY(controller_->HasUnsavedChanges());
}

void TestServerWaits::Replace()
{
    // The listing held past the wait's limit, the close question up: the error comes in its
    // place as the operator presses Return for Keep Waiting.
    server_->On(kListing, Act::Hold, 1);
    controller_->SetServerTimeLimit((limit_ = kTrickleLimit));
    controller_->GetEditController()->MarkChangeLogModified();
    // When each key reached the error's window, after it took the keys.
    QPointer<QWindow> error;
    QElapsedTimer sinceKeys;
    QList<qint64> arrivals;
    struct Arrivals : QObject
    {
        std::function<void(QObject*, QEvent*)> seen;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress)
                seen(watched, event);
            return false;
        }
    } arrivalsFilter;
    arrivalsFilter.seen = [&](QObject* watched, QEvent*) {
        if (error && watched == error && sinceKeys.isValid())
            arrivals << sinceKeys.elapsed();
    };
    cues_.Add(QStringLiteral("the held request"), [&] { return server_->HeldCount() > 0; }, [&] {
        QVERIFY(x_.Type(QStringLiteral("ctrl+q")));
        QVERIFY(Until([&] { return ClosePrompt() != nullptr; }, 2000));
    });
    cues_.Add(QStringLiteral("the error in the question's place"), [&] {
        return !ClosePrompt() && !DialogTitle().isEmpty();
    }, [&] {
        QCOMPARE(DialogTitle(), QStringLiteral("Server Error on Save"));
        error = qobject_cast<QWindow*>(controller_->GetCurrentDialog()->GetQmlObject());
    });
    QVERIFY(Begin(Wait::Share));
    QVERIFY2(Until([&] { return cues_.Pending().isEmpty(); }, 10000), qPrintable(cues_.Pending().join(", ")));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(error);
    QVERIFY2(Until([&] { return HasKeys(error); }, 5000), "the error did not take the keys");
    sinceKeys.start();
    // Installed last, it sees each key before the program's own filters.
    qApp->installEventFilter(&arrivalsFilter);
    QVERIFY(x_.Key(QStringLiteral("Return")));
    qApp->removeEventFilter(&arrivalsFilter);
    QVERIFY(!arrivals.isEmpty());
    QCoreApplication::processEvents();
    if (arrivals.first() < zarn::qt::WaitWindows::kKeyGuard.count()) {
        QVERIFY2(error->isVisible(), "a key in the error's first half second answered it");
    } else {
        qWarning("the key reached the error %lld ms after it took the keys: too late to tell", arrivals.first());
    }
    QVERIFY(Until([&] { return TakesKeys(error); }, 5000));
    QVERIFY(x_.Key(QStringLiteral("Return")));
    QVERIFY2(Until([&] { return !error->isVisible(); }, 2000), "Return did not answer the error once it was read");
    QVERIFY2(!RunEnded(), "the run ended");
    QVERIFY(!LauncherPrompt());
}

void TestServerWaits::ManagerSpace()
{
    const QString label = LogLabel();
    OpenManagerOnNewest();
    if (QTest::currentTestFailed())
        return;
    QQuickWindow* manager = Manager();
    QQuickItem* load = FindItem(manager, "loadSelectedButton");
    QVERIFY(load && load->isEnabled());
    // Load Selected with the keys, as after a Tab or an earlier click.
    load->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(Until([&] { return HasKeys(manager) && load->hasActiveFocus(); }, 5000));
    QVERIFY(x_.Key(QStringLiteral("space")));
    QVERIFY(x_.Key(QStringLiteral("space")));
    // Given the time a fetch would take to begin: nothing asked of the server, nothing loaded.
    QVERIFY(!Until([&] { return !server_->Requests().isEmpty() || LogLabel() != label; }, 1000));
    QVERIFY(Manager());
    QCOMPARE(ShowFolderFiles(), filesBefore_);
    QVERIFY(x_.Key(QStringLiteral("Escape")));
    QTRY_VERIFY(!Manager());
}

void TestServerWaits::TypeKeys(const QStringList& keys)
{
    for (const QString& key : keys)
        QVERIFY(x_.Key(key));
}

QObject* TestServerWaits::OpenMarkerTool(QPointer<QWindow>* tool)
{
    const std::uint32_t tick = controller_->GetEditController()->GetShowManager()->GetSongStartTickIndex("1");
    if (!QMetaObject::invokeMethod(window_, "markerButtonPressed", Q_ARG(int, static_cast<int>(tick) + 3840)))
        return nullptr;
    zarn::qt::EditToolController* marker = controller_->GetEventTool(codes::Marker);
    *tool = marker ? qobject_cast<QWindow*>(marker->GetQmlObject()) : nullptr;
    QQuickItem* input = *tool ? FindItem(*tool, "markerInput") : nullptr;
    QObject* field = input ? input->property("field").value<QObject*>() : nullptr;
    if (!field || !Until([&] { return HasKeys(*tool) && QGuiApplication::focusObject() == field; }, 5000)) {
        QTest::qFail("the Marker tool's name did not take the keys", __FILE__, __LINE__);
        return nullptr;
    }
    return field;
}

bool TestServerWaits::OpenCaesuraTool(int tick, QPointer<QWindow>* tool, QQuickItem** slider, QObject** popup)
{
    if (!QMetaObject::invokeMethod(window_, "caesuraButtonPressed", Q_ARG(int, tick)))
        return false;
    zarn::qt::EditToolController* caesura = controller_->GetEventTool(codes::Caesura);
    *tool = caesura ? qobject_cast<QWindow*>(caesura->GetQmlObject()) : nullptr;
    if (!*tool || !Until([&] { return HasKeys(*tool); }, 5000)) {
        QTest::qFail("the Caesura tool did not take the keys", __FILE__, __LINE__);
        return false;
    }
    *slider = FindItem(*tool, "inShiftSlider");
    *popup = *slider ? (*slider)->property("valuePopup").value<QObject*>() : nullptr;
    if (!*popup) {
        QTest::qFail("the Caesura tool has no Microshift slider with a value popup", __FILE__, __LINE__);
        return false;
    }
    return true;
}

QQuickWindow* TestServerWaits::OpenOscManager()
{
    QQuickWindow* manager = nullptr;
    // Typed without waiting for the release: the modal manager takes it.
    if (!Until([&] { return HasKeys(window_); }, 5000) || !x_.Type(QStringLiteral("ctrl+shift+o"))
        || !Until(
            [&] {
                manager = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
                return manager && manager->title() == QLatin1String("OSC Manager");
            },
            5000)) {
        QTest::qFail("the OSC Manager did not come with the keys", __FILE__, __LINE__);
        return nullptr;
    }
    return manager;
}

void TestServerWaits::AnswerRaised(const QString& title)
{
    QVERIFY2(Until([&] { return Held() == 0 && !DialogTitle().isEmpty(); }, 5000), "the held window did not come");
    QCOMPARE(DialogTitle(), title);
    auto* raised = qobject_cast<QWindow*>(controller_->GetCurrentDialog()->GetQmlObject());
    QVERIFY2(Until([&] { return TakesKeys(raised); }, 5000), "the window did not take the keys");
    QVERIFY(x_.Key(QStringLiteral("Return")));
    QVERIFY(Until([&] { return !raised->isVisible(); }, 2000));
}

void TestServerWaits::TypedWhileHeld(const QWindow* typing, std::uint32_t tickBefore)
{
    QVERIFY2(HasKeys(typing), qPrintable(typing->title() + QStringLiteral(" lost the keys")));
    QCOMPARE(Held(), 1);
    QVERIFY2(Stopped(), "the typing started the show");
    QCOMPARE(engine_->GetTickIndex(), tickBefore);
}

void TestServerWaits::LatestEndsAtRest()
{
    QVERIFY(Begin(Wait::Latest));
    QVERIFY2(Until([&] { return cues_.Pending().isEmpty(); }, 20000), qPrintable(cues_.Pending().join(", ")));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(Stopped());
    QCOMPARE(LogLabel(), "Log v" + version_);
}

void TestServerWaits::SubWindow(const QString& which, const QString& how)
{
    server_->On(kFile, Act::Hold, 1);
    QPointer<QQuickWindow> manager;
    QPointer<QQuickWindow> sub;
    std::uint32_t tickBefore = 0;
    const auto typedInto = [](QObject* field) { return field ? field->property("text").toString() : QString(); };
    cues_.Add(QStringLiteral("the held request"), [&] { return server_->HeldCount() > 0; }, [&] {
        manager = OpenOscManager();
        if (!manager)
            return;
        if (which == QLatin1String("new")) {
            QVERIFY(x_.Click(FindItem(manager, "newNetworkButton")));
        } else {
            // The demo's lighting desk, chosen.
            QObject* list = manager->findChild<QObject*>(QStringLiteral("networkList"));
            QVERIFY(list);
            list->setProperty("currentIndex", 0);
            QVERIFY(x_.Click(FindItem(manager, "editButton")));
        }
        QVERIFY2(Until([&] { return (sub = ShownWindow(QStringLiteral("networkEditWindow"))) && HasKeys(sub); }, 5000),
                 "the network window did not take the keys");
        QPointer<QObject> name = QGuiApplication::focusObject();
        QVERIFY(name && name->inherits("QQuickTextInput"));
        QVERIFY(x_.Key(QStringLiteral("ctrl+a")));
        TypeKeys({QStringLiteral("S"), QStringLiteral("c"), QStringLiteral("period"), QStringLiteral("space"),
                  QStringLiteral("2")});
        QCOMPARE(typedInto(name), QStringLiteral("Sc. 2"));
        tickBefore = engine_->GetTickIndex();
        server_->Release(Act::Serve);
    });
    cues_.Add(QStringLiteral("the window held back"), [&] { return Held() > 0; }, [&] {
        if (how == QLatin1String("cancel"))
            QVERIFY(x_.Click(FindItem(FindItem(sub, "buttons"), "cancelButton")));
        else
            QVERIFY(x_.TitleBarClose(sub));
        QVERIFY2(Until([&] { return HasKeys(manager); }, 5000), "the OSC Manager did not get the keys back");
        QVERIFY2(!Until([&] { return Held() == 0; }, 1000), "the held window came over the OSC Manager");
        // Typed on in the manager's own field: every key stays there.
        QQuickItem* port = FindItem(manager, "listenPortField");
        QVERIFY(x_.Click(port));
        QPointer<QObject> field = QGuiApplication::focusObject();
        QVERIFY(Until([&] { return (field = QGuiApplication::focusObject()) && field->inherits("QQuickTextInput"); },
                      5000));
        QVERIFY(x_.Key(QStringLiteral("End")));
        const QString before = typedInto(field);
        TypeKeys({QStringLiteral("period"), QStringLiteral("space"), QStringLiteral("2")});
        QCOMPARE(typedInto(field), before + QStringLiteral(". 2"));
        TypedWhileHeld(manager, tickBefore);
        if (QTest::currentTestFailed())
            return;
        // The manager closed, the window comes and Return answers it.
        QVERIFY(x_.Click(FindItem(manager, "managerCancelButton")));
        AnswerRaised(QStringLiteral("Download successful"));
    });
    LatestEndsAtRest();
}

void TestServerWaits::Away()
{
    server_->On(kFile, Act::Hold, 1);
    QPointer<QWindow> tool;
    QPointer<QObject> field;
    std::uint32_t tickBefore = 0;
    cues_.Add(QStringLiteral("the held request"), [&] { return server_->HeldCount() > 0; }, [&] {
        field = OpenMarkerTool(&tool);
        if (!field)
            return;
        TypeKeys({QStringLiteral("A"), QStringLiteral("c"), QStringLiteral("t")});
        tickBefore = engine_->GetTickIndex();
        server_->Release(Act::Serve);
    });
    cues_.Add(QStringLiteral("the window held back"), [&] { return Held() > 0; }, [&] {
        QVERIFY2(x_.FocusAnotherProgram(), "another program's window did not take the keys");
        QVERIFY2(!Until([&] { return Held() == 0; }, 1500), "the held window came while the program was away");
        QVERIFY2(x_.GiveKeys(tool), "the Marker tool did not get the keys back");
        QVERIFY(Until([&] { return QGuiApplication::focusObject() == field; }, 5000));
        // The field as the operator left it: the text, the caret at its end, nothing selected.
        QCOMPARE(field->property("text").toString(), QStringLiteral("Act"));
        QCOMPARE(field->property("cursorPosition").toInt(), 3);
        QCOMPARE(field->property("selectedText").toString(), QString());
        // Once more with a part selected: it stays selected.
        QVERIFY(x_.Key(QStringLiteral("shift+Left")));
        QCOMPARE(field->property("selectedText").toString(), QStringLiteral("t"));
        QVERIFY2(x_.FocusAnotherProgram(), "another program's window did not take the keys");
        QVERIFY2(x_.GiveKeys(tool), "the Marker tool did not get the keys back");
        QVERIFY(Until([&] { return QGuiApplication::focusObject() == field; }, 5000));
        QCOMPARE(field->property("selectedText").toString(), QStringLiteral("t"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("Act"));
        QVERIFY(x_.Key(QStringLiteral("Right")));
        TypeKeys({QStringLiteral("period"), QStringLiteral("space"), QStringLiteral("T"), QStringLiteral("w"),
                  QStringLiteral("o")});
        QCOMPARE(field->property("text").toString(), QStringLiteral("Act. Two"));
        TypedWhileHeld(tool, tickBefore);
        if (QTest::currentTestFailed())
            return;
        // The tool closed (Escape), the window comes.
        QVERIFY(x_.Key(QStringLiteral("Escape")));
        AnswerRaised(QStringLiteral("Download successful"));
    });
    LatestEndsAtRest();
}

void TestServerWaits::LateKey()
{
    QVERIFY(Begin(Wait::Latest));
    QCOMPARE(DialogTitle(), QStringLiteral("Download successful"));
    auto* message = qobject_cast<QWindow*>(controller_->GetCurrentDialog()->GetQmlObject());
    // The last look before the message had the keys: it got them after this.
    QElapsedTimer clock;
    clock.start();
    qint64 before = 0;
    while (!HasKeys(message)) {
        QVERIFY2(clock.elapsed() < 5000, "the message did not take the keys");
        before = clock.elapsed();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    // Pressed now; the program reads it only once it is no longer busy, past the half second.
    QVERIFY(x_.Type(QStringLiteral("Return")));
    const qint64 pressedBy = clock.elapsed();
    while (clock.elapsed() < before + 2 * zarn::qt::WaitWindows::kKeyGuard.count()) {
    }
    QVERIFY(!Until([&] { return !message->isVisible(); }, 1000));
    if (pressedBy - before >= zarn::qt::WaitWindows::kKeyGuard.count())
        qWarning("the key was pressed %lld ms after the message took the keys: too late to tell", pressedBy - before);
    else
        QVERIFY2(message->isVisible(), "a key pressed in the message's first half second, read late, answered it");
    QVERIFY(Until([&] { return TakesKeys(message); }, 5000));
    QVERIFY(x_.Key(QStringLiteral("Return")));
    QVERIFY2(Until([&] { return !message->isVisible(); }, 2000), "Return did not answer the message once it was read");
}

void TestServerWaits::ManagerError()
{
    server_->On(kFile, Act::Hold, 1);
    QString shownTitle;
    cues_.Add(QStringLiteral("the held request"), [&] { return server_->HeldCount() > 0; }, [&] {
        QQuickWindow* manager = OpenOscManager();
        if (!manager)
            return;
        // The export's folder chosen, one that cannot be written.
        QVERIFY(QMetaObject::invokeMethod(manager, "exportQLab",
                                          Q_ARG(QString, QStringLiteral("file:///proc/no-such-folder"))));
        QVERIFY2(Until([&] { return !DialogTitle().isEmpty(); }, 3000), "the manager's error was not shown");
        shownTitle = DialogTitle();
        QVERIFY(controller_->GetServerWait());
        auto* error = qobject_cast<QWindow*>(controller_->GetCurrentDialog()->GetQmlObject());
        QVERIFY(Until([&] { return HasKeys(error); }, 5000));
        QVERIFY(x_.Key(QStringLiteral("Return")));
        QVERIFY(Until([&] { return !error->isVisible() && HasKeys(manager); }, 5000));
        QVERIFY(x_.Key(QStringLiteral("Escape")));
        QVERIFY(Until([&] { return !manager->isVisible(); }, 5000));
        server_->Release(Act::Serve);
    });
    QVERIFY(Begin(Wait::Latest));
    QVERIFY2(cues_.Pending().isEmpty(), qPrintable(cues_.Pending().join(", ")));
    if (QTest::currentTestFailed())
        return;
    qInfo("the manager's own error: %s", qPrintable(shownTitle));
    QVERIFY(shownTitle != QLatin1String("Download successful"));
    AnswerRaised(QStringLiteral("Download successful"));
}

void TestServerWaits::HeldKept()
{
    server_->On(kUpload, Act::Hold, 1);
    AddMarker(QStringLiteral("Marker kept %1").arg(QTest::currentDataTag()));
    if (QTest::currentTestFailed())
        return;
    QPointer<QWindow> tool;
    QPointer<QObject> field;
    cues_.Add(QStringLiteral("the held request"), [&] { return server_->HeldCount() > 0; }, [&] {
        field = OpenMarkerTool(&tool);
        if (!field)
            return;
        TypeKeys({QStringLiteral("A"), QStringLiteral("c"), QStringLiteral("t")});
        server_->Release(Act::Fail);
    });
    QVERIFY(Begin(Wait::Share));
    QVERIFY2(Until([&] { return cues_.Pending().isEmpty() && Held() > 0; }, 10000), "the outcome was not held back");
    if (QTest::currentTestFailed())
        return;
    // Any later message, not the flow's own: it shows at once, as at rest, over the tool; the
    // outcome nobody has read yet keeps its turn.
    controller_->onError("A later message.", "Later Message");
    QVERIFY2(Until([&] { return DialogTitle() == QLatin1String("Later Message"); }, 2000),
             "the later message did not come at once");
    QCOMPARE(Held(), 1);
    auto* later = qobject_cast<QWindow*>(controller_->GetCurrentDialog()->GetQmlObject());
    QVERIFY(Until([&] { return TakesKeys(later); }, 5000));
    QVERIFY(x_.Key(QStringLiteral("Return")));
    QVERIFY(Until([&] { return !later->isVisible(); }, 2000));
    if (Held() > 0) {
        // Back in the tool, the outcome still waits for it to close.
        QVERIFY(x_.GiveKeys(tool));
        QVERIFY(Until([&] { return QGuiApplication::focusObject() == field; }, 5000));
        QVERIFY2(!Until([&] { return Held() == 0; }, 1000), "the held outcome came over the tool");
        QVERIFY(x_.Key(QStringLiteral("Escape")));
    } else {
        qWarning("the keys went to the main window once the later message closed: the outcome came there");
    }
    QVERIFY2(Until([&] { return Held() == 0 && !DialogTitle().isEmpty(); }, 5000), "the held window did not come");
    QCOMPARE(DialogTitle(), QStringLiteral("Save and Share Failed"));
    QVERIFY2(DialogText().contains(QStringLiteral("saved here as log version")), qPrintable(DialogText()));
    AnswerRaised(QStringLiteral("Save and Share Failed"));
    QVERIFY2(!Until([&] { return !DialogTitle().isEmpty(); }, 500), "a message came twice");
}

void TestServerWaits::TypeIntoJump()
{
    QObject* jump = window_->findChild<QObject*>(QStringLiteral("jumpToBar"));
    QVERIFY(jump);
    QPointer<QObject> field = jump->property("field").value<QObject*>();
    QVERIFY(Until([&] { return HasKeys(window_); }, 5000));
    QVERIFY(x_.Key(QStringLiteral("ctrl+b")));
    QVERIFY(Until([&] { return QGuiApplication::focusObject() == field; }, 5000));
    TypeKeys({QStringLiteral("1"), QStringLiteral("2")});
}

void TestServerWaits::CloseHeld(const QString& how)
{
    const bool keep = how == QLatin1String("keep");
    server_->On(kListing, Act::Hold, 1);
    server_->On(kUpload, Act::Hold, 1);
    AddMarker(QStringLiteral("Marker closed %1").arg(QTest::currentDataTag()));
    if (QTest::currentTestFailed())
        return;
    cues_.Add(QStringLiteral("the held listing"), [&] { return server_->HeldCount() > 0; }, [&] {
        TypeIntoJump();
        server_->Release(Act::Serve);
    });
    cues_.Add(QStringLiteral("the question held back"), [&] { return Held() > 0; }, [&] {
        // The close chosen between the share's waits: the operator has turned from the field to
        // the program, so the question comes at once (and is answered Share Anyway); the close
        // follows once the share has ended and its outcome has been read.
        QVERIFY(x_.Type(QStringLiteral("ctrl+q")));
        QVERIFY2(Until([&] { return Held() == 0 && SharePrompt(); }, 5000), "the question did not come on the close");
        QVERIFY(!ClosePrompt());
    });
    cues_.Add(QStringLiteral("the held upload"), [&] { return server_->HeldCount() > 0; }, [&] {
        TypeIntoJump();
        if (keep) {
            // Closed again during the upload, and kept waiting: the operator goes on working.
            QVERIFY(x_.Type(QStringLiteral("ctrl+q")));
            QQuickWindow* prompt = nullptr;
            QVERIFY2(Until([&] { return (prompt = ClosePrompt()) && TakesKeys(prompt); }, 5000),
                     "no close prompt during the upload");
            QVERIFY(x_.Key(QStringLiteral("Escape")));
            QVERIFY(Until([&] { return !ClosePrompt(); }, 2000));
        }
        server_->Release(Act::Serve);
    });
    QVERIFY(Begin(Wait::Share));
    QVERIFY2(Until([&] { return cues_.Pending().isEmpty(); }, 10000), qPrintable(cues_.Pending().join(", ")));
    if (QTest::currentTestFailed())
        return;
    if (keep) {
        // The close is off: the outcome waits for the field again, and once read the run goes on.
        QVERIFY2(!Until([&] { return Held() == 0; }, 1000), "the outcome came over the field after Keep Waiting");
        QVERIFY(x_.Key(QStringLiteral("Escape")));
        AnswerRaised(QStringLiteral("Share Complete"));
        QVERIFY2(!Until(RunEnded, 1500), "the run ended after Keep Waiting");
        QVERIFY(Until([&] { return HasKeys(window_); }, 5000));
        QVERIFY(x_.Key(QStringLiteral("space")));
        QVERIFY2(Until([&] { return Playing(); }, 5000), "the show did not start");
        QVERIFY(!RunEnded());
        QVERIFY(!LauncherPrompt());
        return;
    }
    // The close still chosen: the outcome comes over the field, and the run waits for it.
    QVERIFY2(Until([&] { return Held() == 0 && !DialogTitle().isEmpty(); }, 5000), "the outcome did not come");
    QVERIFY2(!RunEnded(), "the run ended with the share's outcome unread");
    AnswerRaised(QStringLiteral("Share Complete"));
    QVERIFY2(Until(RunEnded, 5000), "the close chosen during the share did not come once its outcome was read");
    QVERIFY(!LauncherPrompt());
}

void TestServerWaits::MessageUp()
{
    // Another program holds a port: the OSC Manager's OK onto it fails at once.
    QUdpSocket taken;
    QVERIFY(taken.bind(QHostAddress::Any, 0, QAbstractSocket::DontShareAddress));
    const quint16 port = taken.localPort();
    server_->On(kFile, Act::Hold, 1);
    QPointer<QWindow> error;
    cues_.Add(QStringLiteral("the held request"), [&] { return server_->HeldCount() > 0; }, [&] {
        // An edit meanwhile: the fetch asks before loading over it.
        AddMarker(QStringLiteral("Marker under a message %1").arg(QTest::currentDataTag()));
        QQuickWindow* manager = OpenOscManager();
        if (!manager)
            return;
        QVERIFY(x_.Click(FindItem(manager, "listenPortField")));
        QVERIFY(x_.Key(QStringLiteral("ctrl+a")));
        QStringList digits;
        for (const QChar digit : QString::number(port))
            digits << QString(digit);
        TypeKeys(digits);
        QVERIFY(x_.Click(FindItem(manager, "managerOkButton")));
        QVERIFY2(Until([&] { return DialogTitle() == QLatin1String("OSC Server Error"); }, 5000),
                 qPrintable("the manager's error did not come at once: " + DialogTitle()));
        error = qobject_cast<QWindow*>(controller_->GetCurrentDialog()->GetQmlObject());
        server_->Release(Act::Serve);
    });
    cues_.Add(QStringLiteral("the question held behind the error"), [&] { return Held() > 0; }, [&] {
        QVERIFY2(!Until([&] { return Held() == 0 || EditsPrompt(); }, 1000), "the question came over the error");
        QVERIFY2(error && error->isVisible(), "the error was taken away");
        QCOMPARE(DialogTitle(), QStringLiteral("OSC Server Error"));
        SavePicture(qobject_cast<QQuickWindow*>(error.data()), "server-waits-message-before-question");
        QVERIFY(Until([&] { return HasKeys(error); }, 5000));
        QVERIFY(x_.Key(QStringLiteral("Return")));
        QVERIFY(Until([&] { return !error->isVisible(); }, 2000));
        QWindow* question = nullptr;
        QVERIFY2(Until([&] { return (question = EditsPrompt()) != nullptr; }, 5000),
                 "the question did not come after the error");
        QVERIFY(Until([&] { return TakesKeys(question); }, 5000));
        // Return keeps the edits.
        QVERIFY(x_.Key(QStringLiteral("Return")));
    });
    QVERIFY(Begin(Wait::Latest));
    QVERIFY2(Until([&] { return cues_.Pending().isEmpty(); }, 10000), qPrintable(cues_.Pending().join(", ")));
    if (QTest::currentTestFailed())
        return;
    AnswerRaised(QStringLiteral("Download successful"));
    QVERIFY2(DialogText().contains(QStringLiteral("was not loaded")), qPrintable(DialogText()));
    QVERIFY2(!Until([&] { return !DialogTitle().isEmpty(); }, 500), "a message came twice");
    // The port free again, remote control listens where the operator set it.
    taken.close();
    oscPort_ = port;
    controller_->RestartOscServer();
    QVERIFY(DialogTitle().isEmpty());
}

void TestServerWaits::OwnError()
{
    server_->On(kFile, Act::Hold, 1);
    QPointer<QQuickWindow> manager;
    cues_.Add(QStringLiteral("the held request"), [&] { return server_->HeldCount() > 0; }, [&] {
        manager = OpenOscManager();
        server_->Release(Act::Serve);
    });
    QVERIFY(Begin(Wait::Latest));
    QVERIFY2(cues_.Pending().isEmpty(), qPrintable(cues_.Pending().join(", ")));
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(Until([&] { return Held() > 0; }, 5000), "the outcome was not held behind the manager");
    QVERIFY(manager && HasKeys(manager));
    // The export's folder chosen, one that cannot be written: said at once, over the manager.
    QVERIFY(QMetaObject::invokeMethod(manager, "exportQLab",
                                      Q_ARG(QString, QStringLiteral("file:///proc/no-such-folder"))));
    QVERIFY2(Until([&] { return !DialogTitle().isEmpty(); }, 3000), "the manager's own error was not shown at once");
    const QString shown = DialogTitle();
    qInfo("the manager's own error: %s", qPrintable(shown));
    QVERIFY(shown != QLatin1String("Download successful"));
    QCOMPARE(Held(), 1);
    auto* error = qobject_cast<QWindow*>(controller_->GetCurrentDialog()->GetQmlObject());
    QVERIFY(Until([&] { return TakesKeys(error); }, 5000));
    QVERIFY(x_.Key(QStringLiteral("Return")));
    QVERIFY(Until([&] { return !error->isVisible() && HasKeys(manager); }, 5000));
    QVERIFY2(!Until([&] { return Held() == 0; }, 1000), "the outcome came over the manager");
    QVERIFY(x_.Key(QStringLiteral("Escape")));
    QVERIFY(Until([&] { return !manager->isVisible(); }, 5000));
    AnswerRaised(QStringLiteral("Download successful"));
    QVERIFY2(!Until([&] { return !DialogTitle().isEmpty(); }, 500), "a message came twice");
}

void TestServerWaits::CloseOver(Wait wait, const QString& how, const QString& then)
{
    const bool share = wait == Wait::Share;
    server_->On(share ? kUpload : kFile, Act::Hold, 1);
    if (share) {
        AddMarker(QStringLiteral("Marker closed over %1").arg(QTest::currentDataTag()));
        if (QTest::currentTestFailed())
            return;
    }
    cues_.Add(QStringLiteral("the held request"), [&] { return server_->HeldCount() > 0; }, [&] {
        TypeIntoJump();
        server_->Release(share ? Act::Fail : Act::Serve);
    });
    QVERIFY(Begin(wait));
    QVERIFY2(Until([&] { return cues_.Pending().isEmpty() && Held() > 0; }, 10000), "the outcome was not held back");
    if (QTest::currentTestFailed())
        return;
    // Typed without waiting for the release: the window it brings up takes the keys.
    if (how == QLatin1String("ctrl+q"))
        QVERIFY(x_.Type(QStringLiteral("ctrl+q")));
    else
        QVERIFY(x_.TitleBarClose(window_));
    const QString title = share ? QStringLiteral("Save and Share Failed") : QStringLiteral("Download successful");
    QVERIFY2(Until([&] { return Held() == 0 && DialogTitle() == title; }, 5000),
             "the close did not bring the held outcome");
    QVERIFY2(!RunEnded(), "the run ended over an outcome not yet read");
    if (share)
        QVERIFY2(DialogText().contains(QStringLiteral("saved here as log version")), qPrintable(DialogText()));
    if (then == QLatin1String("play")) {
        // Space starts the show through the outcome: the close chosen before it lapses, and the
        // outcome read ends nothing.
        auto* raised = qobject_cast<QWindow*>(controller_->GetCurrentDialog()->GetQmlObject());
        QVERIFY(Until([&] { return TakesKeys(raised); }, 5000));
        QVERIFY(x_.Key(QStringLiteral("space")));
        QVERIFY2(Until([&] { return Playing(); }, 5000), "Space over the outcome did not start the show");
        AnswerRaised(title);
        QVERIFY2(!Until(RunEnded, 1500), "the run ended under the show started after the close");
        QVERIFY(Playing());
        QVERIFY(!LauncherPrompt());
        return;
    }
    AnswerRaised(title);
    QVERIFY2(Until(RunEnded, 5000), "the close did not come once the outcome was read");
    QVERIFY(!LauncherPrompt());
}

void TestServerWaits::typedAtEveryOpening_data()
{
    QTest::addColumn<QString>("opening");
    QTest::newRow("the Caesura tool's Microshift value popup, three times") << QStringLiteral("popup");
    QTest::newRow("the Caesura tool's Microshift value popup, its field's menu closed by Escape between two keys")
        << QStringLiteral("popup menu");
    QTest::newRow("the OSC Manager's New Network, three times") << QStringLiteral("kept");
}

void TestServerWaits::typedAtEveryOpening()
{
    QFETCH(QString, opening);
    const auto focusedInput = [] {
        QObject* focused = QGuiApplication::focusObject();
        return focused && focused->inherits("QQuickTextInput") ? focused : nullptr;
    };
    const auto digitKeys = [](const QString& text) {
        QStringList keys;
        for (const QChar c : text)
            keys << QString(c);
        return keys;
    };
    if (opening.startsWith(QLatin1String("popup"))) {
        const std::uint32_t tick = controller_->GetEditController()->GetShowManager()->GetSongStartTickIndex("1");
        QPointer<QWindow> tool;
        QQuickItem* slider = nullptr;
        QObject* popup = nullptr;
        if (!OpenCaesuraTool(static_cast<int>(tick) + 3840, &tool, &slider, &popup))
            return;
        QVERIFY2(slider->property("to").toDouble() >= 20, "the microshift's range is too small for the row");
        // The keys typed at each opening; where one is empty, the field's menu is opened on it
        // by the right button and left by Escape, and the keys go on in the field.
        const QList<QStringList> openings = opening == QLatin1String("popup menu")
            ? QList<QStringList>{{QStringLiteral("1"), QString(), QStringLiteral("2")}}
            : QList<QStringList>{digitKeys(QStringLiteral("10")), digitKeys(QStringLiteral("5")),
                                 digitKeys(QStringLiteral("20"))};
        for (const QStringList& keys : openings) {
            const QString typed = keys.join(QString());
            QVERIFY(x_.Click(slider, nullptr, 3));
            QPointer<QObject> field;
            QVERIFY2(Until([&] { return popup->property("opened").toBool() && (field = focusedInput()); }, 5000),
                     "the value popup's field did not take the keys");
            const QString shown = field->property("text").toString();
            QCOMPARE(field->property("selectedText").toString(), shown);
            for (const QString& key : keys) {
                if (!key.isEmpty()) {
                    QVERIFY(x_.Key(key));
                    continue;
                }
                auto* input = qobject_cast<QQuickItem*>(field.data());
                auto* menu = input && input->parentItem()
                                 ? input->parentItem()->property("contextMenu").value<QObject*>() : nullptr;
                QVERIFY(menu);
                QVERIFY(x_.Click(input, popup, 3));
                QVERIFY2(Until([&] { return menu->property("opened").toBool(); }, 5000), "the field's menu did not open");
                QVERIFY(x_.Key(QStringLiteral("Escape")));
                QVERIFY2(Until([&] { return !menu->property("visible").toBool(); }, 5000), "Escape left the menu open");
                QVERIFY2(popup->property("visible").toBool(), "Escape on the field's menu closed the value popup");
            }
            QCOMPARE(field->property("text").toString(), typed);
            QVERIFY(x_.Key(QStringLiteral("Return")));
            QVERIFY(Until([&] { return !popup->property("visible").toBool(); }, 5000));
            QCOMPARE(slider->property("value").toDouble(), typed.toDouble());
        }
        QVERIFY(x_.TitleBarClose(tool));
        QVERIFY(Until([&] { return !tool || !tool->isVisible(); }, 5000));
        return;
    }
    QPointer<QQuickWindow> manager = OpenOscManager();
    QVERIFY(manager);
    for (const QString& name : {QStringLiteral("Bravo"), QStringLiteral("Delta"), QStringLiteral("Echo")}) {
        QVERIFY(x_.Click(FindItem(manager, "newNetworkButton")));
        QPointer<QQuickWindow> sub;
        QVERIFY2(Until([&] { return (sub = ShownWindow(QStringLiteral("networkEditWindow"))) && HasKeys(sub); }, 5000),
                 "the New Network window did not take the keys");
        QPointer<QObject> field;
        QVERIFY(Until([&] { return (field = focusedInput()) != nullptr; }, 5000));
        QCOMPARE(field->property("text").toString(), QStringLiteral("New Network Destination"));
        // The window's showing is handled as the window system shows it.
        Until([&] { return field->property("selectedText").toString() == QLatin1String("New Network Destination"); },
              2000);
        QCOMPARE(field->property("selectedText").toString(), QStringLiteral("New Network Destination"));
        TypeKeys(digitKeys(name));
        QCOMPARE(field->property("text").toString(), name);
        // Left by its key, the field keeps the window's focus while the window is kept hidden.
        QVERIFY(x_.Key(QStringLiteral("Escape")));
        QVERIFY(Until([&] { return !sub->isVisible() && HasKeys(manager); }, 5000));
    }
    QVERIFY(x_.Click(FindItem(manager, "managerCancelButton")));
    QVERIFY(Until([&] { return !manager || !manager->isVisible(); }, 5000));
}

void TestServerWaits::toolKeysAfterTheirPopups_data()
{
    QTest::addColumn<QString>("way");
    // Where in the first song the tool opens, a place a row, so that none opens on an earlier
    // row's event: the caesuras on the first bar's beats, the tempo scales a beat each in the third.
    QTest::addColumn<int>("at");
    QTest::newRow("Caesura: its value popup taken by Return, then Return makes the caesura")
        << QStringLiteral("return") << 960;
    QTest::newRow("Caesura: its value popup left by Escape, then Escape closes the tool")
        << QStringLiteral("escape") << 1920;
    QTest::newRow("Caesura: its value popup left by a click outside, then Return makes the caesura")
        << QStringLiteral("outside") << 2880;
    QTest::newRow("Scale Tempo: 8, the percent's menu left by Escape, 4, Return")
        << QStringLiteral("tempo escape") << 7680;
    QTest::newRow("Scale Tempo: 84 copied by the percent's menu, cleared, the menu's Paste, Return")
        << QStringLiteral("tempo paste") << 8640;
}

void TestServerWaits::toolKeysAfterTheirPopups()
{
    QFETCH(QString, way);
    QFETCH(int, at);
    // The events of a kind in the change log; with `percent`, only the tempo scales of it.
    const auto count = [&](char code, int percent = -1) {
        int found = 0;
        for (const auto& event : engine_->GetChangeLogPanelEvents()) {
            found += event && event->code() == code
                    && (percent < 0 || zarn::qt::TempoToolController::PercentOf(event->float_value()) == percent)
                ? 1 : 0;
        }
        return found;
    };
    const std::uint32_t song = controller_->GetEditController()->GetShowManager()->GetSongStartTickIndex("1");
    const int tick = static_cast<int>(song) + at;

    if (way.startsWith(QLatin1String("tempo"))) {
        const int before = count(codes::TempoScale);
        const int before84 = count(codes::TempoScale, 84);
        QVERIFY(QMetaObject::invokeMethod(window_, "tempoButtonPressed", Q_ARG(int, tick), Q_ARG(int, tick + 960)));
        zarn::qt::EditToolController* tempo = controller_->GetEventTool(codes::TempoScale);
        QPointer<QWindow> tool = tempo ? qobject_cast<QWindow*>(tempo->GetQmlObject()) : nullptr;
        QVERIFY2(tool && Until([&] { return HasKeys(tool); }, 5000), "Scale Tempo did not take the keys");
        QQuickItem* box = FindItem(tool, "tempoScaleInput");
        auto* input = box ? box->property("input").value<QQuickItem*>() : nullptr;
        QPointer<QObject> field = input ? input->property("field").value<QObject*>() : nullptr;
        auto* menu = input ? input->property("contextMenu").value<QObject*>() : nullptr;
        QVERIFY(field && menu);
        QVERIFY2(Until([&] { return field->property("activeFocus").toBool()
                                    && field->property("selectedText").toString() == QLatin1String("100"); }, 5000),
                 qPrintable(QStringLiteral("the percent did not take the keys with its 100 selected: ")
                            + field->property("text").toString() + QStringLiteral(" / ")
                            + field->property("selectedText").toString()));
        const auto throughMenu = [&](const QString& entry) {
            QVERIFY(x_.Click(input, nullptr, 3));
            QVERIFY2(Until([&] { return menu->property("opened").toBool(); }, 5000), "the percent's menu did not open");
            if (entry.isEmpty())
                QVERIFY(x_.Key(QStringLiteral("Escape")));
            else
                QVERIFY(x_.Click(MenuEntry(menu, entry), menu));
            QVERIFY2(Until([&] { return !menu->property("visible").toBool(); }, 5000), "the percent's menu stayed");
            QVERIFY2(Until([&] { return field->property("activeFocus").toBool(); }, 5000),
                     "the keys did not come back to the percent");
        };
        if (way == QLatin1String("tempo escape")) {
            QVERIFY(x_.Key(QStringLiteral("8")));
            throughMenu(QString());
            if (QTest::currentTestFailed())
                return;
            QVERIFY(x_.Key(QStringLiteral("4")));
        } else {
            TypeKeys({QStringLiteral("8"), QStringLiteral("4"), QStringLiteral("ctrl+a")});
            throughMenu(QStringLiteral("Copy"));
            if (QTest::currentTestFailed())
                return;
            QVERIFY(x_.Key(QStringLiteral("BackSpace")));
            QCOMPARE(field->property("text").toString(), QString());
            throughMenu(QStringLiteral("Paste"));
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(field->property("text").toString(), QStringLiteral("84"));
        QVERIFY(x_.Key(QStringLiteral("Return")));
        QVERIFY2(Until([&] { return !tool || !tool->isVisible(); }, 5000), "Return left Scale Tempo open");
        QVERIFY2(Until([&] { return count(codes::TempoScale) == before + 1; }, 5000), "no tempo scale was made");
        QVERIFY2(count(codes::TempoScale, 84) == before84 + 1, "the tempo scale made is not the 84 % typed");
        return;
    }

    const int before = count(codes::Caesura);
    QPointer<QWindow> tool;
    QQuickItem* slider = nullptr;
    QObject* popup = nullptr;
    if (!OpenCaesuraTool(tick, &tool, &slider, &popup))
        return;
    QVERIFY(x_.Click(slider, nullptr, 3));
    QVERIFY2(Until([&] { return popup->property("opened").toBool(); }, 5000), "the value popup did not open");
    QVERIFY(x_.Key(QStringLiteral("6")));
    if (way == QLatin1String("return"))
        QVERIFY(x_.Key(QStringLiteral("Return")));
    else if (way == QLatin1String("escape"))
        QVERIFY(x_.Key(QStringLiteral("Escape")));
    else
        QVERIFY(x_.Click(FindItem(tool, "inBarLabel")));
    QVERIFY2(Until([&] { return !popup->property("visible").toBool(); }, 5000), "the value popup stayed");
    QCOMPARE(slider->property("value").toDouble(), way == QLatin1String("return") ? 6.0 : 0.0);
    QVERIFY2(tool->isVisible(), "the popup's key reached the tool");
    QVERIFY(x_.Key(way == QLatin1String("escape") ? QStringLiteral("Escape") : QStringLiteral("Return")));
    QVERIFY2(Until([&] { return !tool || !tool->isVisible(); }, 5000), "the tool's own key did not close it");
    QCOMPARE(count(codes::Caesura), way == QLatin1String("escape") ? before : before + 1);
}

void TestServerWaits::CloseUnsaved()
{
    server_->On(kUpload, Act::Hold, 1);
    AddMarker(QStringLiteral("Marker shared %1").arg(QTest::currentDataTag()));
    if (QTest::currentTestFailed())
        return;
    cues_.Add(QStringLiteral("the held request"), [&] { return server_->HeldCount() > 0; }, [&] {
        // Made while the upload waits: the share's save came before it, so it is in no file.
        AddMarker(QStringLiteral("Marker unsaved %1").arg(QTest::currentDataTag()));
        TypeIntoJump();
        server_->Release(Act::Fail);
    });
    QVERIFY(Begin(Wait::Share));
    QVERIFY2(Until([&] { return cues_.Pending().isEmpty() && Held() > 0; }, 10000), "the outcome was not held back");
    if (QTest::currentTestFailed())
        return;
    QVERIFY(controller_->HasUnsavedChanges());
    // Every window that comes over the main one from here on, as it comes.
    const WindowsComing came(window_);

    QVERIFY(x_.Type(QStringLiteral("ctrl+q")));
    const QString outcome = QStringLiteral("Save and Share Failed");
    QVERIFY2(Until([&] { return Held() == 0 && DialogTitle() == outcome; }, 5000),
             "the close did not bring the held outcome");
    // Raised while the outcome is on screen: it waits in line behind it.
    controller_->onError("A later message.", "Later Message");
    QCOMPARE(controller_->GetWaitingDialogCount(), std::size_t(1));
    AnswerRaised(outcome);
    QVERIFY2(Until([&] { return DialogTitle() == QLatin1String("Later Message"); }, 5000),
             "the message in line did not come");
    QVERIFY2(!LauncherPrompt(), "the question about unsaved edits came over an unread message");
    auto* later = qobject_cast<QWindow*>(controller_->GetCurrentDialog()->GetQmlObject());
    QVERIFY(Until([&] { return TakesKeys(later); }, 5000));
    QVERIFY(x_.Key(QStringLiteral("Return")));
    QQuickWindow* prompt = nullptr;
    QVERIFY2(Until([&] { return (prompt = LauncherPrompt()) != nullptr; }, 5000),
             "no question about the unsaved edit once every message was read");
    QCOMPARE(prompt->property("title").toString(), QStringLiteral("Unsaved Changes"));
    QCOMPARE(prompt->property("cancelButtonText").toString(), QStringLiteral("Close Without Saving"));
    QCOMPARE(prompt->property("negateButtonText").toString(), QStringLiteral("Cancel"));
    QVERIFY2(!RunEnded(), "the run ended before the question was answered");
    // Cancel: the run goes on, the edit still unsaved, and nothing comes again.
    QVERIFY(x_.Click(FindItem(prompt, "negateButton")));
    QVERIFY(x_.ParkPointer());
    QVERIFY(Until([&] { return !LauncherPrompt(); }, 5000));
    QVERIFY2(!Until([&] { return !VisibleDialogs(window_).isEmpty(); }, 1000),
             qPrintable("a window came again: " + came.Titles().join(", ")));
    QCOMPARE(came.Titles(), (QStringList{outcome, QStringLiteral("Later Message"), QStringLiteral("Unsaved Changes")}));
    QVERIFY2(!RunEnded(), "Cancel ended the run");
    QVERIFY(controller_->HasUnsavedChanges());
}

// Songs whose timelines cannot be drawn, played through by remote control while the operator's
// keys are away: each part's failure is one message naming every song, not a window per song.
void TestServerWaits::songFailuresComeAsOne()
{
    // The timeline reads a song's bars through the edit model's show manager: one without an
    // engine leaves every song's bars unreadable, as a damaged show would. Put back at the end.
    zarn::qt::EditModel& model = *controller_->GetEditController()->GetEditModel();
    const std::shared_ptr<zarn::ShowManager> kept = model.showManager;
    auto unreadable = std::make_shared<zarn::ShowManager>(engine_);
    unreadable->ReleasePlayer();
    model.showManager = unreadable;
    const auto putBack = qScopeGuard([&] {
        model.showManager = kept;
        engine_->Stop();
        engine_->LoadSong("1");
    });
    const WindowsComing came(window_);
    const auto drawn = [](const char* song) {
        return QStringLiteral("The timeline could not be drawn for song %1: ").arg(QLatin1String(song));
    };

    QVERIFY(x_.Click(FindItem(window_, "nextButton")));
    QVERIFY(x_.ParkPointer());
    QVERIFY2(Until([&] { return DialogText().startsWith(drawn("2")); }, 5000),
             qPrintable("song 2's failure did not come: " + DialogText()));
    // The message stands over the main window: the show goes on from the lighting desk's cues.
    for (const char* song : {"3", "4"}) {
        QVERIFY(Osc(QByteArray("/zarn/song/" + QByteArray(song) + "/play").constData()));
        QVERIFY2(Until([&] { return DialogText().contains(drawn(song)); }, 5000),
                 qPrintable(QStringLiteral("song %1's failure did not join the message: ").arg(song) + DialogText()));
    }
    QVERIFY(Osc("/zarn/stop"));
    QVERIFY2(Until([&] { return Stopped(); }, 5000), "the show did not stop");

    // Read one after another: each names songs 2, 3 and 4, in turn, once each (a busy machine
    // may have let the show run on into the next song before it stopped).
    QStringList texts;
    for (int left = 6; left > 0 && !DialogTitle().isEmpty(); --left) {
        QCOMPARE(DialogTitle(), QStringLiteral("Display Error"));
        texts << DialogText();
        auto* message = qobject_cast<QWindow*>(controller_->GetCurrentDialog()->GetQmlObject());
        QVERIFY(Until([&] { return TakesKeys(message); }, 5000));
        QVERIFY(x_.Key(QStringLiteral("Return")));
        QVERIFY(Until([&] { return !message->isVisible(); }, 2000));
        Until([&] { return !DialogTitle().isEmpty(); }, 500);
    }
    qInfo("the messages read: %s", qPrintable(texts.join(QStringLiteral("\n---\n"))));
    QVERIFY(!texts.isEmpty());
    QVERIFY2(texts.first().startsWith(drawn("2")), qPrintable(texts.first()));
    for (const QString& text : texts) {
        QStringList paragraphs = text.split(QStringLiteral("\n\n"));
        QVERIFY2(paragraphs.size() >= 3 && paragraphs.removeDuplicates() == 0, qPrintable(text));
        for (int at = 0; at < 3; ++at) {
            const QString song = QString::number(at + 2);
            QVERIFY2(paragraphs[at].contains(QStringLiteral(" song ") + song + QLatin1Char(':')), qPrintable(text));
        }
    }
    QCOMPARE(came.Titles().size(), texts.size());
}

int main(int argc, char** argv)
{
    return EndToEndMain<TestServerWaits>(argc, argv, g_sink);
}

#include "tst_server_waits_e2e.moc"
