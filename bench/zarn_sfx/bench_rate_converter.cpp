// The disk reader's rate conversion: the engine's polyphase filter (RateConverter, medium
// quality) against libsamplerate's SRC_SINC_MEDIUM_QUALITY, side by side:
//   taskset -c 6,7 bench_rate_converter [--repetitions=5] [--seconds=20]
// - CPU per second of sound (ms), converting in the reader's pieces (4096 input frames a call)
//   on the calling thread: 22.05 kHz mono to 48 kHz (the demo's stems), 44.1 kHz stereo to
//   48 kHz, and a few other ratios;
// - a restart (a jump to a frame with no cache, a vamp going back): CPU from the start point's
//   input to 512 frames out, each converter reaching back as far as its filter needs.
// Each figure is the median of the repetitions.
#include "RateConverter.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace zarn::audio;

namespace {

constexpr int64_t kChunk = 4096; // input frames a call, as the reader reads them
constexpr int64_t kRestartFrames = 512;
constexpr int64_t kLibsamplerateHistory = 1024; // what the converter fed libsamplerate before a restart

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Music-like input: a few partials and a little noise, never silent (no denormals).
std::vector<float> Signal(int rate, int channels, int64_t frames)
{
    std::vector<float> in(size_t(frames * channels));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
    for (int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double t = double(i) / rate;
            in[size_t(i * channels + c)] = float(0.3 * std::sin(2 * M_PI * (220 + 110 * c) * t)
                                                 + 0.2 * std::sin(2 * M_PI * 1234.5 * t)
                                                 + 0.1 * std::sin(2 * M_PI * 5678.9 * t))
                                           + noise(random);
        }
    }
    return in;
}

double PolyphaseSeconds(int from, int to, int channels, const std::vector<float>& in)
{
    RateConverter converter(from, to, RateConverter::Quality::Medium, channels);
    if (!converter.IsPolyphase()) {
        std::fprintf(stderr, "%d to %d Hz is not converted by the polyphase filter\n", from, to);
        std::exit(1);
    }
    const int64_t frames = int64_t(in.size()) / channels;
    std::vector<float> out(size_t(converter.OutputFrames(kChunk) + 16) * size_t(channels));
    const double start = ThreadCpuSeconds();
    for (int64_t at = 0; at < frames;) {
        const int64_t n = std::min(kChunk, frames - at);
        int64_t used = 0;
        while (used < n) {
            const auto r = converter.Process(in.data() + (at + used) * channels, n - used, out.data(),
                                             int64_t(out.size()) / channels, false);
            used += r.consumed;
        }
        at += n;
    }
    return ThreadCpuSeconds() - start;
}

double LibsamplerateSeconds(int from, int to, int channels, const std::vector<float>& in)
{
    int error = 0;
    SRC_STATE* state = src_new(SRC_SINC_MEDIUM_QUALITY, channels, &error);
    const int64_t frames = int64_t(in.size()) / channels;
    std::vector<float> out(size_t(kChunk * to / from + 16) * size_t(channels));
    const double start = ThreadCpuSeconds();
    for (int64_t at = 0; at < frames;) {
        SRC_DATA data{};
        data.data_in = in.data() + at * channels;
        data.input_frames = long(std::min(kChunk, frames - at));
        data.data_out = out.data();
        data.output_frames = long(out.size()) / channels;
        data.src_ratio = double(to) / from;
        if (src_process(state, &data) != 0)
            break;
        at += data.input_frames_used;
    }
    const double seconds = ThreadCpuSeconds() - start;
    src_delete(state);
    return seconds;
}

// CPU of `count` restarts at spread-out frames, each from its start point to kRestartFrames
// frames out (the frames before the wanted one converted and dropped).
double PolyphaseRestartSeconds(int from, int to, int channels, const std::vector<float>& in, int count)
{
    RateConverter converter(from, to, RateConverter::Quality::Medium, channels);
    const int64_t inFrames = int64_t(in.size()) / channels;
    std::vector<float> out(size_t(kChunk) * size_t(channels));
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < count; ++i) {
        const int64_t frame = converter.OutputFrames(inFrames / 2) + i * 997;
        const RateConverter::Start s = converter.StartFor(frame);
        converter.Reset();
        int64_t used = 0;
        int64_t made = 0;
        while (made < s.discard + kRestartFrames) {
            const int64_t room = std::min<int64_t>(kChunk, s.discard + kRestartFrames - made);
            const auto r = converter.Process(in.data() + (s.inputFrame + used) * channels,
                                             std::min(kChunk, inFrames - s.inputFrame - used), out.data(), room, false);
            used += r.consumed;
            made += r.produced;
        }
    }
    return ThreadCpuSeconds() - start;
}

