/*
 * Reads the bar and beat that a tool window's pickers show, found by object name, and maps them
 * through the bar list model to a tick. It also gives the lowest slider value allowed at a beat,
 * which is nonzero only at the song's front beat. Finally it adds a slider shift to a tick,
 * saturating at both ends of the unsigned range. Callers read the picked beat first, then use its
 * bar and beat for the floor and its tick for the shift.
 */
#include "InShift.h"

#include "BarListModel.h"

#include <QObject>
#include <QVariant>

#include <cmath>
#include <limits>

namespace zarn::qt {

PickedInBeat ReadPickedInBeat(const QObject* window, const BarListModel& model)
{
    PickedInBeat picked;
    if (!window)
        return picked;
    const auto* barPicker = window->findChild<QObject*>(QStringLiteral("inBarInput"));
    const auto* beatPicker = window->findChild<QObject*>(QStringLiteral("inBeatInput"));
    if (!barPicker || !beatPicker)
        return picked;
    const int row = barPicker->property("currentIndex").toInt();
    const int position = beatPicker->property("currentIndex").toInt();
    // A negative index or a bar row past the model's end yields State::None with empty fields.
    if (row < 0 || position < 0 || row >= model.rowCount())
        return picked;
    const auto beats = model.getBeats(row).value<QList<uint>>();
    // The bar is valid but its beat list is shorter than the beat picker's index, as when bar 3
    // has 2 beats and the picker still shows index 3 from a 4-beat bar.
    if (position >= beats.size()) {
        picked.state = PickedInBeat::State::StaleBeats;
        return picked;
    }
    picked.state = PickedInBeat::State::Picked;
    picked.bar = model.bars.at(row);
    picked.beat = static_cast<int>(beats.at(position));
    // The tick comes from the model's time lookup for the bar's text and the beat number, not from
    // the picker.
    picked.tick = model.getTime(picked.bar.toStdString(), picked.beat).toUInt();
    return picked;
}

std::int32_t InShiftFloor(const BarListModel& model, const QString& bar, int beat, std::uint32_t minStartTick)
{
    // Any beat other than the front entry, or a model with no front bar, has no floor.
    if (model.frontBar.isEmpty() || bar != model.frontBar || beat != model.frontBeat)
        return 0;
    if (minStartTick <= model.frontTick)
        return 0;
    // With a front tick of 100 and an earliest tick of 160, the floor is 60, so the slider cannot
    // reach below tick 160.
    const std::uint32_t floor = minStartTick - model.frontTick;
    // A difference above INT32_MAX is clamped rather than wrapping to a negative value.
    return floor > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())
        ? std::numeric_limits<std::int32_t>::max()
        : static_cast<std::int32_t>(floor);
}

std::uint32_t ShiftedTick(std::uint32_t tick, double shift)
{
    // A NaN or infinite slider value leaves the tick unchanged.
    if (!std::isfinite(shift))
        return tick;
    // A tick of 480 with a shift of -10.7 gives 469.3, which truncates to 469. A tick of 5 with a
    // shift of -9 gives -4, which clamps to 0.
    const double shifted = std::trunc(static_cast<double>(tick) + shift);
    if (shifted <= 0)
        return 0;
    if (shifted >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(shifted);
}

} // namespace zarn::qt
