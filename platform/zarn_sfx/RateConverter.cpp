#include "RateConverter.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// The dot products are the whole cost of a conversion: written as eight independent sums so
// that the vectoriser may take them four or eight at a time without reordering any sum (the
// samples stay the same with and without it, and a mono conversion stays the left channel of
// a stereo one), and vectorised whatever the build's optimisation level asks for (GCC before
// 12 and the sanitizer trees' -O1 would not).
#if defined(__GNUC__) && !defined(__clang__)
#define ZARN_VECTORISED __attribute__((optimize("tree-vectorize")))
#else
#define ZARN_VECTORISED
#endif

namespace zarn::audio {

namespace {

// Input before a start point that libsamplerate's filter reaches back over (its half length
// is well under 100 frames at these qualities, more when reducing the rate).
constexpr int64_t kLibsamplerateHistory = 1024;

// The polyphase filter: taps per output frame when raising the rate (input frames it spans;
// more in proportion when lowering it, where the cutoff falls below the input's Nyquist), the
// cutoff as a fraction of the lower Nyquist frequency, and the Kaiser window's beta. Flat to
// within 0.04 dB to 90 % of the lower Nyquist frequency, down by 109 dB or more from 100 % on.
constexpr int kTapsRaising = 128;
constexpr int kLanes = 8; // taps are a whole number of these
constexpr double kCutoff = 0.94;
constexpr double kBeta = 11;
// A ratio whose table would hold more coefficients (512 KB of float: 11.025 to 48 kHz still
// fits with its 640 phases) goes through libsamplerate.
constexpr int64_t kMostCoefficients = int64_t(128) * 1024;
// Input frames the filter's history takes in at a time, past the taps it keeps.
constexpr int64_t kInputBlock = 2048;

int ConverterType(RateConverter::Quality quality)
{
    switch (quality) {
    case RateConverter::Quality::Fastest: return SRC_SINC_FASTEST;
    case RateConverter::Quality::Best: return SRC_SINC_BEST_QUALITY;
    case RateConverter::Quality::Medium: break;
    }
    return SRC_SINC_MEDIUM_QUALITY;
}

int64_t TapsFor(int64_t phases, int64_t step)
{
    const int64_t taps = step > phases ? (kTapsRaising * step + phases - 1) / phases : kTapsRaising;
    return (taps + kLanes - 1) / kLanes * kLanes;
}

double BesselI0(double x)
{
    double sum = 1;
    double term = 1;
    const double quarter = x * x / 4;
    for (int k = 1; k < 200 && term > sum * 1e-17; ++k) {
        term *= quarter / (double(k) * k);
        sum += term;
    }
    return sum;
}

// Row p holds the coefficients for an output frame at input time q + p / phases, tap i
// weighing input frame q - taps / 2 + 1 + i. Each row sums to 1, so a constant passes exactly.
std::vector<float> DesignTable(int64_t phases, int64_t step, int64_t taps)
{
    // Cycles per input frame at the cutoff, and the window's half width in input frames.
    const double cutoff = kCutoff * 0.5 * double(std::min(phases, step)) / double(step);
    const double half = double(taps) / 2;
    const double windowScale = 1 / BesselI0(kBeta);
    std::vector<float> table(static_cast<size_t>(phases * taps));
    std::vector<double> row(static_cast<size_t>(taps));
    for (int64_t p = 0; p < phases; ++p) {
        double sum = 0;
        for (int64_t i = 0; i < taps; ++i) {
            const double d = double(p) / double(phases) + half - 1 - double(i);
            const double x = d / half;
            double h = 0;
            if (std::fabs(x) < 1) {
                const double arg = 2 * cutoff * d;
                const double sinc = arg == 0 ? 1 : std::sin(M_PI * arg) / (M_PI * arg);
                h = 2 * cutoff * sinc * BesselI0(kBeta * std::sqrt(1 - x * x)) * windowScale;
            }
            row[size_t(i)] = h;
            sum += h;
        }
        for (int64_t i = 0; i < taps; ++i)
            table[size_t(p * taps + i)] = float(row[size_t(i)] / sum);
    }
    return table;
}

// One table per ratio, shared by every converter of it (a show's stems share their rate).
std::shared_ptr<const std::vector<float>> TableFor(int64_t phases, int64_t step, int64_t taps)
{
    static std::mutex mutex;
    static std::map<std::tuple<int64_t, int64_t, int64_t>, std::weak_ptr<const std::vector<float>>> tables;
    std::lock_guard lock(mutex);
    std::weak_ptr<const std::vector<float>>& slot = tables[{phases, step, taps}];
    if (auto table = slot.lock())
        return table;
    auto table = std::make_shared<const std::vector<float>>(DesignTable(phases, step, taps));
    slot = table;
    return table;
}

ZARN_VECTORISED inline float Total(const float* lanes)
{
    return ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
}

// One output sample: a row of the table against the input frames it weighs.
ZARN_VECTORISED inline float Dot(const float* c, const float* a, int64_t taps)
{
    float lanes[kLanes] = {};
    for (int64_t i = 0; i < taps; i += kLanes)
        for (int j = 0; j < kLanes; ++j)
            lanes[j] += c[i + j] * a[i + j];
    return Total(lanes);
}

// From planes[c][first] (the next output frame's first tap) on, `frames` output frames of
// `Channels` interleaved samples; first and phase move on past them.
template <int Channels>
ZARN_VECTORISED void ConvertPlanes(const float* table, int64_t phases, int64_t step, int64_t taps,
                                   const float* const* planes, int64_t& first, int64_t& phase, float* out,
                                   int64_t frames)
{
    const int64_t whole = step / phases;
    const int64_t part = step % phases;
    int64_t p = phase;
    int64_t q = first;
    for (int64_t k = 0; k < frames; ++k) {
        const float* c = table + p * taps;
        for (int channel = 0; channel < Channels; ++channel)
            out[Channels * k + channel] = Dot(c, planes[channel] + q, taps);
        q += whole;
        p += part;
        if (p >= phases) {
            p -= phases;
            ++q;
        }
    }
    phase = p;
    first = q;
}

} // namespace

// The input the filter still reaches, one plane a channel: frames first .. first + count - 1,
// and the position of the next output frame, centre + phase / phases in input frames.
struct RateConverter::Fir
{
    int64_t phases = 1; // L
    int64_t step = 1;   // M
    int64_t taps = kLanes;
    std::shared_ptr<const std::vector<float>> table;
    int channels = 1;
    int64_t capacity = 0;
    std::vector<float> planes[kChannels];
    int64_t first = 0;
    int64_t count = 0;
    int64_t centre = 0;
    int64_t phase = 0;
    bool padded = false; // the zeros after the last input frame are in

