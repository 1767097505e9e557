/*
 * Serves the event list's rows to a QML view. The records sit in a plain vector that SetItems
 * replaces whole, and data() turns each record into four text cells on every read, asking the edit
 * model for the bar texts of the start and end ticks. GetItem and IndexOf let the controller map
 * row numbers to records and back, comparing whole records.
 */
#include "EventListModel.h"

#include "EditModel.h"
#include "zarn_core/EditNames.h"

#include <cstddef>

namespace zarn::qt {

EventListModel::EventListModel(const std::vector<EventInfoItem>& rows, EditModel* editModel)
    : rows_(rows)
    , editModel_(editModel)
{
}

EventListModel::~EventListModel() = default;

int EventListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children.
    if (parent.isValid())
        return 0;
    return static_cast<int>(rows_.size());
}

QVariant EventListModel::data(const QModelIndex& index, int role) const
{
    // Rows outside the vector get an empty QVariant: for a 5-row list, row 5 is rejected before
    // any read.
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size())
        return {};
    const EventInfoItem& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case InRole:
        // Without an edit model the bar cells are empty strings rather than invalid values.
        return editModel_ ? QString::fromStdString(editModel_->GetBarString(row.startTick)) : QString();
    case OutRole:
        // An unpaired event has no end, so its Out cell is a dash whatever endTick holds.
        if (!row.paired)
            return QStringLiteral("-");
        return editModel_ ? QString::fromStdString(editModel_->GetBarString(row.endTick)) : QString();
    case TypeRole:
        return TypeText(row.code);
    case CountRole:
        return row.text;
    default:
        return {};
    }
}

QHash<int, QByteArray> EventListModel::roleNames() const
{
    return {
        {InRole, QByteArrayLiteral("in")},
        {OutRole, QByteArrayLiteral("out")},
        {TypeRole, QByteArrayLiteral("type")},
        {CountRole, QByteArrayLiteral("count")},
    };
}

EventInfoItem EventListModel::GetItem(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size())
        return {};
    return rows_[static_cast<std::size_t>(row)];
}

int EventListModel::IndexOf(const EventInfoItem& item) const
{
    // The scan uses the defaulted equality, so every field, text and paired included, must match;
    // a record built from the same event finds the same row.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i] == item)
            return static_cast<int>(i);
    }
    return -1;
}

void EventListModel::SetItems(const std::vector<EventInfoItem>& rows)
{
    // The reset pair makes attached views drop their indexes and re-read rowCount, so no per-row
    // signals are needed.
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

QString EventListModel::TypeText(unsigned char code)
{
    const auto found = codes::editNameByZarnEventCode.find(code);
    if (found == codes::editNameByZarnEventCode.end())
        return {};
    // Only the display name changes; the edit-name table itself is left as it is.
    if (found->second == "Fermata")
        return QStringLiteral("Skip");
    return QString::fromStdString(found->second);
}

} // namespace zarn::qt
