#pragma once

#include "ZARNVersion.h"

#include <filesystem>
#include <functional>
#include <string>

namespace CL {

// Where a change log fetched from the server lands in the show folder. A version file, once
// written, is never written over: a failed share leaves its major here, and another machine's
// share may then reach the server under that very number and name, with other edits in it.
struct PlacedLog
{
    // The file in the show folder that holds the fetched bytes.
    std::string fileName;
    // False when a file of that version already held exactly these bytes and nothing was
    // written; true when the fetch made the file (only then is it the fetch's to remove).
    bool created = false;
};

// Fetches a shared version into `showFolder`. `serverName` is the server's name for it and
// must be a plain file name that reads as `version` (std::invalid_argument otherwise, before
// anything is fetched). `download` writes the whole file at the path it is given (Download
// Latest Log's and the Event Log Manager's ZARNDownloader call, the start-up show download's
// stream); it gets a hidden temporary in the folder that no listing takes for a log
// (FetchTemporary: the show's start takes such a file away only when no fetch runs). Then:
// - a file of that version (any stem) that holds exactly these bytes is the result, and the
//   temporary goes: nothing new is written;
// - otherwise the temporary is moved to `serverName` without replacing anything, and when
//   that name is taken, to the first free "<stem>~2-<version>.logdata", "~3", ...
//   (ChangeLogName::WithCopyNumber), which reads as the same version.
// A throw from `download` or from any step after it removes the temporary and leaves the
// folder as it was; the exception goes on to the caller (std::filesystem::filesystem_error
// for the folder's own failures).
PlacedLog PlaceFetchedLog(const std::filesystem::path& showFolder, const std::string& serverName,
                          const cmn::ZARNVersion& version,
                          const std::function<void(const std::filesystem::path&)>& download);

// True when both are regular files with the same bytes; false when either cannot be read.
bool SameFileBytes(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace CL
