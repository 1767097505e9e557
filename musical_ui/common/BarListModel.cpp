/*
 * Turns a bars-and-beats sequence into list rows, one per bar text, for entries from a start tick
 * on. The constructor walks the sequence once and hands each entry to Append, which keeps three
 * parallel stores: the bar texts in row order, each row's beat numbers, and each bar's ticks. The
 * entry just before the start tick is then put at the front of its row. data serves the roles to
 * views, and getBeats and getTime answer QML lookups.
 */
#include "BarListModel.h"

#include <optional>

namespace zarn::qt {

BarListModel::BarListModel(QObject* parent, const TL::TimelineSequence<TL::BarsBeats>* sequence,
                           std::uint32_t startTick)
    : QAbstractListModel(parent)
{
    if (!sequence)
        return;

    // Ends up as the last visited entry whose tick lies below startTick.
    std::optional<TL::BarsBeats> before;
    bool onStart = false;
    for (const TL::BarsBeats& entry : *sequence) {
        if (entry.tick() < startTick) {
            before = entry;
            continue;
        }
        if (entry.tick() == startTick)
            onStart = true;
        Append(QString::fromStdString(entry.bar_number()), static_cast<uint>(entry.beat()),
               entry.tick());
    }

    // With entries at ticks 0, 480 and 960 and a start tick of 600, only the 960 entry is appended
    // and the 480 entry becomes the front beat; a start tick of 480 adds no front beat.
    if (onStart || !before)
        return;
    frontTick = before->tick();
    frontBar = QString::fromStdString(before->bar_number());
    frontBeat = before->beat();
    // The front bar may already be a row, when the same bar goes on past the start tick; its beat
    // then goes at the head of that row.
    if (!bars.contains(frontBar)) {
        bars.prepend(frontBar);
        barBeats.prepend(QList<uint>());
        barTimes.insert(frontBar, QList<uint>());
    }
    // Into the row of its own text, so the beat and its tick keep the same position.
    barBeats[bars.indexOf(frontBar)].prepend(static_cast<uint>(frontBeat));
    barTimes[frontBar].prepend(frontTick);
}

void BarListModel::Append(const QString& bar, uint beat, uint tick)
{
    if (!bars.contains(bar)) {
        bars.append(bar);
        barBeats.append(QList<uint>());
        barTimes.insert(bar, QList<uint>());
    }
    // A text that returns after another bar's entries joins its own row, not the last one:
    // otherwise its beat numbers and its ticks would drift apart.
    barBeats[bars.indexOf(bar)].append(beat);
    barTimes[bar].append(tick);
}

int BarListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return static_cast<int>(bars.size());
}

QVariant BarListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= bars.size())
        return {};
    const int row = index.row();
    switch (role) {
    case BarRole:
        return bars.at(row);
    case BeatsRole:
        // Only the row's first beat is given here; getBeats returns the whole list.
        return barBeats.at(row).isEmpty() ? QVariant() : QVariant(barBeats.at(row).first());
    case TimesRole:
        // value() yields an empty list for a text with no entry.
        return QVariant::fromValue(barTimes.value(bars.at(row)));
    default:
        return {};
    }
}

QHash<int, QByteArray> BarListModel::roleNames() const
{
    return {{BarRole, "bar"}, {BeatsRole, "beats"}, {TimesRole, "times"}};
}

QVariant BarListModel::getBeats(int index) const
{
    if (index < 0 || index >= barBeats.size())
        return QVariant::fromValue(QList<uint>());
    return QVariant::fromValue(barBeats.at(index));
}

QVariant BarListModel::getTime(const QString& bar, int beat) const
{
    const auto row = bars.indexOf(bar);
    if (row < 0)
        return QVariant::fromValue(0u);
    const QList<uint>& beats = barBeats.at(row);
    const QList<uint>& times = barTimes[bar];
    if (times.isEmpty())
        return QVariant::fromValue(0u);
    // A beat's position in its row is also the position of its tick, because every add writes both
    // lists. Of two equal beat numbers, the first is used.
    const auto k = beats.indexOf(static_cast<uint>(beat));
    if (k >= 0 && k < times.size())
        return QVariant::fromValue(times.at(k));
    return QVariant::fromValue(times.first());
}

QVariant BarListModel::getTime(const std::string& bar, int beat) const
{
    // Converts the text and uses the QString overload.
    return getTime(QString::fromStdString(bar), beat);
}

} // namespace zarn::qt
