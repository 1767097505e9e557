// The OSC cue loop of tst_osc_cue_loop (tests/musical_ui/OscCueLoop.h) for hundreds of starts:
// round after round of transport sequences on the main window over the real-time engine (OSC
// play, pause and resume, stop, fade-out and volume, the song buttons, GO and pause by the
// space bar, restarts), each round in a fresh window on a fresh copy of the demo show, against
// a lighting desk on a UDP port the system picked. Half the starts with a PulseAudio stream
// into a private null sink as the clock, then half with the null output as the clock.
//   bench_osc_cue_loop [--starts N] [--output null|pulse|both] [--verbose]     (300, both)
// Prints a line per round, then per output: windows, starts, cues expected and received,
// missing, duplicates, cues of another song, out of order, late first cues, anything while
// stopped, checkpoints missed (the engine or window not where a sequence needs it within
// 10 s), OSC commands from another process; every fault with its sequence, start, timing and
// sender; each start's first cue from the command to its hand-off and to the desk, and the
// first cues that came after the engine's later ones. Exit code 2 when there was any fault
// or late first cue. What the program itself writes to standard output is dropped unless
// --verbose.
#include "MainWindowBench.h"
#include "OscCueLoop.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace osc_cue_loop;

FILE* g_report = stdout; // the program's own lines on standard output are not the report's

struct Output
{
    const char* name;
    bool sound;
    Tally tally;
    double seconds = 0.0;
};

double Quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * double(values.size() - 1) + 0.5))];
}

// One round in a fresh window; false when it could not run to its end.
bool Round(Output& output, std::vector<std::string>& faults, std::vector<std::string>& late)
{
    Desk desk;
    MainWindowFixture fixture;
    InstallCues(fixture.showFolder, desk.Port());
    auto sends = std::make_shared<Sends>();
    UseRealTimeEngine(fixture, output.sound, sends);
    Tally tally;
    Loop loop(fixture, desk, sends, tally, faults, late);
    if (loop.Open()) {
        auto* engine = dynamic_cast<AudioInterface*>(fixture.controller->GetEngine().get());
        if (output.sound && (!engine || !engine->IsSoundActive()))
            throw std::runtime_error("no sound: " + main_window_bench::EngineState(fixture));
        loop.Round();
    }
    loop.Close();
    output.tally.Add(tally);
    return !loop.Stuck();
}

