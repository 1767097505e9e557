#pragma once

#include <string>

namespace cmn {

// The files the program writes for itself in a show folder, which nothing from elsewhere may
// land on: the descent record of the change logs (cmn::LogLineage), this machine's output-path
// device map (zarn::player::OutputPathDevices), what either leaves beside itself when set aside
// (zarn::BrokenFile), the writers' and fetches' temporaries (zarn::AtomicFile,
// CL::FetchTemporary), and the change logs, whose saves and fetches go only through their own
// ways (a fetched log never replaces a file: CL::PlaceFetchedLog).
//
// Copied from one machine's show folder into a server root, the record would make every
// machine that downloads the show take that operator's descent as its own: a failed share's
// local log would then read as the server's version of its number, and the next share would go
// over the server's real one without asking. The show packer leaves these out of a root and
// the start-up download leaves them out of what it fetches (a change log only as a "LOG"
// entry), both by this one list.
//
// credential.json is not among them: it is the show's, sent by its server with the score's key
// and written by the download alone; the packer writes a root's own from the show folder's.
//
// Names are compared in any letter case (on a file system that ignores case, "LogLineage.JSON"
// is the record), component by component, wherever in the folder they lie: a folder of one of
// these names is as much in the way as a file of it. Made by the download, "loglineage.json/x"
// would leave a folder where the record is to be written (or fail every start where the record
// is a file already), and "lanterns-5.0.logdata/x" one where a share writes its log.
class OwnShowFiles
{
public:
    static constexpr const char* kLogLineage = "loglineage.json";
    static constexpr const char* kOutputPathDevices = "outputpathdevices.json";

    // Why `path` (a name, or a path inside a show folder, either separator) must never be
    // written by anything but the program's own writer of it, in plain words that read after
    // "is" in a log line; empty when it may be. Every component is read: the outermost folder of
    // an own name gives "under <that folder as written>, the name of <what it is>"; otherwise the
    // last component's own words ("this machine's own output-path device map").
    static std::string Why(const std::string& path);
    static bool IsOwn(const std::string& path) { return !Why(path).empty(); }
    // True for a name that reads as a change-log file in any letter case: ".logdata" ends it.
    // Only the last component of a path is read.
    static bool ReadsAsChangeLog(const std::string& path);
};

} // namespace cmn
