#include "NullOutput.h"

#include "Futex.h"

#include <algorithm>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace zarn::audio {

NullOutput::NullOutput(int sampleRate, int blockFrames)
    : sampleRate_(sampleRate > 0 ? sampleRate : 48000)
    , blockFrames_(std::clamp(blockFrames > 0 ? blockFrames : sampleRate_ / 200, 1, kMaxBlockFrames))
    , buffer_(static_cast<size_t>(blockFrames_) * kChannels)
{
}

NullOutput::~NullOutput()
{
    Stop();
}

bool NullOutput::Start()
{
    problem_.clear();
    notice_.clear();
    if (thread_.joinable())
        return true;
    stopping_.store(false);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void NullOutput::Stop()
{
    if (!thread_.joinable())
        return;
    stopping_.store(true);
    signals_.fetch_add(1);
    FutexWakeAll(signals_);
    thread_.join();
}

void NullOutput::Run()
{
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "corvane-null");
#endif
    RaiseRenderThread();
    using Clock = std::chrono::steady_clock;
    const auto frameTime = [this](int64_t frames) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(frames * 1'000'000'000 / sampleRate_));
    };
    // Deadlines come from the frame count since the anchor, never from adding up block
    // lengths, so rounding cannot build up into drift.
    Clock::time_point anchor = Clock::now();
    int64_t sinceAnchor = 0;
    while (!stopping_) {
        const Clock::time_point due = anchor + frameTime(sinceAnchor);
        for (;;) {
            const uint32_t seen = signals_.load();
            if (stopping_)
                break;
            const Clock::time_point now = Clock::now();
            if (now >= due)
                break;
            FutexWait(signals_, seen, due - now);
        }
        if (stopping_)
            break;
        const Clock::time_point now = Clock::now();
        if (now - due > std::chrono::seconds(1)) {
            anchor = now;
            sinceAnchor = 0;
        }
        RenderBlock(buffer_.data(), blockFrames_);
        sinceAnchor += blockFrames_;
        const uint64_t wakes = Wakes();
        if (TakeIdleRequest()) {
            // The clock stands until woken; it then counts again from that moment, the first
            // block at once, as it would from a Start(). The counter is read before the look
            // at the wakes: a Wake() after that look has bumped it, so the sleep returns.
            SetIdle(true);
            for (;;) {
                const uint32_t seen = signals_.load();
                if (stopping_ || Wakes() != wakes)
                    break;
                FutexWait(signals_, seen);
            }
            SetIdle(false);
            anchor = Clock::now();
            sinceAnchor = 0;
        }
    }
}

void NullOutput::Resume()
{
    // The wake was counted before this bump (AudioOutput::Wake), so a thread that read the
    // counter before it sees the wake, and one that read it after does not sleep.
    signals_.fetch_add(1);
    FutexWakeAll(signals_);
}

} // namespace zarn::audio