    // Input before the first output frame's that it reaches: taps / 2 - 1 frames.
    int64_t Reach() const { return taps / 2 - 1; }

    void Reset()
    {
        // The silence before the first frame.
        first = -Reach();
        count = Reach();
        for (int c = 0; c < channels; ++c)
            std::fill_n(planes[c].begin(), count, 0.0f);
        centre = 0;
        phase = 0;
        padded = false;
    }

    // Frames the next output frames can have before the filter runs out of input.
    int64_t Ready() const
    {
        const int64_t last = first + count - 1 - taps / 2; // the latest centre whose taps are all in
        if (last < centre)
            return 0;
        // Output positions (centre + phase / phases) up to last + (phases - 1) / phases.
        return ((last - centre) * phases + (phases - 1 - phase)) / step + 1;
    }

    // Drops the frames no output frame still reaches, to make room.
    void Compact()
    {
        const int64_t keepFrom = centre - Reach();
        const int64_t drop = keepFrom - first;
        if (drop <= 0)
            return;
        for (int c = 0; c < channels; ++c)
            std::memmove(planes[c].data(), planes[c].data() + drop, size_t(count - drop) * sizeof(float));
        first = keepFrom;
        count -= drop;
    }

    // Takes up to `frames` interleaved frames in; returns how many.
    int64_t Take(const float* in, int64_t frames, int inChannels)
    {
        Compact();
        const int64_t n = std::min(frames, capacity - count);
        if (channels == 1) {
            std::memcpy(planes[0].data() + count, in, size_t(n) * sizeof(float));
        } else {
            float* left = planes[0].data() + count;
            float* right = planes[1].data() + count;
            for (int64_t i = 0; i < n; ++i) {
                left[i] = in[i * inChannels];
                right[i] = in[i * inChannels + 1];
            }
        }
        count += n;
        return n;
    }

