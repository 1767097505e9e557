// The launcher from the start-up check to the one main window: a server that refuses, the
// download window over the reference server and every way a first download can fail (each
// with Retry against a working server and Quit), an update that fails over a complete
// installed show, a file list whose change log is named for another version, a complete fetch
// over file:// with its notice, a second completion, a change log too new to read, directly and
// after a download, and a first run's save and share from the log its download placed.
#include "DialogController.h"
#include "EditController.h"
#include "FatalError.h"
#include "FileSizeLimit.h"
#include "FreeOscPort.h"
#include "Launcher.h"
#include "MainWindowFixture.h"
#include "MusicalMainController.h"
#include "QmlModuleLoader.h"
#include "ReferenceServerProcess.h"
#include "ShowDownloaderController.h"
#include "ShowInstaller.h"
#include "ShowManager.h"
#include "StartupAbandoned.h"
#include "TestFiles.h"
#include "TestPlayerProfile.h"
#include "TransportFakeEngine.h"
#include "zarn_core/LogLineage.h"
#include "zarn_core/Marker.h"
#include "zarn_core/ShowStore.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

using zarn::qt::Launcher;

namespace {

const QString kIncompleteText = QString::fromLatin1(Launcher::kIncompleteText);

// What a call writes to standard error.
class CerrCapture
{
public:
    CerrCapture() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(old_); }
    std::string Text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

void ReplaceInFile(const std::filesystem::path& path, const std::string& from, const std::string& to)
{
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const auto at = text.find(from);
    if (at == std::string::npos)
        throw std::runtime_error("no " + from + " in " + path.string());
    text.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Main windows on screen.
int MainWindows()
{
    int count = 0;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->property("songTitle").isValid())
            ++count;
    }
    return count;
}

bool ClickIfShown(QQuickWindow* window, QQuickItem* item)
{
    if (!window || !item || !item->isVisible() || !item->isEnabled())
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

QString Property(QObject* object, const char* name)
{
    return object ? object->property(name).toString() : QString();
}

// A local port nobody listens on at the time of the call.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QByteArray FileBytes(const std::filesystem::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The visible windows other than `except`.
QStringList OtherVisibleWindows(QWindow* except)
{
    QStringList others;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window != except)
            others << window->title() + QLatin1Char('/') + Property(window, "title");
    }
    return others;
}

// Notes, when a main window is first shown, whether the download window was still there.
class MainWindowShowWatch : public QObject
{
public:
    explicit MainWindowShowWatch(QQuickWindow* download) : download_(download) { qApp->installEventFilter(this); }
    ~MainWindowShowWatch() override { qApp->removeEventFilter(this); }

    bool shown = false;
    bool downloadWindowThere = false;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (!shown && event->type() == QEvent::Show && qobject_cast<QWindow*>(object)
            && object->property("songTitle").isValid()) {
            shown = true;
            downloadWindowThere = !download_.isNull();
        }
        return false;
    }

private:
    QPointer<QQuickWindow> download_;
};

// The exception a run ended with, taken from where the start-up would rethrow it.
QString CapturedAbandon()
{
    try {
        zarn::qt::FatalError::RethrowIfCaptured();
    } catch (const zarn::qt::StartupAbandoned& e) {
        return QString::fromStdString(e.what());
    } catch (const std::exception& e) {
        return QStringLiteral("another exception: ") + QString::fromStdString(e.what());
    }
    return QStringLiteral("none");
}

// A launcher's run in a data folder of its own: the demo installed from a copy of its server
// root, fetched over file:// or from the reference server, or (refused) a demo show already
// in place with a server that refuses.
class LauncherRun
{
public:
    LauncherRun() : qml(std::make_unique<QQmlApplicationEngine>())
    {
        zarn::qt::QmlModuleLoader::PrepareEngine(*qml);
        dataFolder = std::filesystem::path(home.path().toStdString()) / TestPlayerProfile().folderName.toStdString();
        UseFreeOscPort(dataFolder);
        std::filesystem::copy(CORVANE_DEMO_ROOT, serverRoot.path().toStdString(),
                              std::filesystem::copy_options::recursive);
    }

    ~LauncherRun()
    {
        launcher.reset();
        MainWindowFixture::FlushDeletes();
        qml.reset();
        MainWindowFixture::FlushDeletes();
    }