int Run(int starts, const std::string& outputs, PulseNullSink& sink)
{
    // The private sound server goes once it has had no client for 20 s: its rounds come first.
    std::vector<Output> list;
    if (outputs != "null") {
        if (!sink.Started())
            throw std::runtime_error("PulseAudio cannot start here: " + sink.Problem().toStdString());
        list.push_back({"PulseAudio", true, {}});
    }
    if (outputs != "pulse")
        list.push_back({"null output", false, {}});
    std::vector<std::string> faults;
    std::vector<std::string> late;
    int done = 0;
    int round = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        Output& output = list[i];
        // Each output its share of the starts, the last one what is left.
        const int share = i + 1 == list.size() ? starts - done : starts / int(list.size());
        while (output.tally.starts < share) {
            const size_t faultsBefore = faults.size();
            const size_t lateBefore = late.size();
            const int startsBefore = output.tally.starts;
            const auto began = std::chrono::steady_clock::now();
            const bool whole = Round(output, faults, late);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            output.seconds += seconds;
            done += output.tally.starts - startsBefore;
            std::fprintf(g_report,
                         "round %3d  %-11s  %3d starts  %2zu faults  %2zu late first%s  %5.1f s  (%d of %d starts)\n",
                         ++round, output.name, output.tally.starts - startsBefore, faults.size() - faultsBefore,
                         late.size() - lateBefore, whole ? "" : ", cut short", seconds, done, starts);
            for (size_t f = faultsBefore; f < faults.size(); ++f)
                std::fprintf(g_report, "    %s\n", faults[f].c_str());
            for (size_t f = lateBefore; f < late.size(); ++f)
                std::fprintf(g_report, "    late: %s\n", late[f].c_str());
            std::fflush(g_report);
            if (output.tally.starts == startsBefore)
                throw std::runtime_error("a round made no start");
        }
    }

    std::fprintf(g_report, "\n%-11s %7s %6s %8s %8s %7s %6s %10s %6s %10s %7s %11s %7s %7s %7s\n", "output",
                 "windows", "starts", "expected", "received", "missing", "twice", "other song", "order", "late first",
                 "stopped", "checkpoints", "foreign", "engine", "seconds");
    Tally all;
    double seconds = 0.0;
    const auto row = [](const char* name, const Tally& t, double s) {
        std::fprintf(g_report, "%-11s %7d %6d %8d %8d %7d %6d %10d %6d %10d %7d %11d %7d %7d %7.0f\n", name,
                     t.windows, t.starts, t.expected, t.received, t.missing, t.duplicates, t.unexpected, t.outOfOrder,
                     t.lateFirst, t.whileStopped, t.checkpoints, t.foreign, t.fromEngine, s);
    };
    for (const Output& output : list) {
        row(output.name, output.tally, output.seconds);
        all.Add(output.tally);
        seconds += output.seconds;
    }
    if (list.size() > 1)
        row("all", all, seconds);
    std::fprintf(g_report, "(twice: a cue again in its part; order: a cue after a later one, both the engine's;\n"
                           " late first: a start's first cue, from the window, after the engine's later ones;\n"
                           " stopped: anything the desk got while the show stood; foreign: OSC commands the\n"
                           " program took that the loop did not send; engine: cues the engine's cue thread sent,\n"
                           " the others went from the window's held cues)\n");
    // From just before the command goes; an OSC command waits for the loop's next look at the
    // event queue (up to 10 ms).
    std::fprintf(g_report, "\nEach start's first cue at the desk, ms from the command (OSC, key):\n");
    const auto times = [](const char* name, const char* what, const std::vector<double>& ms) {
        std::fprintf(g_report, "%-11s %-26s median %6.1f  p90 %6.1f  p99 %6.1f  max %6.1f  (%zu)\n", name, what,
                     Quantile(ms, 0.5), Quantile(ms, 0.9), Quantile(ms, 0.99), Quantile(ms, 1.0), ms.size());
    };
    for (const Output& output : list) {
        times(output.name, "handed to a send thread", output.tally.firstHandOffMs);
        times(output.name, "at the desk", output.tally.firstCueMs);
    }
    if (!faults.empty()) {
        std::fprintf(g_report, "\nFaults:\n");
        for (const std::string& fault : faults)
            std::fprintf(g_report, "  %s\n", fault.c_str());
    }
    if (!late.empty()) {
        std::fprintf(g_report, "\nLate first cues:\n");
        for (const std::string& line : late)
            std::fprintf(g_report, "  %s\n", line.c_str());
    }
    return faults.empty() && late.empty() ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string outputs = "both";
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--output") == 0 && i + 1 < argc)
            outputs = argv[i + 1];
        verbose = verbose || std::strcmp(argv[i], "--verbose") == 0;
    }
    if (outputs != "null" && outputs != "pulse" && outputs != "both") {
        std::fprintf(stderr, "bench_osc_cue_loop: --output is null, pulse or both\n");
        return 1;
    }
    if (!verbose) {
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const int report = ::dup(STDOUT_FILENO);
        if (devNull >= 0 && report >= 0 && (g_report = ::fdopen(report, "w")) && ::dup2(devNull, STDOUT_FILENO) >= 0)
            ::close(devNull);
        else
            g_report = stdout;
    }
    return main_window_bench::Main(argc, argv, "bench_osc_cue_loop", "--starts", 300,
                                   [&](int starts, PulseNullSink& sink) { return Run(starts, outputs, sink); });
}