    void Pad()
    {
        Compact();
        const int64_t n = taps / 2;
        for (int c = 0; c < channels; ++c)
            std::fill_n(planes[c].begin() + count, n, 0.0f);
        count += n;
        padded = true;
    }

    void Convert(float* out, int64_t frames)
    {
        const int64_t offset = centre - Reach() - first; // the first tap's frame in the planes
        int64_t q = offset;
        const float* const inputs[kChannels] = {planes[0].data(), channels > 1 ? planes[1].data() : nullptr};
        if (channels == 1)
            ConvertPlanes<1>(table->data(), phases, step, taps, inputs, q, phase, out, frames);
        else
            ConvertPlanes<2>(table->data(), phases, step, taps, inputs, q, phase, out, frames);
        centre += q - offset;
    }
};

RateConverter::RateConverter(int fromRate, int toRate, Quality quality, int channels)
    : from_(fromRate)
    , to_(toRate)
    , channels_(channels)
{
    const std::string what = "Cannot convert audio from " + std::to_string(fromRate) + " Hz to " + std::to_string(toRate)
                             + " Hz";
    if (fromRate < 1 || toRate < 1)
        throw std::invalid_argument(what + ": a sample rate must be positive");
    if (!src_is_valid_ratio(double(toRate) / fromRate))
        throw std::invalid_argument(what + ": the rates are too far apart");
    if (channels < 1 || channels > kChannels)
        throw std::invalid_argument(what + ": " + std::to_string(channels) + " channels");
    const int64_t gcd = std::gcd(int64_t(fromRate), int64_t(toRate));
    inputStep_ = fromRate / gcd;
    outputStep_ = toRate / gcd;
    if (IsIdentity())
        return;
    const int64_t taps = TapsFor(outputStep_, inputStep_);
    if (quality == Quality::Medium && outputStep_ * taps <= kMostCoefficients) {
        fir_ = std::make_unique<Fir>();
        fir_->phases = outputStep_;
        fir_->step = inputStep_;
        fir_->taps = taps;
        fir_->table = TableFor(outputStep_, inputStep_, taps);
        fir_->channels = channels_;
        fir_->capacity = taps + kInputBlock;
        for (int c = 0; c < channels_; ++c)
            fir_->planes[c].resize(size_t(fir_->capacity));
        fir_->Reset();
        return;
    }
    int error = 0;
    state_ = src_new(ConverterType(quality), channels_, &error);
    if (!state_)
        throw std::invalid_argument(what + ": " + src_strerror(error));
}

RateConverter::~RateConverter()
{
    if (state_)
        src_delete(state_);
}

RateConverter::RateConverter(RateConverter&& other) noexcept
    : from_(other.from_)
    , to_(other.to_)
    , channels_(other.channels_)
    , inputStep_(other.inputStep_)
    , outputStep_(other.outputStep_)
    , fed_(other.fed_)
    , made_(other.made_)
    , state_(std::exchange(other.state_, nullptr))
    , fir_(std::move(other.fir_))
{
}

RateConverter& RateConverter::operator=(RateConverter&& other) noexcept
{
    if (this != &other) {
        if (state_)
            src_delete(state_);
        from_ = other.from_;
        to_ = other.to_;
        channels_ = other.channels_;
        inputStep_ = other.inputStep_;
        outputStep_ = other.outputStep_;
        fed_ = other.fed_;
        made_ = other.made_;
        state_ = std::exchange(other.state_, nullptr);
        fir_ = std::move(other.fir_);
    }
    return *this;
}

RateConverter::Result RateConverter::Process(const float* in, int64_t inFrames, float* out, int64_t outFrames,
                                             bool endOfInput)
{
    if (IsIdentity()) {
        const int64_t n = std::min(inFrames, outFrames);
        if (n > 0)
            std::memcpy(out, in, size_t(n) * size_t(channels_) * sizeof(float));
        return {n, n};
    }
    if (outFrames <= 0)
        return {};
    inFrames = std::max<int64_t>(inFrames, 0);
    if (!fir_)
        return ProcessLibsamplerate(in, inFrames, out, outFrames, endOfInput);

    // Output frames until the end, when the input offered is the rest.
    const int64_t rest = endOfInput ? OutputFrames(fed_ + inFrames) - made_ : outFrames;
    const int64_t want = std::min(outFrames, rest);
    Result result;
    while (result.produced < want) {
        const int64_t n = std::min(want - result.produced, fir_->Ready());
        if (n > 0) {
            fir_->Convert(out + result.produced * channels_, n);
            result.produced += n;
            continue;
        }
        if (result.consumed < inFrames) {
            const int64_t taken = fir_->Take(in + result.consumed * channels_, inFrames - result.consumed, channels_);
            result.consumed += taken;
            fed_ += taken;
        } else if (endOfInput && !fir_->padded) {
            fir_->Pad();
        } else {
            break;
        }
    }
    made_ += result.produced;
    return result;
}

// libsamplerate is never told where the input ends: after the last frame it is fed zeros up
// to the output's length, as the polyphase filter's tail is. (Told, it ends a one-channel
// conversion up to a frame or two before the length, where a stereo one goes on.)
RateConverter::Result RateConverter::ProcessLibsamplerate(const float* in, int64_t inFrames, float* out,
                                                          int64_t outFrames, bool endOfInput)
{
    static const float zeros[64 * kChannels] = {};
    const int64_t rest = endOfInput ? OutputFrames(fed_ + inFrames) - made_ : outFrames;
    Result result;
    // Rounds with neither input nor output end it; zeros always give one or the other.
    for (int round = 0; round < 1000000 && result.produced < std::min(outFrames, rest); ++round) {
        const bool tail = result.consumed == inFrames;
        if (tail && !endOfInput)
            break;
        SRC_DATA data{};
        data.data_in = tail ? zeros : in + result.consumed * channels_;
        data.input_frames = long(tail ? 64 : inFrames - result.consumed);
        data.data_out = out + result.produced * channels_;
        data.output_frames = long(std::min(outFrames, rest) - result.produced);
        data.src_ratio = double(to_) / from_;
        if (src_process(state_, &data) != 0 || (data.input_frames_used == 0 && data.output_frames_gen == 0))
            break;
        if (!tail) {
            result.consumed += data.input_frames_used;
            fed_ += data.input_frames_used;
        }
        result.produced += data.output_frames_gen;
    }
    made_ += result.produced;
    return result;
}

void RateConverter::Reset()
{
    fed_ = 0;
    made_ = 0;
    if (state_)
        src_reset(state_);
    if (fir_)
        fir_->Reset();
}

int64_t RateConverter::OutputFrames(int64_t inputFrames) const
{
    return (inputFrames * to_ + from_ / 2) / from_;
}

int64_t RateConverter::InputFrame(int64_t outputFrame) const
{
    return outputFrame * from_ / to_;
}

RateConverter::Start RateConverter::StartFor(int64_t outputFrame) const
{
    if (IsIdentity() || outputFrame <= 0)
        return {std::max<int64_t>(outputFrame, 0), 0};
    // Output position k * outputStep_ stands exactly at input frame k * inputStep_, so a
    // conversion restarted there has the same phase as one that ran from the start.
    const int64_t history = fir_ ? fir_->Reach() : kLibsamplerateHistory;
    const int64_t k = std::max<int64_t>(InputFrame(outputFrame) - history, 0) / inputStep_;
    return {k * inputStep_, outputFrame - k * outputStep_};
}

} // namespace zarn::audio

#undef ZARN_VECTORISED
