/*
 * Lists the version-named change logs directly in a folder, each with its write time, and picks
 * the newest by a total order: version, then write time, then name. LogFilesIn gathers the
 * entries, NewestLog scans them with IsNewerLog, and NewestLogIn chains the two steps and returns
 * a name.
 */
#include "NewestChangeLog.h"

#include "ChangeLogName.h"

#include <optional>
#include <system_error>

namespace CL {

bool IsNewerLog(const LogFileEntry& a, const LogFileEntry& b)
{
    if (a.version != b.version)
        return a.version > b.version;
    if (a.written != b.written)
        return a.written > b.written;
    // For example, "a-5.0.logdata" and "b-5.0.logdata" with equal times: "b-5.0.logdata" wins.
    return a.name > b.name;
}

const LogFileEntry* NewestLog(const std::vector<LogFileEntry>& entries)
{
    const LogFileEntry* newest = nullptr;
    for (const LogFileEntry& entry : entries) {
        // The result points into `entries`, so it is valid only while that vector lives unchanged.
        if (!newest || IsNewerLog(entry, *newest))
            newest = &entry;
    }
    return newest;
}

std::vector<LogFileEntry> LogFilesIn(const std::filesystem::path& folder)
{
    std::vector<LogFileEntry> entries;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        std::error_code error;
        // A failed status check skips the entry instead of throwing. A link to a regular file
        // counts, since the check follows links.
        if (!entry.is_regular_file(error))
            continue;
        std::string name = entry.path().filename().string();
        const std::optional<cmn::ZARNVersion> version = ChangeLogName::VersionOf(name);
        if (!version)
            continue;
        // Asked afresh: the listing's cached time may be older than the file's last write.
        const std::filesystem::file_time_type written = std::filesystem::last_write_time(entry.path(), error);
        if (error)
            continue;
        entries.push_back({std::move(name), *version, written});
    }
    return entries;
}

std::string NewestLogIn(const std::filesystem::path& folder)
{
    const std::vector<LogFileEntry> entries = LogFilesIn(folder);
    const LogFileEntry* newest = NewestLog(entries);
    // The name is copied out before `entries` goes out of scope.
    return newest ? newest->name : std::string();
}

} // namespace CL
