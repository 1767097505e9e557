/*
 * Two Qt list models back the mixer. MixerModel lists sections, each with its own MixerTracksModel
 * that the view reaches through a role; MixerTracksModel owns its MixerTrackItem rows. Both models
 * take edits two ways. setData, called by the view, stores the value, emits a request signal for
 * the host to act on, then emits dataChanged. UpdateShown, called by the host, stores and emits
 * dataChanged only, so showing the host's state never turns into a new request. Each Store assumes
 * a valid row, so every caller checks it first.
 */
#include "MixerModels.h"

#include "StringValueListModel.h"

#include <QSet>

#include <cmath>

namespace zarn::qt {

MixerSectionItem::MixerSectionItem(QString name, QString tooltip, MixerTracksModel* tracksModel, QObject* parent)
    : QObject(parent), name_(std::move(name)), tooltip_(std::move(tooltip)), tracksModel_(tracksModel)
{
}

// trackId, not the row, is what the track request signals carry and what RowOfTrack searches for.
MixerTrackItem::MixerTrackItem(QString name, int trackId, QObject* parent)
    : QObject(parent), name(std::move(name)), trackId(trackId)
{
}

// --- sections ---

MixerModel::MixerModel(QObject* parent) : QAbstractListModel(parent)
{
}

bool MixerModel::HasRow(const QModelIndex& index) const
{
    // An index from another model, a column other than 0, or a row outside the list is refused, so
    // Store and the vector access never see a bad row.
    return index.isValid() && index.model() == this && index.column() == 0 && index.row() >= 0
           && static_cast<std::size_t>(index.row()) < sections_.size();
}

int MixerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(sections_.size());
}

QVariant MixerModel::data(const QModelIndex& index, int role) const
{
    if (!HasRow(index))
        return {};
    const MixerSectionItem* section = sections_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case NameRole:
        return section->name();
    case IsMutedRole:
        return section->isMuted();
    case IsSoloRole:
        return section->isSolo();
    case TracksModelRole:
        // As an object, which a repeater takes for its model.
        return QVariant::fromValue(static_cast<QObject*>(section->tracksModel()));
    case TooltipRole:
        return section->tooltip();
    default:
        return {};
    }
}

// Only name, mute and solo can be written. The tracks model and tooltip roles return false, which
// makes setData and UpdateShown refuse them. The row must already be checked.
bool MixerModel::Store(int row, int role, const QVariant& value)
{
    MixerSectionItem* section = sections_[static_cast<std::size_t>(row)];
    switch (role) {
    case NameRole:
        section->setName(value.toString());
        return true;
    case IsMutedRole:
        section->setIsMuted(value.toBool());
        return true;
    case IsSoloRole:
        section->setIsSolo(value.toBool());
        return true;
    default:
        return false;
    }
}

bool MixerModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!HasRow(index) || !Store(index.row(), role, value))
        return false;
    // Section requests carry the section's row and the new value, and go out before dataChanged.
    if (role == IsMutedRole)
        emit muteSectionRequested(index.row(), value.toBool());
    else if (role == IsSoloRole)
        emit soloSectionRequested(index.row(), value.toBool());
    emit dataChanged(index, index, {role});
    return true;
}

QHash<int, QByteArray> MixerModel::roleNames() const
{
    return {{NameRole, "name"},
            {IsMutedRole, "isMuted"},
            {IsSoloRole, "isSolo"},
            {TracksModelRole, "tracksModel"},
            {TooltipRole, "tooltip"}};
}

void MixerModel::AppendSection(MixerSectionItem* section)
{
    if (!section)
        return;
    // The new row is the current size, announced around push_back as Qt's insert protocol
    // requires.
    const int row = static_cast<int>(sections_.size());
    beginInsertRows(QModelIndex(), row, row);
    sections_.push_back(section);
    endInsertRows();
}

void MixerModel::Clear()
{
    beginResetModel();
    // Clear only drops the pointers; the items are not deleted here.
    sections_.clear();
    endResetModel();
}

bool MixerModel::UpdateShown(int row, int role, const QVariant& value)
{
    // index(row) is invalid for a row out of range, which HasRow then refuses, so a stale row from
    // the host returns false without touching anything.
    const QModelIndex changed = index(row);
    if (!HasRow(changed) || !Store(row, role, value))
        return false;
    emit dataChanged(changed, changed, {role});
    return true;
}

MixerSectionItem* MixerModel::Section(int row) const
{
    // Any row out of range, negative included, gives nullptr.
    return row >= 0 && static_cast<std::size_t>(row) < sections_.size() ? sections_[static_cast<std::size_t>(row)]
                                                                         : nullptr;
}

// --- tracks ---

MixerTracksModel::MixerTracksModel(QObject* parent) : QAbstractListModel(parent)
{
}

MixerTracksModel::~MixerTracksModel() = default;

bool MixerTracksModel::HasRow(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this && index.column() == 0 && index.row() >= 0
           && static_cast<std::size_t>(index.row()) < tracks_.size();
}

int MixerTracksModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(tracks_.size());
}

QVariant MixerTracksModel::data(const QModelIndex& index, int role) const
{
    if (!HasRow(index))
        return {};
    const MixerTrackItem& track = *tracks_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case IsMutedRole:
        return track.isMuted;
    case IsSoloRole:
        return track.isSolo;
    case VolumeScaledDbRole:
        return track.volumeScaledDb;
    case PanRole:
        return track.pan;
    case EnableMuteRole:
        return track.enableMute;
    case EnableSoloRole:
        return track.enableSolo;
    case InstrumentRole:
        return track.instrument;
    case NameRole:
        return track.name;
    case InstrumentModelRole:
        return QVariant::fromValue(static_cast<QObject*>(track.instrumentModel));
    default:
        return {};
    }
}

