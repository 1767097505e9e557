#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#if defined(__linux__)
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zarn::audio {

// Sleeping on a 32-bit counter and waking its sleepers without a lock, for the render
// thread's side of a hand-over: a wake is a counter bump and one system call that never
// blocks; a waiter sleeps only while the counter still holds what it saw, so a wake in
// between is never lost. The counter is the caller's; these only sleep and wake on it.

// Sleeps while `word` still holds `seen`, at most `timeout` (negative: no bound). Returns
// early on a wake, a signal or a spurious return: callers look at their condition again.
inline void FutexWait(std::atomic<uint32_t>& word, uint32_t seen, std::chrono::nanoseconds timeout = std::chrono::nanoseconds(-1))
{
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex is a plain 32-bit word");
#if defined(__linux__)
    timespec wait{};
    timespec* bound = nullptr;
    if (timeout.count() >= 0) {
        wait.tv_sec = time_t(timeout.count() / 1'000'000'000);
        wait.tv_nsec = long(timeout.count() % 1'000'000'000);
        bound = &wait;
    }
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, bound, nullptr, 0);
#else
    // Elsewhere a short sleep stands in: the callers loop on their condition.
    if (word.load(std::memory_order_acquire) == seen)
        std::this_thread::sleep_for(timeout.count() >= 0 ? std::min<std::chrono::nanoseconds>(timeout, std::chrono::milliseconds(1))
                                                         : std::chrono::milliseconds(1));
#endif
}

// Wakes every thread sleeping on `word` (bump it first).
inline void FutexWakeAll(std::atomic<uint32_t>& word)
{
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
#else
    (void)word;
#endif
}

} // namespace zarn::audio
