#pragma once

#include "zarn_core/OwnShowFiles.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace zarn::player {

// This machine's device for each output path of a show: the show folder's
// outputpathdevices.json, written by the output paths window ({"outputpaths": [{"id", "hwid"}]};
// an empty hwid is the default device). The engine reads it once at show load; the program
// hands later choices to the engine itself. The one reader of the format: the engine takes
// what it can use of a file, the window only a file it can read whole.
struct OutputPathDevices
{
    static constexpr const char* kFileName = cmn::OwnShowFiles::kOutputPathDevices;
    // A few hundred bytes per path: a larger file is not one of ours.
    static constexpr std::uintmax_t kMaxFileBytes = 1024u * 1024u;

    // Path id to device id. A missing file is no choice yet: every path on the default
    // device, no problem. A file that cannot be read gives what it could read (nothing for a
    // broken document) and `problem` saying why, naming the file.
    static std::map<std::string, std::string> Read(const std::string& showFolder, std::string* problem);

    // Path id to device id from the file at `path`, read whole; a later entry for an id
    // replaces an earlier one. Throws std::runtime_error naming the file and what is wrong:
    // a missing or unreadable file, one too large, a JSON error, or a document of another shape.
    static std::map<std::string, std::string> ReadWhole(const std::string& path);

    // Whether the file at `path` is one ReadWhole refuses: a file, not a folder or anything else.
    static bool IsDamaged(const std::string& path);
    // Replaces the file at `path` with `text` atomically. A damaged one there is renamed beside
    // itself first (zarn::BrokenFile), never written over. Throws std::runtime_error naming the
    // file when it cannot be written; the old file is then as it was.
    static void Write(const std::string& path, std::string_view text);
};

} // namespace zarn::player
