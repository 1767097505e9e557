/*
 * Builds the stream's content from a whole enciphered file. The file's size is checked against the
 * cipher layout before anything is read, then the file is read into one buffer, deciphered in that
 * buffer with DecipherInPlace, and moved into plain_.
 */
#include "TwoFishCipherStream.h"

#include "TwoFishCipher.h"

#include <fstream>
#include <stdexcept>

namespace zarn_sec {

TwoFishCipherStream::TwoFishCipherStream(const std::string& path, const std::vector<uint8_t>& key,
                                         const std::vector<uint8_t>& iv)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        throw std::runtime_error("Unable to open cipher file " + path);
    }
    // One buffer of the file's size, read in one go and deciphered where it lies.
    const std::streamoff size = in.tellg();
    if (size < 0) {
        throw std::runtime_error("Unable to read cipher file " + path);
    }
    if (const std::string problem = EncipheredSizeProblem(static_cast<std::size_t>(size)); !problem.empty()) {
        throw std::runtime_error("Cipher file " + problem + ": " + path);
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    // The file was opened at its end to learn its size, so the read must start back at the
    // beginning.
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        throw std::runtime_error("Unable to read cipher file " + path);
    }
    DecipherInPlace(key, iv, bytes);
    plain_ = std::move(bytes);
}

} // namespace zarn_sec