    std::filesystem::path RootPath() const { return serverRoot.path().toStdString(); }
    std::filesystem::path ShowFolder() const { return dataFolder / "lanterns"; }

    void InstallOverFile() { zarn::tools::ShowInstaller::Install(RootPath(), dataFolder); }

    bool InstallOverHttp(const QStringList& extra, QString* problem, quint16 port = 0)
    {
        if (!Serve(extra, problem, port))
            return false;
        InstallOverFile();
        PointAt(server->BaseUrl().toStdString());
        return true;
    }

    // (Re)starts the reference server over the root; on `port` when one is given.
    bool Serve(const QStringList& extra, QString* problem, quint16 port = 0)
    {
        server.reset();
        QStringList arguments = extra;
        if (port != 0)
            arguments << QStringLiteral("--port") << QString::number(port);
        server = std::make_unique<ReferenceServerProcess>(serverRoot.path(), arguments);
        return server->Start(problem);
    }

    // The show registered with nothing in its folder, its server on `port` of 127.0.0.1.
    void RegisterOver(quint16 port)
    {
        InstallOverFile();
        PointAt(QStringLiteral("http://127.0.0.1:%1").arg(port).toStdString());
    }

    // Every file of the server's show in the folder, as a finished download leaves them.
    void CopyServedShow()
    {
        std::filesystem::create_directories(ShowFolder());
        std::filesystem::copy(RootPath() / "show", ShowFolder(), std::filesystem::copy_options::recursive);
        std::filesystem::copy_file(RootPath() / "changelogs" / "lanterns-1.0.logdata",
                                   ShowFolder() / "lanterns-1.0.logdata");
    }

    QQuickWindow* FailurePrompt() const { return qobject_cast<QQuickWindow*>(launcher->GetFailurePrompt()); }

    // The demo show in place, its server refusing.
    void InstallRefused()
    {
        std::filesystem::create_directories(dataFolder);
        std::filesystem::copy(CORVANE_DEMO_SHOW, ShowFolder(), std::filesystem::copy_options::recursive);
        InstallOverFile();
        PointAt("http://127.0.0.1:1");
    }

    void Start()
    {
        auto profile = std::make_unique<TestPlayerProfile>();
        if (fakeEngine)
            profile->makeEngine = [](const QString&) -> std::unique_ptr<Interface> {
                return std::make_unique<TransportFakeEngine>();
            };
        launcher = std::make_unique<Launcher>(qml.get(), std::move(profile), nullptr);
    }

    QQuickWindow* DownloadWindow() const
    {
        auto* downloader = launcher->GetDownloader();
        return downloader ? qobject_cast<QQuickWindow*>(downloader->GetQmlObject()) : nullptr;
    }

    QObject* DownloadWindowPart(const char* alias) const
    {
        QQuickWindow* window = DownloadWindow();
        return window ? window->property(alias).value<QObject*>() : nullptr;
    }

    QObject* MainDialog() const
    {
        auto* main = launcher->GetMainController();
        auto* dialog = main ? main->GetCurrentDialog() : nullptr;
        return dialog ? dialog->GetQmlObject() : nullptr;
    }

    IsolatedDataHome home;
    QTemporaryDir serverRoot;
    std::unique_ptr<ReferenceServerProcess> server;
    std::filesystem::path dataFolder;
    std::unique_ptr<QQmlApplicationEngine> qml;
    std::unique_ptr<Launcher> launcher;
    bool fakeEngine = true;

private:
    void PointAt(const std::string& base)
    {
        cmn::ShowStore installed(dataFolder);
        std::vector<cmn::ShowRecord> records = installed.Shows();
        for (cmn::ShowRecord& record : records)
            record.apiBaseUrl = base;
        cmn::ShowStore::Write(dataFolder, installed.CurrentShowId(), records, base);
    }
};

// Runs the application's event loop until the launcher ends the run (its exit code) or 10 s
// pass (-1). The application's own loop, not a local one: an exit leaves every later local
// loop of the thread returning at once until the application's loop runs again.
int RunUntilExit(const std::function<void()>& action)
{
    QObject context;
    QTimer::singleShot(10000, &context, [] { QCoreApplication::exit(-1); });
    QTimer::singleShot(0, &context, action);
    return QCoreApplication::exec();
}

} // namespace

