/*
 * Implements Clock on std::chrono::steady_clock, counting time from construction. Every wait
 * blocks on one condition variable that Wake() can cut short.
 */
#include "SteadyClock.h"

namespace zarn::player {

SteadyClock::SteadyClock(Duration step)
    : step_(step)
    , origin_(std::chrono::steady_clock::now())
{
}

Clock::Duration SteadyClock::Now() const
{
    // Converts the time elapsed since origin_ to Duration, truncating toward zero.
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - origin_);
}

Clock::Duration SteadyClock::WaitForNextStep(Duration since)
{
    // Sleep to the next multiple of the step, so small oversleeps do not add up.
    const auto target = origin_ + since + step_;
    std::unique_lock lock(mutex_);
    // woken_ is cleared whether the wait timed out or was woken. So one Wake ends at most one
    // wait, and a Wake that came before the wait still ends it at once.
    wake_.wait_until(lock, target, [this] { return woken_; });
    woken_ = false;
    return Now();
}

Clock::Duration SteadyClock::WaitForWake()
{
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return woken_; });
    woken_ = false;
    return Now();
}

Clock::Duration SteadyClock::WaitUntil(Duration at)
{
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, origin_ + at, [this] { return woken_; });
    woken_ = false;
    return Now();
}

// StepDone and Detach do nothing here, and Attach just reports the current time.
void SteadyClock::StepDone(Duration) {}

void SteadyClock::Wake()
{
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    // Notifies after releasing the lock, so waiting threads do not wake only to block on the
    // mutex.
    wake_.notify_all();
}

Clock::Duration SteadyClock::Attach()
{
    return Now();
}
void SteadyClock::Detach() {}

} // namespace zarn::player
