#include "ThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace zarn::audio {

std::string ThreadPriority::Describe() const
{
    switch (kind) {
    case Kind::RealTime: return "real-time priority (SCHED_FIFO " + std::to_string(value) + ")";
#if defined(_WIN32)
    case Kind::Raised: return "raised priority (thread priority " + std::to_string(value) + ")";
#else
    case Kind::Raised: return "raised priority (nice " + std::to_string(value) + ")";
#endif
    case Kind::Ordinary: return "ordinary priority";
    case Kind::Unknown: break;
    }
    return "priority not set yet";
}

ThreadPriority ThreadPriority::Unpack(int packed)
{
    ThreadPriority p;
    p.kind = static_cast<Kind>(packed >> 16);
    p.value = static_cast<int16_t>(packed & 0xffff);
    return p;
}

std::vector<ThreadPriority> PriorityAttempts(int realTimePriority, const PriorityLimits& limits)
{
    const auto make = [](ThreadPriority::Kind kind, int value) {
        ThreadPriority p;
        p.kind = kind;
        p.value = value;
        return p;
    };
    std::vector<ThreadPriority> attempts;
    // SCHED_FIFO's range on Linux.
    const int wanted = std::clamp(realTimePriority, 1, 99);
    attempts.push_back(make(ThreadPriority::Kind::RealTime, wanted));
    // Without the capability, RLIMIT_RTPRIO is the most a thread may ask for.
    if (limits.realTime > 0 && limits.realTime < wanted)
        attempts.push_back(make(ThreadPriority::Kind::RealTime, int(limits.realTime)));
    // Else the lowest nice value it may take: -20 with the capability, else 20 less
    // RLIMIT_NICE.
    attempts.push_back(make(ThreadPriority::Kind::Raised, -20));
    if (limits.nice != PriorityLimits::kUnlimited) {
        const int floor = int(std::clamp(20 - limits.nice, -20L, 19L));
        if (floor > -20 && floor < limits.currentNice)
            attempts.push_back(make(ThreadPriority::Kind::Raised, floor));
    }
    return attempts;
}

#if defined(__linux__)
namespace {

long Limit(int resource)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0)
        return 0;
    return limit.rlim_cur == RLIM_INFINITY ? PriorityLimits::kUnlimited : long(limit.rlim_cur);
}

bool Fifo(int priority, ChildThreads children)
{
    sched_param param{};
    param.sched_priority = priority;
    if (children == ChildThreads::Inherit)
        return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    // Threads it starts are reset to ordinary scheduling (a thread's scheduling is a
    // process's to the kernel: 0 is the calling thread).
    return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

bool Nice(id_t tid, int value, ChildThreads children)
{
    if (children == ChildThreads::Ordinary) {
        // Kept as it is but for the flag that resets a lower nice value in its new threads.
        sched_param param{};
        if (sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &param) != 0)
            return false;
    }
    return setpriority(PRIO_PROCESS, tid, value) == 0;
}

} // namespace
#endif

ThreadPriority RaiseThisThread(int realTimePriority, ChildThreads children)
{
    ThreadPriority got;
    got.kind = ThreadPriority::Kind::Ordinary;
#if defined(__linux__)
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    PriorityLimits limits;
    limits.realTime = Limit(RLIMIT_RTPRIO);
    limits.nice = Limit(RLIMIT_NICE);
    errno = 0;
    limits.currentNice = getpriority(PRIO_PROCESS, tid);
    const bool niceKnown = errno == 0;
    for (const ThreadPriority& attempt : PriorityAttempts(realTimePriority, limits)) {
        const bool granted = attempt.kind == ThreadPriority::Kind::RealTime
                                 ? Fifo(attempt.value, children)
                                 : niceKnown && Nice(tid, attempt.value, children);
        if (granted)
            return attempt;
    }
#elif defined(_WIN32)
    // Windows has no limits to read, and a thread's priority is never inherited.
    (void)realTimePriority;
    (void)children;
    if (SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST)) {
        got.kind = ThreadPriority::Kind::Raised;
        got.value = THREAD_PRIORITY_HIGHEST;
    }
#else
    (void)realTimePriority;
    (void)children;
#endif
    return got;
}

} // namespace zarn::audio
