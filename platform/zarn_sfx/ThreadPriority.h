#pragma once

#include <string>
#include <vector>

namespace zarn::audio {

// How a thread is scheduled. An audio render thread of ordinary priority waits for a busy
// core for up to a time slice (milliseconds), whatever its nice value: longer than a device's
// buffer. A real-time one does not.
struct ThreadPriority
{
    enum class Kind
    {
        Unknown, // not asked yet
        Ordinary, // as the thread was: the process may not have more
        Raised, // a lower nice value (value: the nice value)
        RealTime, // SCHED_FIFO (value: its priority)
    };
    Kind kind = Kind::Unknown;
    int value = 0;

    // "real-time priority (SCHED_FIFO 4)", "raised priority (nice -11)", "ordinary priority".
    std::string Describe() const;
    // Packed into an int for an atomic, and back.
    int Pack() const { return static_cast<int>(kind) << 16 | (value & 0xffff); }
    static ThreadPriority Unpack(int packed);
};

// Whether threads the raised one starts later take its scheduling with them (the system's
// default) or start at ordinary priority, as they would have without it.
enum class ChildThreads
{
    Inherit,
    Ordinary,
};

// Gives the calling thread real-time scheduling (SCHED_FIFO at `realTimePriority`, within
// what RLIMIT_RTPRIO allows when the process lacks CAP_SYS_NICE) where the process may;
// else the lowest nice value it may take (RLIMIT_NICE); else leaves it. On Windows, the
// highest priority of its process's class. Quietly: it says what the thread got, for the
// caller to log from a thread where writing may block. A few system calls; call it once,
// when the thread starts its work.
ThreadPriority RaiseThisThread(int realTimePriority, ChildThreads children = ChildThreads::Inherit);

// What the process's limits let a thread ask for, as RaiseThisThread reads them.
struct PriorityLimits
{
    static constexpr long kUnlimited = -1;
    long realTime = 0; // RLIMIT_RTPRIO: the highest SCHED_FIFO priority (0: none)
    long nice = 0; // RLIMIT_NICE: 20 less the lowest nice value (0 or 1: none lower than 19)
    int currentNice = 0;
};

// The schedulings RaiseThisThread tries, best first, until the system grants one: real time
// as asked, real time up to the limit, nice -20 (granted with the capability whatever the
// limits say), the lowest nice value the limit allows where lower than the thread's.
std::vector<ThreadPriority> PriorityAttempts(int realTimePriority, const PriorityLimits& limits);

} // namespace zarn::audio
