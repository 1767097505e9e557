#pragma once

#include "NetworkRecords.h"

#include <memory>
#include <string>
#include <vector>

namespace zarn::networking {

// One file to fetch. kind is the server's ("LOG" for the change log, with its version);
// destination is the absolute local path, set by ValidateDownloadPlan.
struct DownloadPlanEntry {
    std::string kind;
    int major = 0;
    int minor = 0;
    std::string path;
    uint64_t size = 0;
    std::string sha256;
    std::string source;
    std::string destination;
};

// The files a show download fetches, with where they come from and the show they belong to.
struct DownloadPlan {
    std::vector<DownloadPlanEntry> entries;
    std::string baseUrl;
    std::string showFolder; // set by ValidateDownloadPlan
    ShowRecord record;

    bool empty() const { return entries.empty(); }
    std::size_t size() const { return entries.size(); }
    auto begin() { return entries.begin(); }
    auto end() { return entries.end(); }
    auto begin() const { return entries.begin(); }
    auto end() const { return entries.end(); }
};

// Every file of the list, in the server's order.
std::unique_ptr<DownloadPlan> GetDownloadPlan(const ShowFileList& files);

// Keeps the entries the show folder lacks: a file that is missing or differs in size or
// SHA-256, and a "LOG" whose version has no local change-log file. An entry that would land on
// or under one of the program's own names (IsOwnFileEntry) is left out whatever the folder
// holds, with one line on std::cerr naming it; the rest of the show downloads. A misnamed "LOG"
// (IsMisnamedLog) is kept whatever the folder holds, so that the download refuses it and the
// operator reads why. Fills in absolute destinations inside showFolder. Throws
// std::invalid_argument, before looking at any file, when an entry's path would leave the
// show folder.
std::unique_ptr<DownloadPlan> ValidateDownloadPlan(std::unique_ptr<DownloadPlan> plan, const std::string& showFolder);

// True for an entry of any kind but "LOG" whose path, in any of its components, names a file the
// program keeps for itself in a show folder (cmn::OwnShowFiles): its descent record, its device
// map, their set-aside copies, its temporaries, or a name that reads as a change log in any
// letter case. A server root packed before the packer left them out lists some; written, they
// would pass another machine's records and logs for this one's, and a folder of such a name
// ("loglineage.json/x") would stand where the program writes its own file.
bool IsOwnFileEntry(const DownloadPlanEntry& entry);
// Says on std::cerr, in one line, that `entry` (IsOwnFileEntry) is not downloaded, and why:
// "Not downloaded: <path>, listed by the show's server as <kind>, is <cmn::OwnShowFiles::Why>".
void SayOwnFileLeftOut(const DownloadPlanEntry& entry);

// True for a "LOG" entry whose path is not a change-log name of the version the list gives it
// (CL::ChangeLogName::VersionOf): "lanterns-3.0.logdata" listed as 2.0, or a name that reads
// as no version. Placed, it would pass for a version it is not.
bool IsMisnamedLog(const DownloadPlanEntry& entry);

} // namespace zarn::networking
