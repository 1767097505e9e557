#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zarn::audio {

// What one device's underruns call for: the line the operator's console gets about them, at
// most once a minute ("Audio underruns on <device>: N in the last minute"), and a larger
// buffer when they recur. A lone underrun on a busy machine is said, not answered; two
// within kRecurWindow ask for the next buffer step (15, 20, 30, 40 ms), each step said, up
// to kLargestBuffer. Only underruns after a step count towards the next one, so each step
// gets its chance.
//
// Plain bookkeeping on one thread (the engine's control thread), fed the output's running
// count; the time is given, so tests step it by hand.
class UnderrunWatch
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kReportWindow{60};
    static constexpr std::chrono::seconds kRecurWindow{30};
    static constexpr double kLargestBuffer = 0.040;

    struct Answer
    {
        std::vector<std::string> lines; // for the console, in order
        double bufferSeconds = 0.0;     // ask the output for this buffer; 0: leave it
    };

    // `device`: the name the operator knows it by. `bufferSeconds`: the buffer it plays with.
    UnderrunWatch(std::string device, double bufferSeconds);

    // The output's underruns since it opened, as they stand at `now`. `flush`: the output
    // goes idle or away, so the minute's count is said now rather than at the minute's end.
    Answer Update(int64_t underruns, Clock::time_point now, bool flush = false);

    // The buffer the output was last asked for (or started with).
    double BufferSeconds() const { return buffer_; }
    const std::string& Device() const { return device_; }

private:
    std::string device_;
    double buffer_;
    int64_t seen_ = 0;
    // The minute being counted: from its first underrun on.
    bool windowOpen_ = false;
    Clock::time_point windowStart_{};
    int64_t windowCount_ = 0;
    // Underruns since the last step, newest last (only the last two matter).
    std::array<Clock::time_point, 2> recent_{};
    int recentCount_ = 0;
};

} // namespace zarn::audio
