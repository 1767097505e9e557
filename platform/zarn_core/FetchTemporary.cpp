#include "FetchTemporary.h"

#include "ChangeLogName.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace CL {

namespace {

// The digits Name() writes: a 32-bit number in lower-case hexadecimal, zero-padded.
constexpr std::size_t kFetchSuffixDigits = 8;

// The folder's fetch lock: shared for a fetch, exclusive for the clean-up. -1 when the folder
// cannot be opened or its file system takes no locks; a fetch then goes on unlocked.
int LockFetchFolder([[maybe_unused]] const std::filesystem::path& folder, [[maybe_unused]] bool exclusive)
{
#ifdef _WIN32
    return -1;
#else
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    // A fetch waits out a clean-up, which holds the lock for a listing and a few removals; the
    // clean-up never waits for a fetch.
    const int operation = exclusive ? LOCK_EX | LOCK_NB : LOCK_SH;
    int result = 0;
    do {
        result = ::flock(descriptor, operation);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
#endif
}

void UnlockFetchFolder([[maybe_unused]] int descriptor)
{
#ifndef _WIN32
    if (descriptor >= 0)
        ::close(descriptor);
#endif
}

} // namespace

std::string FetchTemporary::Name(const std::string& serverName, std::uint32_t suffix)
{
    std::array<char, kFetchSuffixDigits + 1> digits{};
    std::snprintf(digits.data(), digits.size(), "%08x", static_cast<unsigned>(suffix));
    return "." + serverName + std::string(kMarker) + digits.data();
}

bool FetchTemporary::IsName(std::string_view fileName)
{
    if (fileName.size() < 1 + kMarker.size() + kFetchSuffixDigits || fileName.front() != '.')
        return false;
    const std::size_t marker = fileName.size() - kFetchSuffixDigits - kMarker.size();
    if (fileName.substr(marker, kMarker.size()) != kMarker)
        return false;
    const std::string_view digits = fileName.substr(marker + kMarker.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return false;
    const std::string serverName(fileName.substr(1, marker - 1));
    try {
        ChangeLogName::RequirePlainName(serverName);
    } catch (const std::invalid_argument&) {
        return false;
    }
    return ChangeLogName::VersionOf(serverName).has_value();
}

FetchTemporary::FetchTemporary(const std::filesystem::path& folder, const std::string& serverName)
{
    ChangeLogName::RequirePlainName(serverName);
    if (!ChangeLogName::VersionOf(serverName))
        throw std::invalid_argument("\"" + serverName + "\" is not a change-log name");
    // Taken before the file exists: a clean-up never sees it unheld.
    lock_ = LockFetchFolder(folder, false);
    static thread_local std::mt19937 random{std::random_device{}()};
    int error = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::filesystem::path candidate = folder / Name(serverName, static_cast<std::uint32_t>(random()));
        errno = 0;
        // "x": a name some entry already has is never taken over.
#ifdef _WIN32
        std::FILE* file = ::_wfopen(candidate.c_str(), L"wbx");
#else
        std::FILE* file = std::fopen(candidate.c_str(), "wbx");
#endif
        if (file) {
            std::fclose(file);
            path_ = candidate;
            return;
        }
        error = errno;
        if (error != EEXIST)
            break;
    }
    UnlockFetchFolder(std::exchange(lock_, -1));
    throw std::filesystem::filesystem_error("Cannot make a temporary file for the fetched log", folder,
                                            std::error_code(error, std::system_category()));
}

FetchTemporary::~FetchTemporary()
{
    if (!placed_) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    UnlockFetchFolder(lock_);
}

std::vector<std::filesystem::path> FetchTemporary::RemoveLeftovers(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> removed;
    const int lock = LockFetchFolder(folder, true);
    if (lock < 0)
        return removed;
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        if (!IsName(entry->path().filename().string()))
            continue;
        std::error_code statusError;
        if (entry->symlink_status(statusError).type() != std::filesystem::file_type::regular)
            continue;
        std::error_code removeError;
        if (std::filesystem::remove(entry->path(), removeError))
            removed.push_back(entry->path());
    }
    UnlockFetchFolder(lock);
    return removed;
}

} // namespace CL
