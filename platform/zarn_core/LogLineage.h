#pragma once

#include "ZARNVersion.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace cmn {

// Which version on the show's server each change-log file of a show folder descends from: the
// version it was fetched as or shared as; for a local save, or a share whose upload never
// reached the server, that of the log it was saved from, or the newer server version the
// operator chose to share over. A share asks before it goes over any server version but that
// one: version numbers alone cannot tell, since a share that failed leaves a local major that
// another machine may share under the same number with other edits.
//
// Kept beside the logs as "loglineage.json": {"logs":{"<file name>":"<major>.<minor>"}}. The
// program's own record, never shared. Written atomically; a damaged one is set aside
// (zarn::BrokenFile) when next written, and reads as empty meanwhile. Names of files that are
// gone are dropped when it is next written. GUI thread only (one running program per data
// folder).
class LogLineage
{
public:
    static constexpr const char* kFileName = "loglineage.json";

    explicit LogLineage(std::filesystem::path showFolder);

    // The server version `logFileName` (a name or a path: its last component) descends from.
    // A file without a record (kept from before the record, installed with the show, fetched
    // at the show's start) counts as descending from the major its name carries, "N.0": the
    // server numbers every shared version so. Empty when the name carries no version.
    std::optional<ZARNVersion> BaseOf(const std::string& logFileName) const;

    // Records that `logFileName` descends from `base`. Throws std::runtime_error naming the
    // file when it cannot be written; the record is then as it was.
    void Record(const std::string& logFileName, const ZARNVersion& base);

private:
    // The recorded bases; empty when there is no record, or it cannot be read (`damaged`).
    std::map<std::string, ZARNVersion> Read(bool* damaged) const;

    std::filesystem::path showFolder_;
};

} // namespace cmn
