#include "ThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#if defined(__linux__)
#include <dirent.h>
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

namespace {

ThreadPriority Make(ThreadPriority::Kind kind, int value)
{
    ThreadPriority p;
    p.kind = kind;
    p.value = value;
    return p;
}

} // namespace

std::vector<ThreadPriority> PriorityAttempts(int realTimePriority, const PriorityLimits& limits)
{
    std::vector<ThreadPriority> attempts;
    // SCHED_FIFO's range on Linux.
    const int wanted = std::clamp(realTimePriority, 1, 99);
    attempts.push_back(Make(ThreadPriority::Kind::RealTime, wanted));
    // Without the capability, RLIMIT_RTPRIO is the most a thread may ask for, or the real
    // time it has already, which the kernel lets it keep whatever the limit (asked again so
    // that the threads it starts are ordinary when they should be).
    const long allowed = std::max<long>(limits.realTime, limits.currentRealTime);
    if (allowed > 0 && allowed < wanted)
        attempts.push_back(Make(ThreadPriority::Kind::RealTime, int(allowed)));
    // A nice value does not apply to a real-time thread, and asking for one would end its
    // real time.
    if (limits.currentRealTime > 0)
        return attempts;
    // Else the lowest nice value it may take: -20 with the capability, else 20 less
    // RLIMIT_NICE.
    attempts.push_back(Make(ThreadPriority::Kind::Raised, -20));
    if (limits.nice != PriorityLimits::kUnlimited) {
        const int floor = int(std::clamp(20 - limits.nice, -20L, 19L));
        if (floor > -20 && floor < limits.currentNice)
            attempts.push_back(Make(ThreadPriority::Kind::Raised, floor));
    }
    return attempts;
}

ThreadPriority PriorityOf(bool realTime, int realTimePriority, int nice)
{
    if (realTime)
        return Make(ThreadPriority::Kind::RealTime, realTimePriority);
    if (nice < 0)
        return Make(ThreadPriority::Kind::Raised, nice);
    return Make(ThreadPriority::Kind::Ordinary, 0);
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

// How a thread is scheduled now, as the kernel says.
struct Scheduling
{
    bool known = false;
    bool realTime = false;
    int realTimePriority = 0;
    int nice = 0;
};

Scheduling SchedulingOf(pid_t tid)
{
    Scheduling now;
    const int policy = sched_getscheduler(tid);
    sched_param param{};
    if (policy < 0 || sched_getparam(tid, &param) != 0)
        return now;
    errno = 0;
    now.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno != 0)
        return now;
    const int plain = policy & ~SCHED_RESET_ON_FORK;
    now.realTime = plain == SCHED_FIFO || plain == SCHED_RR;
    now.realTimePriority = now.realTime ? param.sched_priority : 0;
    now.known = true;
    return now;
}

// The scheduling calls, not pthread_setschedparam: they take any thread of the process, and
// leave glibc no copy of the policy that a thread started later would take as its own.
bool Fifo(pid_t tid, int priority, ChildThreads children)
{
    sched_param param{};
    param.sched_priority = priority;
    // With the flag, threads it starts are reset to ordinary scheduling.
    const int policy = children == ChildThreads::Inherit ? SCHED_FIFO : SCHED_FIFO | SCHED_RESET_ON_FORK;
    return sched_setscheduler(tid, policy, &param) == 0;
}

bool Nice(pid_t tid, int value, ChildThreads children)
{
    if (children == ChildThreads::Ordinary) {
        // Kept as it is but for the flag that resets a lower nice value in its new threads.
        sched_param param{};
        if (sched_setscheduler(tid, SCHED_OTHER | SCHED_RESET_ON_FORK, &param) != 0)
            return false;
    }
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), value) == 0;
}

} // namespace
#endif

ThreadPriority RaiseThread(long threadId, int realTimePriority, ChildThreads children)
{
    ThreadPriority got;
    got.kind = ThreadPriority::Kind::Ordinary;
#if defined(__linux__)
    const auto tid = static_cast<pid_t>(threadId);
    const Scheduling before = SchedulingOf(tid);
    if (!before.known)
        return got;
    PriorityLimits limits;
    limits.realTime = Limit(RLIMIT_RTPRIO);
    limits.nice = Limit(RLIMIT_NICE);
    limits.currentNice = before.nice;
    limits.currentRealTime = before.realTimePriority;
    for (const ThreadPriority& attempt : PriorityAttempts(realTimePriority, limits)) {
        const bool granted = attempt.kind == ThreadPriority::Kind::RealTime ? Fifo(tid, attempt.value, children)
                                                                            : Nice(tid, attempt.value, children);
        if (granted)
            break;
    }
    // Whatever was granted or refused: a thread whose nice value was lowered before, and
    // which may go no lower, is raised all the same.
    const Scheduling after = SchedulingOf(tid);
    if (after.known)
        got = PriorityOf(after.realTime, after.realTimePriority, after.nice);
#else
    (void)threadId;
    (void)realTimePriority;
    (void)children;
#endif
    return got;
}

ThreadPriority RaiseThisThread(int realTimePriority, ChildThreads children)
{
#if defined(__linux__)
    return RaiseThread(static_cast<long>(syscall(SYS_gettid)), realTimePriority, children);
#elif defined(_WIN32)
    // Windows has no limits to read, and a thread's priority is never inherited.
    (void)realTimePriority;
    (void)children;
    ThreadPriority got;
    got.kind = ThreadPriority::Kind::Ordinary;
    if (SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST)) {
        got.kind = ThreadPriority::Kind::Raised;
        got.value = THREAD_PRIORITY_HIGHEST;
    }
    return got;
#else
    return RaiseThread(0, realTimePriority, children);
#endif
}

std::vector<long> ThreadsNamed(const std::string& name)
{
    std::vector<long> found;
#if defined(__linux__)
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return found;
    while (const dirent* entry = readdir(tasks)) {
        char* end = nullptr;
        const long tid = std::strtol(entry->d_name, &end, 10);
        if (tid <= 0 || *end != '\0')
            continue;
        std::ifstream comm("/proc/self/task/" + std::string(entry->d_name) + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            found.push_back(tid);
    }
    closedir(tasks);
#else
    (void)name;
#endif
    return found;
}

} // namespace zarn::audio
