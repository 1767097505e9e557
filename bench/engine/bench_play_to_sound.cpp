// From Play to the first non-silent frame the engine hands to the device, with the demo
// show on a private PulseAudio null sink: the engine's output renders, the render tap sees
// each block as it goes to the device; and from Play to the first sound on the sink's
// monitor, the device's buffer included. Each Play comes after the song was loaded and the
// output had time to idle (a stopped show corks its stream), as between two numbers.
// Also how long a newly opened stream takes to pull a tenth of a second of frames (the
// engine's clock stands while it does not pull; an idle null sink takes a new stream's
// frames only after the up to two seconds it rendered ahead), at start and after choosing
// the device again. A stopped show's stream idles once that much has played silent.
//   bench_play_to_sound [trials=30]   (BENCH_VERBOSE=1: each trial)
#include "AudioInterface.h"
#include "FakeMidiInputBackend.h"
#include "PulseNullSink.h"
#include "PulseProbe.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv)
{
    PulseNullSink sink;
    QCoreApplication app(argc, argv);
    const int trials = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    if (!sink.Started()) {
        std::fprintf(stderr, "PulseAudio cannot run here: %s\n", qPrintable(sink.Problem()));
        return 1;
    }
    std::atomic<bool> armed{false};
    std::atomic<int64_t> heardAt{0};
    AudioInterface::Options options;
    options.midiInput = std::make_unique<zarn::midi::FakeMidiInputBackend>(std::vector<std::string>{});
    options.renderTap = [&](const float* block, int frames) {
        if (!armed.load())
            return;
        for (int i = 0; i < 2 * frames; ++i) {
            if (std::abs(block[i]) > 1e-3f) {
                heardAt = Clock::now().time_since_epoch().count();
                armed = false;
                return;
            }
        }
    };
    const std::string data = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/bench_play_to_sound";
    AudioInterface engine(CORVANE_DEMO_SHOW, data, nullptr, std::move(options));
    engine.ThrowIfThreadExceptions();
    if (!engine.IsSoundActive()) {
        std::fprintf(stderr, "No sound: %s\n", engine.GetSoundProblem().c_str());
        return 1;
    }
    {
        // The stream's start-up is not a Play's: wait until the device pulls at its pace.
        const auto made = Clock::now();
        while (engine.FramesRendered() < AudioInterface::kSampleRate / 10 && Clock::now() - made < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::printf("A tenth of a second of frames pulled %.1f ms after the engine was made\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - made).count());
    }
    PulseProbe probe;
    if (!probe.Connected() || !probe.Record("corvane_null.monitor", AudioInterface::kSampleRate)) {
        std::fprintf(stderr, "cannot record the monitor: %s\n", probe.Problem().c_str());
        return 1;
    }
    const auto songs = engine.GetSongNamesBySongNumber();
    std::vector<double> ms, sinkMs;
    for (int t = 0; t < trials; ++t) {
        auto song = songs.begin();
        std::advance(song, t % int(songs.size()));
        engine.LoadSong(song->first);
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the song's streams are read
        heardAt = 0;
        armed = true;
        probe.ArmOnset(0.01f);
        const auto play = Clock::now();
        engine.Play();
        while (heardAt.load() == 0 && Clock::now() - play < std::chrono::seconds(2))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (heardAt.load() == 0) {
            std::fprintf(stderr, "trial %d: no sound within 2 s\n", t);
            continue;
        }
        ms.push_back(double(heardAt.load() - play.time_since_epoch().count()) / 1e6);
        while (!probe.Onset() && Clock::now() - play < std::chrono::seconds(2))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (const auto onset = probe.Onset())
            sinkMs.push_back(std::chrono::duration<double, std::milli>(*onset - play).count());
        else
            std::fprintf(stderr, "trial %d: nothing on the monitor within 2 s\n", t);
        if (std::getenv("BENCH_VERBOSE"))
            std::printf("song %s: %.2f ms, on the sink %.2f ms, tick %u, underruns so far %lld\n", song->first.c_str(),
                        ms.back(), sinkMs.empty() ? -1.0 : sinkMs.back(), engine.GetTickIndex(),
                        static_cast<long long>(engine.OutputUnderruns()));
        engine.Stop();
        probe.Take();
    }
    {
        // A device chosen again opens a new stream on the running server.
        const int64_t before = engine.FramesRendered();
        const auto reopened = Clock::now();
        engine.SetOutputDeviceUid("");
        while (engine.FramesRendered() < before + AudioInterface::kSampleRate / 10
               && Clock::now() - reopened < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::printf("Reopened: a tenth of a second of frames pulled %.1f ms after choosing the device\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - reopened).count());
    }
    const int64_t underruns = engine.OutputUnderruns();
    const std::string priority = engine.RenderPriority().Describe();
    engine.Shutdown();
    if (ms.empty())
        return 1;
    std::sort(ms.begin(), ms.end());
    std::printf("Play to the first non-silent frame handed to the device, %zu trials: median %.2f ms, min %.2f, max %.2f\n",
                ms.size(), ms[ms.size() / 2], ms.front(), ms.back());
    std::printf("Underruns of the device meanwhile: %lld; the render thread had %s\n",
                static_cast<long long>(underruns), priority.c_str());
    if (!sinkMs.empty()) {
        std::sort(sinkMs.begin(), sinkMs.end());
        std::printf("Play to the first sound on the sink's monitor, %zu trials: median %.2f ms, p90 %.2f, min %.2f, max %.2f\n",
                    sinkMs.size(), sinkMs[sinkMs.size() / 2], sinkMs[sinkMs.size() * 9 / 10], sinkMs.front(),
                    sinkMs.back());
    }
    return 0;
}
