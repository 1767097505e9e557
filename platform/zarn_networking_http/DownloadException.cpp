#include "DownloadException.h"

namespace zarn_download {

DownloadException::DownloadException(const std::string& message, Kind kind)
    : std::runtime_error(message)
    , kind_(kind)
{
}

} // namespace zarn_download
