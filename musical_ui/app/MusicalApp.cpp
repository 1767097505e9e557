#include "MusicalApp.h"

#include "DialogController.h"
#include "ErrorLogWriter.h"
#include "FatalError.h"
#include "GuardedGuiApplication.h"
#include "Launcher.h"
#include "QmlModuleLoader.h"
#include "RendererChoice.h"
#include "StartupAbandoned.h"
#include "ThreadPriority.h"
#include "zarn_core/AtomicFile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLockFile>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QSysInfo>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

static void InitImageResources()
{
    Q_INIT_RESOURCE(images);
}

namespace zarn::qt {

const char* const MusicalApp::kErrorLogStem = "zarn_corvane_error_log";
const char* const MusicalApp::kErrorLogFileName = "zarn_corvane_error_log.txt";
const char* const MusicalApp::kRunLockFileName = ".running.lock";

MusicalApp::MusicalApp(int argc, char** argv, std::unique_ptr<zarn::PlayerFactory> profile)
    : QObject(nullptr), argc_(argc)
{
    InitImageResources();
    if (FindConsoleOption(argc, argv) >= 0)
        OpenConsole();

    std::string errorLogFolder;
    bool alreadyRunning = false;
    std::string applicationName;
    QString versionText;
    try {
        versionText = profile->GetVersionString() + QStringLiteral(" - ") + profile->GetVersionIdentifier();
        applicationName = profile->displayName.toStdString();
        try {
            errorLogFolder = profile->GetErrorLogFolder();
        } catch (const std::exception&) {
            // The launcher finds the data folder unusable and says so; the log goes elsewhere.
        }
        // Decided before anything is written in the folder; told once a window can be shown.
        alreadyRunning = !errorLogFolder.empty() && !TakeRunLock(errorLogFolder);

        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
        RendererChoice::PrepareDisplay();
        application_ = new GuardedGuiApplication(argc_, argv);
        RaiseGuiThreads();
        // Before the first window: the download window may be one.
        RendererChoice::Apply();

        engine_ = new QQmlApplicationEngine();
        QmlModuleLoader::PrepareEngine(*engine_);
        QObject::connect(engine_, &QQmlEngine::quit, engine_, &QCoreApplication::quit, Qt::DirectConnection);

        if (alreadyRunning) {
            ShowAlreadyRunning(errorLogFolder, applicationName);
            return;
        }
        launcher_ = new Launcher(engine_, std::move(profile), nullptr);
        QGuiApplication::exec();
        FatalError::RethrowIfCaptured();
    } catch (const std::exception& e) {
        exitCode_ = 1;
        // The folder is the other run's: this one leaves no file in it.
        const std::filesystem::path log = WriteErrorLog(e, alreadyRunning ? std::string() : errorLogFolder,
                                                        applicationName, versionText.toStdString());
        if (log.empty())
            std::cerr << "The error log could not be written anywhere." << std::endl;
        else
            std::cerr << "The error log is at " << log.string() << std::endl;
        if (!dynamic_cast<const StartupAbandoned*>(&e))
            ShowFailure(e, log, applicationName);
    }
}

MusicalApp::~MusicalApp()
{
    delete launcher_;
    delete engine_;
    delete application_;
}

void MusicalApp::RaiseGuiThreads()
{
    // GOs by key and by OSC are taken on this thread: at ordinary priority it waits behind
    // whatever else is busy on its core (a quarter of a second seen with four busy processes
    // on two cores). Below the render threads (SCHED_FIFO 4) so that drawing never takes
    // their core. Raised once the application is made, and for itself alone: the threads Qt
    // started with the application (its D-Bus connection's, where an input method is set)
    // and those this one starts later (the engine's own, Qt's) keep ordinary scheduling
    // unless they ask for more themselves.
    using zarn::audio::ChildThreads;
    const zarn::audio::ThreadPriority got = zarn::audio::RaiseThisThread(kGuiRealTimePriority, ChildThreads::Ordinary);
    std::cerr << "GUI thread: " << got.Describe() << std::endl;

    // But for the X event reader, which hands this thread each key press: left ordinary it
    // makes a GO by key wait as the GUI thread did (bench/engine/README.md). Qt starts it
    // with the application and names no handle to it; it takes its name as it starts to run,
    // so a start that outpaces it waits a moment for the name.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // Its class's name, which Qt gives a thread of no name of its own.
    const std::string readerName = "QXcbEventQueue";
    std::vector<long> readers = zarn::audio::ThreadsNamed(readerName);
    for (QDeadlineTimer patience(2000); readers.empty() && !patience.hasExpired();) {
        QThread::msleep(1);
        readers = zarn::audio::ThreadsNamed(readerName);
    }
    if (readers.empty())
        std::cerr << "X event reader thread: not found, left as it is" << std::endl;
    for (const long reader : readers) {
        const zarn::audio::ThreadPriority raised =
            zarn::audio::RaiseThread(reader, kGuiRealTimePriority, ChildThreads::Ordinary);
        std::cerr << "X event reader thread: " << raised.Describe() << std::endl;
    }
}

int MusicalApp::ExitCode() const
{
    return exitCode_;
}

int MusicalApp::FindConsoleOption(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-c") == 0 || std::strcmp(argv[i], "--console") == 0)
            return i;
    }
    return -1;
}

