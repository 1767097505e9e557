/*
 * Reads a whole file into one string, checking its size against the caller's bound before anything
 * is allocated or read, so an oversized file costs nothing but a size query.
 */
#include "FileBytes.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace zarn {

std::string FileBytes::Read(const std::filesystem::path& file, std::uintmax_t maxBytes)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec)
        throw std::runtime_error("Could not read \"" + file.string() + "\": " + ec.message());
    // For example, a 5,000,000-byte file with maxBytes 4,194,304 throws here, and the message
    // names both counts.
    if (size > maxBytes)
        throw std::runtime_error("\"" + file.string() + "\" is too large (" + std::to_string(size)
                                 + " bytes; at most " + std::to_string(maxBytes) + " are read)");
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // If the file shrank after its size was taken, the read of `size` bytes falls short and this
    // throws too.
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size)))
        throw std::runtime_error("Could not read \"" + file.string() + "\"");
    return bytes;
}

} // namespace zarn
