/*
 * Holds the marker rows sorted by tick, with a parallel vector of their ticks. SetItems rebuilds
 * both in one model reset, data() exposes name and location, and GetPassedIndex binary-searches
 * the tick vector so that playback can mark the last passed marker. The two vectors are public,
 * and they stay aligned only while they are changed through SetItems.
 */
#include "MarkerListModel.h"

#include <QString>

#include <algorithm>
#include <utility>

namespace zarn::qt {

MarkerListModel::MarkerListModel(std::vector<MarkerInfoItem> items, QObject* parent)
    : QAbstractListModel(parent), rows(std::move(items))
{
}

MarkerListModel::~MarkerListModel() = default;

int MarkerListModel::rowCount(const QModelIndex&) const
{
    return static_cast<int>(rows.size());
}

QVariant MarkerListModel::data(const QModelIndex& index, int role) const
{
    // rowCount() is called with the default parent here, so the bound is the full row count.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const MarkerInfoItem& row = rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case NameRole:
        return QString::fromStdString(row.name);
    case LocationRole:
        return QString::fromStdString(row.location);
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkerListModel::roleNames() const
{
    return {{NameRole, "name"}, {LocationRole, "location"}};
}

MarkerInfoItem MarkerListModel::GetItem(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return rows[static_cast<std::size_t>(row)];
}

int MarkerListModel::IndexOf(const MarkerInfoItem& item) const
{
    const auto found = std::find_if(rows.begin(), rows.end(), [&item](const MarkerInfoItem& row) {
        // The location is ignored, so a key with an empty location still matches a row that holds
        // the engine's bar text.
        return row.tick == item.tick && row.name == item.name;
    });
    return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

void MarkerListModel::SetItems(const std::vector<MarkerInfoItem>& items)
{
    beginResetModel();
    rows = items;
    // Stable: two markers at one tick keep the edit model's order, so a row number names the
    // same marker on both sides.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const MarkerInfoItem& a, const MarkerInfoItem& b) { return a.tick < b.tick; });
    // Filled after the sort, so ticks[i] equals rows[i].tick for every row.
    ticks.resize(rows.size());
    std::transform(rows.begin(), rows.end(), ticks.begin(), [](const MarkerInfoItem& row) { return row.tick; });
    endResetModel();
}

int MarkerListModel::GetPassedIndex(unsigned tick) const
{
    // Runs on every marker notification during playback: halving over the plain tick list.
    if (rows.empty() || ticks.empty())
        return -1;
    // upper_bound finds the first tick strictly greater, and one less is the last row at or before
    // it. With ticks {0, 480, 480, 960}, tick 480 stops at 3 and gives 2; tick 100 gives 0; with
    // ticks {480}, tick 0 gives -1.
    const auto after = std::upper_bound(ticks.begin(), ticks.end(), static_cast<std::uint32_t>(tick));
    return static_cast<int>(after - ticks.begin()) - 1;
}

} // namespace zarn::qt
