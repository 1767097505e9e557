#pragma once

#include "PlayerFactory.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <string>

class QGuiApplication;
class QQmlApplicationEngine;

namespace zarn::qt {

class Launcher;

// The one run of the program happens inside this constructor: it prepares Qt, hands the
// edition profile to the launcher and runs the event loop. When an exception ends the run,
// it writes the error log (in the data folder, else in the system's temporary folder), names
// the log on standard error, and shows what went wrong and where the log is in a message
// window; the run ends when the operator closes it. ExitCode() tells main how the run ended:
// 1 after any such failure.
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
    static const char* const kErrorLogFileName;

private slots:
    void EndFailedRun();

private:
    static void OpenConsole();
    // The path the log was written to, or empty when no place would take it.
    std::filesystem::path WriteErrorLog(const std::exception& e, const std::string& folder,
                                        const std::string& application, const std::string& version);
    void ShowFailure(const std::exception& e, const std::filesystem::path& log, const std::string& application);

    QGuiApplication* application_ = nullptr;
    QQmlApplicationEngine* engine_ = nullptr;
    Launcher* launcher_ = nullptr;
    int argc_;
    int exitCode_ = 0;
};

} // namespace zarn::qt
