/*
 * A flat list model over shared items. data reads texts through the items' virtual first() and
 * second(), while setData writes the stored members and signals the change. removeRows and append
 * wrap their edits in the model's begin/end calls. dataStr lets QML ask for a role by name.
 */
#include "DualRoledListModel.h"

DualRoledListModel::DualRoledListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

// The parent is ignored: the list is flat.
int DualRoledListModel::rowCount(const QModelIndex&) const
{
    return static_cast<int>(items_.size());
}

QVariant DualRoledListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= items_.size())
        return {};
    const auto& item = items_[row];
    switch (role) {
    // Plain views showing the display role get the first text.
    case Qt::DisplayRole:
    case FirstRole:
        return item->first();
    case ValueRole:
        return item->value;
    case SecondRole:
        return item->second();
    default:
        return {};
    }
}

bool DualRoledListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int row = index.row();
    if (row < 0 || row >= items_.size())
        return false;
    // The stored members are written directly: an item that computes its texts keeps
    // showing what it computes.
    const auto& item = items_[row];
    switch (role) {
    case FirstRole:
        item->firstText = value.toString();
        break;
    case SecondRole:
        item->secondText = value.toString();
        break;
    case ValueRole:
        item->value = value.toInt();
        break;
    default:
        return false;
    }
    emit dataChanged(index, index, {role});
    return true;
}

bool DualRoledListModel::removeRows(int row, int count, const QModelIndex&)
{
    // Reachable from QML: a range outside the rows changes nothing and says so, rather
    // than corrupting the model's bookkeeping.
    if (row < 0 || count <= 0 || row > items_.size() - count)
        return false;
    // The last row is inclusive: row 3 with count 2 removes rows 3 and 4.
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    items_.remove(row, count);
    endRemoveRows();
    return true;
}

QHash<int, QByteArray> DualRoledListModel::roleNames() const
{
    return {{ValueRole, "value"}, {FirstRole, "first"}, {SecondRole, "second"}};
}

void DualRoledListModel::append(std::shared_ptr<DualRoleItem> item)
{
    const int n = static_cast<int>(items_.size());
    // The new row goes at the current end, so first and last are both n.
    beginInsertRows(QModelIndex(), n, n);
    items_.append(std::move(item));
    endInsertRows();
}

QVariant DualRoledListModel::dataStr(int index, QString role)
{
    const QByteArray name = role.toUtf8();
    // A name no role matches leaves 0, the display role, which data answers with the first text.
    int roleNumber = 0;
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value() == name) {
            roleNumber = it.key();
            break;
        }
    }
    // A row out of range makes an invalid index whose row is -1, so data returns an empty value.
    return data(this->index(index, 0), roleNumber);
}