bool MixerTracksModel::Store(int row, int role, const QVariant& value)
{
    // Every role but InstrumentModelRole is writable. Values are converted without range checks,
    // so a pan or volume is kept as given.
    MixerTrackItem& track = *tracks_[static_cast<std::size_t>(row)];
    switch (role) {
    case IsMutedRole:
        track.isMuted = value.toBool();
        return true;
    case IsSoloRole:
        track.isSolo = value.toBool();
        return true;
    case VolumeScaledDbRole:
        track.volumeScaledDb = value.toFloat();
        return true;
    case PanRole:
        track.pan = value.toFloat();
        return true;
    case EnableMuteRole:
        track.enableMute = value.toBool();
        return true;
    case EnableSoloRole:
        track.enableSolo = value.toBool();
        return true;
    case InstrumentRole:
        track.instrument = value.toInt();
        return true;
    case NameRole:
        track.name = value.toString();
        return true;
    default:
        return false;
    }
}

double MixerTracksModel::LinearGain(float volumeScaledDb)
{
    // This uses the same mapping as the audio window's slider: the level in decibels is 25 ln v.
    // So 1.0 gives gain 1, 0.449 gives ln -0.8, -20 dB and gain 0.1, and 0 gives ln -infinity and
    // gain 0. The logarithm is taken in float.
    const float ln = std::log(volumeScaledDb);
    return std::pow(10.0, 25.0 * static_cast<double>(ln) / 20.0);
}

bool MixerTracksModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!HasRow(index) || !Store(index.row(), role, value))
        return false;
    const MixerTrackItem& track = *tracks_[static_cast<std::size_t>(index.row())];
    // EnableMute, EnableSolo and Name are stored and shown but request nothing from the host.
    switch (role) {
    case IsMutedRole:
        emit muteTrackRequested(track.trackId, track.isMuted);
        // The whole row: a host may change the track's other roles as it mutes.
        emit dataChanged(index, index, {});
        break;
    case IsSoloRole:
        emit soloTrackRequested(track.trackId, track.isSolo);
        break;
    case VolumeScaledDbRole:
        emit volumeTrackRequested(track.trackId, LinearGain(track.volumeScaledDb));
        break;
    case PanRole:
        emit panTrackRequested(track.trackId, static_cast<double>(track.pan));
        break;
    case InstrumentRole:
        emit instrumentTrackRequested(track.trackId, track.instrument);
        break;
    default:
        break;
    }
    // For a mute, this role-specific signal follows the whole-row one.
    emit dataChanged(index, index, {role});
    return true;
}

QHash<int, QByteArray> MixerTracksModel::roleNames() const
{
    return {{IsMutedRole, "isMuted"},
            {IsSoloRole, "isSolo"},
            {VolumeScaledDbRole, "volumeScaledDb"},
            {PanRole, "pan"},
            {EnableMuteRole, "enableMute"},
            {EnableSoloRole, "enableSolo"},
            {InstrumentRole, "instrument"},
            {NameRole, "name"},
            {InstrumentModelRole, "instrumentModel"}};
}

void MixerTracksModel::AppendTrack(std::unique_ptr<MixerTrackItem> track)
{
    if (!track)
        return;
    const int row = static_cast<int>(tracks_.size());
    beginInsertRows(QModelIndex(), row, row);
    tracks_.push_back(std::move(track));
    endInsertRows();
}

void MixerTracksModel::Clear()
{
    beginResetModel();
    tracks_.clear();
    endResetModel();
}

bool MixerTracksModel::UpdateShown(int row, int role, const QVariant& value)
{
    const QModelIndex changed = index(row);
    if (!HasRow(changed) || !Store(row, role, value))
        return false;
    emit dataChanged(changed, changed, {role});
    return true;
}

bool MixerTracksModel::UpdateShown(int row, const QList<QPair<int, QVariant>>& values)
{
    const QModelIndex changed = index(row);
    if (!HasRow(changed))
        return false;
    static const QSet<int> writable = {IsMutedRole, IsSoloRole, VolumeScaledDbRole, PanRole, EnableMuteRole,
                                       EnableSoloRole, InstrumentRole, NameRole};
    // All roles are checked before any is stored, so a list with one unwritable role, such as
    // InstrumentModelRole, changes nothing and returns false. A role given twice keeps its last
    // value.
    QList<int> roles;
    for (const auto& [role, value] : values) {
        if (!writable.contains(role))
            return false;
        roles << role;
    }
    for (const auto& [role, value] : values)
        Store(row, role, value);
    // An empty list still emits dataChanged with no roles, which views read as every role of the
    // row.
    emit dataChanged(changed, changed, roles);
    return true;
}

MixerTrackItem* MixerTracksModel::Track(int row) const
{
    return row >= 0 && static_cast<std::size_t>(row) < tracks_.size() ? tracks_[static_cast<std::size_t>(row)].get()
                                                                       : nullptr;
}

int MixerTracksModel::RowOfTrack(int trackId) const
{
    // The first matching row is returned, and -1 when no row has the id.
    for (std::size_t row = 0; row < tracks_.size(); ++row) {
        if (tracks_[row]->trackId == trackId)
            return static_cast<int>(row);
    }
    return -1;
}

} // namespace zarn::qt
