#pragma once

#include "OwnShowFiles.h"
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
// gone are dropped when it is next written. One thread at a time (one running program per data
// folder): the GUI thread, and before the main window exists the start-up's show download on
// its worker thread, which records the log it places while nothing else writes the record.
class LogLineage
{
public:
    static constexpr const char* kFileName = OwnShowFiles::kLogLineage;

    explicit LogLineage(std::filesystem::path showFolder);

    // The server version `logFileName` (a name or a path: its last component) descends from;
    // empty when that is unknown: no record for it (a file kept from before the record,
    // installed with the show rather than fetched, or one whose record could not be written or
    // was lost since), or a record that cannot be read. Its name is no guide: a local "6.1"
    // need not descend from the server's 6.0, nor a failed share's "N.0" be the server's N.0,
    // so only the bytes can tell whether a log is the server's version of its number.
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
