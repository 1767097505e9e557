#pragma once

#include <cstdint>
#include <vector>

namespace zarn_sec {

// Deciphered content of a file, held in memory. Subclasses fill it in their constructor and
// throw when the file cannot be deciphered, so a live object is always complete.
class CipherStream {
public:
    virtual ~CipherStream();

    CipherStream(const CipherStream&) = delete;
    CipherStream& operator=(const CipherStream&) = delete;

    const std::vector<uint8_t>& Bytes() const { return plain_; }
    // Hands the content over without a copy; the stream holds nothing after it.
    std::vector<uint8_t> TakeBytes();

protected:
    CipherStream();

    std::vector<uint8_t> plain_;
};

} // namespace zarn_sec
