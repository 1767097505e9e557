/*
 * Zeroes, fills and counts each render block, decides whether a standing idle request still holds,
 * and reports a device loss once until reset.
 */
#include "AudioOutput.h"

#include <algorithm>

namespace zarn::audio {

void AudioOutput::RenderBlock(float* out, int frames)
{
    std::fill_n(out, static_cast<size_t>(frames) * kChannels, 0.0f);
    if (render_)
        render_(out, frames);
    framesRendered_.fetch_add(frames, std::memory_order_acq_rel);
}

bool AudioOutput::TakeIdleRequest()
{
    const uint64_t request = idleRequest_;
    idleRequest_ = 0;
    // A request of 6 means 5 wakes were seen; any later Wake() makes the counts differ and cancels
    // it.
    return request != 0 && wakes_.load(std::memory_order_acquire) == request - 1;
}

void AudioOutput::Wake()
{
    wakes_.fetch_add(1, std::memory_order_acq_rel);
    Resume();
}

void AudioOutput::ReportLost(const std::string& message)
{
    if (lostReported_.exchange(true, std::memory_order_acq_rel))
        return;
    if (lost_)
        lost_(message);
}

} // namespace zarn::audio