class TestLauncher : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The launcher turns it off for the run; each case must see it turned off again.
        QGuiApplication::setQuitOnLastWindowClosed(true);
    }

    // No answer, no download: the line on standard error and the main window at once, with
    // the notice that the server could not be reached.
    void refusedServerOpensTheMainWindowAtOnce()
    {
        LauncherRun run;
        run.InstallRefused();
        CerrCapture cerr;
        run.Start();
        const QString line = QStringLiteral("Getting file list failed: Connection refused");
        QCOMPARE(QString::fromStdString(cerr.Text()), line + QLatin1Char('\n'));
        QVERIFY(run.launcher->GetMainController());
        QVERIFY(!run.launcher->GetDownloader());
        QVERIFY(!run.launcher->GetFailurePrompt());
        QCOMPARE(MainWindows(), 1);
        QCOMPARE(Property(run.MainDialog(), "title"), QStringLiteral("Server Not Reached"));
        QCOMPARE(Property(run.MainDialog(), "type"),
                 zarn::qt::DialogController::TypeName(zarn::qt::DialogController::Warning));
        QCOMPARE(Property(run.MainDialog(), "text"),
                 QString::fromLatin1(Launcher::kServerNotReachedText) + QStringLiteral("\n\n") + line);
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
    }

    // A first download that does not finish, every way it can fail: "Show Download Failed"
    // is the one window up and says why in the operator's words, with Retry and Quit. Retry,
    // against a server that now works, fetches the show and opens it; Quit ends the run as
    // a failure, with the reason for the error log.
    void failedFirstDownloadOffersRetryAndQuit_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("retry");
        const struct {
            const char* failure;
            const char* reason;
        } kinds[] = {
            {"Cancel", "the download was cancelled"},
            {"window closed", "the download was cancelled"},
            {"server stopped mid-way", "the server cannot be reached"},
            {"server unreachable", "the server cannot be reached"},
            {"hash mismatch", "a file arrived damaged"},
            {"disk full", "the disk is full"},
        };
        for (const auto& kind : kinds) {
            for (const bool retry : {true, false})
                QTest::addRow("%s, %s", kind.failure, retry ? "Retry" : "Quit") << kind.failure << kind.reason << retry;
        }
    }

    void failedFirstDownloadOffersRetryAndQuit()
    {
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        QFETCH(bool, retry);
        LauncherRun run;
        QString problem;
        const quint16 port = FreePort();
        const bool slow = failure == "Cancel" || failure == "window closed" || failure == "server stopped mid-way";
        QStringList extra;
        if (slow)
            extra << "--slow-path" << "/files/audio/5.wav" << "--slow-ms" << "60000";
        QTemporaryDir damagedCopy;
        if (failure == "hash mismatch") {
            // The listed size and hash are the real file's; the bytes served are not.
            QByteArray bytes = FileBytes(run.RootPath() / "show" / "audio" / "3.wav");
            bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
            const QString damaged = damagedCopy.filePath(QStringLiteral("3.wav"));
            QFile out(damaged);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
            out.close();
            extra << "--canned" << "/files/audio/3.wav=" + damaged;
        }
        if (failure == "server unreachable")
            run.RegisterOver(port);
        else
            QVERIFY2(run.InstallOverHttp(extra, &problem, port), qPrintable(problem));
        std::optional<FileSizeLimit> limit;
        if (failure == "disk full") {
            // The album art fits, the first song does not.
            limit.emplace(256 * 1024);
            QVERIFY(limit->IsSet());
        }

        CerrCapture cerr;
        run.Start();
        if (slow) {
            QQuickWindow* window = run.DownloadWindow();
            QVERIFY(window);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QTRY_VERIFY_WITH_TIMEOUT(Property(run.DownloadWindowPart("statusText"), "text").startsWith(
                                         "Downloading audio/5.wav ("),
                                     10000);
            if (failure == "Cancel")
                QVERIFY(ClickIfShown(window, qobject_cast<QQuickItem*>(run.DownloadWindowPart("cancelButton"))));
            else if (failure == "window closed")
                window->close();
            else
                run.server->Kill();
        }
        QTRY_VERIFY_WITH_TIMEOUT(run.FailurePrompt(), 20000);
        limit.reset();
        QQuickWindow* prompt = run.FailurePrompt();
        QVERIFY(QTest::qWaitForWindowExposed(prompt));
        QCOMPARE(Property(prompt, "title"), QStringLiteral("Show Download Failed"));
        QCOMPARE(Property(prompt, "type"), zarn::qt::DialogController::TypeName(zarn::qt::DialogController::Error));
        const QString text = Property(prompt, "text");
        QVERIFY2(text.startsWith("The show could not be downloaded: " + reason + "."), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String(Launcher::kEarlierVersionText)), qPrintable(text));
        QCOMPARE(Property(prompt, "acceptButtonText"), QStringLiteral("Retry"));
        QCOMPARE(Property(prompt, "cancelButtonText"), QStringLiteral("Quit"));
        QCOMPARE(prompt->property("showNegateButton").toBool(), false);
        QCOMPARE(prompt->property("showInputField").toBool(), false);
        QVERIFY(!run.launcher->GetMainController());
        QVERIFY(!run.launcher->GetDownloader());
        QTRY_COMPARE(OtherVisibleWindows(prompt), QStringList());
        // The details go to standard error as well.
        QVERIFY2(QString::fromStdString(cerr.Text()).contains(text), cerr.Text().c_str());

        if (retry) {
            QVERIFY2(run.Serve({}, &problem, port), qPrintable(problem));
            QVERIFY(ClickIfShown(prompt, prompt->findChild<QQuickItem*>(QStringLiteral("acceptButton"))));
            QTRY_VERIFY_WITH_TIMEOUT(run.launcher->GetMainController(), 30000);
            QVERIFY(!run.launcher->GetFailurePrompt());
            QTRY_COMPARE(Property(run.MainDialog(), "title"), QStringLiteral("Files Were Updated"));
            for (const char* file : {"audio/3.wav", "audio/5.wav", "show.json"})
                QCOMPARE(FileBytes(run.ShowFolder() / file), FileBytes(run.RootPath() / "show" / file));
            QCoreApplication::processEvents();
            QCOMPARE(MainWindows(), 1);
            return;
        }
        const int exitCode = RunUntilExit([&] {
            QVERIFY(ClickIfShown(prompt, prompt->findChild<QQuickItem*>(QStringLiteral("cancelButton"))));
        });
        QCOMPARE(exitCode, 1);
        const QString abandoned = CapturedAbandon();
        QVERIFY2(abandoned.startsWith("Quit after a failed show download. The show could not be downloaded: " + reason),
                 qPrintable(abandoned));
        QVERIFY(!run.launcher->GetMainController());
        QCOMPARE(MainWindows(), 0);
    }

    // An update that fails over a complete earlier version: the prompt offers to open the
    // installed show, which opens with the notice that the download did not finish. Escape
    // and the title-bar close answer as Quit does.
    void failedUpdateOffersTheInstalledShow_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Open Installed Show") << "cancelButton";
        QTest::newRow("Quit") << "negateButton";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("title-bar close") << "title bar";
    }

    void failedUpdateOffersTheInstalledShow()
    {
        QFETCH(QString, answer);
        LauncherRun run;
        run.CopyServedShow();
        const QByteArray installed = FileBytes(run.ShowFolder() / "audio" / "2.wav");
        // The server's second song is newer than the installed one, and cannot be fetched.
        QByteArray newer = installed;
        newer[newer.size() / 2] = static_cast<char>(newer[newer.size() / 2] ^ 0x5a);
        std::ofstream(run.RootPath() / "show" / "audio" / "2.wav", std::ios::binary | std::ios::trunc)
            .write(newer.constData(), newer.size());
        QString problem;
        QVERIFY2(run.InstallOverHttp({"--fail-path", "/files/audio/2.wav"}, &problem), qPrintable(problem));
        run.Start();
        QTRY_VERIFY_WITH_TIMEOUT(run.FailurePrompt(), 20000);
        QQuickWindow* prompt = run.FailurePrompt();
        QVERIFY(QTest::qWaitForWindowExposed(prompt));
        QCOMPARE(Property(prompt, "text"),
                 QStringLiteral("The show could not be downloaded: the download failed.\n\nDownload of audio/2.wav "
                                "failed: Injected failure (HTTP 500)\n\n") +
                     QLatin1String(Launcher::kEarlierVersionText));
        QCOMPARE(Property(prompt, "cancelButtonText"), QStringLiteral("Open Installed Show"));
        QCOMPARE(Property(prompt, "acceptButtonText"), QStringLiteral("Retry"));
        QCOMPARE(Property(prompt, "negateButtonText"), QStringLiteral("Quit"));
        QCOMPARE(prompt->property("showNegateButton").toBool(), true);

        if (answer == "cancelButton") {
            QVERIFY(ClickIfShown(prompt, prompt->findChild<QQuickItem*>(answer)));
            QTRY_VERIFY(run.launcher->GetMainController());
            QCOMPARE(Property(run.MainDialog(), "title"), QStringLiteral("Download Incomplete"));
            QCOMPARE(Property(run.MainDialog(), "text"), kIncompleteText);
            QCOMPARE(FileBytes(run.ShowFolder() / "audio" / "2.wav"), installed);
            QVERIFY(!run.launcher->GetFailurePrompt());
            QCoreApplication::processEvents();
            QCOMPARE(MainWindows(), 1);
            return;
        }
        const int exitCode = RunUntilExit([&] {
            if (answer == "escape") {
                prompt->requestActivate();
                QVERIFY(QTest::qWaitForWindowActive(prompt));
                QTest::keyClick(prompt, Qt::Key_Escape);
            } else if (answer == "title bar") {
                prompt->close();
            } else {
                QVERIFY(ClickIfShown(prompt, prompt->findChild<QQuickItem*>(answer)));
            }
        });
        QCOMPARE(exitCode, 1);
        QVERIFY2(CapturedAbandon().startsWith("Quit after a failed show download."), "");
        QVERIFY(!run.launcher->GetMainController());
    }

    // A file list naming its change log for another version than it lists ("lanterns-3.0" as
    // 2.0), over an installed show holding a 3.0 of its own (a failed share's): the download is
    // refused before anything is written, "Show Download Failed" names the file and both
    // versions, the local 3.0 stays byte for byte and gets no record, and the installed show
    // opens.
    void misnamedLogOnTheListIsRefusedAndSaid()
    {
        LauncherRun run;
        run.CopyServedShow();
        const QByteArray local = R"({"format":"1.0","from":"a failed share of 3.0"})";
        Write(QString::fromStdString((run.ShowFolder() / "lanterns-3.0.logdata").string()), local);
        // The server's list, canned: the bytes of its 1.0, named as 3.0 and listed as 2.0.
        const QByteArray served = FileBytes(run.RootPath() / "changelogs" / "lanterns-1.0.logdata");
        QVERIFY(!served.isEmpty());
        const QJsonObject list{
            {"record", QJsonObject{{"id", "lanterns"}, {"showName", "Lanterns"}, {"customerName", "Hall Theatre"}}},
            {"files", QJsonArray{QJsonObject{
                          {"kind", "LOG"},
                          {"path", "lanterns-3.0.logdata"},
                          {"size", served.size()},
                          {"sha256", QString::fromLatin1(QCryptographicHash::hash(served, QCryptographicHash::Sha256).toHex())},
                          {"major", 2},
                          {"minor", 0},
                          {"source", "/changelogs/1.0/file"}}}}};
        QTemporaryDir canned;
        const QString listFile = canned.filePath(QStringLiteral("files.json"));
        Write(listFile, QJsonDocument(list).toJson());
        QString problem;
        QVERIFY2(run.InstallOverHttp({"--canned", "/show/files=" + listFile}, &problem), qPrintable(problem));

        CerrCapture cerr;
        run.Start();
        QTRY_VERIFY_WITH_TIMEOUT(run.FailurePrompt(), 20000);
        QQuickWindow* prompt = run.FailurePrompt();
        QVERIFY(QTest::qWaitForWindowExposed(prompt));
        QCOMPARE(Property(prompt, "title"), QStringLiteral("Show Download Failed"));
        QCOMPARE(Property(prompt, "text"),
                 QStringLiteral("The show could not be downloaded: the download failed.\n\nDownload of "
                                "lanterns-3.0.logdata failed: refused, the server lists it as change log version "
                                "2.0 but its name says version 3.0; nothing was downloaded\n\n")
                     + QLatin1String(Launcher::kEarlierVersionText));
        QCOMPARE(FileBytes(run.ShowFolder() / "lanterns-3.0.logdata"), local);
        QVERIFY(!cmn::LogLineage(run.ShowFolder()).BaseOf("lanterns-3.0.logdata"));

        QVERIFY(ClickIfShown(prompt, prompt->findChild<QQuickItem*>(QStringLiteral("cancelButton"))));
        QTRY_VERIFY(run.launcher->GetMainController());
        QCOMPARE(Property(run.MainDialog(), "title"), QString::fromLatin1(Launcher::kIncompleteTitle));
        QCOMPARE(FileBytes(run.ShowFolder() / "lanterns-3.0.logdata"), local);
        QCoreApplication::processEvents();
        QCOMPARE(MainWindows(), 1);
    }

    // Every file fetched: "Files Were Updated" with what changed. A second completion, late
    // or queued behind the window's close, leaves the one main window alone.
    void completeDownloadOpensOneMainWindow_data()
    {
        QTest::addColumn<bool>("closeWithCompletionQueued");
        QTest::newRow("completion, then a late one") << false;
        QTest::newRow("window closed with the completion queued") << true;
    }

    void completeDownloadOpensOneMainWindow()
    {
        QFETCH(bool, closeWithCompletionQueued);
        LauncherRun run;
        run.InstallOverFile();
        run.Start();
        QVERIFY(run.launcher->GetDownloader());
        MainWindowShowWatch watch(run.DownloadWindow());

        if (closeWithCompletionQueued) {
            // Waits without running the event loop, so the completion stays queued.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!run.launcher->GetDownloader()->FetchedEveryFile() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            QVERIFY(run.launcher->GetDownloader()->FetchedEveryFile());
            run.DownloadWindow()->close();
        }
        QTRY_VERIFY_WITH_TIMEOUT(run.launcher->GetMainController(), 20000);
        // One window with graphics at a time: the download window was gone when the main
        // window showed.
        QVERIFY(watch.shown);
        QVERIFY(!watch.downloadWindowThere);
        zarn::qt::MusicalMainController* main = run.launcher->GetMainController();
        QVERIFY(!run.launcher->GetDownloader());
        QCOMPARE(Property(run.MainDialog(), "title"), QStringLiteral("Files Were Updated"));
        QCOMPARE(Property(run.MainDialog(), "text"),
                 QStringLiteral("The event log has been updated to version 1.0 and the show files have been "
                                "repaired or updated to the latest version."));
        QObject* notice = run.MainDialog();

        QCoreApplication::processEvents();
        run.launcher->LaunchCorvaneMainController();
        run.launcher->onShowDownloadComplete();
        QCoreApplication::processEvents();
        QCOMPARE(run.launcher->GetMainController(), main);
        QCOMPARE(run.MainDialog(), notice);
        QCOMPARE(MainWindows(), 1);
    }

    // A root packed from an operator's own show folder before the packer left the program's own
    // files out serves that machine's descent record, device map and a failed share's 3.0 as
    // plain show files. Another machine still installs the show and starts on it, taking none
    // of them: a new machine has none afterwards, one with files of those names keeps its own.
    void aRootCarryingAnotherMachinesOwnFilesStillStarts_data()
    {
        QTest::addColumn<bool>("ownFilesHere");
        QTest::newRow("a new machine") << false;
        QTest::newRow("a machine with its own record, map and 3.0") << true;
    }
    void aRootCarryingAnotherMachinesOwnFilesStillStarts()
    {
        QFETCH(bool, ownFilesHere);
        LauncherRun run;
        const QByteArray log = FileBytes(run.RootPath() / "changelogs" / "lanterns-1.0.logdata");
        QVERIFY(!log.isEmpty());
        const std::map<std::string, QByteArray> theirs{
            {"loglineage.json", R"({"logs":{"lanterns-3.0.logdata":"3.0"}})"},
            {"outputpathdevices.json", R"({"outputpaths":[{"id":"click","hwid":"their-desk"}]})"},
            // The reference server lists no plain ".logdata" among the show's files; this one, in
            // capitals, is the failed share's 3.0 on a disk that ignores letter case.
            {"LANTERNS-3.0.LOGDATA", log + "\n"},
        };
        for (const auto& [name, bytes] : theirs)
            Write(QString::fromStdString((run.RootPath() / "show" / name).string()), bytes);
        const std::map<std::string, QByteArray> mine{
            {"loglineage.json", R"({"logs":{"lanterns-3.0.logdata":"1.0"}})"},
            {"outputpathdevices.json", R"({"outputpaths":[{"id":"click","hwid":"my-desk"}]})"},
            {"LANTERNS-3.0.LOGDATA", log + "\n\n"},
        };
        if (ownFilesHere) {
            run.CopyServedShow();
            std::filesystem::remove(run.ShowFolder() / "credential.json");
            for (const auto& [name, bytes] : mine)
                Write(QString::fromStdString((run.ShowFolder() / name).string()), bytes);
            Write(QString::fromStdString((run.ShowFolder() / "lanterns-3.0.logdata").string()), log);
        }
        run.InstallOverFile();

        CerrCapture cerr;
        run.Start();
        QTRY_VERIFY_WITH_TIMEOUT(run.launcher->GetMainController(), 20000);
        QVERIFY(!run.FailurePrompt());
        QCOMPARE(Property(run.MainDialog(), "title"), QStringLiteral("Files Were Updated"));
        // The rest of the show came: the credential, of which the score's key is a part, among it.
        QCOMPARE(FileBytes(run.ShowFolder() / "credential.json"), FileBytes(run.RootPath() / "show" / "credential.json"));
        QCOMPARE(FileBytes(run.ShowFolder() / "show.json"), FileBytes(run.RootPath() / "show" / "show.json"));
        for (const auto& [name, bytes] : theirs) {
            if (ownFilesHere) {
                QCOMPARE(FileBytes(run.ShowFolder() / name), mine.at(name));
            } else if (name != "loglineage.json") {
                QVERIFY2(!std::filesystem::exists(run.ShowFolder() / name), name.c_str());
            }
            QVERIFY2(cerr.Text().find("Not downloaded: " + name + ", listed by the show's server as SHOW")
                         != std::string::npos,
                     cerr.Text().c_str());
        }
        // What this machine's 3.0 descends from is its own record's word, or unknown; never theirs.
        const std::optional<cmn::ZARNVersion> base = cmn::LogLineage(run.ShowFolder()).BaseOf("lanterns-3.0.logdata");
        QCOMPARE(base ? QString::fromStdString(base->GetAsString()) : QStringLiteral("none"),
                 ownFilesHere ? QStringLiteral("1.0") : QStringLiteral("none"));
        QCOMPARE(MainWindows(), 1);
    }

    // A new operator's first run over a server that holds log 1.0 alone: the download places
    // it, known as the server's 1.0. A marker, Save (1.1), and Share goes over nothing the
    // operator was not asked about: no question, and the server then holds the share as 2.0.
    void firstRunSharesFromTheFetchedLogWithoutAQuestion()
    {
        LauncherRun run;
        run.fakeEngine = false; // the engine writes the change logs
        std::filesystem::remove(run.RootPath() / "changelogs" / "lanterns-2.0.logdata.enc");
        run.InstallOverFile();
        run.Start();
        QTRY_VERIFY_WITH_TIMEOUT(run.launcher->GetMainController(), 20000);
        zarn::qt::MusicalMainController* main = run.launcher->GetMainController();
        const QDir show(QString::fromStdString(run.ShowFolder().string()));
        QCOMPARE(FileBytes(run.ShowFolder() / "lanterns-1.0.logdata"),
                 FileBytes(run.RootPath() / "changelogs" / "lanterns-1.0.logdata"));
        const std::optional<cmn::ZARNVersion> base =
            cmn::LogLineage(run.ShowFolder()).BaseOf("lanterns-1.0.logdata");
        QVERIFY(base);
        QCOMPARE(QString::fromStdString(base->GetAsString()), QStringLiteral("1.0"));
        // The operator's OK on the message on screen, which must be `title`.
        const auto answer = [&](const QString& title) {
            QPointer<QObject> dialog = run.MainDialog();
            QCOMPARE(Property(dialog, "title"), title);
            QVERIFY(QMetaObject::invokeMethod(dialog, "acceptDialog"));
            QTRY_VERIFY(!dialog || !dialog->property("visible").toBool());
        };
        answer(QStringLiteral("Files Were Updated"));
        if (QTest::currentTestFailed())
            return;

        // A marker in song 1, as the edit panel makes it.
        QTRY_COMPARE(Property(main->GetQmlObject(), "songTitle"), QStringLiteral("Overture"));
        zarn::qt::EditController* edit = main->GetEditController();
        QVERIFY(edit);
        const std::uint32_t tick =
            edit->GetPlayer()->GetBarBeatByTick(edit->GetShowManager()->GetSongStartTickIndex("1") + 1920 * 3).tick();
        edit->onZarnMakeEvent(CL::Marker(tick + 1, "First edit", "E-first"));
        QVERIFY(main->HasUnsavedChanges());
        main->onSaveButton();
        QVERIFY(ReadAll(show.filePath(QStringLiteral("lanterns-1.1.logdata"))).contains("First edit"));
        answer(QStringLiteral("Save Complete"));
        if (QTest::currentTestFailed())
            return;

        PromptAnswerer question(QStringLiteral("shareOverNewerPrompt"), false);
        main->onSaveAndUploadButton();
        QCOMPARE(question.answers, 0);
        QCOMPARE(Property(run.MainDialog(), "title"), QStringLiteral("Share Complete"));
        const QByteArray shared = ReadAll(show.filePath(QStringLiteral("lanterns-2.0.logdata")));
        QVERIFY(shared.contains("First edit"));
        QCOMPARE(FileBytes(run.RootPath() / "changelogs" / "lanterns-2.0.logdata"), shared);
    }

    // A change log too new to read: "Loading Edits Failed" is the only window, after a
    // download as without one, and closing it ends the run.
    void versionErrorShowsOnlyLoadingEditsFailed_data()
    {
        QTest::addColumn<bool>("afterDownload");
        QTest::newRow("after a download") << true;
        QTest::newRow("nothing to fetch") << false;
    }

    void versionErrorShowsOnlyLoadingEditsFailed()
    {
        QFETCH(bool, afterDownload);
        LauncherRun run;
        run.fakeEngine = false; // the engine reads the change log
        const std::string from = "\"format\":\"1.0\"";
        const std::string to = "\"format\":\"9.0\"";
        if (afterDownload) {
            ReplaceInFile(run.RootPath() / "changelogs" / "lanterns-1.0.logdata", from, to);
            run.InstallOverFile();
        } else {
            run.InstallRefused();
            ReplaceInFile(run.ShowFolder() / "lanterns-1.0.logdata", from, to);
        }
        CerrCapture cerr;
        run.Start();
        QTRY_VERIFY_WITH_TIMEOUT(run.launcher->GetMessageDialog(), 20000);
        QVERIFY(!run.launcher->GetMainController());
        QVERIFY(!run.launcher->GetDownloader());
        auto* dialog = qobject_cast<QQuickWindow*>(run.launcher->GetMessageDialog()->GetQmlObject());
        QVERIFY(dialog);
        QCOMPARE(Property(dialog, "title"), QStringLiteral("Loading Edits Failed"));
        QVERIFY(Property(dialog, "text").startsWith("Loading show edits failed with the following error: "));
        QCOMPARE(Property(dialog, "type"), zarn::qt::DialogController::TypeName(zarn::qt::DialogController::Error));
        QTRY_COMPARE(MainWindows(), 0);
        QTRY_VERIFY(MainWindowFixture::VisibleDialogs() == QList<QWindow*>{dialog});
        for (QWindow* window : QGuiApplication::topLevelWindows())
            QVERIFY2(!window->isVisible() || window == dialog, qPrintable(window->objectName()));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));

        // A late completion does not try again.
        run.launcher->LaunchCorvaneMainController();
        QCOMPARE(run.launcher->GetMessageDialog()->GetQmlObject(), dialog);

        const int exitCode = RunUntilExit([&] {
            if (afterDownload)
                dialog->close();
            else
                ClickIfShown(dialog, dialog->findChild<QQuickItem*>(QStringLiteral("okButton")));
        });
        QCOMPARE(exitCode, 0);
    }
};

CORVANE_TEST_CLASS(TestLauncher)
#include "tst_launcher.moc"
