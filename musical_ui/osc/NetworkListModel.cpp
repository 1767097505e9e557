/*
 * Turns the engine's network paths into NetworkItem rows, lets views read and edit each field
 * under its own role, and turns the rows back into paths. The five network roles form one
 * continuous range, so setData tells them apart from the base class's roles by comparing against
 * NameRole and PortRole. Any other role goes to DualRoledListModel. Item is the one place a row is
 * cast to NetworkItem, and each of its callers checks for null.
 */
#include "NetworkListModel.h"

namespace zarn {

NetworkListModel::NetworkListModel(const CL::NetworkPathVectorT& paths)
    : DualRoledListModel(nullptr)
{
    for (const CL::NetworkPath& path : paths) {
        auto item = std::make_shared<NetworkItem>();
        item->name = QString::fromStdString(path.Name());
        item->ipAddress = QString::fromStdString(path.IpAddress());
        item->port = path.port;
        item->networkId = QString::fromStdString(path.NetworkId());
        // The engine keeps the mode as a tcp flag: any non-zero flag becomes "tcp", and zero
        // becomes "udp".
        item->mode = path.tcp ? QStringLiteral("tcp") : QStringLiteral("udp");
        append(std::move(item));
    }
}

NetworkListModel::~NetworkListModel() = default;

NetworkItem* NetworkListModel::Item(int row) const
{
    // Bounds are checked here too, so callers may pass any row. A row holding some other
    // DualRoleItem gives null through the dynamic_cast.
    if (row < 0 || row >= items_.size())
        return nullptr;
    return dynamic_cast<NetworkItem*>(items_[row].get());
}

QVariant NetworkListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= items_.size())
        return {};
    NetworkItem* item = Item(row);
    switch (role) {
    case NameRole:
        return item ? QVariant(item->name) : QVariant();
    case IpAddressRole:
        return item ? QVariant(item->ipAddress) : QVariant();
    case NetworkIdRole:
        return item ? QVariant(item->networkId) : QVariant();
    case ModeRole:
        return item ? QVariant(item->mode) : QVariant();
    case PortRole:
        return item ? QVariant(item->port) : QVariant();
    default:
        // Roles outside the five network roles are answered by DualRoledListModel.
        return DualRoledListModel::data(index, role);
    }
}

bool NetworkListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int row = index.row();
    if (row < 0 || row >= items_.size())
        return false;
    // This is checked before the item lookup, so base-class roles still reach the base even when
    // the row is not a NetworkItem.
    if (role < NameRole || role > PortRole)
        return DualRoledListModel::setData(index, value, role);
    NetworkItem* item = Item(row);
    if (!item)
        return false;
    switch (role) {
    case NameRole:
        item->name = value.toString();
        break;
    case IpAddressRole:
        item->ipAddress = value.toString();
        break;
    case NetworkIdRole:
        item->networkId = value.toString();
        break;
    case ModeRole:
        item->mode = value.toString();
        break;
    // Only PortRole is left after the range check. A value that is not a number becomes port 0
    // through toInt.
    default:
        item->port = value.toInt();
        break;
    }
    emit dataChanged(index, index, {role});
    return true;
}

QHash<int, QByteArray> NetworkListModel::roleNames() const
{
    QHash<int, QByteArray> names = DualRoledListModel::roleNames();
    names.insert(NameRole, "name");
    names.insert(IpAddressRole, "ipAddress");
    names.insert(NetworkIdRole, "networkId");
    names.insert(ModeRole, "mode");
    names.insert(PortRole, "port");
    return names;
}

void NetworkListModel::append(std::shared_ptr<NetworkItem> item)
{
    DualRoledListModel::append(std::move(item));
}

void NetworkListModel::rowChanged(int row)
{
    if (row < 0 || row >= items_.size())
        return;
    const QModelIndex changed = index(row, 0);
    // An empty role list tells Qt views that any role of the row may have changed.
    emit dataChanged(changed, changed, {});
}

QString NetworkListModel::nextFreeNetworkId() const
{
    auto taken = [this](const QString& id) {
        for (int row = 0; row < items_.size(); ++row) {
            if (const NetworkItem* item = Item(row); item && item->networkId == id)
                return true;
        }
        return false;
    };
    // Starting at the row count usually finds a free id at once. With three rows holding NETWORK0
    // to NETWORK2, the first candidate, NETWORK3, is returned; if NETWORK3 were taken, the loop
    // would try NETWORK4. The loop ends because the rows hold finitely many ids.
    for (qsizetype n = items_.size();; ++n) {
        const QString candidate = QStringLiteral("NETWORK") + QString::number(n);
        if (!taken(candidate))
            return candidate;
    }
}

CL::NetworkPathVectorT NetworkListModel::ToNetworkPaths() const
{
    CL::NetworkPathVectorT paths;
    paths.reserve(static_cast<std::size_t>(items_.size()));
    for (int row = 0; row < items_.size(); ++row) {
        const NetworkItem* item = Item(row);
        if (!item)
            continue;
        CL::NetworkPath path;
        path.Name(item->name.toStdString());
        path.NetworkId(item->networkId.toStdString());
        path.IpAddress(item->ipAddress.toStdString());
        path.port = item->port;
        path.tcp = item->mode == QLatin1String("tcp") ? 1 : 0;
        paths.push_back(std::move(path));
    }
    return paths;
}

} // namespace zarn
