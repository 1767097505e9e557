/*
 * Turns the edit model's bars-and-beats index into grid lines and the audio state into region
 * sizes for the timeline's bars area. Rebuild reads the song length and the bar index, adds a line
 * for each bar and each later beat that starts before the song's end, then adds a closing end bar
 * at the song length. It hands the lines to the grid along with the stored view scale, then writes
 * fade, out and in region widths and positions to the bars item. The constructor finds the fade
 * box and the grid once. SetViewScale keeps the stored scale and the grid in step. Rebuild
 * dereferences the edit model without a check, so it needs one.
 */
#include "BarsBeatsViewController.h"

#include "EditModel.h"

#include <QVariant>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zarn::qt {

namespace {

// The bars area's region properties are QML ints; Qt would round a double written into
// them, and the regions must end where their ticks do, so they are truncated here.
int Units(double ticks, double ticksPerUnit)
{
    // For example, 1010 ticks at 25 ticks a unit gives 40.4, which is written as 40. A negative
    // width of -500 ticks gives -20.
    return static_cast<int>(std::trunc(ticks / ticksPerUnit));
}

} // namespace

BarsBeatsViewController::BarsBeatsViewController(QObject* barsItem, double ticksPerUnit,
                                                 QQmlEngine* engine, EditModel* editModel,
                                                 bool audioTailAsFade)
    : QObject(nullptr), engine_(engine), barsItem_(barsItem), editModel_(editModel),
      ticksPerUnit_(ticksPerUnit), audioTailAsFade_(audioTailAsFade)
{
    if (barsItem_) {
        // Both lookups happen only here. When barsItem_ is null, the fade box and the grid stay
        // null and every write to them in Rebuild is skipped.
        fadeBox_ = barsItem_->property("audioFadeBoxControl").value<QObject*>();
        grid_ = barsItem_->findChild<TimelineGrid*>();
    }
}

BarsBeatsViewController::~BarsBeatsViewController() = default;

void BarsBeatsViewController::Rebuild()
{
    const std::uint32_t songLength = editModel_->showManager->GetSongLength(editModel_->songNumber);
    const std::shared_ptr<BarsBeatsEventSequence> index = editModel_->barsBeats;

    std::vector<TimelineGrid::Line> lines;
    // Each line stores its tick converted to units, the bar flag and the label; its third flag
    // starts false.
    auto add = [&](std::string label, std::uint32_t tick, bool isBar) {
        lines.push_back({Units(tick, ticksPerUnit_), isBar, false, QString::fromStdString(label)});
    };
    if (index) {
        for (std::size_t i = 0; i < index->GetBarCount(); ++i) {
            const BarsBeatsEventSequence::BarInfo bar = index->GetBarInfo(i);
            // Bars at or past the song's end get no line; the end bar added below marks the song
            // length.
            if (static_cast<std::uint32_t>(bar.tick) < songLength)
                add(bar.GetBarNumber(), static_cast<std::uint32_t>(bar.tick), true);
            // Beats are taken from index 1 on, and each beat's tick is looked up by the label that
            // GetBeat returns.
            for (std::size_t j = 1; j < bar.GetBeatCount(); ++j) {
                std::string beat = bar.GetBeat(j);
                const auto tick = static_cast<std::uint32_t>(bar.GetBeatTick(beat));
                if (tick < songLength)
                    add(std::move(beat), tick, false);
            }
        }
    }
    // This line is added even when there is no index, so lines is never empty and lines.back() is
    // valid.
    add(std::string(), songLength, true);
    lines.back().isEndBar = true;
    if (grid_)
        grid_->SetLines(std::move(lines), viewScale_);

    const std::uint32_t audioEnd = editModel_->GetSongAudioEndTick();
    double fadeWidth = 0, fadePos = 0, outWidth = 0, outPos = 0;
    // For a song of 9600 ticks with audio ending at 10100, the tail becomes a 500-tick fade at
    // 9600, written as width 20 at position 384. With audio ending at 9000, the out region is 600
    // ticks at 9000, written as 24 at 360.
    if (audioEnd >= songLength && audioTailAsFade_) {
        fadeWidth = static_cast<double>(audioEnd - songLength);
        fadePos = songLength;
    } else {
        // If the audio ends past the song and audioTailAsFade_ is off, the unsigned difference is
        // read as int32 and comes out negative: 9600 against 10100 gives -500 ticks, so width -20.
        outWidth = static_cast<double>(static_cast<std::int32_t>(songLength - audioEnd));
        outPos = audioEnd;
    }
    // The in region runs from 0 to the player's current start tick.
    const double inWidth = editModel_->showManager->GetPlayer()->GetCurrentStartTickIndex();

    if (barsItem_) {
        // Fade and out properties are both written on every rebuild, so the region not chosen gets
        // 0.
        barsItem_->setProperty("audioFadeRegionWidth", Units(fadeWidth, ticksPerUnit_));
        barsItem_->setProperty("audioFadeRegionPos", Units(fadePos, ticksPerUnit_));
    }
    // The audio regions lie below the lines.
    if (fadeBox_)
        fadeBox_->setProperty("z", -1);
    if (barsItem_) {
        barsItem_->setProperty("audioOutRegionWidth", Units(outWidth, ticksPerUnit_));
        barsItem_->setProperty("audioOutRegionPos", Units(outPos, ticksPerUnit_));
        barsItem_->setProperty("audioInRegionWidth", Units(inWidth, ticksPerUnit_));
        barsItem_->setProperty("audioInRegionPos", 0);
    }
}

void BarsBeatsViewController::SetViewScale(double scale, bool immediate)
{
    // The comparison is exact, so the grid is not told about a scale it already has. When there is
    // no grid, the stored scale still reaches it through SetLines on the next Rebuild.
    if (scale == viewScale_)
        return;
    viewScale_ = scale;
    if (grid_)
        grid_->SetViewScale(scale, immediate);
}

} // namespace zarn::qt
