#include "FadeCompletions.h"

#include "Interface.h"

#include <utility>

namespace zarn::qt {

FadeCompletions::FadeCompletions(std::function<void(bool gotoNextSong, uint64_t fade)> announce)
    : guard_(std::make_shared<Guard>())
{
    guard_->announce = std::move(announce);
}

FadeCompletions::~FadeCompletions()
{
    Revoke();
}

uint64_t FadeCompletions::Next() const
{
    const std::lock_guard lock(guard_->mutex);
    return ++guard_->latest;
}

bool FadeCompletions::IsLatest(uint64_t fade) const
{
    const std::lock_guard lock(guard_->mutex);
    return guard_->latest == fade;
}

std::function<void()> FadeCompletions::FadeAndNext() const
{
    return [guard = guard_, fade = Next()] {
        const std::lock_guard lock(guard->mutex);
        if (guard->announce)
            guard->announce(true, fade);
    };
}

std::function<void()> FadeCompletions::FadeToLevel() const
{
    return [guard = guard_, fade = Next()] {
        const std::lock_guard lock(guard->mutex);
        if (guard->announce)
            guard->announce(false, fade);
    };
}

std::function<void()> FadeCompletions::FadeAndStop(std::weak_ptr<Interface> engine) const
{
    return [guard = guard_, engine = std::move(engine), fade = Next()] {
        const std::lock_guard lock(guard->mutex);
        // A fade started after this one was numbered before it reached the engine: where it
        // is newer, it is not stopped. One numbered after this check reaches the engine after
        // the stop.
        if (!guard->announce || guard->latest != fade)
            return;
        guard->announce(true, fade);
        // Under the guard: the owner revokes before it lets go of its engine, so this stop
        // returns before the owner can drop the engine it shares with this fade.
        if (const std::shared_ptr<Interface> player = engine.lock())
            player->Stop();
    };
}

void FadeCompletions::Revoke()
{
    const std::lock_guard lock(guard_->mutex);
    guard_->announce = nullptr;
}

float FadeCompletions::Seconds(int milliseconds)
{
    return static_cast<float>(static_cast<double>(static_cast<float>(milliseconds)) / 1000.0);
}

} // namespace zarn::qt
