// Whether the first sound after a GO from a resting show is heard whole: the demo show on a
// private PulseAudio null sink, the sink's monitor recorded beside what the render handed to
// the device (the render tap). Each trial loads a song, lets the output idle and rest (the
// stream corked), then starts it, as an operator does between two numbers: by a plain Play
// (the Space key's command) or by a Stop and a Play (what an OSC play sends); and the release
// of the demo's caesura in song 1 (bar 6, beat 4) after the show held there and rested. For
// each the
// first sample above silence on the monitor is compared with the render's first, and the
// first 5 ms after it sample by sample; with the stems' volume at zero the click alone is
// heard, and the first downbeat's peak is compared with the next bar's (the band counts in on
// the first).
// The tests' null sink never rewinds (norewinds=1), so its monitor holds what the sink played.
// One that rewinds (a fresh server's) rewrites what it rendered ahead when a stream's first
// frames arrive after an uncork, and its monitor drops the rewrite: there a GO's first frames
// are missing from the monitor though played (bench/engine/first_sound_program.sh, LOOPBACK=1).
//   bench_first_sound [trials=20] [rest-ms=1500]   (BENCH_VERBOSE=1: each trial)
#include "AudioInterface.h"
#include "FakeMidiInputBackend.h"
#include "Percentiles.h"
#include "PulseNullSink.h"
#include "PulseProbe.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr float kSilence = 1e-3f; // above the monitor's quantisation, below any onset

// What the render handed to the device since armed, in a buffer made before the show plays,
// so the render thread only copies into it.
struct TapRecord
{
    std::vector<float> samples = std::vector<float>(size_t(AudioInterface::kSampleRate) * 2 * 4);
    std::atomic<size_t> used{0};
    std::atomic<bool> armed{false};
};

size_t FirstLoud(const std::vector<float>& s, size_t from = 0)
{
    for (size_t i = from; i + 1 < s.size(); i += 2) {
        if (std::fabs(s[i]) > kSilence || std::fabs(s[i + 1]) > kSilence)
            return i / 2;
    }
    return SIZE_MAX;
}

float Peak(const std::vector<float>& s, size_t frame, size_t frames)
{
    float peak = 0.0f;
    for (size_t i = 2 * frame; i < std::min(s.size(), 2 * (frame + frames)); ++i)
        peak = std::max(peak, std::fabs(s[i]));
    return peak;
}

// The frames (from the first) at which a click starts in the render: loud after 20 ms quiet.
std::vector<size_t> ClickStarts(const std::vector<float>& s)
{
    std::vector<size_t> starts;
    size_t quiet = SIZE_MAX / 2;
    for (size_t f = 0; 2 * f + 1 < s.size(); ++f) {
        const bool loud = std::fabs(s[2 * f]) > kSilence || std::fabs(s[2 * f + 1]) > kSilence;
        if (loud && quiet >= size_t(AudioInterface::kSampleRate / 50))
            starts.push_back(f);
        quiet = loud ? 0 : quiet + 1;
    }
    return starts;
}

double Db(double ratio)
{
    return ratio > 0 ? 20.0 * std::log10(ratio) : -999.0;
}


} // namespace

