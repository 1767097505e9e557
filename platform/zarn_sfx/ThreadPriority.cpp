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
#endif

namespace zarn::audio {

std::string ThreadPriority::Describe() const
{
    switch (kind) {
    case Kind::RealTime: return "real-time priority (SCHED_FIFO " + std::to_string(value) + ")";
    case Kind::Raised: return "raised priority (nice " + std::to_string(value) + ")";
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

#if defined(__linux__)
namespace {

bool Fifo(int priority)
{
    sched_param param{};
    param.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

} // namespace
#endif

ThreadPriority RaiseThisThread(int realTimePriority)
{
    ThreadPriority got;
    got.kind = ThreadPriority::Kind::Ordinary;
#if defined(__linux__)
    const int wanted = std::clamp(realTimePriority, sched_get_priority_min(SCHED_FIFO), sched_get_priority_max(SCHED_FIFO));
    if (Fifo(wanted)) {
        got.kind = ThreadPriority::Kind::RealTime;
        got.value = wanted;
        return got;
    }
    // Without the capability, RLIMIT_RTPRIO is the most a thread may ask for.
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0 && limit.rlim_cur < rlim_t(wanted)
        && Fifo(int(limit.rlim_cur))) {
        got.kind = ThreadPriority::Kind::RealTime;
        got.value = int(limit.rlim_cur);
        return got;
    }
    // Else the lowest nice value it may take: -20 with the capability, else 20 less
    // RLIMIT_NICE.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (errno != 0)
        return got;
    int floor = -20;
    if (setpriority(PRIO_PROCESS, tid, floor) != 0) {
        if (getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return got;
        floor = std::clamp(20 - int(limit.rlim_cur), -20, 19);
        if (floor >= current || setpriority(PRIO_PROCESS, tid, floor) != 0)
            return got;
    }
    got.kind = ThreadPriority::Kind::Raised;
    got.value = floor;
#else
    (void)realTimePriority;
#endif
    return got;
}

} // namespace zarn::audio