double LibsamplerateRestartSeconds(int from, int to, int channels, const std::vector<float>& in, int count)
{
    int error = 0;
    SRC_STATE* state = src_new(SRC_SINC_MEDIUM_QUALITY, channels, &error);
    const int64_t inFrames = int64_t(in.size()) / channels;
    const int64_t inputStep = from / std::gcd(from, to);
    const int64_t outputStep = to / std::gcd(from, to);
    std::vector<float> out(size_t(kChunk) * size_t(channels));
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < count; ++i) {
        const int64_t frame = (inFrames / 2 * to + from / 2) / from + i * 997;
        // The start point RateConverter gives libsamplerate: a whole-number phase 1024 input
        // frames or more before the wanted one.
        const int64_t k = std::max<int64_t>(frame * from / to - kLibsamplerateHistory, 0) / inputStep;
        const int64_t inputFrame = k * inputStep;
        const int64_t discard = frame - k * outputStep;
        src_reset(state);
        int64_t used = 0;
        int64_t made = 0;
        while (made < discard + kRestartFrames) {
            SRC_DATA data{};
            data.data_in = in.data() + (inputFrame + used) * channels;
            data.input_frames = long(std::min(kChunk, inFrames - inputFrame - used));
            data.data_out = out.data();
            data.output_frames = long(std::min<int64_t>(kChunk, discard + kRestartFrames - made));
            data.src_ratio = double(to) / from;
            if (src_process(state, &data) != 0)
                break;
            used += data.input_frames_used;
            made += data.output_frames_gen;
        }
    }
    const double seconds = ThreadCpuSeconds() - start;
    src_delete(state);
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    int repetitions = 5;
    int seconds = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--repetitions=", 0) == 0)
            repetitions = std::max(1, std::atoi(arg.c_str() + 14));
        else if (arg.rfind("--seconds=", 0) == 0)
            seconds = std::max(1, std::atoi(arg.c_str() + 10));
    }
    struct Case
    {
        int from;
        int to;
        int channels;
        const char* what;
    };
    const Case cases[] = {
        {22050, 48000, 1, "22.05 kHz mono to 48 kHz (the demo's stems)"},
        {44100, 48000, 2, "44.1 kHz stereo to 48 kHz"},
        {22050, 48000, 2, "22.05 kHz stereo to 48 kHz"},
        {44100, 48000, 1, "44.1 kHz mono to 48 kHz"},
        {48000, 44100, 2, "48 kHz stereo to 44.1 kHz"},
        {96000, 48000, 2, "96 kHz stereo to 48 kHz"},
    };
    std::printf("CPU per second of sound, ms (median of %d runs of %d s, %lld input frames a call)\n", repetitions,
                seconds, static_cast<long long>(kChunk));
    std::printf("%-46s %10s %14s %8s\n", "", "polyphase", "libsamplerate", "ratio");
    for (const Case& c : cases) {
        const std::vector<float> in = Signal(c.from, c.channels, int64_t(c.from) * seconds);
        std::vector<double> ours, theirs;
        for (int r = 0; r < repetitions; ++r) {
            ours.push_back(PolyphaseSeconds(c.from, c.to, c.channels, in) * 1000 / seconds);
            theirs.push_back(LibsamplerateSeconds(c.from, c.to, c.channels, in) * 1000 / seconds);
        }
        std::printf("%-46s %10.2f %14.2f %7.1fx\n", c.what, Median(ours), Median(theirs), Median(theirs) / Median(ours));
    }

    constexpr int kRestarts = 200;
    std::printf("\nCPU of a restart to %lld frames out, us (median of %d runs of %d restarts)\n",
                static_cast<long long>(kRestartFrames), repetitions, kRestarts);
    std::printf("%-46s %10s %14s %8s\n", "", "polyphase", "libsamplerate", "ratio");
    for (const Case& c : {cases[0], cases[1]}) {
        const std::vector<float> in = Signal(c.from, c.channels, int64_t(c.from) * 10);
        std::vector<double> ours, theirs;
        for (int r = 0; r < repetitions; ++r) {
            ours.push_back(PolyphaseRestartSeconds(c.from, c.to, c.channels, in, kRestarts) * 1e6 / kRestarts);
            theirs.push_back(LibsamplerateRestartSeconds(c.from, c.to, c.channels, in, kRestarts) * 1e6 / kRestarts);
        }
        std::printf("%-46s %10.1f %14.1f %7.1fx\n", c.what, Median(ours), Median(theirs), Median(theirs) / Median(ours));
    }
    return 0;
}
