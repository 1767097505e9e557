#pragma once

#include "DownloadPlan.h"

#include <QString>

#include <chrono>
#include <memory>
#include <string>

namespace zarn::qt {

// A silent or slow server delays the main window by this much at most: the check gives up
// after it however the answer comes.
inline constexpr std::chrono::milliseconds kShowCheckTimeout{3000};

// What the start-up learnt from the show server before the main window opens.
struct ShowCheck {
    // The files of the installed show that the folder lacks or holds out of date; never null.
    std::unique_ptr<zarn::networking::DownloadPlan> plan;
    // True when the server answered at all (with a list or a refusal); false when it could
    // not be reached or said nothing in time.
    bool serverReached = false;
    // Why no usable list came, in the words of the standard-error line; empty when one came.
    std::string failure;
};

// What the start-up asks the show server before the main window opens.
//
// Its request runs inside a ServerWait: one of its own of `timeout`, or the caller's when one
// is open on this thread.
//
// A refused, silent or malformed answer writes "Getting file list failed: " and the reason
// to standard error as a line of its own (ShowCheck::failure is that line without its end)
// and is otherwise not an error: the plan is built from whatever file list the answer holds,
// and is empty without one or when the list names a file outside the show folder.
ShowCheck CheckShowFiles(const std::string& apiBaseUrl, const std::string& credential, int productNumber,
                         const std::string& showFolder, std::chrono::milliseconds timeout = kShowCheckTimeout);

// CheckShowFiles' plan alone.
std::unique_ptr<zarn::networking::DownloadPlan> FetchDownloadPlan(const std::string& apiBaseUrl,
                                                                  const std::string& credential,
                                                                  int productNumber,
                                                                  const std::string& showFolder,
                                                                  std::chrono::milliseconds timeout = kShowCheckTimeout);

// "Getting file list failed: " and the server's message, or a stand-in when it gave none.
std::string FileListFailureLine(const std::string& message);

// The operator's notice after a fetch of the plan's files: the change log's new version
// (the last "LOG" entry's), the other files, both, or empty for an empty plan.
QString FilesUpdatedText(const zarn::networking::DownloadPlan& plan);

} // namespace zarn::qt
