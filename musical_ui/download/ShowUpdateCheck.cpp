/*
 * Asks the show server for its file list at start-up within a bounded wait, and turns the answer
 * into a validated download plan, together with whether the server answered and why no usable list
 * came. FetchDownloadPlan keeps only that plan, and FilesUpdatedText words the notice after the
 * plan's files are fetched.
 */
#include "ShowUpdateCheck.h"

#include "NetworkApiInterface.h"
#include "ServerWait.h"

#include <iostream>
#include <optional>
#include <stdexcept>

namespace zarn::qt {

ShowCheck CheckShowFiles(const std::string& apiBaseUrl, const std::string& credential, int productNumber,
                         const std::string& showFolder, std::chrono::milliseconds timeout)
{
    using zarn::networking::NetworkApiInterface;
    // The launcher asks on the GUI thread before any window of the show is up: the check is a
    // wait of its own, bounded as a whole. Inside a caller's wait, that one's deadline and
    // cancel stay in force.
    std::optional<zarn::networking::ServerWait> wait;
    // Only the outermost check opens a wait; the optional ends it when this function returns.
    if (!zarn::networking::ServerWait::Current())
        wait.emplace(timeout);
    NetworkApiInterface api(apiBaseUrl);
    api.SetCredential(credential, productNumber);
    api.SetTimeout(timeout);
    api.SetTimeLimit(timeout);
    auto files = api.GetAllShowFiles();

    ShowCheck check;
    // A refusal or a malformed answer still counts as reached; only a network error or a timeout
    // does not.
    check.serverReached =
        files.status != NetworkApiInterface::API_NETWORK_ERROR && files.status != NetworkApiInterface::API_TIMEOUT;
    if (files.status != NetworkApiInterface::API_SUCCESS) {
        check.failure = FileListFailureLine(files.message);
        std::cerr << check.failure << std::endl;
    }
    // A failed status may still carry data, which is then used below; only missing data gives the
    // empty plan.
    if (!files.data) {
        check.plan = std::make_unique<zarn::networking::DownloadPlan>();
        return check;
    }
    try {
        check.plan = zarn::networking::ValidateDownloadPlan(zarn::networking::GetDownloadPlan(*files.data), showFolder);
    } catch (const std::invalid_argument& e) {
        // A list naming a file outside the show folder is as unusable as no list: the show
        // opens with what the folder holds.
        check.failure = FileListFailureLine(e.what());
        std::cerr << check.failure << std::endl;
        check.plan = std::make_unique<zarn::networking::DownloadPlan>();
    }
    return check;
}

std::unique_ptr<zarn::networking::DownloadPlan> FetchDownloadPlan(const std::string& apiBaseUrl,
                                                                  const std::string& credential,
                                                                  int productNumber,
                                                                  const std::string& showFolder,
                                                                  std::chrono::milliseconds timeout)
{
    return CheckShowFiles(apiBaseUrl, credential, productNumber, showFolder, timeout).plan;
}

std::string FileListFailureLine(const std::string& message)
{
    // An empty message becomes the fixed note, so the line never ends at the colon.
    return "Getting file list failed: " +
           (message.empty() ? std::string("No error message. Possible network failure.") : message);
}

QString FilesUpdatedText(const zarn::networking::DownloadPlan& plan)
{
    QString version;
    bool log = false;
    bool otherFiles = false;
    // The version is overwritten on every LOG entry, so the last one wins; e.g. major 3 and minor
    // 2 give "3.2".
    for (const auto& entry : plan) {
        if (entry.kind == "LOG") {
            log = true;
            version = QString::number(entry.major) + QLatin1Char('.') + QString::number(entry.minor);
        } else {
            otherFiles = true;
        }
    }
    const QString logText = QStringLiteral("The event log has been updated to version ") + version;
    const QString filesText = QStringLiteral("the show files have been repaired or updated to the latest version.");
    // The files sentence is joined lower-case after " and ", while alone it starts with a capital;
    // a plan of only LOG entries gets just the log sentence.
    if (log && otherFiles)
        return logText + QStringLiteral(" and ") + filesText;
    if (log)
        return logText + QLatin1Char('.');
    if (otherFiles)
        return QStringLiteral("The show files have been repaired or updated to the latest version.");
    return {};
}

} // namespace zarn::qt
