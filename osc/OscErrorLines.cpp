/*
 * Escapes text for a terminal and limits how many such lines reach the stream. EscapeForTerminal
 * walks the text byte by byte: it keeps printable ASCII and well-formed multi-byte UTF-8 and
 * writes every other byte as a two-digit hex escape. OscErrorLines counts lines in one-second
 * windows, each starting at the first write after the previous window ended. Lines past the limit
 * are only counted, and the count is written when the next window opens or when ReportSuppressed
 * finds the window over. All shared state is touched under one mutex.
 */
#include "OscErrorLines.h"

#include <utility>

namespace zarn::osc {

namespace {

constexpr OscErrorLines::Clock::duration kSecond = std::chrono::seconds(1);

void AppendByteEscape(std::string& out, unsigned char byte)
{
    // Two lowercase hex digits, high nibble first: byte 0x1b becomes \x1b.
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0x0f];
}

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xc0) == 0x80;
}

// The length of the well-formed UTF-8 sequence of two or more bytes at `at`, 0 when there is
// none (overlong forms, surrogates and code points past U+10FFFF are not UTF-8).
std::size_t MultiByteLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const std::size_t left = text.size() - at;
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // After E0 the second byte must be A0 or more, which shuts out overlong forms; after ED it
        // must be at most 9F, which shuts out surrogates.
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        // After F0 it must be at least 90 (overlong); after F4 at most 8F (beyond U+10FFFF).
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    // Too few bytes left also fails, so a sequence cut off at the end of the text is escaped byte
    // by byte.
    if (left < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuation(byte(i)))
            return 0;
    }
    // U+0080 to U+009F are the C1 controls, which some terminals obey.
    if (lead == 0xc2 && byte(1) <= 0x9f)
        return 0;
    return length;
}

} // namespace

std::string EscapeForTerminal(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\\') {
            out += "\\\\";
            ++i;
        } else if (byte >= 0x20 && byte < 0x7f) {
            out += static_cast<char>(byte);
            ++i;
        } else if (const std::size_t length = byte >= 0x80 ? MultiByteLength(text, i) : 0; length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            AppendByteEscape(out, byte);
            ++i;
        }
    }
    return out;
}

OscErrorLines::OscErrorLines(std::ostream& out, std::function<Clock::time_point()> now)
    : out_(out), now_(std::move(now))
{
}

void OscErrorLines::Write(std::string_view text, std::string_view ending)
{
    const std::string line = EscapeForTerminal(text);
    // Escaping is done before the lock, so the lock covers only the counting and the stream.
    std::lock_guard lock(mutex_);
    const Clock::time_point now = now_();
    // A new window opens on the first write, or once a second has passed since the last one
    // opened; any count left from the old window is written first.
    if (!started_ || now - secondStart_ >= kSecond) {
        ReportLocked();
        started_ = true;
        secondStart_ = now;
        written_ = 0;
    }
    if (written_ >= kLinesPerSecond) {
        ++suppressed_;
        return;
    }
    ++written_;
    out_ << line << ending;
    out_.flush();
}

OscErrorLines::Clock::duration OscErrorLines::ReportSuppressed()
{
    std::lock_guard lock(mutex_);
    if (suppressed_ == 0)
        return Clock::duration::zero();
    // With lines waiting 400 ms into the window, this returns 600 ms for the caller to wait.
    const Clock::duration elapsed = now_() - secondStart_;
    if (elapsed < kSecond)
        return kSecond - elapsed;
    ReportLocked();
    return Clock::duration::zero();
}

void OscErrorLines::ReportLocked()
{
    if (suppressed_ == 0)
        return;
    out_ << suppressed_ << (suppressed_ == 1 ? " more OSC error was" : " more OSC errors were")
         << " not written (at most " << kLinesPerSecond << " a second)." << std::endl;
    suppressed_ = 0;
}

} // namespace zarn::osc
