/*
 * Enciphers and deciphers byte buffers with Twofish in CBC mode, authenticated by an HMAC-SHA256
 * tag appended after the ciphertext. Encipher pads the plain bytes to whole blocks, ciphers them
 * from the IV and appends ComputeTag's tag over IV and ciphertext. DecipherInPlace reverses this
 * in a fixed order: size check, tag check, deciphering, padding check. The IV is not stored with
 * the data, so both sides must be given the same key and IV. DecipherBlocks spreads large buffers
 * over up to four threads.
 */
#include "TwoFishCipher.h"

#include "zarn_core/AtomicFile.h"

#include <nettle/cbc.h>
#include <nettle/hmac.h>
#include <nettle/memops.h>
#include <nettle/twofish.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace zarn_sec {
namespace {

// Ties the tag size to SHA-256's digest size, so Tag arrays and the "32-byte" messages agree.
static_assert(kTwoFishTagSize == SHA256_DIGEST_SIZE);

using Tag = std::array<uint8_t, kTwoFishTagSize>;

twofish_ctx MakeContext(const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv)
{
    // Key lengths of 16, 24 or 32 bytes. The IV is checked here only so that every entry point
    // rejects a wrong length before doing any work.
    if (key.size() != 16 && key.size() != 24 && key.size() != 32) {
        throw std::runtime_error("Cipher key must be 16, 24 or 32 bytes, got "
                                 + std::to_string(key.size()));
    }
    if (iv.size() != kTwoFishBlockSize) {
        throw std::runtime_error("Cipher IV must be 16 bytes, got " + std::to_string(iv.size()));
    }
    twofish_ctx ctx{};
    twofish_set_key(&ctx, key.size(), key.data());
    return ctx;
}

// Tag of IV and ciphertext. The MAC key is derived from the cipher key rather than equal to
// it, so the two primitives never share a key.
Tag ComputeTag(const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv, const uint8_t* cipher,
               std::size_t cipherSize)
{
    hmac_sha256_ctx ctx{};
    std::array<uint8_t, SHA256_DIGEST_SIZE> macKey{};
    hmac_sha256_set_key(&ctx, key.size(), key.data());
    // The first HMAC, keyed with the cipher key, digests the label into macKey. sizeof minus one
    // leaves out the label array's terminating NUL.
    hmac_sha256_update(&ctx, sizeof kMacKeyLabel - 1, reinterpret_cast<const uint8_t*>(kMacKeyLabel));
    hmac_sha256_digest(&ctx, macKey.size(), macKey.data());

    Tag tag{};
    // Setting a new key restarts the context. Because the IV is part of the tag, a different IV
    // fails authentication.
    hmac_sha256_set_key(&ctx, macKey.size(), macKey.data());
    hmac_sha256_update(&ctx, iv.size(), iv.data());
    hmac_sha256_update(&ctx, cipherSize, cipher);
    hmac_sha256_digest(&ctx, tag.size(), tag.data());
    return tag;
}

// CBC deciphers each block from its own ciphertext and the one before it, so a large
// buffer is cut into runs deciphered side by side, each run's chaining block (the last
// ciphertext block before it) copied before any run overwrites it. In place: nettle deciphers
// CBC in place when source and destination are the same.
void DecipherBlocks(const twofish_ctx& ctx, const std::vector<uint8_t>& iv, std::vector<uint8_t>& data)
{
    // A run is 1 MiB, which is 65536 blocks. The number of runs is blocks / 65536, clamped to
    // 1..min(cores, 4). For example, 3 MiB gives 3 runs, and anything under 2 MiB gives one run
    // with no helper thread.
    constexpr std::size_t kBlocksPerRun = (std::size_t(1) << 20) / kTwoFishBlockSize;
    const std::size_t blocks = data.size() / kTwoFishBlockSize;
    // hardware_concurrency may return 0; the max turns that into 1.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t runs = std::clamp<std::size_t>(blocks / kBlocksPerRun, 1, std::min<std::size_t>(cores, 4));

    struct Run
    {
        std::size_t first = 0;
        std::size_t count = 0;
        std::array<uint8_t, kTwoFishBlockSize> chain{};
    };
    std::vector<Run> plan(runs);
    for (std::size_t r = 0; r < runs; ++r) {
        // The split covers every block exactly once: 10 blocks in 3 runs start at 0, 3 and 6 with
        // counts 3, 3 and 4.
        plan[r].first = blocks * r / runs;
        plan[r].count = blocks * (r + 1) / runs - plan[r].first;
        // All chaining blocks are copied before any thread starts, because run r-1 overwrites in
        // place the ciphertext block that run r needs.
        const uint8_t* before = r == 0 ? iv.data() : data.data() + (plan[r].first - 1) * kTwoFishBlockSize;
        std::copy(before, before + kTwoFishBlockSize, plan[r].chain.begin());
    }
    // cbc_decrypt advances run.chain. Each thread owns its own Run and a separate stretch of data,
    // and shares only ctx, which it only reads.
    auto decipher = [&ctx, &data](Run& run) {
        uint8_t* at = data.data() + run.first * kTwoFishBlockSize;
        cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(twofish_decrypt), kTwoFishBlockSize,
                    run.chain.data(), run.count * kTwoFishBlockSize, at, at);
    };
    std::vector<std::thread> helpers;
    for (std::size_t r = 1; r < runs; ++r)
        helpers.emplace_back(decipher, std::ref(plan[r]));
    decipher(plan[0]);
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace

std::string EncipheredSizeProblem(std::size_t size)
{
    // The smallest valid size is 48 bytes. A size of 50 leaves 18 bytes after the tag and fails;
    // 64 passes.
    constexpr std::size_t smallest = kTwoFishBlockSize + kTwoFishTagSize;
    if (size == 0) {
        return "is empty";
    }
    if (size < smallest) {
        return "is too short: " + std::to_string(size) + " bytes, at least " + std::to_string(smallest)
            + " needed (one block and the 32-byte tag)";
    }
    if ((size - kTwoFishTagSize) % kTwoFishBlockSize != 0) {
        return "size " + std::to_string(size) + " less the 32-byte tag is not a multiple of 16";
    }
    return {};
}

std::vector<uint8_t> Encipher(const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv,
                              const std::vector<uint8_t>& plain)
{
    twofish_ctx ctx = MakeContext(key, iv);
    // Always pads with 1..16 bytes, each holding the pad count. A 20-byte input gets 12 bytes of
    // 12, a 32-byte or empty input gets a full block of 16s, and a 20-byte input is stored as 64
    // bytes.
    const std::size_t padding = kTwoFishBlockSize - plain.size() % kTwoFishBlockSize;
    std::vector<uint8_t> buffer;
    buffer.reserve(plain.size() + padding + kTwoFishTagSize);
    buffer.assign(plain.begin(), plain.end());
    buffer.insert(buffer.end(), padding, static_cast<uint8_t>(padding));
    // cbc_encrypt overwrites its IV argument, so it gets a copy and the caller's iv stays intact
    // for ComputeTag.
    std::vector<uint8_t> chain(iv);
    cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(twofish_encrypt), kTwoFishBlockSize,
                chain.data(), buffer.size(), buffer.data(), buffer.data());
    // The tag covers the ciphertext, not the plain bytes, so DecipherInPlace can check it before
    // deciphering anything.
    const Tag tag = ComputeTag(key, iv, buffer.data(), buffer.size());
    buffer.insert(buffer.end(), tag.begin(), tag.end());
    return buffer;
}

