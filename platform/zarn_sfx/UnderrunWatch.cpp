#include "UnderrunWatch.h"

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
    const int64_t fresh = underruns > seen_ ? underruns - seen_ : 0;
    seen_ = std::max(seen_, underruns);
    if (fresh > 0) {
        if (!windowOpen_) {
            windowOpen_ = true;
            windowStart_ = now;
        }
        windowCount_ += fresh;
        for (int64_t i = 0; i < std::min<int64_t>(fresh, 2); ++i) {
            recent_[0] = recent_[1];
            recent_[1] = now;
            recentCount_ = std::min(recentCount_ + 1, 2);
        }
        if (recentCount_ == 2 && recent_[1] - recent_[0] <= kRecurWindow && buffer_ < kLargestBuffer - 1e-9) {
            double next = kLargestBuffer;
            for (const double step : kSteps) {
                if (step > buffer_ + 1e-9) {
                    next = step;
                    break;
                }
            }
            buffer_ = next;
            recentCount_ = 0;
            answer.bufferSeconds = next;
            answer.lines.push_back("Audio buffer on " + device_ + " enlarged to "
                                   + std::to_string(static_cast<int>(std::lround(next * 1000.0)))
                                   + " ms after repeated underruns");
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

} // namespace zarn::audio
