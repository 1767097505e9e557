// Saves a show's change log through the engine in a process of its own, so that a test can kill
// it in the middle of a save or take its disk away first. Started by tst_killed_saves.
//
//   corvane_save_helper loop <show folder>
//       Starts the engine on the show, prints "started", then saves versions 1.1, 1.2, 1.3, 1.1,
//       ... for ever, each with one more marker, printing "saved <file>" after each.
//   corvane_save_helper hold <show folder>
//       Starts the engine, begins replacing fixture-1.0.logdata, prints "writing" half-way and
//       waits there to be killed.
//   corvane_save_helper fetch <show folder>
//       Fetches version 2.0 as the program does up to its last step: its temporary made and the
//       download written into it, not yet moved to its place. Prints "fetching" and waits there
//       to be killed.
//   corvane_save_helper confined [--no-mounts] full-disk|read-only <work folder>
//       Copies <work>/source to <work>/disk/show, takes the disk away (a full tmpfs, else a
//       file-size limit on the saves; a read-only mount, else a folder without write
//       permission), starts the engine there and saves 1.1 (a new file) and 1.0 (over the old
//       one), printing "confined <how>", then "failed <error>" or "saved <file>" for each save.
//       It gives the disk back and copies the show folder to <work>/after, where the caller can
//       read it. Exits 77 with the reason on standard error when the disk cannot be taken away
//       here. --no-mounts goes without private mounts, as where they are refused (a container
//       with the usual limits), so that the other ways are tried on every machine.

#include "AudioInterface.h"
#include "FakeMidiInputBackend.h"
#include "ManualClock.h"
#include "zarn_core/AtomicFile.h"
#include "zarn_core/ChangeLogFile.h"
#include "zarn_core/FetchTemporary.h"
#include "zarn_core/Marker.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kCannotConfine = 77;
// Less than any change log, more than nothing: a save's temporary file is made, its writing fails.
constexpr rlim_t kConfinedFileSize = 64;

std::unique_ptr<AudioInterface> StartEngine(const fs::path& show, const fs::path& data)
{
    AudioInterface::Options options;
    options.clock = std::make_shared<zarn::player::ManualClock>();
    options.midiInput = std::make_unique<zarn::midi::FakeMidiInputBackend>(std::vector<std::string>{});
    options.sound = false;
    auto engine = std::make_unique<AudioInterface>(show.string(), data.string(), nullptr, std::move(options));
    engine->ThrowIfThreadExceptions();
    engine->GetChangeLogEditor()->SelectSongLogForEditing("1");
    return engine;
}

// A marker whose long name makes each save a few pages, so a kill lands inside one more often.
// Its id holds the process's, as the log may hold the markers of an earlier run.
void AddMarker(AudioInterface& engine, int count)
{
    const std::uint32_t tick = 960 + static_cast<std::uint32_t>(count % 8000) * 4;
    const std::string id = "E9." + std::to_string(::getpid()) + "." + std::to_string(count);
    engine.GetChangeLogEditor()->AddEvent(CL::Marker(tick, id + " " + std::string(200, 'm'), id));
}

int Loop(const fs::path& show)
{
    auto engine = StartEngine(show, show.parent_path() / "data");
    std::cout << "started" << std::endl;
    for (int count = 0;; ++count) {
        AddMarker(*engine, count);
        const std::string saved = engine->SaveChangelog(1, 1 + count % 3);
        std::cout << "saved " << saved << std::endl;
    }
}

int Hold(const fs::path& show)
{
    auto engine = StartEngine(show, show.parent_path() / "data");
    AddMarker(*engine, 0);
    const std::string text = CL::ChangeLogFile::Serialize(engine->GetChangeLogEditor()->Data());
    zarn::AtomicFile file(show / "fixture-1.0.logdata");
    file.Append(std::string_view(text).substr(0, text.size() / 2));
    std::cout << "writing" << std::endl;
    for (;;)
        ::pause();
}

int Fetch(const fs::path& show)
{
    CL::FetchTemporary temporary(show, "fixture-2.0.logdata");
    zarn::AtomicFile::Write(temporary.Path(), R"({"format":"1.0","version":{"major":2,"minor":0},"songs":{}})");
    std::cout << "fetching" << std::endl;
    for (;;)
        ::pause();
}

