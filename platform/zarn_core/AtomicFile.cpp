#include "AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <stdio.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zarn {
namespace {

namespace fs = std::filesystem;

// errno as words; read at once, before anything else can change it.
std::string LastError()
{
    const int error = errno;
    return error != 0 ? std::generic_category().message(error) : std::string("unknown error");
}

std::FILE* CreateNew(const fs::path& file)
{
    // "x": never truncate a file that happens to have the name we drew.
#ifdef _WIN32
    return ::_wfopen(file.c_str(), L"wbx");
#else
    return std::fopen(file.c_str(), "wbx");
#endif
}

bool SyncToDisk(std::FILE* file)
{
#ifdef _WIN32
    return ::_commit(::_fileno(file)) == 0;
#else
    return ::fsync(::fileno(file)) == 0;
#endif
}

// The rename is durable only once its folder is on the disk too. By then the new content is
// in place, so a failure here is nothing the caller could act on and is not reported.
void SyncFolder([[maybe_unused]] const fs::path& folder)
{
#ifndef _WIN32
    const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
#endif
}

enum class Lock { Held, TakenByCleanUp, Failed };

// Marks the fresh temporary file as a live writer's: a second descriptor holds an exclusive
// lock on it until the rename. RemoveLeftovers locks a file before removing it, so one of the
// two wins; when the clean-up won, it removes the file, and the writer draws another name.
// Where the file system has no locks the writer goes on unlocked (and a clean-up there
// removes nothing).
Lock LockAsLiveWriter([[maybe_unused]] std::FILE* file, [[maybe_unused]] const fs::path& path,
                      [[maybe_unused]] int& lock)
{
#ifdef _WIN32
    // An open file cannot be removed there: being open is the mark.
    return Lock::Held;
#else
    const int descriptor = ::fcntl(::fileno(file), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0)
        return Lock::Failed;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const bool taken = errno == EWOULDBLOCK;
        ::close(descriptor);
        return taken ? Lock::TakenByCleanUp : Lock::Held;
    }
    // Locked only after a clean-up had taken the name away: the file is no longer the one
    // the name leads to.
    struct stat held {};
    struct stat named {};
    if (::fstat(descriptor, &held) != 0 || ::stat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev
        || held.st_ino != named.st_ino) {
        ::close(descriptor);
        return Lock::TakenByCleanUp;
    }
    lock = descriptor;
    return Lock::Held;
#endif
}

// Removes a leftover temporary file unless a live writer holds it.
bool RemoveUnheld(const fs::path& file)
{
#ifdef _WIN32
    std::error_code ignored;
    return fs::remove(file, ignored);
#else
    // No link is followed, and a file swapped for a pipe meanwhile cannot block the open.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status {};
    const bool removed = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)
        && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::unlink(file.c_str()) == 0;
    ::close(descriptor);
    return removed;
#endif
}

} // namespace

bool AtomicFile::IsTemporaryName(std::string_view fileName)
{
    const std::size_t marker = fileName.rfind(kTemporaryMarker);
    if (marker == std::string_view::npos || marker == 0)
        return false;
    const std::string_view digits = fileName.substr(marker + kTemporaryMarker.size());
    // The constructor writes std::to_string of a 32-bit number.
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits.front() == '0'))
        return false;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return std::stoull(std::string(digits)) <= 0xFFFFFFFFull;
}

std::vector<fs::path> AtomicFile::RemoveLeftovers(const fs::path& folder)
{
    std::vector<fs::path> removed;
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        if (!IsTemporaryName(entry->path().filename().string()))
            continue;
        std::error_code statusError;
        if (entry->symlink_status(statusError).type() != fs::file_type::regular)
            continue;
        if (RemoveUnheld(entry->path()))
            removed.push_back(entry->path());
    }
    return removed;
}

AtomicFile::AtomicFile(const fs::path& target)
    : name_(target)
    , target_(target)
{
    // A link stays a link: the file it names gets the new content, as with any editor.
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::canonical(target, ec);
        if (!ec)
            target_ = std::move(resolved);
    }

    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::string reason;
    for (int attempt = 0; attempt < 16 && !out_; ++attempt) {
        fs::path candidate = target_;
        candidate += std::string(kTemporaryMarker) + std::to_string(random() & 0xFFFFFFFFu);
        errno = 0;
        out_ = CreateNew(candidate);
        if (!out_) {
            const bool taken = errno == EEXIST;
            reason = LastError();
            if (!taken)
                break;
            continue;
        }
        errno = 0;
        const Lock lock = LockAsLiveWriter(out_, candidate, lock_);
        if (lock == Lock::Held) {
            temp_ = std::move(candidate);
            break;
        }
        reason = lock == Lock::Failed ? LastError() : std::string("its temporary files were taken away");
        std::fclose(std::exchange(out_, nullptr));
        if (lock == Lock::Failed) {
            std::error_code ignored;
            fs::remove(candidate, ignored);
            break;
        }
    }
    if (!out_)
        throw AtomicFileError(name_, reason);
}

AtomicFile::~AtomicFile()
{
    Discard();
}

void AtomicFile::Append(std::string_view bytes)
{
    Append(bytes.data(), bytes.size());
}

void AtomicFile::Append(const void* data, std::size_t size)
{
    if (!out_)
        Fail(committed_ ? "it is already complete" : "it was discarded after a failure");
    if (size == 0)
        return;
    errno = 0;
    if (std::fwrite(data, 1, size, out_) != size)
        Fail(LastError());
}

void AtomicFile::Commit()
{
    if (!out_)
        Fail(committed_ ? "it is already complete" : "it was discarded after a failure");
    // A buffered write fails only here, when the bytes reach the file: each step is checked
    // before the old file is given up.
    errno = 0;
    if (std::fflush(out_) != 0)
        Fail(LastError());
    errno = 0;
    if (!SyncToDisk(out_))
        Fail(LastError());
    errno = 0;
    if (std::fclose(std::exchange(out_, nullptr)) != 0)
        Fail(LastError());

    std::error_code ec;
    const fs::file_status old = fs::status(target_, ec);
    if (!ec && fs::exists(old)) {
        fs::permissions(temp_, old.permissions(), fs::perm_options::replace, ec);
        if (ec)
            Fail(ec.message());
    }
    fs::rename(temp_, target_, ec);
    if (ec)
        Fail(ec.message());
    committed_ = true;
    temp_.clear();
    ReleaseLock();
    SyncFolder(target_.parent_path());
}

void AtomicFile::Discard() noexcept
{
    if (out_)
        std::fclose(std::exchange(out_, nullptr));
    if (!temp_.empty()) {
        std::error_code ignored;
        fs::remove(temp_, ignored);
        temp_.clear();
    }
    ReleaseLock();
}

void AtomicFile::ReleaseLock() noexcept
{
#ifndef _WIN32
    if (lock_ >= 0)
        ::close(std::exchange(lock_, -1));
#endif
}

void AtomicFile::Fail(const std::string& reason)
{
    Discard();
    throw AtomicFileError(name_, reason);
}

void AtomicFile::Write(const fs::path& file, std::string_view bytes)
{
    AtomicFile out(file);
    out.Append(bytes);
    out.Commit();
}

} // namespace zarn
