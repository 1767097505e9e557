#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace zarn::osc {

// The lines the OSC server writes about datagrams and commands it could not use. What arrives
// on the port is anybody's bytes: they are escaped so that none can steer the terminal, and a
// sender flooding the port with bad datagrams costs the console at most kLinesPerSecond lines
// a second. The lines left out are counted, and the count is written once their second is over
// (ReportSuppressed, which the server calls from a timer).
//
// Thread-safe; the clock can be given for tests.
class OscErrorLines
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kLinesPerSecond = 5;

    explicit OscErrorLines(std::ostream& out, std::function<Clock::time_point()> now = &Clock::now);
    OscErrorLines(const OscErrorLines&) = delete;
    OscErrorLines& operator=(const OscErrorLines&) = delete;

    // The text escaped, then `ending` as it is; nothing but a count while this second's lines
    // are used up.
    void Write(std::string_view text, std::string_view ending = "\n");
    // Writes how many lines were left out once their second is over. Gives how long that is
    // still off; zero when nothing waits (or it has just been written).
    Clock::duration ReportSuppressed();

private:
    void ReportLocked();

    std::mutex mutex_;
    std::ostream& out_;
    std::function<Clock::time_point()> now_;
    Clock::time_point secondStart_{};
    bool started_ = false;
    int written_ = 0;
    int suppressed_ = 0;
};

// The text with everything that could act on a terminal written as \xNN: control characters,
// DEL, the C1 controls and bytes that are not UTF-8. A backslash is doubled, so the escapes
// cannot be forged; printable UTF-8 stays as it is.
std::string EscapeForTerminal(std::string_view text);

} // namespace zarn::osc