void MusicalApp::OpenConsole()
{
#ifdef _WIN32
    AllocConsole();
    FILE* stream = nullptr;
    freopen_s(&stream, "CONOUT$", "w", stdout);
    freopen_s(&stream, "CONOUT$", "w", stderr);
#endif
    // Elsewhere standard output and error already reach the terminal that started us.
}

std::filesystem::path MusicalApp::WriteErrorLog(const std::exception& e, const std::string& folder,
                                              const std::string& application, const std::string& version)
{
    // The data folder first; where it cannot be written, the system's temporary folder, so
    // the log of a failure is never lost with it. That folder is every user's: a fixed name
    // there would be another user's log, or a link laid in advance to a file of this user's.
    const std::string text = ErrorLogWriter::Compose(e, application, version);
    if (!folder.empty()) {
        const std::filesystem::path path = std::filesystem::path(folder) / kErrorLogFileName;
        try {
            zarn::AtomicFile::Write(path, text);
            return path;
        } catch (const std::exception& failure) {
            std::cerr << "The error log could not be written: " << failure.what() << std::endl;
        }
    }
    std::error_code ec;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
    if (ec)
        return {};
    try {
        return ErrorLogWriter::WriteOwnFile(temporary, kErrorLogStem, text);
    } catch (const std::exception& failure) {
        std::cerr << "The error log could not be written: " << failure.what() << std::endl;
    }
    return {};
}

bool MusicalApp::TakeRunLock(const std::string& folder)
{
    auto lock = std::make_unique<QLockFile>(
        QString::fromStdString((std::filesystem::path(folder) / kRunLockFileName).string()));
    // A run holds it for hours: only a lock whose process is gone is stale, never an old one.
    lock->setStaleLockTime(0);
    // Twice: a lock let go of between the try and the look at its holder is free.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (lock->tryLock(0)) {
            runLock_ = std::move(lock);
            return true;
        }
        if (lock->error() != QLockFile::LockFailedError)
            return true;
        runLockHolder_ = HolderOf(*lock);
        if (runLockHolder_.known || QFile::exists(lock->fileName()))
            break;
    }
    return false;
}

