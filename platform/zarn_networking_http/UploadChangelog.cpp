/*
 * Uploads a change-log file to the server in one POST and reports how it went. UploadChangelog
 * finds the base address from the credential, while UploadChangelogTo is given it; both hand the
 * work to UploadOnce. UploadOnce checks the version, reads the file, sends it with the account,
 * product and shared-name headers, and fills an UploadFailure whenever it returns false. Each
 * wrapper then copies out of that UploadFailure only what its caller asked for: the message, the
 * whole failure, or whether the server may have stored the file anyway.
 */
#include "UploadChangelog.h"

#include "ApiTransport.h"
#include "NetworkApiInterface.h"
#include "ServerRequestHandler.h"
#include "zarn_core/ChangeLogName.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <iostream>

namespace zarn::networking {

namespace {

// Declared here so both public entry points, which come before its definition, can call it; the
// anonymous namespace keeps it private to this file.
bool UploadOnce(const std::string& apiBaseUrl, const std::string& accountData, const std::string& fileName, int major,
            int minor, const std::string& credential, const std::string& showFolder, int productNumber,
            UploadFailure& failure, std::chrono::milliseconds timeout, std::chrono::milliseconds timeLimit);

} // namespace

bool UploadChangelog(const std::string& accountData, const std::string& fileName, int major, int minor,
                     const std::string& credential, const std::string& showFolder, int productNumber,
                     std::chrono::milliseconds timeout, std::chrono::milliseconds timeLimit, bool* mayHaveStored,
                     UploadFailure* failure)
{
    const auto base = NetworkApiInterface::BaseUrlForCredential(credential);
    UploadFailure why;
    // Short-circuit: with no base address, UploadOnce never runs, so `why` keeps its defaults
    // (httpStatus 0, mayHaveStored false) and only the message set below describes the failure.
    const bool stored = base && UploadOnce(*base, accountData, fileName, major, minor, credential, showFolder,
                                       productNumber, why, timeout, timeLimit);
    // The message is filled here only because UploadOnce did not run and so left `why.message`
    // empty.
    if (!base) {
        why.message = "no server address is known for this show";
    }
    if (!stored) {
        std::cerr << "Upload of the change log failed: " << why.message << std::endl;
    }
    // Only a failure can report true here; a successful upload reports false even though the file
    // was stored.
    if (mayHaveStored)
        *mayHaveStored = !stored && why.mayHaveStored;
    // On success the caller gets a fresh UploadFailure, so no earlier reason lingers in the
    // caller's object.
    if (failure)
        *failure = stored ? UploadFailure{} : why;
    return stored;
}

bool UploadChangelogTo(const std::string& apiBaseUrl, const std::string& accountData, const std::string& fileName,
                       int major, int minor, const std::string& credential, const std::string& showFolder,
                       int productNumber, std::string* errorMessage, std::chrono::milliseconds timeout,
                       std::chrono::milliseconds timeLimit, bool* mayHaveStored)
{
    UploadFailure why;
    const bool stored = UploadOnce(apiBaseUrl, accountData, fileName, major, minor, credential, showFolder,
                               productNumber, why, timeout, timeLimit);
    if (mayHaveStored)
        *mayHaveStored = !stored && why.mayHaveStored;
    // Unlike UploadChangelog, this one writes nothing to standard error; the reason reaches the
    // caller only through errorMessage.
    if (!stored && errorMessage)
        *errorMessage = why.message;
    return stored;
}

namespace {

bool UploadOnce(const std::string& apiBaseUrl, const std::string& accountData, const std::string& fileName, int major,
            int minor, const std::string& credential, const std::string& showFolder, int productNumber,
            UploadFailure& failure, std::chrono::milliseconds timeout, std::chrono::milliseconds timeLimit)
{
    // Every false result leaves through this lambda, so failure.message is always set when false
    // is returned; the transport and HTTP cases set their other fields just before calling it.
    const auto failed = [&](const std::string& reason) {
        failure.message = reason;
        return false;
    };
    // Each part must fit 0..255; for example, 1.256 fails here before the file is opened.
    if (major < 0 || major > 255 || minor < 0 || minor > 255) {
        return failed("version " + std::to_string(major) + "." + std::to_string(minor) + " is out of range");
    }
    std::filesystem::path path(fileName);
    // A bare name such as "show.log" resolves against showFolder; an absolute path is used as
    // given.
    if (path.is_relative()) {
        path = std::filesystem::path(showFolder) / path;
    }
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        return failed("cannot read " + path.string() + ": " + file.errorString().toStdString());
    }
    // The size is checked before readAll, so a file over the server's upload limit is never loaded
    // into memory.
    if (file.size() > ServerRequestHandler::kMaxUploadBytes) {
        return failed(path.string() + " is too large to share");
    }
    const QByteArray body = file.readAll();
    // A copy kept beside a local file of its version is named so on this machine alone.
    const std::string sharedName = CL::ChangeLogName::WithoutCopyNumber(path.filename().string());

    ApiTransport transport(QString::fromStdString(apiBaseUrl));
    transport.SetTimeoutMs(static_cast<int>(timeout.count()));
    transport.SetTimeLimitMs(static_cast<int>(timeLimit.count()));
    // accountData is base64-encoded so that any bytes it holds survive as a header value.
    const HeaderList headers{
        {"Authorization", "Bearer " + QByteArray::fromStdString(credential)},
        {"X-Zarn-Product", QByteArray::number(productNumber)},
        {"X-Zarn-File-Name", QByteArray::fromStdString(sharedName)},
        {"X-Zarn-Account", QByteArray::fromStdString(accountData).toBase64()}};
    const ApiResponse response =
        transport.Send("POST", QStringLiteral("/changelogs/%1.%2").arg(major).arg(minor), headers, body);
    if (response.httpStatus == 200) {
        return true;
    }
    // Status 0 means no HTTP answer came. The file counts as possibly stored only if the request
    // went out and was not cancelled.
    if (response.httpStatus == 0) {
        failure.mayHaveStored = response.requestSent && !response.cancelled;
        failure.timedOut = response.timedOut;
        return failed(response.transportError.toStdString());
    }
    failure.httpStatus = response.httpStatus;
    // A body that is not JSON, or has no "error" string, gives an empty error; the message is then
    // just "HTTP 500". With {"error":"quota full"} it reads "quota full (HTTP 500)".
    const QString error = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("error")).toString();
    return failed((error.isEmpty() ? QStringLiteral("HTTP %1").arg(response.httpStatus)
                                   : error + QStringLiteral(" (HTTP %1)").arg(response.httpStatus))
                      .toStdString());
}

} // namespace

} // namespace zarn::networking