bool WriteText(const char* file, const std::string& text)
{
    std::ofstream out(file);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

// Mounts made from here on are seen by this process alone and go with it. Without the right to
// make a mount namespace, a user namespace of its own (where this user is root) gives it.
bool EnterPrivateMounts()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        WriteText("/proc/self/setgroups", "deny");
        if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
            || !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A bind mount of the folder over itself, then made read-only. The flags the mount already has
// stay: inside a user namespace they may not be dropped.
bool MountReadOnly(const fs::path& folder)
{
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    struct statvfs status {};
    if (::statvfs(folder.c_str(), &status) != 0)
        return false;
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
    if (status.f_flag & ST_NOSUID)
        flags |= MS_NOSUID;
    if (status.f_flag & ST_NODEV)
        flags |= MS_NODEV;
    if (status.f_flag & ST_NOEXEC)
        flags |= MS_NOEXEC;
    if (status.f_flag & ST_NOATIME)
        flags |= MS_NOATIME;
    if (status.f_flag & ST_NODIRATIME)
        flags |= MS_NODIRATIME;
    if (status.f_flag & ST_RELATIME)
        flags |= MS_RELATIME;
    return ::mount(nullptr, folder.c_str(), nullptr, flags, nullptr) == 0;
}

// Past the soft file-size limit a write fails with EFBIG, as it fails with ENOSPC on a full disk
// (SIGXFSZ ignored). The limit holds for every regular file the process writes, its standard
// output too when the caller reads that from a file, and a pipe instead could lose the last
// lines: so it holds only while one save runs, and what the save says is printed after.
class FileSizeLimit
{
public:
    FileSizeLimit()
    {
        if (::getrlimit(RLIMIT_FSIZE, &before_) != 0)
            throw std::system_error(errno, std::generic_category(), "getrlimit");
        rlimit limited = before_;
        limited.rlim_cur = std::min(kConfinedFileSize, before_.rlim_cur);
        if (::setrlimit(RLIMIT_FSIZE, &limited) != 0)
            throw std::system_error(errno, std::generic_category(), "setrlimit");
    }
    // The soft limit goes back to what it was, which the hard limit always allows.
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &before_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
};

// Root, and the root of a user namespace over its own files, write into a folder whatever its
// permissions say; without the effective capabilities they are held to them as any user is. Per
// thread: the engine's threads, started after, inherit the set.
bool DropEffectiveCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (auto& word : data)
        word.effective = 0;
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Writes into the disk until it takes no more.
void Fill(const fs::path& file)
{
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const std::string block(4096, 'f');
    std::size_t size = block.size();
    while (out >= 0 && size > 0) {
        const ssize_t written = ::write(out, block.data(), size);
        if (written < 0)
            size /= 2; // the last pages may take less than a block
    }
    if (out >= 0)
        ::close(out);
}

// Whether a file can be made in the folder, as the save would make its temporary file.
bool CanCreateIn(const fs::path& folder)
{
    const fs::path probe = folder / ".write-probe";
    const int file = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    ::close(file);
    ::unlink(probe.c_str());
    return true;
}

int Confined(const std::string& how, const fs::path& work, bool mounts)
{
    const fs::path disk = work / "disk";
    const fs::path show = disk / "show";
    fs::create_directories(disk);
    std::string confinement;
    bool limitSaves = false;
    bool permissionsTaken = false;

    if (how == "full-disk") {
        const bool mounted =
            mounts && EnterPrivateMounts() && ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") == 0;
        fs::copy(work / "source", show, fs::copy_options::recursive);
        if (mounted) {
            Fill(disk / "filler");
            confinement = "a full tmpfs";
        } else {
            std::signal(SIGXFSZ, SIG_IGN);
            try {
                const FileSizeLimit probe;
            } catch (const std::system_error& error) {
                std::cerr << "neither a private tmpfs nor a file-size limit: " << error.what() << std::endl;
                return kCannotConfine;
            }
            limitSaves = true;
            confinement = "a file-size limit";
        }
    } else if (how == "read-only") {
        fs::copy(work / "source", show, fs::copy_options::recursive);
        if (mounts && EnterPrivateMounts() && MountReadOnly(show)) {
            confinement = "a read-only mount";
        } else {
            fs::permissions(show, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
            permissionsTaken = true;
            DropEffectiveCapabilities(); // where it cannot, the probe below tells
            confinement = "a folder without write permission";
        }
        if (CanCreateIn(show)) {
            fs::permissions(show, fs::perms::owner_write, fs::perm_options::add);
            std::cerr << "no private mounts here, and this user writes into folders without write permission"
                      << std::endl;
            return kCannotConfine;
        }
    } else {
        std::cerr << "unknown confinement " << how << std::endl;
        return 2;
    }
    std::cout << "confined " << confinement << std::endl;

    {
        auto engine = StartEngine(show, work / "data");
        AddMarker(*engine, 1);
        for (int minor : {1, 0}) {
            std::string said;
            try {
                std::optional<FileSizeLimit> limit;
                if (limitSaves)
                    limit.emplace();
                said = "saved " + engine->SaveChangelog(1, minor);
            } catch (const std::exception& error) {
                said = std::string("failed ") + error.what();
            }
            std::cout << said << std::endl;
        }
        engine->Shutdown();
    }

    if (permissionsTaken)
        fs::permissions(show, fs::perms::owner_write, fs::perm_options::add);
    fs::copy(show, work / "after", fs::copy_options::recursive);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        if (arguments.size() == 2 && arguments[0] == "loop")
            return Loop(arguments[1]);
        if (arguments.size() == 2 && arguments[0] == "hold")
            return Hold(arguments[1]);
        if (arguments.size() == 2 && arguments[0] == "fetch")
            return Fetch(arguments[1]);
        if (arguments.size() == 3 && arguments[0] == "confined")
            return Confined(arguments[1], arguments[2], true);
        if (arguments.size() == 4 && arguments[0] == "confined" && arguments[1] == "--no-mounts")
            return Confined(arguments[2], arguments[3], false);
    } catch (const std::exception& error) {
        std::cerr << "corvane_save_helper: " << error.what() << std::endl;
        return 1;
    }
    std::cerr << "usage: corvane_save_helper loop|hold|fetch <show folder>"
                 " | confined [--no-mounts] full-disk|read-only <work folder>"
              << std::endl;
    return 2;
}
