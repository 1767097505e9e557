// What a stopped show costs: the demo show loaded, nothing playing, for a while; the CPU time
// of every engine thread (all threads but the main one, which only sleeps here), of the whole
// process, and of the private PulseAudio server the output plays into.
//   bench_idle_cpu [seconds=30] [null]    (null: no sound server, the null output is the clock)
// Run it pinned, as the figures in docs/sound-engine.md were: taskset -c 2,3 bench_idle_cpu
#include "AudioInterface.h"
#include "FakeMidiInputBackend.h"
#include "PulseNullSink.h"

#include <QCoreApplication>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Time on a CPU in seconds: schedstat's nanoseconds where the kernel keeps them, else the
// stat file's clock ticks (10 ms each, too coarse for a thread that sleeps).
double StatCpuSeconds(const std::filesystem::path& statFile)
{
    std::ifstream schedstat(statFile.parent_path() / "schedstat");
    unsigned long long runNanos = 0;
    if (schedstat >> runNanos)
        return double(runNanos) / 1e9;
    std::ifstream stat(statFile);
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0.0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoul(field);
        if (i == 15)
            stime = std::stoul(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Per thread of this process but the calling one: name and CPU seconds, by thread id.
std::map<std::string, std::pair<std::string, double>> OtherThreads()
{
    const std::string self = std::to_string(syscall(SYS_gettid));
    std::map<std::string, std::pair<std::string, double>> threads;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string tid = task.path().filename().string();
        if (tid == self)
            continue;
        std::ifstream commFile(task.path() / "comm");
        std::string comm;
        std::getline(commFile, comm);
        threads[tid] = {comm, StatCpuSeconds(task.path() / "stat")};
    }
    return threads;
}

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max(1.0, atof(argv[1])) : 30.0;
    const bool nullOutput = argc > 2 && std::strcmp(argv[2], "null") == 0;
    std::unique_ptr<PulseNullSink> sink;
    if (!nullOutput) {
        sink = std::make_unique<PulseNullSink>();
        if (!sink->Started()) {
            std::fprintf(stderr, "PulseAudio cannot run here: %s\n", qPrintable(sink->Problem()));
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    AudioInterface::Options options;
    options.midiInput = std::make_unique<zarn::midi::FakeMidiInputBackend>(std::vector<std::string>{});
    options.sound = !nullOutput;
    const std::string data = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/bench_idle_cpu";
    AudioInterface engine(CORVANE_DEMO_SHOW, data, nullptr, std::move(options));
    engine.ThrowIfThreadExceptions();
    if (!nullOutput && !engine.IsSoundActive()) {
        std::fprintf(stderr, "No sound: %s\n", engine.GetSoundProblem().c_str());
        return 1;
    }
    // Loaded and played a moment, as a show stands between two numbers; then stopped. A new
    // stream on an idle null sink may take a while to pull its first frames.
    engine.LoadSong(engine.GetSongNamesBySongNumber().begin()->first);
    engine.Play();
    const auto played = std::chrono::steady_clock::now();
    while (engine.GetTickIndex() < 480 && std::chrono::steady_clock::now() - played < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (engine.GetTickIndex() < 480) {
        std::fprintf(stderr, "The show does not play\n");
        return 1;
    }
    engine.Stop();
    engine.WaitForDeliveries();
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the fade-out and the stream settle

    const pid_t server = sink ? sink->ServerPid() : -1;
    const std::filesystem::path serverStat = "/proc/" + std::to_string(server) + "/stat";
    const double server0 = server > 0 ? StatCpuSeconds(serverStat) : 0.0;
    const auto threads0 = OtherThreads();
    const double process0 = ProcessCpuSeconds();
    const int64_t frames0 = engine.FramesRendered();
    const auto wall0 = std::chrono::steady_clock::now();
    if (std::getenv("BENCH_VERBOSE")) {
        for (int i = 0; i < int(seconds * 10); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::printf("%.1f s: %lld frames\n", 0.1 * (i + 1), static_cast<long long>(engine.FramesRendered() - frames0));
        }
    } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const auto threads1 = OtherThreads();
    const double process = ProcessCpuSeconds() - process0;
    const double serverCpu = server > 0 ? StatCpuSeconds(serverStat) - server0 : 0.0;
    const int64_t frames = engine.FramesRendered() - frames0;

    double engineCpu = 0.0;
    std::printf("Stopped with the demo show loaded, %.1f s, %s:\n", wall,
                nullOutput ? "null output" : "PulseAudio null sink");
    for (const auto& [tid, named] : threads1) {
        const auto before = threads0.find(tid);
        const double cpu = named.second - (before == threads0.end() ? 0.0 : before->second.second);
        engineCpu += cpu;
        if (cpu > 0.0)
            std::printf("  thread %-8s %-16s %8.3f ms\n", tid.c_str(), named.first.c_str(), cpu * 1000.0);
    }
    std::printf("engine threads: %.4f %% of one core (%.1f ms CPU); frames rendered meanwhile: %lld\n",
                100.0 * engineCpu / wall, engineCpu * 1000.0, static_cast<long long>(frames));
    std::printf("whole process: %.4f %% of one core\n", 100.0 * process / wall);
    if (server > 0)
        std::printf("sound server: %.4f %% of one core\n", 100.0 * serverCpu / wall);
    engine.Shutdown();
    return 0;
}
