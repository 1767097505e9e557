#pragma once

#include "PlayerFactory.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <string>

class QGuiApplication;
class QLockFile;
class QQmlApplicationEngine;

namespace zarn::qt {

class Launcher;

// The one run of the program happens inside this constructor: it prepares Qt, hands the
// edition profile to the launcher and runs the event loop. When an exception ends the run,
// it writes the error log (in the data folder, else in the system's temporary folder under a
// name of this user's own, ErrorLogWriter::WriteOwnFile), names the log on standard error,
// and shows what went wrong and where the log is in a message window; the run ends when the
// operator closes it. ExitCode() tells main how the run ended: 1 after any such failure.
//
// One run at a time keeps a data folder: two main windows on one show would each save their
// own next version of its change log, and the newest would lack the other's edits. The run
// holds a lock file in the folder (kRunLockFileName) from before anything is written there
// until its end; a start that finds it held by a live process says that the program is
// already running, in a message window and on standard error, and ends (with 0) once the
// operator closes it, having opened nothing else and written nothing. The lock of a process
// that is gone (killed, crashed) is taken over. A lock whose holder is on another computer
// (a data folder on a network home, or restored from another machine's copy) cannot be
// checked from here and is never taken over: the message names the lock file, that computer
// and its process, and says to close the program there or, where it does not run, to delete
// the lock file; so too for a lock file that names no holder (damaged).
class MusicalApp : public QObject
{
    Q_OBJECT

public:
    MusicalApp(int argc, char** argv, std::unique_ptr<zarn::PlayerFactory> profile);
    ~MusicalApp() override;

    int ExitCode() const;

    // Index of the first argument after the program name that is exactly "-c" or
    // "--console", or -1 when there is none.
    static int FindConsoleOption(int argc, char** argv);
    // The log's name in the data folder; in the temporary folder, the stem of this user's own.
    static const char* const kErrorLogFileName;
    static const char* const kErrorLogStem;
    static const char* const kRunLockFileName;

private slots:
    // The message window closed: the event loop it was shown in ends.
    void EndMessage();

private:
    // Who holds the run lock, as its file tells.
    struct RunLockHolder
    {
        std::string lockFile;
        bool known = false; // the file names a process
        bool elsewhere = false; // on another computer
        qint64 pid = 0;
        std::string host;
        std::string application;
    };

    static void OpenConsole();
    // Real-time priority for this thread and the X event reader where the process may have
    // it, else a raised one, else none; says on standard error which, a line for each.
    static void RaiseGuiThreads();
    static constexpr int kGuiRealTimePriority = 1;
    // False when another live run holds the folder's lock. A folder that takes no lock at all
    // (missing, not writable) does not stop the start: the launcher says what is wrong with it.
    bool TakeRunLock(const std::string& folder);
    static RunLockHolder HolderOf(const QLockFile& lock);
    static std::string AlreadyRunningText(const std::string& folder, const std::string& name,
                                          const RunLockHolder& holder);
    void ShowAlreadyRunning(const std::string& folder, const std::string& application);
    // Shows one message window and waits until it is closed.
    void ShowUntilClosed(const std::string& text, const std::string& title, int type);
    // The path the log was written to, or empty when no place would take it.
    std::filesystem::path WriteErrorLog(const std::exception& e, const std::string& folder,
                                        const std::string& application, const std::string& version);
    void ShowFailure(const std::exception& e, const std::filesystem::path& log, const std::string& application);

    QGuiApplication* application_ = nullptr;
    QQmlApplicationEngine* engine_ = nullptr;
    Launcher* launcher_ = nullptr;
    // Released last, when nothing of the run writes any more.
    std::unique_ptr<QLockFile> runLock_;
    // Set when another run holds it.
    RunLockHolder runLockHolder_;
    int argc_;
    int exitCode_ = 0;
};

} // namespace zarn::qt