MusicalApp::RunLockHolder MusicalApp::HolderOf(const QLockFile& lock)
{
    RunLockHolder holder;
    holder.lockFile = lock.fileName().toStdString();
    QString host;
    QString application;
    // A start that has only just made the file may not have written it yet.
    QDeadlineTimer grace(1000);
    while (!(holder.known = lock.getLockInfo(&holder.pid, &host, &application)) && !grace.hasExpired() &&
           QFile::exists(lock.fileName()))
        QThread::msleep(50);
    if (!holder.known)
        return holder;
    holder.host = host.toStdString();
    holder.application = application.toStdString();
    // As QLockFile itself tells a holder on this computer (whose process it checks) from one
    // elsewhere (which it must trust): by the machine id the file records after the host name
    // where both sides know one, else by the host name.
    holder.elsewhere = !host.isEmpty() && host != QSysInfo::machineHostName();
    QFile file(lock.fileName());
    const QByteArray ours = QSysInfo::machineUniqueId();
    if (!ours.isEmpty() && file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
        if (lines.size() > 3 && !lines[3].isEmpty())
            holder.elsewhere = lines[3] != ours;
    }
    return holder;
}

std::string MusicalApp::AlreadyRunningText(const std::string& folder, const std::string& name,
                                           const RunLockHolder& holder)
{
    const std::string reason = " Two windows on one show would each keep edits the other lacks.";
    if (!holder.known) {
        return "The data folder \"" + folder + "\" is locked, but its lock file \"" + holder.lockFile +
               "\" does not say by which run. If " + name +
               " is open with this folder on this or another computer, use that window. If it is open nowhere, "
               "delete \"" + holder.lockFile + "\" and start again." + reason;
    }
    if (holder.elsewhere) {
        const std::string process = "process " + std::to_string(holder.pid) +
                                    (holder.application.empty() ? std::string() : ", " + holder.application);
        return name + " is in use with the data folder \"" + folder + "\" on another computer, \"" + holder.host +
               "\" (" + process + "): the folder's lock file \"" + holder.lockFile + "\" says so. Close " + name +
               " on \"" + holder.host + "\", then start it here again. If it is not running on \"" + holder.host +
               "\", delete \"" + holder.lockFile + "\" and start again." + reason;
    }
    return name + " is already running with the data folder \"" + folder +
           "\". Use the window that is open: two windows on one show would each keep edits the other lacks.";
}

void MusicalApp::ShowAlreadyRunning(const std::string& folder, const std::string& application)
{
    const std::string name = application.empty() ? std::string("The program") : application;
    const std::string text = AlreadyRunningText(folder, name, runLockHolder_);
    std::cerr << text << " This start ends." << std::endl;
    try {
        ShowUntilClosed(text, name + " Is Already Running", DialogController::Information);
    } catch (const std::exception& failure) {
        std::cerr << "The message could not be shown: " << failure.what() << std::endl;
    }
}

void MusicalApp::EndMessage()
{
    QCoreApplication::exit(0);
}

void MusicalApp::ShowUntilClosed(const std::string& text, const std::string& title, int type)
{
    DialogController dialog(text, title, type, nullptr, engine_, nullptr, false, std::string(), false, true, false,
                            "Acknowledge");
    QObject* window = dialog.GetQmlObject();
    if (!window)
        return;
    // OK closes the window too.
    connect(window, SIGNAL(closing(QQuickCloseEvent*)), this, SLOT(EndMessage()));
    QGuiApplication::exec();
    FatalError::RethrowIfCaptured();
}

void MusicalApp::ShowFailure(const std::exception& e, const std::filesystem::path& log, const std::string& application)
{
    // Without the application or its QML engine there is no window to show: standard error
    // and the log are all there is.
    if (!application_ || !engine_)
        return;
    const bool mainWindowOpened = launcher_ && launcher_->GetMainController();
    // Its windows go first: the message is the one window left, and the run ends with it.
    delete launcher_;
    launcher_ = nullptr;

    const std::string name = application.empty() ? std::string("The program") : application;
    const std::string title = name + (mainWindowOpened ? " Has to Close" : " Could Not Start");
    std::string text = e.what();
    text += log.empty() ? std::string("\n\nThe error log could not be written.")
                        : "\n\nThe details are in the error log: " + log.string();
    try {
        // However it is closed, the run ends as a failure.
        ShowUntilClosed(text, title, DialogController::Error);
    } catch (const std::exception& failure) {
        std::cerr << "The error could not be shown: " << failure.what() << std::endl;
    }
}

} // namespace zarn::qt
