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
// within kRecurWindow ask for the next buffer step (15, 20, 30, 40 ms), up to
// kLargestBuffer. Each step is said once the server has answered it (Granted), with the
// buffer the server granted: with PulseAudio's latency adjustment that is less than was
// asked (about three quarters), as the sink's own latency makes up the rest. Only underruns
// after a step count towards the next one, so each step gets its chance.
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
        double bufferSeconds = 0.0;     // ask the output for this buffer, then Granted(); 0: leave it
    };

    // `device`: the name the operator knows it by. `bufferSeconds`: the buffer it plays with.
    UnderrunWatch(std::string device, double bufferSeconds);

    // The output's underruns since it opened, as they stand at `now`. `flush`: the output
    // goes idle or away, so the minute's count is said now rather than at the minute's end.
    Answer Update(int64_t underruns, Clock::time_point now, bool flush = false);

    // After an Answer that asked for a buffer: what the output then plays with
    // (PulseOutput::BufferSeconds), or 0 when it did not answer (not playing, say; the size
    // is asked again when it opens anew). Gives the console's line about the step.
    std::string Granted(double grantedSeconds) const;

    // The buffer the output was last asked for (or started with). The next step is the
    // first one above it, whatever the server granted, so a server that grants less still
    // gets a larger buffer each step.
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

// Which of a PulseAudio stream's underflows are heard as a gap: the buffer ran dry while it
// held sound. A stream also runs dry where nobody hears it: while it starts (before the
// first frames reach the server), on the flush that drops the silence held while corked, and
// while it plays the silence of a stopped show; such an underflow is reported after the
// fact, sometimes once the first sounding block is already written. So an underflow counts
// when sound has been written for longer than the stream holds (`windowFrames`: the buffer
// plus a block) and the last sounding frame is within that window of the newest written
// one; silence longer than the window ends a stretch. One that falls in the first window of a sounding stretch is not counted: a gap
// there shifts the entrance rather than cutting the sound.
//
// The stream's loop thread only; plain arithmetic, nothing allocated.
class AudibleUnderruns
{
public:
    // The buffer plus a block, in frames (see above); set as the stream starts and when its
    // buffer changes.
    void SetWindow(int64_t frames) noexcept { window_ = frames > 0 ? frames : 0; }
    // A block written to the stream: its frames, and whether any sample in it is not zero.
    void Written(int64_t frames, bool sounding) noexcept;
    // The stream was corked or flushed: what it held is gone, a stretch starts anew.
    void Reset() noexcept;
    // An underflow reported now: whether it cut sound.
    bool Audible() const noexcept;

    // Whether a block of interleaved samples carries sound.
    static bool Sounding(const float* samples, int64_t count) noexcept;

private:
    int64_t window_ = 0;
    int64_t written_ = 0;
    int64_t stretchStart_ = -1; // where the current sounding stretch began; -1: none
    int64_t lastSound_ = -1; // end of the last sounding block
};

} // namespace zarn::audio
