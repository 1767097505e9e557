/*
 * Maps the download library's exception kinds onto the reasons the operator reads, and builds the
 * failure message from a reason and the library's detail.
 */
#include "ShowDownloadFailure.h"

namespace zarn::qt {

ShowDownloadFailure::Reason ShowDownloadFailure::FromDownloadKind(zarn_download::DownloadException::Kind kind)
{
    using Kind = zarn_download::DownloadException::Kind;
    // No library kind maps to Cancelled; Other and any unlisted value reach the return after the
    // switch.
    switch (kind) {
    case Kind::Unreachable:
        return Reason::Unreachable;
    case Kind::Damaged:
        return Reason::Damaged;
    case Kind::DiskFull:
        return Reason::DiskFull;
    case Kind::Other:
        break;
    }
    return Reason::Other;
}

std::string ShowDownloadFailure::ReasonText(Reason reason)
{
    switch (reason) {
    case Reason::Unreachable:
        return "the server cannot be reached";
    case Reason::Cancelled:
        return "the download was cancelled";
    case Reason::Damaged:
        return "a file arrived damaged";
    case Reason::DiskFull:
        return "the disk is full";
    case Reason::Other:
        break;
    }
    return "the download failed";
}

std::string ShowDownloadFailure::Describe() const
{
    // DiskFull with an empty detail yields "The show could not be downloaded: the disk is full."
    // and nothing more.
    std::string text = "The show could not be downloaded: " + ReasonText(reason) + ".";
    if (!detail.empty())
        text += "\n\n" + detail;
    return text;
}

} // namespace zarn::qt
