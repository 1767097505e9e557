// The sound's soak: the main window over the real engine on the real clock, its sound into a
// private PulseAudio null sink, playing the demo show song after song, round and round, for
// a while (600 s unless told); beside it a bare `pacat` stream of the same latency into the
// same server. The installed change log gets an OSC cue on every beat and a marker on every
// bar of every song, so cue timing and the notices that must arrive are measured throughout.
//   bench_sound_soak [--seconds S] [--stall-at T]
// Printed: the engine's underruns and what it said about them (its buffer as it grew), the
// render thread's scheduling, pacat's underruns, every cue's lateness (sent minus due: when
// its frame is heard), the process's CPU time.
// --stall-at T stalls the GUI thread on purpose for 2 s, T seconds into song 5 (which keeps
// one tempo), and prints what that cost: underruns and cue lateness during the stall, the
// musical time the engine moved against the frames it rendered, and what the window's kind of
// hand-over (an EngineEventDispatcher on the same GUI thread) handed on after the stall:
// playheads coalesced, every marker passed.
// Run it with load beside it and the window redrawing through sound_soak.sh (same folder).
#include "EngineEventDispatcher.h"
#include "MainWindowBench.h"
#include "PulseNullSink.h"
#include "zarn_core/ChangeLogData.h"
#include "zarn_core/ChangeLogFile.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace main_window_bench;

constexpr int kStallMs = 2000;

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double Quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

// What the engine's threads report, read on the GUI thread.
struct Shared
{
    std::mutex mutex;
    std::vector<std::string> lines; // the engine's console lines
    struct Cue
    {
        Clock::time_point due, sent;
    };
    std::vector<Cue> cues;
};

// The demo's change log as version 1.1, with an OSC cue on every beat and a marker on every
// bar of every song (ids of their own), so the engine loads it as the newest.
void DenseChangeLog(const QString& showFolder)
{
    const std::filesystem::path folder = showFolder.toStdString();
    auto loaded = CL::ChangeLogFile::Load(folder / "lanterns-1.0.logdata");
    CL::ChangeLogData data = std::move(loaded.data);
    const auto show = zarn::player::ShowDefinition::LoadFromFile((folder / "show.json").string());
    for (const auto& song : show.songs) {
        auto& log = data.songs[song.number];
        const zarn::player::SongTimeMap map(song);
        int n = 0;
        for (const auto& beat : map.BuildGrid({})) {
            if (beat.tick >= song.lengthTicks)
                break;
            ++n;
            const std::string id = "Z" + song.number + "." + std::to_string(n);
            log.Insert(CL::Osc(beat.tick, id, CL::OscProperties("/soak/" + id, "NETWORK0")));
            if (beat.beat == 1 && beat.tick > 0)
                log.Insert(CL::Marker(beat.tick, "Bar " + beat.bar, "Y" + song.number + "." + std::to_string(n)));
        }
    }
    data.version = cmn::ZARNVersion(1, 1);
    CL::ChangeLogFile::Save(data, folder / "lanterns-1.1.logdata");
}

// A bare PulseAudio stream of the same latency as the engine's first into the same server:
// silence from /dev/zero, its underruns counted from what it says.
class Pacat
{
public:
    explicit Pacat(double latencyMs)
    {
        process_.setProgram(QStringLiteral("pacat"));
        process_.setArguments({QStringLiteral("--playback"), QStringLiteral("-v"), QStringLiteral("--raw"),
                               QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                               QStringLiteral("--channels=2"),
                               QStringLiteral("--latency-msec=%1").arg(int(latencyMs))});
        process_.setStandardInputFile(QStringLiteral("/dev/zero"));
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start();
    }
    ~Pacat()
    {
        process_.terminate();
        if (!process_.waitForFinished(3000))
            process_.kill();
    }
    bool Started() { return process_.waitForStarted(3000); }
    // Reads what it said so far.
    void Read() { said_ += process_.readAllStandardError(); }
    long Underruns() const { return long(said_.count("Stream underrun")); }
    QString Metrics() const
    {
        const int at = said_.indexOf("Buffer metrics");
        return at < 0 ? QString() : QString::fromUtf8(said_.mid(at, said_.indexOf('\n', at) - at));
    }

private:
    QProcess process_;
    QByteArray said_;
};

