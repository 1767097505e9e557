#pragma once

#include <stdexcept>
#include <string>

namespace zarn_download {

// A show download failed; what() is a sentence for the user, naming the file and the reason.
// The kind lets the caller say in a word what went wrong and whether trying again may help.
class DownloadException : public std::runtime_error {
public:
    enum class Kind {
        Unreachable, // no answer, or the connection ended before the file did
        Damaged,     // the bytes that came are not the file the list announced
        DiskFull,    // no room left to write the file
        Other,       // the server refused, or the file could not be written for another reason
    };

    explicit DownloadException(const std::string& message, Kind kind = Kind::Other);

    Kind GetKind() const noexcept { return kind_; }

private:
    Kind kind_;
};

} // namespace zarn_download
