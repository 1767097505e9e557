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
// highest priority of its process's class. Quietly: it says what the thread has once it is
// done (read back from the system, so a thread raised before is not called ordinary), for the
// caller to log from a thread where writing may block. A few system calls; call it once,
// when the thread starts its work.
ThreadPriority RaiseThisThread(int realTimePriority, ChildThreads children = ChildThreads::Inherit);

// The same for another thread of this process, known by the kernel's id for it: one that a
// library started, such as Qt's window-system event reader. Linux only: elsewhere the thread
// is left alone and called ordinary.
ThreadPriority RaiseThread(long threadId, int realTimePriority, ChildThreads children);

// The kernel's ids of this process's threads of that name, as the system lists them (at most
// 15 bytes, set by the thread itself once it runs); none where the system lists no threads.
std::vector<long> ThreadsNamed(const std::string& name);

// What the process's limits let a thread ask for, as RaiseThisThread reads them, and what the
// thread has already.
struct PriorityLimits
{
    static constexpr long kUnlimited = -1;
    long realTime = 0; // RLIMIT_RTPRIO: the highest SCHED_FIFO priority (0: none)
    long nice = 0; // RLIMIT_NICE: 20 less the lowest nice value (0 or 1: none lower than 19)
    int currentNice = 0;
    int currentRealTime = 0; // the thread's SCHED_FIFO priority (0: not real time)
};

// The schedulings RaiseThisThread tries, best first, until the system grants one: real time
// as asked, real time up to the limit (or up to what the thread has, where that is more),
// nice -20 (granted with the capability whatever the limits say), the lowest nice value the
// limit allows where lower than the thread's. A thread that is real time already tries no
// nice value: one would end its real time.
std::vector<ThreadPriority> PriorityAttempts(int realTimePriority, const PriorityLimits& limits);

// What a thread's scheduling amounts to, from what the system says of it: real time at its
// priority, else raised where its nice value is below 0, else ordinary.
ThreadPriority PriorityOf(bool realTime, int realTimePriority, int nice);

} // namespace zarn::audio
