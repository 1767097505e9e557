/*
 * Turns a device's cumulative underrun count into report lines and buffer enlargements. Update
 * opens a report window at the first new underrun and gives one line per window. It steps the
 * buffer up through kSteps when two underruns fall within kRecurWindow. Granted words what came of
 * such a request, and AudibleUnderruns tracks written frames to tell whether sound has lately been
 * broken.
 */
#include "UnderrunWatch.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zarn::audio {

namespace {

// The buffers an output may be asked for, in order; a step goes to the first one larger
// than what it has (a server may have granted less than was asked).
constexpr double kSteps[] = {0.015, 0.020, 0.030, UnderrunWatch::kLargestBuffer};

} // namespace

UnderrunWatch::UnderrunWatch(std::string device, double bufferSeconds)
    : device_(std::move(device))
    , buffer_(bufferSeconds)
{
}

UnderrunWatch::Answer UnderrunWatch::Update(int64_t underruns, Clock::time_point now, bool flush)
{
    Answer answer;
    // A count lower than one seen adds nothing and seen_ keeps the highest, so a counter that
    // restarts counts again only once it passes the old value.
    const int64_t fresh = underruns > seen_ ? underruns - seen_ : 0;
    seen_ = std::max(seen_, underruns);
    if (fresh > 0) {
        if (!windowOpen_) {
            windowOpen_ = true;
            windowStart_ = now;
        }
        windowCount_ += fresh;
        // Only the last two times matter, so a burst of underruns in one call records now twice,
        // which alone meets kRecurWindow.
        for (int64_t i = 0; i < std::min<int64_t>(fresh, 2); ++i) {
            recent_[0] = recent_[1];
            recent_[1] = now;
            recentCount_ = std::min(recentCount_ + 1, 2);
        }
        if (recentCount_ == 2 && recent_[1] - recent_[0] <= kRecurWindow && buffer_ < kLargestBuffer - 1e-9) {
            double next = kLargestBuffer;
            for (const double step : kSteps) {
                // The epsilon keeps a buffer equal to a step from being stepped to itself: 0.020
                // goes to 0.030.
                if (step > buffer_ + 1e-9) {
                    next = step;
                    break;
                }
            }
            buffer_ = next;
            // Cleared so the next step needs two fresh underruns.
            recentCount_ = 0;
            answer.bufferSeconds = next;
        }
    }
    if (windowOpen_ && (flush || now - windowStart_ >= kReportWindow)) {
        answer.lines.push_back("Audio underruns on " + device_ + ": " + std::to_string(windowCount_)
                               + " in the last minute");
        windowOpen_ = false;
        windowCount_ = 0;
    }
    return answer;
}

std::string UnderrunWatch::Granted(double grantedSeconds) const
{
    const auto ms = [](double seconds) {
        // Tenths where the server's granule leaves them (7.5 ms), whole ms otherwise.
        const double tenths = std::round(seconds * 10000.0) / 10.0;
        std::string text = std::to_string(static_cast<int64_t>(tenths));
        const int tenth = static_cast<int>(std::llround(tenths * 10.0) % 10);
        if (tenth != 0)
            text += "." + std::to_string(tenth);
        return text;
    };
    if (grantedSeconds <= 0.0)
        return "Audio buffer on " + device_ + ": " + ms(buffer_)
               + " ms asked after repeated underruns; asked again when the device plays anew";
    return "Audio buffer on " + device_ + " enlarged to " + ms(grantedSeconds) + " ms after repeated underruns";
}

void AudibleUnderruns::Written(int64_t frames, bool sounding) noexcept
{
    if (frames <= 0)
        return;
    if (sounding) {
        // A stretch of sound begins anew when the gap since the last sound exceeds window_.
        if (stretchStart_ < 0 || written_ - lastSound_ > window_)
            stretchStart_ = written_;
        lastSound_ = written_ + frames;
    }
    written_ += frames;
}

void AudibleUnderruns::Reset() noexcept
{
    stretchStart_ = -1;
    lastSound_ = -1;
}

bool AudibleUnderruns::Audible() const noexcept
{
    // Audible only while the last sound ended within window_ of the frames written and its stretch
    // lasted longer than window_.
    if (stretchStart_ < 0 || written_ - lastSound_ > window_)
        return false;
    return lastSound_ - stretchStart_ > window_;
}

bool AudibleUnderruns::Sounding(const float* samples, int64_t count) noexcept
{
    for (int64_t i = 0; i < count; ++i) {
        // -0.0f compares equal to zero, so it counts as silence.
        if (samples[i] != 0.0f)
            return true;
    }
    return false;
}

} // namespace zarn::audio
