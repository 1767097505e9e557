/*
 * Out-of-line special members and hand-over of CipherStream's deciphered bytes.
 */
#include "CipherStream.h"

#include <utility>

namespace zarn_sec {

CipherStream::CipherStream() = default;

CipherStream::~CipherStream() = default;

std::vector<uint8_t> CipherStream::TakeBytes()
{
    // std::exchange leaves plain_ empty after the hand-over.
    return std::exchange(plain_, {});
}

} // namespace zarn_sec
