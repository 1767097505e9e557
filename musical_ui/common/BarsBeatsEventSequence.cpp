/*
 * Groups a bars-and-beats sequence into bars and answers tick lookups on it. The constructor opens
 * a bar at each beat-1 entry, adds the following entries to it as beats, and also indexes the bar
 * number text to its start tick. The nearest-tick lookups scan the raw sequence linearly.
 * GetBarInfo reaches bars by position through the ordered map's insertion order.
 */
#include "BarsBeatsEventSequence.h"

#include <algorithm>
#include <stdexcept>

namespace zarn::qt {

namespace {
constexpr float kMaxLoadFactor = 0.75f;
// Key of the bar that collects beats met before any bar start.
constexpr std::int32_t kBeforeFirstBar = -1;
} // namespace

BarsBeatsEventSequence::BarInfo::BarInfo(std::int32_t startTick, std::string number, std::int32_t position)
    : tick(startTick)
    , barNumber(std::move(number))
    , index(position)
{
}

std::string BarsBeatsEventSequence::BarInfo::GetBarNumber() const
{
    return barNumber;
}

std::size_t BarsBeatsEventSequence::BarInfo::GetBeatCount() const
{
    return beats.size();
}

std::string BarsBeatsEventSequence::BarInfo::GetBeat(std::size_t position) const
{
    // No bounds check here; GetBeatTick uses at() and throws instead.
    return beats[position];
}

int BarsBeatsEventSequence::BarInfo::GetBeatTick(const std::string& beat) const
{
    return beatTicks.at(beat);
}

void BarsBeatsEventSequence::BarInfo::AddBeat(std::string beat, std::int32_t beatTick)
{
    // The map keeps the later tick, while the list gains a second copy of a repeated text.
    beatTicks[beat] = beatTick;
    beats.push_back(std::move(beat));
}

BarsBeatsEventSequence::BarsBeatsEventSequence(const TL::TimelineSequence<TL::BarsBeats>& source)
    : sequence(source)
{
    barsByTick.max_load_factor(kMaxLoadFactor);
    barTickByNumber.max_load_factor(kMaxLoadFactor);

    std::int32_t currentBarTick = kBeforeFirstBar;
    std::int32_t barCounter = 0;
    for (const TL::BarsBeats& entry : sequence) {
        const auto entryTick = static_cast<std::int32_t>(entry.tick());
        if (entry.beat() == 1) {
            // Only the previous bar start is compared, so a repeat further apart is not caught
            // here.
            if (entryTick == currentBarTick)
                throw std::runtime_error("barBeat with duplicate tick index.");
            currentBarTick = entryTick;
            BarInfo& bar = barsByTick[currentBarTick];
            // The assignment replaces the whole record, beats included, that an earlier bar at
            // this tick may have left.
            bar = BarInfo(currentBarTick, entry.bar_number(), barCounter);
            bar.AddBeat("1", entryTick);
            // A bar number met again points to the later bar.
            barTickByNumber[entry.bar_number()] = currentBarTick;
            ++barCounter;
        } else {
            // Before the first bar start this makes the "Unk" record under -1.
            barsByTick[currentBarTick].AddBeat(std::to_string(entry.beat()), entryTick);
        }
    }
}

std::size_t BarsBeatsEventSequence::GetLastIndexAtOrBefore(std::uint32_t tick) const
{
    const std::size_t n = sequence.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Gives the index of the last entry at or below the tick. For ticks 0, 480 and 960 and
        // tick 500, index 1 is returned. When the first entry is already past the tick, 0 is
        // returned.
        if (sequence[i].tick() > tick)
            return i == 0 ? 0 : i - 1;
    }
    // No entry lies past the tick: one past the end, which callers must clamp.
    return n;
}

std::size_t BarsBeatsEventSequence::GetFirstIndexAtOrAfter(std::uint32_t tick) const
{
    std::size_t i = sequence.size();
    // Steps back over entries at or after the tick. Tick 500 on 0, 480, 960 gives 2; a tick past
    // every entry gives the size.
    while (i > 0 && sequence[i - 1].tick() >= tick)
        --i;
    return i;
}

std::uint32_t BarsBeatsEventSequence::GetNearestTick(std::uint32_t tick) const
{
    const std::size_t n = sequence.size();
    if (n == 0)
        return 0;
    // Clamps the one-past-the-end results onto the last entry.
    const std::size_t before = std::min(GetLastIndexAtOrBefore(tick), n - 1);
    const std::size_t after = std::min(GetFirstIndexAtOrAfter(tick), n - 1);
    // Unsigned differences: an entry on the wrong side of the tick wraps to a huge
    // distance and never wins.
    const std::uint32_t distanceAfter = sequence[after].tick() - tick;
    const std::uint32_t distanceBefore = tick - sequence[before].tick();
    // Tick 500 on 0, 480, 960: after is 460 away, before is 20 away, so 480 is returned; equal
    // distances pick the earlier entry.
    return distanceAfter < distanceBefore ? sequence[after].tick() : sequence[before].tick();
}

std::size_t BarsBeatsEventSequence::GetBarCount() const
{
    return barsByTick.size();
}

BarsBeatsEventSequence::BarInfo BarsBeatsEventSequence::GetBarInfo(std::size_t position) const
{
    // nth follows insertion order, so the "Unk" bar comes first only when its beats come before
    // the first bar start.
    return barsByTick.nth(position)->second;
}

} // namespace zarn::qt
