#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace zarn {

// A file of the program's own that it read and could not use (settings, device bindings):
// never written over. Before anything is written in its place it is renamed beside itself,
// "<name>.broken-<YYYYMMDD>-<HHMMSS>" in local time ("-2", "-3", ... after it when that
// name is taken), so the operator or a support desk can still look at it.
class BrokenFile
{
public:
    static constexpr const char* kSuffix = ".broken-";

    // The file's new name as the operator is told of it before it is renamed:
    // "<name>.broken-<date and time>".
    static std::string KeptName(const std::filesystem::path& file);

    // Renames `file` beside itself and returns its new path. Throws std::runtime_error naming
    // the file when it cannot be renamed: it then stays where it is, and nothing may be
    // written in its place.
    static std::filesystem::path SetAside(const std::filesystem::path& file);

    // Puts a new file in place of `file` through `write`, which must leave nothing at `file`
    // when it throws (zarn::AtomicFile does so). When `damaged`, the file there is first set
    // aside; should the write then fail, it is put back, so that a failure changes nothing.
    // Throws what SetAside or `write` throws.
    static void Replace(const std::filesystem::path& file, bool damaged, const std::function<void()>& write);
};

} // namespace zarn
