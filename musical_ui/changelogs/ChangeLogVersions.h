#pragma once

#include "NetworkRecords.h"
#include "zarn_core/ZARNVersion.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zarn::qt {

// Which version a new change-log file gets and which local file is the newest. Versions stay
// 0..255 in both numbers: a name that does not read as one (CL::ChangeLogName::VersionOf) is
// skipped, never cut to fit, and a step past 255 is refused instead of wrapping, since a
// wrapped version would sort below the file it follows.

// A save or share that would need a version past 255; the text is for the operator and
// says that nothing was written.
class VersionRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The highest version among change-log file names; none when no name reads as one.
std::optional<cmn::ZARNVersion> NewestLogVersion(const std::vector<std::string>& fileNames);

// The version a local save writes: the newest local minor plus one, 0.1 when there is none.
// Throws VersionRefused at minor 255.
cmn::ZARNVersion NextSaveVersion(const std::optional<cmn::ZARNVersion>& newestLocal);

// The version a share writes: one major above the highest the server or this folder holds,
// with minor 0 (1.0 when neither holds any). The local logs count because a share whose
// upload failed has already saved its major here, and saves after it build on that: a share
// numbered from the server alone would write over that file, and its result would sort
// below the saves made since, so a restart would load those and lose the shared edits.
// Above every local version, the new file never replaces one. Throws VersionRefused when
// either side holds major 255.
cmn::ZARNVersion NextShareVersion(const zarn::networking::ChangelogInfoList& serverLogs,
                                  const std::optional<cmn::ZARNVersion>& newestLocal);

// The server's newest version when a share would go over it without the operator having seen
// it: it is neither `base`, the server version the loaded log descends from (cmn::LogLineage),
// nor `agreed`, the one the operator already chose to share over. Judged by descent, not by
// number: a local version of the same number (a share whose upload failed) is not the
// server's. A server newest older than `base` asks nothing: the log descends from later work.
// With `base` unknown (empty) the newest is unseen unless agreed to. Empty when the server
// holds no version.
std::optional<cmn::ZARNVersion> UnseenOnServer(const zarn::networking::ChangelogInfoList& serverLogs,
                                               const std::optional<cmn::ZARNVersion>& base,
                                               const std::optional<cmn::ZARNVersion>& agreed);

// The server version whose file a share compares byte for byte with the loaded log: `own`,
// the version the loaded log's file name carries, when the server lists it and `base`, what
// the log is recorded to descend from, is unknown or older. That server file may be this very
// log (an upload that stored it though no answer came, a log kept from before the record), and
// then the log descends from it. Empty when there is nothing to compare.
std::optional<cmn::ZARNVersion> ServerVersionToCompare(const zarn::networking::ChangelogInfoList& serverLogs,
                                                       const std::optional<cmn::ZARNVersion>& base,
                                                       const std::optional<cmn::ZARNVersion>& own);

// The server's newest version; empty when it holds none.
std::optional<cmn::ZARNVersion> NewestOnServer(const zarn::networking::ChangelogInfoList& serverLogs);

// The name of the newest change log directly in `folder` by the rule the engine's start-up
// load follows too (CL::NewestLogIn: the highest version, then the latest write, then the
// name). Empty when none reads as a version. Throws std::filesystem::filesystem_error when
// the folder cannot be read.
std::string NewestLogFileName(const std::filesystem::path& folder);

// The names of the regular files in `folder`, in the order the file system gives them.
// Throws std::filesystem::filesystem_error when the folder cannot be read.
std::vector<std::string> FileNamesIn(const std::filesystem::path& folder);

// Sets the file's modification time to now; false when there is no such file or the time
// could not be set.
bool SetFileModifiedToNow(const QString& path);

} // namespace zarn::qt
