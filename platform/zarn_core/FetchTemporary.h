#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace CL {

// The hidden file in the show folder that a change log fetched from the show's server is
// downloaded to before it is moved to its place (CL::PlaceFetchedLog, FetchedLog.h):
// ".<server's name>" + kMarker + eight lower-case hexadecimal digits. The name reads as no
// log, so no listing takes a half-fetched file for one.
//
// A fetch holds the show folder's fetch lock (shared) from before its temporary is made until
// the object is gone; the show's start removes what a killed fetch left (RemoveLeftovers) only
// once it holds that lock alone. A lock on the temporary itself would not do: the download
// replaces it with a file of its own (zarn::AtomicFile's rename), and the new file would be
// unlocked until the fetch locked it again. So no temporary of a live fetch, of this program
// or of another, is ever taken; a fetch left behind waits for a start with no fetch running.
// Where the file system has no locks a fetch goes on unlocked, and a clean-up there removes
// nothing.
//
// One object is one fetch's temporary: destroyed, it removes the file unless Placed() was
// called (the file was moved to its place), then lets the lock go.
class FetchTemporary
{
public:
    static constexpr std::string_view kMarker = ".fetch-";

    // Takes the lock, then creates a fresh empty file under a name no entry had (created
    // exclusively, so that the download replaces only a file of the fetch's own).
    // `serverName` must be a plain name that reads as a change log (std::invalid_argument);
    // throws std::filesystem::filesystem_error when the file cannot be made.
    FetchTemporary(const std::filesystem::path& folder, const std::string& serverName);
    ~FetchTemporary();
    FetchTemporary(const FetchTemporary&) = delete;
    FetchTemporary& operator=(const FetchTemporary&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The file has gone to its place under another name: nothing is removed at the end.
    void Placed() { placed_ = true; }

    // The name for `serverName` with the random part `suffix`.
    static std::string Name(const std::string& serverName, std::uint32_t suffix);
    // True for a name Name() gives and for no other: a leading ".", a plain name that reads as
    // a change log (ChangeLogName::VersionOf), kMarker, then exactly eight digits 0-9 and a-f.
    static bool IsName(std::string_view fileName);
    // Removes the temporaries that fetches which never finished (a killed program) left
    // directly in `folder`: regular files whose names IsName accepts, and only while no fetch
    // holds the folder's lock. Every other entry stays: other names, links, sub-folders and what
    // they hold. A file that cannot be removed is passed over, as is a folder that cannot be
    // read. Returns the files removed.
    static std::vector<std::filesystem::path> RemoveLeftovers(const std::filesystem::path& folder);

private:
    std::filesystem::path path_;
    int lock_ = -1;
    bool placed_ = false;
};

} // namespace CL
