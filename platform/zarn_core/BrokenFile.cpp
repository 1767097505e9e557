/*
 * Moves a damaged file aside under a time-stamped name so that a new one can be written where it
 * stood, and puts it back when that write fails. SetAside tries the stamped name, then the same
 * name with "-2" up to "-100", and skips any name already present. Replace calls SetAside only
 * when the file is damaged, then runs the writer.
 */
#include "BrokenFile.h"

#include <chrono>
#include <ctime>
#include <stdexcept>
#include <system_error>

namespace zarn {
namespace {

std::string LocalTimeStamp()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

} // namespace

std::string BrokenFile::KeptName(const std::filesystem::path& file)
{
    // This is display text with a placeholder, not the name SetAside will later choose.
    return file.filename().string() + kSuffix + "<date and time>";
}

std::filesystem::path BrokenFile::SetAside(const std::filesystem::path& file)
{
    // The stamp has one-second resolution, so two set-asides in the same second reach the numbered
    // names.
    const std::string stem = file.string() + kSuffix + LocalTimeStamp();
    for (int n = 1; n <= 100; ++n) {
        const std::filesystem::path kept = n == 1 ? stem : stem + "-" + std::to_string(n);
        std::error_code ec;
        // A name already there, even a dangling link, is someone's file: never replaced.
        const auto there = std::filesystem::symlink_status(kept, ec).type();
        if (there == std::filesystem::file_type::not_found) {
            std::filesystem::rename(file, kept, ec);
            if (!ec)
                return kept;
        } else if (!ec) {
            // A name that exists is skipped. A status error other than not-found, or a failed
            // rename, stops the search at once and throws below.
            continue;
        }
        throw std::runtime_error("The damaged file \"" + file.string() + "\" could not be set aside as \""
                                 + kept.filename().string() + "\": " + ec.message()
                                 + ". It is left as it is and nothing is written in its place.");
    }
    throw std::runtime_error("The damaged file \"" + file.string()
                             + "\" could not be set aside: every name for it is taken. It is left as it is and "
                               "nothing is written in its place.");
}

void BrokenFile::Replace(const std::filesystem::path& file, bool damaged, const std::function<void()>& write)
{
    if (!damaged) {
        write();
        return;
    }
    const std::filesystem::path kept = SetAside(file);
    try {
        write();
    } catch (...) {
        std::error_code ec;
        // The kept file goes back only when nothing stands at the name, so a writer that left a
        // file there is never overwritten by the old one.
        if (std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::not_found)
            std::filesystem::rename(kept, file, ec);
        throw;
    }
}

} // namespace zarn
