// MIDI input while the show plays: the demo show on a private PulseAudio null sink, a
// keyboard's clock at 48 messages a second on the MIDI thread, and the screens' locked read
// (the bar's text) every 5 ms on another thread. Each round plays, lets the clock run, then
// hands in a fader's burst of 200 control changes and a note mapped to Stop, as a controller
// does, and times the burst from its first message until the Stop note was handed in, then
// checks that the show stopped. Also each clock message's time on the MIDI thread and each
// locked read's.
//   bench_midi_input [rounds=5] [seconds-of-clock=3]
#include "AudioInterface.h"
#include "FakeMidiInputBackend.h"
#include "Percentiles.h"
#include "PulseNullSink.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}


} // namespace

int main(int argc, char** argv)
{
    PulseNullSink sink;
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const double clockSeconds = argc > 2 ? std::max(0.5, atof(argv[2])) : 3.0;
    if (!sink.Started()) {
        std::fprintf(stderr, "PulseAudio cannot run here: %s\n", qPrintable(sink.Problem()));
        return 1;
    }
    auto input = std::make_unique<zarn::midi::FakeMidiInputBackend>(std::vector<std::string>{"Desk", "Keys"});
    zarn::midi::FakeMidiInputBackend* midi = input.get();
    AudioInterface::Options options;
    options.midiInput = std::move(input);
    const std::string data = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/bench_midi_input";
    AudioInterface engine(CORVANE_DEMO_SHOW, data, nullptr, std::move(options));
    engine.ThrowIfThreadExceptions();
    if (!engine.IsSoundActive()) {
        std::fprintf(stderr, "No sound: %s\n", engine.GetSoundProblem().c_str());
        return 1;
    }
    engine.SetMidiSource(1);
    constexpr uint8_t kStop = 3;
    engine.SetMidiCommand(kStop, 0x90, 0, 60);
    if (!engine.HasMidiSource()) {
        std::fprintf(stderr, "The fake MIDI source did not open\n");
        return 1;
    }

    std::vector<double> clockMs, readMs, burstMs, stoppedMs;
    std::mutex readsMutex;
    std::atomic<bool> reading{true};
    std::thread screens([&] {
        std::vector<double> mine;
        while (reading.load()) {
            const uint32_t tick = engine.GetTickIndex();
            const auto before = Clock::now();
            (void)engine.GetBarString(tick);
            mine.push_back(Ms(Clock::now() - before));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::lock_guard lock(readsMutex);
        readMs = std::move(mine);
    });

    int stopped = 0;
    const auto songs = engine.GetSongNamesBySongNumber();
    for (int round = 0; round < rounds; ++round) {
        engine.LoadSong(songs.begin()->first);
        engine.Play();
        const auto started = Clock::now();
        while (!engine.GetIsPlaying() && Clock::now() - started < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The MIDI thread: clock at 48 a second (a quarter note's 24 at 120 bpm), then the burst.
        std::thread thread([&] {
            const auto period = std::chrono::microseconds(1000000 / 48);
            auto next = Clock::now();
            const auto until = next + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(clockSeconds));
            while (next < until) {
                std::this_thread::sleep_until(next);
                const auto before = Clock::now();
                midi->Send({0xF8});
                clockMs.push_back(Ms(Clock::now() - before));
                next += period;
            }
            const auto burst = Clock::now();
            for (int i = 0; i < 200; ++i)
                midi->Send({0xB0, 7, uint8_t(1 + i % 127)});
            midi->Send({0x90, 60, 100});
            burstMs.push_back(Ms(Clock::now() - burst));
        });
        thread.join();
        const auto handedIn = Clock::now();
        while (engine.GetIsPlaying() && Clock::now() - handedIn < std::chrono::seconds(2))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (!engine.GetIsPlaying()) {
            ++stopped;
            stoppedMs.push_back(Ms(Clock::now() - handedIn));
        }
        engine.Stop();
    }
    reading.store(false);
    screens.join();
    engine.Shutdown();

    std::printf("Rounds %d, the show stopped by the MIDI note in %d\n", rounds, stopped);
    std::printf("Burst of 200 control changes and the Stop note handed in: median %.3f ms, max %.3f ms\n",
                percentile(burstMs, 0.5), percentile(burstMs, 1.0));
    std::printf("From the note handed in until the engine said stopped: median %.3f ms, max %.3f ms\n",
                percentile(stoppedMs, 0.5), percentile(stoppedMs, 1.0));
    std::printf("One clock message on the MIDI thread, %zu: median %.4f ms, p99 %.4f ms, max %.4f ms\n", clockMs.size(),
                percentile(clockMs, 0.5), percentile(clockMs, 0.99), percentile(clockMs, 1.0));
    std::printf("The screens' locked read (the bar's text), %zu: median %.4f ms, p99 %.4f ms, max %.4f ms\n",
                readMs.size(), percentile(readMs, 0.5), percentile(readMs, 0.99), percentile(readMs, 1.0));
    return stopped == rounds ? 0 : 1;
}
