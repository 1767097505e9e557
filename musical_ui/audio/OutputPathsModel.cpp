/*
 * Holds the show's output paths as a flat list model, one row per path in the order added. Each
 * path's name, id, device name and device id are exposed as text roles. AddOutputPath replaces the
 * row with the same id in place or appends a new one, and setData replaces a whole row from a
 * QVariant holding a path. Additions and setData writes are announced through AddOutputPathSignal,
 * and removals through RemoveOutputPathSignal.
 */
#include "OutputPathsModel.h"

namespace zarn::qt {

namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

OutputPathsModel::OutputPathsModel(QObject* parent) : QAbstractListModel(parent)
{
    // Registration happens once per process, on the first model built, so QVariants and
    // signature-based connections can carry paths and model pointers.
    static const int registered = [] {
        qRegisterMetaType<CL::OutputPath>();
        qRegisterMetaType<OutputPathsModel*>();
        return 0;
    }();
    (void)registered;
}

int OutputPathsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent index has no rows.
    return parent.isValid() ? 0 : static_cast<int>(paths_.size());
}

QVariant OutputPathsModel::data(const QModelIndex& index, int role) const
{
    // Indexes from another model or past the last row give an empty QVariant.
    if (!index.isValid() || index.model() != this || !HasRow(index.row()))
        return {};
    const CL::OutputPath& path = paths_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case PathNameRole:
        return Text(path.GetName());
    case PathIdRole:
        return Text(path.GetId());
    case PathDeviceNameRole:
        return Text(path.GetDeviceName());
    case PathDeviceIdRole:
        return Text(path.GetDeviceId());
    default:
        return {};
    }
}

// The role is ignored and any write replaces the whole row. Only a QVariant whose type is exactly
// CL::OutputPath is accepted. No dataChanged is emitted, so callers emit it themselves.
bool OutputPathsModel::setData(const QModelIndex& index, const QVariant& value, int)
{
    if (!index.isValid() || index.model() != this || !HasRow(index.row()))
        return false;
    if (value.metaType() != QMetaType::fromType<CL::OutputPath>())
        return false;
    CL::OutputPath& row = paths_[static_cast<std::size_t>(index.row())];
    row = value.value<CL::OutputPath>();
    emit AddOutputPathSignal(row);
    return true;
}

QHash<int, QByteArray> OutputPathsModel::roleNames() const
{
    return {{PathNameRole, "path_name"},
            {PathIdRole, "path_id"},
            {PathDeviceNameRole, "path_device_name"},
            {PathDeviceIdRole, "path_device_id"}};
}

void OutputPathsModel::AddOutputPath(const CL::OutputPath& path)
{
    for (std::size_t row = 0; row < paths_.size(); ++row) {
        // A path whose id is already present replaces that row and emits only dataChanged, not
        // AddOutputPathSignal.
        if (paths_[row].GetId() == path.GetId()) {
            paths_[row] = path;
            const QModelIndex changed = index(static_cast<int>(row));
            emit dataChanged(changed, changed, {});
            return;
        }
    }
    const int row = static_cast<int>(paths_.size());
    beginInsertRows(QModelIndex(), row, row);
    paths_.push_back(path);
    endInsertRows();
    emit AddOutputPathSignal(path);
}

void OutputPathsModel::RemoveOutputPath(int row)
{
    if (!HasRow(row))
        return;
    // A copy: a receiver may change the model before it is done with the path.
    const CL::OutputPath removed = paths_[static_cast<std::size_t>(row)];
    emit RemoveOutputPathSignal(removed);
    // The row is checked again after the signal, because receivers may have shrunk the model
    // meanwhile.
    if (!HasRow(row))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    paths_.erase(paths_.begin() + row);
    endRemoveRows();
}

CL::OutputPath OutputPathsModel::GetOutputPath(int row) const
{
    // A row out of range gives a default-constructed path instead of failing.
    return HasRow(row) ? paths_[static_cast<std::size_t>(row)] : CL::OutputPath();
}

QString OutputPathsModel::PathName(int row) const
{
    // This accessor and the three after it share the same bounds rule: an unknown row gives an
    // empty string.
    return HasRow(row) ? Text(paths_[static_cast<std::size_t>(row)].GetName()) : QString();
}

QString OutputPathsModel::PathId(int row) const
{
    return HasRow(row) ? Text(paths_[static_cast<std::size_t>(row)].GetId()) : QString();
}

QString OutputPathsModel::PathDeviceName(int row) const
{
    return HasRow(row) ? Text(paths_[static_cast<std::size_t>(row)].GetDeviceName()) : QString();
}

QString OutputPathsModel::PathDeviceId(int row) const
{
    return HasRow(row) ? Text(paths_[static_cast<std::size_t>(row)].GetDeviceId()) : QString();
}

} // namespace zarn::qt
