#pragma once

#include "DownloadException.h"

#include <string>

namespace zarn::qt {

// Why a show download ended without every file: the reason the operator reads, and the
// library's sentence naming the file, kept for the details.
struct ShowDownloadFailure {
    enum class Reason { Unreachable, Cancelled, Damaged, DiskFull, Other };

    Reason reason = Reason::Other;
    std::string detail; // empty when there is nothing to add (a cancel)

    static Reason FromDownloadKind(zarn_download::DownloadException::Kind kind);
    // "the server cannot be reached", "the download was cancelled", "a file arrived
    // damaged", "the disk is full", or "the download failed".
    static std::string ReasonText(Reason reason);
    // "The show could not be downloaded: <reason>." and, where there is one, the detail.
    std::string Describe() const;
};

} // namespace zarn::qt
