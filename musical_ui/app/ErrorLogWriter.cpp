/*
 * Builds the diagnostic text left when an exception ends a run, and writes it out. A writer takes
 * a SystemInfo, either gathered by Current or given, and writes its header into the optional
 * stream as it is constructed. After that it appends time-stamped lines under a mutex. Compose
 * runs that whole sequence on an in-memory stream for one exception, and WriteFile or WriteOwnFile
 * put the result on disk. WriteOwnFile relies on the POSIX helpers at the top to create, reuse or
 * sidestep a file in a shared folder.
 */
#include "ErrorLogWriter.h"

#include "zarn_core/AtomicFile.h"

#include <QStorageInfo>
#include <QSysInfo>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <iostream>
#include <memory>
#include <sstream>
#include <typeinfo>

namespace {

// All of `bytes` into `fd`, forced to the disk, then the descriptor closed (whatever
// happened): 0, or the errno of the first failure.
int WriteAllAndClose(int fd, std::string_view bytes)
{
    int failure = 0;
    // Loops because write may take only part of the bytes; each pass drops what was written.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // An interrupted call wrote nothing and is simply tried again.
        if (written < 0 && errno == EINTR)
            continue;
        // A zero return would loop forever, so it is reported as EIO instead.
        if (written <= 0) {
            failure = written < 0 ? errno : EIO;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // fsync runs only when every byte went out, so the first failure is the one returned.
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    // The descriptor is closed on every path, but a close error is reported only when nothing
    // failed before it.
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    return failure;
}

// `path`, opened for writing only when it is this user's regular file with no other name,
// else -1. Checked on what was opened, so a name swapped in between is never written.
int OpenOwnRegularFile(const std::filesystem::path& path)
{
    struct stat named {};
    // Nothing else is opened at all: a pipe would block, a device could act on the open.
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != ::geteuid())
        return -1;
    // O_NOFOLLOW refuses a link put in place after the lstat, O_NONBLOCK keeps the open from
    // waiting, and without O_CREAT a name that vanished is not made anew.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat opened {};
    // Matching device and inode prove the opened file is the one lstat checked, and a link count
    // of one rejects a second name. Truncation comes only after every check passes, so a file that
    // fails them is never emptied.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid() ||
        opened.st_nlink != 1 || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino ||
        ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

const char* const kSeparator = "-------------------------------------------\n";

std::string Local8Bit(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

std::string DemangledName(const std::type_info& type)
{
#ifdef _WIN32
    // MSVC already names the type as "class std::runtime_error".
    return type.name();
#else
    // __cxa_demangle allocates with malloc, hence std::free as the deleter. Status 0 means it
    // succeeded; otherwise the mangled name is kept.
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    const std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
    // libstdc++ keeps its inline ABI namespace in the name; the log speaks of std::.
    std::string cleaned = name;
    // Each search starts again from the front, so every occurrence goes: "std::__1::logic_error"
    // becomes "std::logic_error".
    for (const std::string inlineNs : {"__cxx11::", "__1::"}) {
        for (auto at = cleaned.find(inlineNs); at != std::string::npos; at = cleaned.find(inlineNs))
            cleaned.erase(at, inlineNs.size());
    }
    return "class " + cleaned;
#endif
}

} // namespace

ErrorLogWriter::SystemInfo ErrorLogWriter::SystemInfo::Current()
{
    SystemInfo info;
    info.cpuArchitecture = Local8Bit(QSysInfo::currentCpuArchitecture());
    info.productType = Local8Bit(QSysInfo::prettyProductName());
    info.kernelType = Local8Bit(QSysInfo::kernelType());
    info.kernelVersion = Local8Bit(QSysInfo::kernelVersion());
    info.hostName = Local8Bit(QSysInfo::machineHostName());
    // Every volume Qt lists is kept; whether it was valid and ready is recorded here, and
    // WriteHeader skips those that were not.
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        Volume volume;
        volume.name = Local8Bit(storage.name());
        volume.rootPath = Local8Bit(storage.rootPath());
        volume.fileSystemType = storage.fileSystemType().toStdString();
        volume.bytesAvailable = storage.bytesAvailable();
        volume.bytesTotal = storage.bytesTotal();
        volume.validAndReady = storage.isValid() && storage.isReady();
        info.volumes.push_back(std::move(volume));
    }
    return info;
}

ErrorLogWriter::ErrorLogWriter(std::ostream* stream, const std::string& application, const std::string& version)
    : ErrorLogWriter(stream, application, version, SystemInfo::Current())
{
}

ErrorLogWriter::ErrorLogWriter(std::ostream* stream, const std::string& application, const std::string& version,
                               SystemInfo system)
    : stream_(stream), application_(application), version_(version), system_(std::move(system))
{
    // echo still holds its default of true here, so the header always goes to standard error as
    // well as to the stream.
    WriteHeader();
}

std::uint64_t ErrorLogWriter::Fnv1a64(std::string_view bytes)
{
    // FNV-1a with its 64-bit offset basis and prime: each byte is xored in, then the hash is
    // multiplied, wrapping modulo 2^64.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

void ErrorLogWriter::WriteHeader()
{
    std::ostringstream header;
    header << "Lantern Hill Studios Error Log\n" << kSeparator;
    header << "Application: " << application_ << "\n";
    header << "Version: " << version_ << "\n";
    const std::time_t now = std::time(nullptr);
    // The text from std::ctime already ends in a newline.
    header << "Log Created on: " << std::ctime(&now);
    header << kSeparator;
    header << "System Information:\n";
    header << "CPU Architecture: " << system_.cpuArchitecture << "\n";
    header << "Product Type: " << system_.productType << "\n";
    header << "Kernel Type: " << system_.kernelType << "\n";
    header << "Kernel Version: " << system_.kernelVersion << "\n";
    // Only the host name's hash reaches the log, printed in hexadecimal; the name itself never
    // does.
    header << "Hashed Machine ID: " << std::hex << Fnv1a64(system_.hostName) << "\n";
    header << kSeparator;
    header << "Mounted Volumes:\n";
    // "None." is written only for an empty list; when every volume is skipped below, no line
    // appears between the separators.
    if (system_.volumes.empty())
        header << "None.\n";
    // Binary gigabytes: 2147483648 bytes print as 2GB.
    constexpr double kBytesToGigabytes = 1.0 / (1024.0 * 1024.0 * 1024.0);
    for (const Volume& volume : system_.volumes) {
        if (!volume.validAndReady)
            continue;
        header << "\tName: " << volume.name << " "
               << "\tRoot:" << volume.rootPath << " "
               << "\tFileSys:" << volume.fileSystemType << " "
               << "\tDisk Spaces:" << static_cast<double>(volume.bytesAvailable) * kBytesToGigabytes << "GB"
               << "/" << static_cast<double>(volume.bytesTotal) * kBytesToGigabytes << "GB" << "\n";
    }
    header << kSeparator;

    const std::string text = header.str();
    // With a null stream, only the echo carries the text.
    if (stream_)
        *stream_ << text;
    if (echo)
        std::cerr << text;
}

void ErrorLogWriter::WriteLine(const std::string& text)
{
    // The lock is held across formatting and both writes, so lines from different threads never
    // interleave.
    const std::lock_guard lock(lineMutex_);
    // Steady clock: nanoseconds since an unspecified start, good for ordering lines but not a
    // date.
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
    const std::string line = std::to_string(nanoseconds) + ": " + text + "\n";
    if (stream_)
        *stream_ << line;
    if (echo)
        std::cout << line;
}

std::string ErrorLogWriter::ExceptionTypeName(const std::exception& e)
{
    return DemangledName(typeid(e));
}

std::string ErrorLogWriter::ExceptionRecord(const std::exception& e)
{
    return "An EXCEPTION has been generated by the system.\n\tException type: " + ExceptionTypeName(e) + "\n"
           + "\tException: " + e.what() + "\n";
}

void ErrorLogWriter::WriteException(const std::exception& e)
{
    WriteLine(ExceptionRecord(e));
}

void ErrorLogWriter::WriteFile(const std::filesystem::path& file, const std::exception& e,
                               const std::string& application, const std::string& version)
{
    zarn::AtomicFile::Write(file, Compose(e, application, version));
}

std::filesystem::path ErrorLogWriter::WriteOwnFile(const std::filesystem::path& folder, const std::string& stem,
                                                  std::string_view text)
{
    // The effective uid in the name gives each user a name of their own, for example
    // "<stem>-1000.txt".
    const std::string own = stem + "-" + std::to_string(::geteuid());
    std::filesystem::path path = folder / (own + ".txt");
    bool made = true;
    // O_CREAT with O_EXCL fails on any existing name, links included, so this opens only a fresh
    // file that this user alone may read.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_CREAT | O_EXCL, 0600);
    // Only an existing name gets the checked reuse; any other open error goes straight to a unique
    // name.
    if (fd < 0 && errno == EEXIST) {
        made = false;
        fd = OpenOwnRegularFile(path);
    }
    if (fd < 0) {
        // Taken by something not this user's own, or the name would not do: a name of its own.
        std::string pattern = (folder / (own + "-XXXXXX.txt")).string();
        // The 4 keeps the ".txt" suffix out of the six X's that get replaced; mkostemps creates
        // the file exclusively.
        fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
        if (fd < 0) {
            throw std::runtime_error("No file could be made in \"" + folder.string() +
                                     "\": " + std::strerror(errno));
        }
        // pattern now holds the name that mkostemps chose.
        path = pattern;
        made = true;
    }
    if (const int failure = WriteAllAndClose(fd, text); failure != 0) {
        // Only a file this call created is removed; a reused file of this user's stays where it
        // is.
        if (made)
            ::unlink(path.c_str());
        throw std::runtime_error("\"" + path.string() + "\" could not be written: " + std::strerror(failure));
    }
    return path;
}

std::string ErrorLogWriter::Compose(const std::exception& e, const std::string& application,
                                    const std::string& version)
{
    std::ostringstream text;
    {
        // The writer lives only inside this block. Once it ends, its header and the exception
        // record are both in text, and both have been echoed as well.
        ErrorLogWriter writer(&text, application, version);
        writer.WriteException(e);
    }
    return text.str();
}