int main(int argc, char** argv)
{
    PulseNullSink sink;
    QCoreApplication app(argc, argv);
    const int trials = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int restMs = argc > 2 ? std::max(0, atoi(argv[2])) : 1500;
    const bool verbose = std::getenv("BENCH_VERBOSE") != nullptr;
    if (!sink.Started()) {
        std::fprintf(stderr, "PulseAudio cannot run here: %s\n", qPrintable(sink.Problem()));
        return 1;
    }
    auto tap = std::make_shared<TapRecord>();
    AudioInterface::Options options;
    options.midiInput = std::make_unique<zarn::midi::FakeMidiInputBackend>(std::vector<std::string>{});
    options.renderTap = [tap](const float* block, int frames) {
        if (!tap->armed.load(std::memory_order_acquire))
            return;
        const size_t used = tap->used.load(std::memory_order_relaxed);
        const size_t n = std::min(tap->samples.size() - used, size_t(frames) * 2);
        std::copy(block, block + n, tap->samples.begin() + ptrdiff_t(used));
        tap->used.store(used + n, std::memory_order_release);
    };
    const std::string data = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/bench_first_sound";
    AudioInterface engine(CORVANE_DEMO_SHOW, data, nullptr, std::move(options));
    engine.ThrowIfThreadExceptions();
    if (!engine.IsSoundActive()) {
        std::fprintf(stderr, "No sound: %s\n", engine.GetSoundProblem().c_str());
        return 1;
    }
    PulseProbe probe;
    if (!probe.Connected() || !probe.Record("corvane_null.monitor", AudioInterface::kSampleRate)) {
        std::fprintf(stderr, "cannot record the monitor: %s\n", probe.Problem().c_str());
        return 1;
    }
    const auto songs = engine.GetSongNamesBySongNumber();
    const std::string song = songs.size() > 1 ? std::next(songs.begin())->first : songs.begin()->first;

    struct Way
    {
        const char* name;
        bool stopFirst;
        double volume;
        bool release = false;
    };
    constexpr uint32_t kCaesuraTick = 11040; // the demo's, in song 1
    const Way ways[] = {{"Play, the mix", false, 1.0},
                        {"Stop and Play (OSC), the mix", true, 1.0},
                        {"Play, the click alone", false, 0.0},
                        {"Stop and Play (OSC), the click alone", true, 0.0},
                        {"Caesura released, the mix", false, 1.0, true},
                        {"Caesura released, the click alone", false, 0.0, true}};
    int failures = 0;
    for (const Way& way : ways) {
        engine.SetVolume(way.volume);
        std::vector<double> firstLevels, renderLevels, maxDiffs, downbeatDb;
        int whole = 0;
        for (int t = 0; t < trials; ++t) {
            engine.Stop();
            if (way.release) {
                // Played into the hold from a bar before it.
                engine.LoadSong(songs.begin()->first);
                engine.Seek(kCaesuraTick - 1440);
                engine.Play();
                const auto playing = Clock::now();
                while (engine.GetTickIndex() != kCaesuraTick && Clock::now() - playing < std::chrono::seconds(5))
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (engine.GetTickIndex() != kCaesuraTick) {
                    std::fprintf(stderr, "%s, trial %d: the show did not hold at the caesura (tick %u)\n", way.name, t,
                                 engine.GetTickIndex());
                    ++failures;
                    continue;
                }
            } else {
                engine.LoadSong(song);
            }
            const auto rested = Clock::now();
            while (!engine.IsIdle() && Clock::now() - rested < std::chrono::seconds(5))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(restMs));
            probe.Take();
            tap->used.store(0);
            tap->armed.store(true, std::memory_order_release);
            if (way.release) {
                engine.Continue();
            } else {
                if (way.stopFirst)
                    engine.Stop();
                engine.Play();
            }
            // Two bars of the demo's songs and the device's delay.
            const auto played = Clock::now();
            while (tap->used.load() < tap->samples.size() && Clock::now() - played < std::chrono::seconds(6))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // what the device still held
            tap->armed.store(false);
            engine.Stop();
            const std::vector<float> heard = probe.Take();
            std::vector<float> rendered(tap->samples.begin(), tap->samples.begin() + ptrdiff_t(tap->used.load()));
            const size_t r0 = FirstLoud(rendered);
            const size_t h0 = FirstLoud(heard);
            if (r0 == SIZE_MAX || h0 == SIZE_MAX) {
                std::fprintf(stderr, "%s, trial %d: no sound (%s)\n", way.name, t, r0 == SIZE_MAX ? "render" : "monitor");
                ++failures;
                continue;
            }
            const float renderFirst = std::max(std::fabs(rendered[2 * r0]), std::fabs(rendered[2 * r0 + 1]));
            const float heardFirst = std::max(std::fabs(heard[2 * h0]), std::fabs(heard[2 * h0 + 1]));
            float diff = 0.0f;
            const size_t span = AudioInterface::kSampleRate / 200; // 5 ms
            for (size_t k = 0; k < 2 * span && 2 * (r0 + 0) + k < rendered.size() && 2 * h0 + k < heard.size(); ++k)
                diff = std::max(diff, std::fabs(rendered[2 * r0 + k] - heard[2 * h0 + k]));
            firstLevels.push_back(heardFirst);
            renderLevels.push_back(renderFirst);
            maxDiffs.push_back(diff);
            if (diff < 2e-3f)
                ++whole;
            double barDb = 0.0;
            if (way.volume == 0.0) {
                // The render's clicks: the next one as strong as the first is the same beat of a
                // later bar (the next downbeat after a GO).
                const std::vector<size_t> starts = ClickStarts(rendered);
                const size_t window = AudioInterface::kSampleRate / 100;
                const float first = Peak(rendered, starts.empty() ? 0 : starts[0], window);
                for (size_t i = 1; i < starts.size(); ++i) {
                    if (std::fabs(Peak(rendered, starts[i], window) - first) <= 0.01f * first) {
                        // The next bar is looked for from before where it falls after the heard
                        // start: a start heard late (its first frames lost) would otherwise put
                        // the window as far into the next bar's click and cut it alike.
                        const float heardFirstBeat = Peak(heard, h0, window);
                        const float heardNextBar = Peak(heard, h0 + (starts[i] - starts[0]) - window, 2 * window);
                        barDb = Db(double(heardFirstBeat) / double(heardNextBar));
                        downbeatDb.push_back(barDb);
                        break;
                    }
                }
            }
            if (verbose)
                std::printf("%s, trial %d: first sample heard %.4f, rendered %.4f, largest difference in 5 ms %.5f%s\n",
                            way.name, t, heardFirst, renderFirst, diff,
                            way.volume == 0.0 ? (", first downbeat against the next bar " + std::to_string(barDb) + " dB").c_str()
                                              : "");
        }
        std::printf("%s, %d GOs: heard whole %d; first sample heard median %.4f (rendered %.4f), largest difference "
                    "in the first 5 ms median %.5f, max %.5f",
                    way.name, trials, whole, percentile(firstLevels, 0.5), percentile(renderLevels, 0.5), percentile(maxDiffs, 0.5),
                    maxDiffs.empty() ? 0.0 : *std::max_element(maxDiffs.begin(), maxDiffs.end()));
        if (!downbeatDb.empty())
            std::printf("; first downbeat against the next bar median %.2f dB, min %.2f", percentile(downbeatDb, 0.5),
                        *std::min_element(downbeatDb.begin(), downbeatDb.end()));
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("Silent blocks (a command held the core as the device pulled): %lld; underruns %lld\n",
                static_cast<long long>(engine.SilentBlocks()), static_cast<long long>(engine.OutputUnderruns()));
    engine.Shutdown();
    return failures == 0 ? 0 : 1;
}
