#pragma once

#include <chrono>
#include <string>

namespace zarn::networking {

// Why an upload did not store the file, as the operator is told.
struct UploadFailure
{
    // The server's words with its HTTP status, or the transport's when no answer came.
    std::string message;
    // The answer's HTTP status; 0 when no answer came.
    int httpStatus = 0;
    // No answer came within the inactivity timeout or the time limit.
    bool timedOut = false;
    // The file went out whole and no answer came: the server may have stored it.
    bool mayHaveStored = false;
};

// Sends a change-log file of the show folder (fileName bare or a path) to the server as
// version major.minor, named as the file is less a copy mark of its stem
// (CL::ChangeLogName::WithoutCopyNumber). accountData goes along (base64 on the wire). Sends to the base
// address a NetworkApiInterface of this process last set this credential on. True when the
// server stored it; false otherwise, with the reason on standard error. `timeout` bounds the
// wait for progress and `timeLimit` (when not zero) the whole upload, as in UploadChangelogTo.
// `mayHaveStored`, when given, tells of a failed upload whether the server may have stored it
// all the same (the file went out whole and no answer came); `failure`, when given, says why it
// failed.
bool UploadChangelog(const std::string& accountData, const std::string& fileName, int major, int minor,
                     const std::string& credential, const std::string& showFolder, int productNumber,
                     std::chrono::milliseconds timeout = std::chrono::seconds(15),
                     std::chrono::milliseconds timeLimit = std::chrono::milliseconds(0),
                     bool* mayHaveStored = nullptr, UploadFailure* failure = nullptr);

// The same with the base address given. The file goes out once: a connection that closes
// before the answer fails the upload rather than sending it again.
bool UploadChangelogTo(const std::string& apiBaseUrl, const std::string& accountData, const std::string& fileName,
                       int major, int minor, const std::string& credential, const std::string& showFolder,
                       int productNumber, std::string* errorMessage = nullptr,
                       std::chrono::milliseconds timeout = std::chrono::seconds(15),
                       std::chrono::milliseconds timeLimit = std::chrono::milliseconds(0),
                       bool* mayHaveStored = nullptr);

} // namespace zarn::networking
