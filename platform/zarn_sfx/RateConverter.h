#pragma once

#include "AudioFormat.h"

#include <cstdint>
#include <memory>

struct SRC_STATE_tag;

namespace zarn::audio {

// Streaming sample-rate conversion of interleaved float, stereo unless told otherwise (a mono
// file is converted as one channel, for two thirds of the work of two equal ones and the very
// samples of either). Output frame k of a conversion that starts at input frame 0 stands at input
// time k * from / to: the converter waits for the input it needs instead of delaying its
// output, so a converted stem stays in step with one that is not. Equal rates copy,
// bit-exact. Not thread-safe.
//
// Medium quality is a fixed-ratio polyphase windowed-sinc filter of its own: the ratio reduced
// to L / M, one row of float coefficients for each of the L positions an output frame can
// take between two input frames (Kaiser window), so every output frame is a plain dot
// product, about a tenth of libsamplerate's medium quality's CPU. It is flat within 0.04 dB
// to 90 % of the lower of the two Nyquist frequencies and keeps everything from that Nyquist
// frequency up (images, aliases) below -109 dB; the tests measure both with sines. A ratio
// whose table would be too large (an odd rate such as 44056 Hz), and the other qualities, go
// through libsamplerate.
class RateConverter
{
public:
    enum class Quality
    {
        Fastest, // SRC_SINC_FASTEST
        Medium,  // the polyphase filter; SRC_SINC_MEDIUM_QUALITY for an odd ratio
        Best,    // SRC_SINC_BEST_QUALITY
    };

    struct Result
    {
        int64_t consumed = 0; // input frames taken
        int64_t produced = 0; // output frames written
    };

    // Where to start feeding input so that the output continues as a conversion from the
    // file's first frame would at a given output frame: feed from `inputFrame`, drop the
    // first `discard` output frames.
    struct Start
    {
        int64_t inputFrame = 0;
        int64_t discard = 0;
    };

    // Throws std::invalid_argument for a rate below 1 Hz or a ratio beyond 256 either way.
    // channels: 1 or 2 (kChannels); in and out of Process hold that many floats a frame.
    RateConverter(int fromRate, int toRate, Quality quality = Quality::Medium, int channels = kChannels);
    ~RateConverter();
    RateConverter(RateConverter&& other) noexcept;
    RateConverter& operator=(RateConverter&& other) noexcept;
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    int FromRate() const { return from_; }
    int ToRate() const { return to_; }
    int Channels() const { return channels_; }
    bool IsIdentity() const { return from_ == to_; }
    // True when the polyphase filter converts, false for libsamplerate (or a copy).
    bool IsPolyphase() const { return fir_ != nullptr; }

    // Converts what fits: call again with the input not consumed. Input is taken in whole
    // as soon as the output has room or the converter needs it. With endOfInput (the input
    // offered is the rest) the filter's tail is flushed, as over zeros after the last frame,
    // and the output ends at exactly OutputFrames(the input fed since Reset); a call that then
    // produces 0 frames means the conversion is done. Reset() before starting another.
    Result Process(const float* in, int64_t inFrames, float* out, int64_t outFrames, bool endOfInput = false);
    void Reset();

    // Output frames for input frames (rounded to nearest), and the reverse (rounded down).
    int64_t OutputFrames(int64_t inputFrames) const;
    int64_t InputFrame(int64_t outputFrame) const;
    // The start for an output frame >= 0, with the input before it that the filter reaches
    // back over. The polyphase filter's restart gives the very samples of a run from the
    // start; libsamplerate's agrees to float rounding.
    Start StartFor(int64_t outputFrame) const;

private:
    struct Fir;

    Result ProcessLibsamplerate(const float* in, int64_t inFrames, float* out, int64_t outFrames, bool endOfInput);

    int from_ = 0;
    int to_ = 0;
    int channels_ = kChannels;
    int64_t inputStep_ = 1;  // input frames per whole-number output position: from / gcd
    int64_t outputStep_ = 1; // to / gcd
    int64_t fed_ = 0;        // input frames taken since Reset
    int64_t made_ = 0;       // output frames written since Reset
    SRC_STATE_tag* state_ = nullptr;
    std::unique_ptr<Fir> fir_;
};

} // namespace zarn::audio