std::vector<uint8_t> Decipher(const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv,
                              const std::vector<uint8_t>& stored)
{
    // Works on a copy, leaving stored unchanged.
    std::vector<uint8_t> buffer(stored);
    DecipherInPlace(key, iv, buffer);
    return buffer;
}

void DecipherInPlace(const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv,
                     std::vector<uint8_t>& data)
{
    // The context is made first, so key and IV length errors are reported before size errors.
    twofish_ctx ctx = MakeContext(key, iv);
    if (const std::string problem = EncipheredSizeProblem(data.size()); !problem.empty()) {
        throw std::runtime_error("Cipher data " + problem);
    }
    const std::size_t cipherSize = data.size() - kTwoFishTagSize;
    // Nothing is deciphered before the tag matches: a padding check on unauthenticated
    // bytes lets a wrong key or a damaged file through now and then.
    const Tag expected = ComputeTag(key, iv, data.data(), cipherSize);
    // memeql_sec compares all the bytes no matter where they first differ.
    if (!memeql_sec(expected.data(), data.data() + cipherSize, kTwoFishTagSize)) {
        throw std::runtime_error("Cipher data does not authenticate: wrong key or damaged file");
    }
    // Drops the tag, leaving only whole ciphertext blocks.
    data.resize(cipherSize);
    DecipherBlocks(ctx, iv, data);
    // Authentic bytes with bad padding were enciphered by something other than Encipher.
    const uint8_t padding = data.back();
    // At least one block remains, so back() exists, and a pad count of at most 16 keeps the loop
    // inside the data.
    bool valid = padding >= 1 && padding <= kTwoFishBlockSize;
    for (std::size_t i = 0; valid && i < padding; ++i) {
        valid = data[data.size() - 1 - i] == padding;
    }
    if (!valid) {
        throw std::runtime_error("Bad padding in authenticated cipher data: not written by this program");
    }
    data.resize(data.size() - padding);
}

void EncipherToFile(const std::string& path, const std::vector<uint8_t>& key,
                    const std::vector<uint8_t>& iv, const std::vector<uint8_t>& plain)
{
    const std::vector<uint8_t> stored = Encipher(key, iv, plain);
    // The string_view wraps stored without copying it.
    zarn::AtomicFile::Write(path, std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()));
}

std::vector<uint8_t> RandomBytes(std::size_t count)
{
    std::random_device source;
    std::vector<uint8_t> bytes(count);
    for (auto& byte : bytes) {
        // Takes the low 8 bits of one random_device draw per byte.
        byte = static_cast<uint8_t>(source() & 0xFF);
    }
    return bytes;
}

} // namespace zarn_sec