int Run(int seconds, int stallAt)
{
    MainWindowFixture fixture;
    DenseChangeLog(fixture.showFolder);
    auto shared = std::make_shared<Shared>();
    fixture.profile.makeEngine = [&fixture, shared](const QString& showFolder) -> std::unique_ptr<Interface> {
        AudioInterface::Options options;
        options.sound = true;
        options.midiInput = std::make_unique<zarn::midi::FakeMidiInputBackend>(std::vector<std::string>{});
        options.consoleLine = [shared](const std::string& line) {
            std::lock_guard lock(shared->mutex);
            shared->lines.push_back(line);
        };
        options.cueTap = [shared](const CL::Osc&, Clock::time_point due) {
            const auto sent = Clock::now();
            std::lock_guard lock(shared->mutex);
            shared->cues.push_back({due, sent});
        };
        auto engine = std::make_unique<AudioInterface>(showFolder.toStdString(),
                                                       fixture.profile.GetDataFolder().toStdString(), nullptr,
                                                       std::move(options));
        engine->ThrowIfThreadExceptions();
        return engine;
    };
    OpenMainWindow(fixture);
    auto* engine = dynamic_cast<AudioInterface*>(fixture.controller->GetEngine().get());
    if (!engine || !engine->IsSoundActive())
        throw std::runtime_error("no sound: " + EngineState(fixture));

    Pacat pacat(AudioInterface::kOutputBufferSeconds * 1000.0);
    if (!pacat.Started())
        throw std::runtime_error("pacat does not start");

    // The window's kind of hand-over, on the same GUI thread: what it hands on after a stall.
    struct Handed
    {
        Clock::time_point at;
        int id;
        int value;
    };
    std::vector<Handed> handed;
    zarn::qt::EngineEventDispatcher dispatcher(
        [&handed](int id, int value, const QString&) { handed.push_back({Clock::now(), id, value}); },
        std::vector<int>{13, 21, 18});
    dispatcher.Observer()->SetCallbackFunc(
        [](int id, int value, const char* text, void* context) {
            static_cast<zarn::qt::EngineEventDispatcher*>(context)->Post(id, value, text);
        },
        &dispatcher);
    dispatcher.Observer()->RegisterPlayhead(13);
    dispatcher.Observer()->RegisterMarker(11);
    dispatcher.Observer()->RegisterSongLoaded(15);

    // The operator's part: the next song when one stops, Continue at a caesura (the position
    // stands while playing), round and round.
    const auto songs = engine->GetSongNamesBySongNumber();
    std::vector<std::string> order;
    for (const auto& [number, title] : songs)
        order.push_back(number);
    size_t next = 0;
    long rounds = 0, songsPlayed = 0;
    uint32_t lastTick = 0;
    auto standingSince = Clock::now();
    const auto playNext = [&] {
        if (next == 0 && songsPlayed > 0)
            ++rounds;
        engine->LoadSong(order[next]);
        next = (next + 1) % order.size();
        ++songsPlayed;
        engine->Play();
        standingSince = Clock::now();
    };

    // The stall: T seconds into song 5.
    struct Stall
    {
        bool armed = false, done = false;
        Clock::time_point songStart, begin, end;
        int64_t underruns0 = 0, underruns1 = 0, frames0 = 0, frames1 = 0;
        uint32_t tick0 = 0, tick1 = 0;
        size_t handedBefore = 0;
    } stall;
    if (stallAt > 0) {
        // Straight to song 5, where the stall falls.
        next = size_t(std::find(order.begin(), order.end(), "5") - order.begin());
    }

    const double cpu0 = ProcessCpuSeconds();
    const int64_t underruns0 = engine->OutputUnderruns();
    const int64_t silent0 = engine->SilentBlocks();
    pacat.Read();
    const long pacat0 = pacat.Underruns();
    const auto wall0 = Clock::now();
    {
        std::lock_guard lock(shared->mutex);
        shared->cues.clear();
    }
    playNext();
    if (stallAt > 0) {
        stall.armed = true;
        stall.songStart = Clock::now();
    }
    QTimer driver;
    driver.setInterval(50);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        pacat.Read();
        if (stall.armed && !stall.done && Clock::now() - stall.songStart >= std::chrono::seconds(stallAt)) {
            stall.done = true;
            stall.handedBefore = handed.size();
            stall.underruns0 = engine->OutputUnderruns();
            stall.frames0 = engine->FramesRendered();
            stall.tick0 = engine->GetTickIndex();
            stall.begin = Clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(kStallMs)); // the GUI thread hangs
            stall.end = Clock::now();
            stall.underruns1 = engine->OutputUnderruns();
            stall.frames1 = engine->FramesRendered();
            stall.tick1 = engine->GetTickIndex();
            return;
        }
        if (engine->IsStopped()) {
            playNext();
            return;
        }
        const uint32_t tick = engine->GetTickIndex();
        if (tick != lastTick) {
            lastTick = tick;
            standingSince = Clock::now();
        } else if (engine->GetIsPlaying() && Clock::now() - standingSince > std::chrono::milliseconds(500)) {
            engine->Continue(); // held at a caesura
            standingSince = Clock::now();
        }
    });
    driver.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    driver.stop();
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    const double cpu = ProcessCpuSeconds() - cpu0;
    const int64_t underruns = engine->OutputUnderruns() - underruns0;
    const double buffer = engine->OutputBufferSeconds();
    const std::string priority = engine->RenderPriority().Describe();
    engine->Stop();
    QTest::qWait(500); // the minute's underruns are said as the output goes idle
    pacat.Read();
    const long pacatUnderruns = pacat.Underruns() - pacat0;

    std::vector<Shared::Cue> cues;
    std::vector<std::string> lines;
    {
        std::lock_guard lock(shared->mutex);
        cues = shared->cues;
        lines = shared->lines;
    }
    std::vector<double> lateMs;
    for (const auto& c : cues)
        lateMs.push_back(std::chrono::duration<double, std::milli>(c.sent - c.due).count());
    const long over2 = long(std::count_if(lateMs.begin(), lateMs.end(), [](double ms) { return ms > 2.0; }));

    std::printf("Played %.0f s: %ld songs (%ld whole rounds of the demo), window: %s\n", wall, songsPlayed, rounds,
                qPrintable(QGuiApplication::platformName()));
    std::printf("engine: %lld underruns, buffer now %.1f ms, render thread %s; %lld blocks played silent "
                "with the core taken by a command's thread\n",
                static_cast<long long>(underruns), buffer * 1000.0, priority.c_str(),
                static_cast<long long>(engine->SilentBlocks() - silent0));
    std::printf("pacat at %.0f ms: %ld underruns (%s)\n", AudioInterface::kOutputBufferSeconds * 1000.0,
                pacatUnderruns, qPrintable(pacat.Metrics()));
    std::printf("cues: %zu sent; late by median %.3f ms, p99 %.3f ms, max %.3f ms; %ld more than 2 ms late\n",
                lateMs.size(), Quantile(lateMs, 0.5), Quantile(lateMs, 0.99), Quantile(lateMs, 1.0), over2);
    std::printf("CPU: %.1f %% of one core for the process\n", 100.0 * cpu / wall);
    for (const auto& line : lines)
        std::printf("  engine said: %s\n", line.c_str());

    if (stall.done) {
        // Cues due while the GUI thread hung.
        std::vector<double> stallLate;
        for (const auto& c : cues) {
            if (c.due >= stall.begin && c.due <= stall.end)
                stallLate.push_back(std::chrono::duration<double, std::milli>(c.sent - c.due).count());
        }
        // Song 5 keeps 108 beats a minute: 480 ticks a beat.
        const double ticksPerFrame = 108.0 * 480.0 / 60.0 / AudioInterface::kSampleRate;
        const double expectedTicks = double(stall.frames1 - stall.frames0) * ticksPerFrame;
        // What the hand-over gave after the stall: the batch it handled at once (what waited).
        long playheads = 0, markers = 0, afterStall = 0;
        std::optional<Clock::time_point> batch;
        for (size_t i = stall.handedBefore; i < handed.size(); ++i) {
            if (handed[i].at < stall.end)
                continue;
            if (!batch)
                batch = handed[i].at;
            if (handed[i].at > *batch + std::chrono::milliseconds(2))
                break;
            ++afterStall;
            playheads += handed[i].id == 13;
            markers += handed[i].id == 11;
        }
        // Markers of song 5 (one a bar, 4 beats a bar) the engine passed during the stall.
        const long barsCrossed = long(stall.tick1 / 1920) - long(stall.tick0 / 1920);
        std::printf("GUI stalled %.0f ms while playing: %lld underruns meanwhile; %zu cues due meanwhile, "
                    "late by at most %.3f ms\n",
                    std::chrono::duration<double, std::milli>(stall.end - stall.begin).count(),
                    static_cast<long long>(stall.underruns1 - stall.underruns0), stallLate.size(),
                    Quantile(stallLate, 1.0));
        std::printf("  musical time moved %u ticks for %lld frames rendered (%.1f expected at 108 BPM): off by %.1f\n",
                    stall.tick1 - stall.tick0, static_cast<long long>(stall.frames1 - stall.frames0), expectedTicks,
                    double(stall.tick1 - stall.tick0) - expectedTicks);
        std::printf("  handed on at once after it: %ld notices, %ld of them playheads, %ld markers "
                    "(%ld bars crossed meanwhile)\n",
                    afterStall, playheads, markers, barsCrossed);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int stallAt = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--stall-at") == 0)
            stallAt = std::max(1, std::atoi(argv[i + 1]));
    }
    return Main(argc, argv, "bench_sound_soak", "--seconds", 600,
                [stallAt](int seconds, PulseNullSink&) { return Run(seconds, stallAt); });
}
