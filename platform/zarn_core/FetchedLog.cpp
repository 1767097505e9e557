#include "FetchedLog.h"

#include "ChangeLogName.h"
#include "FetchTemporary.h"
#include "NewestChangeLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

namespace CL {

namespace {

namespace fs = std::filesystem;

// Far more than any folder holds copies of one version; past it something is wrong.
constexpr unsigned kMaxCopyNumber = 999;

fs::filesystem_error FolderError(const std::string& what, const fs::path& a, const fs::path& b, int error)
{
    return fs::filesystem_error(what, a, b, std::error_code(error, std::system_category()));
}

enum class Moved { Done, NameTaken };

// Renames `from` to `to` only when no entry is named `to`; never replaces anything.
Moved MoveWithoutReplacing(const fs::path& from, const fs::path& to)
{
#ifdef _WIN32
    // Without MOVEFILE_REPLACE_EXISTING the move refuses a taken name.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        return Moved::Done;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return Moved::NameTaken;
    throw FolderError("Cannot move the fetched log into place", from, to, static_cast<int>(error));
#else
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Moved::Done;
    if (errno == EEXIST)
        return Moved::NameTaken;
    // Older kernels and some file systems know no such rename: a hard link is as safe.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOTSUP)
        throw FolderError("Cannot move the fetched log into place", from, to, errno);
#endif
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return Moved::Done;
    }
    if (errno == EEXIST)
        return Moved::NameTaken;
    throw FolderError("Cannot move the fetched log into place", from, to, errno);
#endif
}

// The new name is durable only once its folder is on the disk; the file already is.
void SyncFetchFolder([[maybe_unused]] const fs::path& folder)
{
#ifndef _WIN32
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
#endif
}

// The file of `version` in `folder` that holds the bytes of `fetched`, if any: the server's
// own name first, else the newest of them by the one rule.
std::optional<std::string> SameLogIn(const fs::path& folder, const std::string& serverName,
                                     const cmn::ZARNVersion& version, const fs::path& fetched)
{
    std::vector<LogFileEntry> same;
    for (LogFileEntry& entry : LogFilesIn(folder)) {
        if (entry.version != version || !SameFileBytes(fetched, folder / entry.name))
            continue;
        if (entry.name == serverName)
            return entry.name;
        same.push_back(std::move(entry));
    }
    if (const LogFileEntry* newest = NewestLog(same))
        return newest->name;
    return std::nullopt;
}

} // namespace

bool SameFileBytes(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    if (!fs::is_regular_file(a, error) || !fs::is_regular_file(b, error))
        return false;
    const auto sizeA = fs::file_size(a, error);
    if (error)
        return false;
    const auto sizeB = fs::file_size(b, error);
    if (error || sizeA != sizeB)
        return false;
    std::ifstream inA(a, std::ios::binary);
    std::ifstream inB(b, std::ios::binary);
    if (!inA || !inB)
        return false;
    std::vector<char> bufferA(64 * 1024);
    std::vector<char> bufferB(bufferA.size());
    while (inA && inB) {
        inA.read(bufferA.data(), static_cast<std::streamsize>(bufferA.size()));
        inB.read(bufferB.data(), static_cast<std::streamsize>(bufferB.size()));
        const std::streamsize read = inA.gcount();
        if (read != inB.gcount() || !std::equal(bufferA.begin(), bufferA.begin() + read, bufferB.begin()))
            return false;
    }
    return inA.eof() && inB.eof() && !inA.bad() && !inB.bad();
}

PlacedLog PlaceFetchedLog(const fs::path& showFolder, const std::string& serverName, const cmn::ZARNVersion& version,
                          const std::function<void(const fs::path&)>& download)
{
    ChangeLogName::RequirePlainName(serverName);
    const std::optional<cmn::ZARNVersion> named = ChangeLogName::VersionOf(serverName);
    if (!named || *named != version)
        throw std::invalid_argument("The server names version " + version.GetAsString() + " \"" + serverName
                                    + "\", which is not a change-log name of that version; nothing was fetched.");

    // Whatever fails from here leaves the folder as it was: the temporary goes with the object.
    FetchTemporary temporaryFile(showFolder, serverName);
    const fs::path& temporary = temporaryFile.Path();

    download(temporary);

    if (const std::optional<std::string> same = SameLogIn(showFolder, serverName, version, temporary))
        return {*same, false};
    for (unsigned number = 1; number <= kMaxCopyNumber; ++number) {
        const std::string name = number == 1 ? serverName : ChangeLogName::WithCopyNumber(serverName, number);
        if (name == serverName && number != 1)
            continue; // the server's own name already carries this number
        if (MoveWithoutReplacing(temporary, showFolder / name) == Moved::Done) {
            temporaryFile.Placed();
            SyncFetchFolder(showFolder);
            return {name, true};
        }
    }
    throw std::runtime_error("Version " + version.GetAsString() + " could not be kept beside the local files of "
                             "that version: every name for it is taken. Nothing was written.");
}

} // namespace CL
