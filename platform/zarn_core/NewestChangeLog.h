#pragma once

#include "ZARNVersion.h"

#include <filesystem>
#include <string>
#include <vector>

namespace CL {

// Which local change log is the newest: the one rule for the engine's start-up load and for
// the program's "newest local log". The highest version; of equal versions the file written
// last (modification time, full precision); of equal times the name that sorts last, byte by
// byte. The order the folder lists its files in never decides: two files of one version (a
// fetched one kept beside a local one) would otherwise be picked by chance.
struct LogFileEntry
{
    std::string name;
    cmn::ZARNVersion version;
    std::filesystem::file_time_type written{};
};

// True when `a` is newer than `b` by the rule; a strict order (false for an entry and itself).
bool IsNewerLog(const LogFileEntry& a, const LogFileEntry& b);

// The newest of `entries`; nullptr when there are none.
const LogFileEntry* NewestLog(const std::vector<LogFileEntry>& entries);

// The regular files directly in `folder` whose names carry a version (ChangeLogName::VersionOf),
// with their write times, in no particular order. A file gone or unreadable between the
// listing and its time is passed over. Throws std::filesystem::filesystem_error when the
// folder cannot be read.
std::vector<LogFileEntry> LogFilesIn(const std::filesystem::path& folder);

// The name of the newest change log directly in `folder`; empty when there is none. Throws
// as LogFilesIn.
std::string NewestLogIn(const std::filesystem::path& folder);

} // namespace CL
