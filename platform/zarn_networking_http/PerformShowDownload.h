#pragma once

#include "DownloadCallbacks.h"
#include "DownloadException.h"
#include "DownloadPlan.h"
#include "NetworkRecords.h"

#include <atomic>
#include <memory>
#include <string>

namespace zarn_download {

// Fetches every file of a validated plan (ValidateDownloadPlan set the destinations) from
// the plan's server, on the calling thread. Each file streams to a temporary file beside
// its destination (zarn::AtomicFile), is checked against its size and SHA-256, and only then
// replaces the destination. A "LOG" file (the change log) never replaces a file: it goes
// through CL::PlaceFetchedLog, which moves it in without replacing anything, beside a local
// file of its name as "<stem>~2-<version>.logdata", and writes nothing when a local file of
// its version holds these very bytes. Reports the expected total once (capped at INT32_MAX), then
// progress per chunk. The cancel flag is polled between chunks: on cancel the temporary
// file is removed and the function returns without reporting an error. Any failure
// (a write included) removes the temporary file, leaves the destination as it was and throws
// DownloadException("Download of <path> failed: <reason>") of the kind that says what went
// wrong (no answer, a damaged file, no room on the disk, anything else); files finished before stay.
// The whole plan is refused, before anything is written, when an entry would leave the show
// folder or a "LOG" entry's name is not one of the version the list gives it (IsMisnamedLog).
// An entry that would land on or under one of the program's own names (IsOwnFileEntry) is left
// out, said on std::cerr, and the rest is fetched.
// A "LOG" file the download placed is recorded as the server version of its entry
// (cmn::LogLineage); a record that cannot be written is said on std::cerr and fails nothing.
// The fifth argument is unused and kept for the callers' shape. Returns the show's record.
zarn::networking::ShowRecord PerformShowDownload(const std::string& authHash,
                                                 std::shared_ptr<zarn::networking::DownloadCallbacks> callbacks,
                                                 std::atomic<bool>* cancel, std::string unused, int productNumber,
                                                 zarn::networking::DownloadPlan* plan);

} // namespace zarn_download
