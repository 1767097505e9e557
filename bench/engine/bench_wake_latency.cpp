// The machine's own floor for anything that must happen on time: how late a thread that
// sleeps to absolute deadlines wakes, as a real-time thread (SCHED_FIFO 1, where the process
// may) and as an ordinary one, with nothing of ours running beside it. A virtual machine
// whose host is busy, or a shared one, wakes even a real-time thread tens of milliseconds
// late now and then: the cue lateness and underruns the engine's benchmarks print cannot be
// better than this, so run it beside them, pinned the same way.
//   bench_wake_latency [seconds=10] [period in ms=25]
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

void Measure(bool realTime, double seconds, int periodMs)
{
    std::thread([&] {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        bool granted = false;
        if (realTime) {
            sched_param param{};
            param.sched_priority = 1;
            granted = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
        }
        std::vector<double> late;
        auto next = std::chrono::steady_clock::now();
        const int count = std::max(1, int(seconds * 1000.0 / periodMs));
        for (int i = 0; i < count; ++i) {
            next += std::chrono::milliseconds(periodMs);
            std::this_thread::sleep_until(next);
            late.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - next).count());
        }
        std::sort(late.begin(), late.end());
        const auto at = [&](double q) { return late[std::min(late.size() - 1, size_t(q * double(late.size() - 1) + 0.5))]; };
        std::printf("%-26s %d wake-ups: late by median %.3f ms, p99 %.3f ms, max %.3f ms; %ld more than 2 ms late\n",
                    realTime ? (granted ? "real-time (SCHED_FIFO 1):" : "real time refused:") : "ordinary:", count,
                    at(0.5), at(0.99), late.back(),
                    long(std::count_if(late.begin(), late.end(), [](double ms) { return ms > 2.0; })));
    }).join();
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;
    const int periodMs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 25;
    Measure(true, seconds, periodMs);
    Measure(false, seconds, periodMs);
    return 0;
}
