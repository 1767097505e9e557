/*
 * Backs the sound-effect windows in tests with a folder of sources and a list of playable
 * instances. LoadFolder fills SfxSourceModel either from sfx.json, checking each file's SHA-256,
 * or from the folder's .wav files. AddInstance, reached through the instance tool's create
 * request, appends to the host's single instances_ vector, which SfxInstanceModel and
 * ActiveAudioModel both read row for row, so each insertion and removal is bracketed on both
 * models. playSfx builds a QMediaPlayer per instance on demand, and its state handlers drive
 * looping, release the player once it stops and report sfxFinished to listeners and the attached
 * manager. A 50 ms timer copies player positions into the progress role while anything plays.
 */
#include "SfxTestHost.h"

#include "WavFile.h"

#include <QAudioOutput>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaPlayer>
#include <QMetaObject>
#include <QUrl>
#include <QtMath>

#include <algorithm>

namespace zarn::testing {
namespace {

// Yields lowercase hex; a file that cannot be opened gives an empty QString instead of a hash.
QString Sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reading through the QIODevice hashes the whole file without loading it into one buffer.
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// A manifest's file name must name a file of the folder itself.
bool IsPlainName(const QString& name)
{
    // Rejects both separators and the two dot names, so entries such as "sub/a.wav", "..\\a.wav"
    // or ".." cannot make dir.filePath point outside or below the folder.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

// --- sources -------------------------------------------------------------------------------

int SfxSourceModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(sources_.size());
}

QVariant SfxSourceModel::data(const QModelIndex& index, int role) const
{
    // Row bounds are checked against the vector, so a stale index from a view yields an invalid
    // QVariant.
    if (!index.isValid() || index.row() < 0 || index.row() >= sources_.size())
        return {};
    const Source& source = sources_[index.row()];
    switch (role) {
    case SfxIdRole:
        return source.sfxId;
    case DisplayNameRole:
    // Qt::DisplayRole falls through to the display name, so plain views show the same text.
    case Qt::DisplayRole:
        return source.displayName;
    default:
        return {};
    }
}

QHash<int, QByteArray> SfxSourceModel::roleNames() const
{
    return {{SfxIdRole, "sfxid"}, {DisplayNameRole, "displayname"}};
}

void SfxSourceModel::Reset(QVector<Source> sources)
{
    // The whole list is swapped between begin and endResetModel, so views drop every index into
    // the old list.
    beginResetModel();
    sources_ = std::move(sources);
    endResetModel();
}

// --- instances -----------------------------------------------------------------------------

SfxInstanceModel::SfxInstanceModel(SfxTestHost* host)
    : host_(host)
{
}

// Reads the host's instances_ directly; its rows match ActiveAudioModel's one to one.
int SfxInstanceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(host_->instances_.size());
}

QVariant SfxInstanceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= host_->instances_.size())
        return {};
    const auto& instance = host_->instances_[index.row()];
    switch (role) {
    case EventIdRole:
        return instance.eventId;
    case SummaryRole:
        // The summary is built on each read from the current sources and file state, not stored.
        return host_->SummaryOf(instance);
    case IsReadyRole:
        // Readiness is checked against the disk on each read, so a file removed after loading
        // shows as not ready.
        return host_->IsReady(instance);
    default:
        return {};
    }
}

QHash<int, QByteArray> SfxInstanceModel::roleNames() const
{
    return {{EventIdRole, "eventId"}, {SummaryRole, "summary"}, {IsReadyRole, "isReady"}};
}

// --- active audio --------------------------------------------------------------------------

ActiveAudioModel::ActiveAudioModel(SfxTestHost* host)
    : host_(host)
{
}

int ActiveAudioModel::rowCount(const QModelIndex& parent) const
{
    // Counts the same vector as SfxInstanceModel.
    return parent.isValid() ? 0 : int(host_->instances_.size());
}

QVariant ActiveAudioModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= host_->instances_.size())
        return {};
    const auto& instance = host_->instances_[index.row()];
    switch (role) {
    case IdRole:
        return instance.id;
    case NameRole:
        return instance.name;
    case IsPlayingRole:
        // Asks the live player, so this reads false before the first play and after the player is
        // released.
        return host_->IsPlaying(instance.eventId);
    case IsPinnedRole:
        return instance.pinned;
    case ProgressRole:
        return instance.progress;
    case DurationRole:
        return instance.durationSeconds;
    default:
        return {};
    }
}

// Only isPinned and progress are writable; any other role returns false without a signal.
bool ActiveAudioModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= host_->instances_.size())
        return false;
    auto& instance = host_->instances_[index.row()];
    if (role == IsPinnedRole) {
        instance.pinned = value.toBool();
    } else if (role == ProgressRole) {
        // Clamped to 0..1, so 1.4 is stored as 1.0; this only stores the fraction and moves no
        // player, which seek does.
        instance.progress = std::clamp(value.toDouble(), 0.0, 1.0);
    } else {
        return false;
    }
    emit dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags ActiveAudioModel::flags(const QModelIndex& index) const
{
    // Every item is editable; setData decides which roles take a write.
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

QHash<int, QByteArray> ActiveAudioModel::roleNames() const
{
    return {{IdRole, "id"},           {NameRole, "name"},         {IsPlayingRole, "isPlaying"},
            {IsPinnedRole, "isPinned"}, {ProgressRole, "progress"}, {DurationRole, "duration"}};
}

// Maps the numeric id to its row and then to the event id, so an id of a deleted instance does
// nothing.
void ActiveAudioModel::playTrack(int playerId)
{
    const int row = host_->RowOfId(playerId);
    if (row >= 0)
        host_->playSfx(host_->instances_[row].eventId);
}

void ActiveAudioModel::stopTrack(int playerId, bool isUrgent)
{
    Q_UNUSED(isUrgent); // the test host has no fade to skip: every stop is immediate
    const int row = host_->RowOfId(playerId);
    if (row >= 0)
        host_->stopSfx(host_->instances_[row].eventId);
}

// --- host ----------------------------------------------------------------------------------

SfxTestHost::SfxTestHost(QObject* parent)
    : QObject(parent)
    , instanceModel_(std::make_unique<SfxInstanceModel>(this))
    , activeModel_(std::make_unique<ActiveAudioModel>(this))
{
    // Polling starts only when a player enters its playing state, and PollProgress stops the timer
    // itself.
    progressTimer_.setInterval(50);
    connect(&progressTimer_, &QTimer::timeout, this, &SfxTestHost::PollProgress);
}

SfxTestHost::~SfxTestHost()
{
    for (auto& instance : instances_) {
        if (instance.player) {
            // Disconnecting first keeps stop from running MakePlayer's handlers, which index
            // instances_, while the host is torn down; players and outputs are the host's children
            // and go with it.
            instance.player->disconnect(this);
            instance.player->stop();
        }
    }
}

// Every failure returns before Reset, so the previous sources stay; a readable folder with neither
// a manifest nor .wav files still returns true and empties the model.
bool SfxTestHost::LoadFolder(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        qWarning("SfxTestHost: no sound-effect folder %s", qPrintable(folder));
        return false;
    }
    QVector<SfxSourceModel::Source> sources;
    const QString manifestPath = dir.filePath(QStringLiteral("sfx.json"));
    if (QFileInfo::exists(manifestPath)) {
        QFile manifest(manifestPath);
        if (!manifest.open(QIODevice::ReadOnly)) {
            qWarning("SfxTestHost: cannot read %s", qPrintable(manifestPath));
            return false;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(manifest.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            qWarning("SfxTestHost: %s is not a manifest: %s", qPrintable(manifestPath), qPrintable(error.errorString()));
            return false;
        }
        // A missing or non-array "effects" value reads as an empty array, giving zero sources and
        // still true.
        for (const QJsonValue& value : document.object().value(QStringLiteral("effects")).toArray()) {
            const QJsonObject entry = value.toObject();
            const QString file = entry.value(QStringLiteral("file")).toString();
            const QString sfxId = entry.value(QStringLiteral("sfxid")).toString();
            if (!IsPlainName(file) || sfxId.isEmpty()) {
                qWarning("SfxTestHost: manifest entry without a usable id or file left out");
                continue;
            }
            const QString path = dir.filePath(file);
            if (!QFileInfo(path).isFile()) {
                qWarning("SfxTestHost: %s is missing; %s left out", qPrintable(path), qPrintable(sfxId));
                continue;
            }
            // The manifest hash is lowercased to match Sha256Of's lowercase hex, so uppercase hex
            // in the manifest still matches.
            if (Sha256Of(path) != entry.value(QStringLiteral("sha256")).toString().toLower()) {
                qWarning("SfxTestHost: %s differs from its manifest; %s left out", qPrintable(path), qPrintable(sfxId));
                continue;
            }
            // The display name falls back to the sfxid when absent or not a string.
            sources.push_back({sfxId, entry.value(QStringLiteral("displayname")).toString(sfxId), path});
        }
    } else {
        // Files only, sorted by name, so source rows follow file-name order.
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name)) {
            if (info.suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) != 0)
                continue;
            // completeBaseName drops only the last suffix: "door.slam.WAV" gives "door.slam" as
            // both id and name.
            sources.push_back({info.completeBaseName(), info.completeBaseName(), info.absoluteFilePath()});
        }
    }
    sources_.Reset(std::move(sources));
    return true;
}

void SfxTestHost::AttachManager(QObject* managerWindow)
{
    // manager_ is a QPointer, so after the window is destroyed the sfxFinished calls to it are
    // skipped.
    manager_ = managerWindow;
    managerWindow->setProperty("availableSoundEffectsModel", QVariant::fromValue<QObject*>(&sources_));
    managerWindow->setProperty("soundEffectInstancesModel", QVariant::fromValue<QObject*>(instanceModel_.get()));
    // String-based SIGNAL/SLOT connections are resolved at run time; a window lacking one of these
    // signals leaves that connection unmade, with a Qt warning.
    connect(managerWindow, SIGNAL(playSfx(QString)), this, SLOT(playSfx(QString)));
    connect(managerWindow, SIGNAL(stopSfx(QString)), this, SLOT(stopSfx(QString)));
    connect(managerWindow, SIGNAL(deleteSoundEffectInstanceClicked(QString)), this, SLOT(deleteInstance(QString)));
    // The manager's add click opens the instance tool instead of creating an instance directly.
    connect(managerWindow, SIGNAL(addSoundEffectInstanceClicked(QString)), this, SLOT(openInstanceTool(QString)));
}

void SfxTestHost::openInstanceTool(const QString& sfxId)
{
    // Does nothing until AttachInstanceTool has run.
    if (!instanceTool_)
        return;
    int row = -1;
    // Scans every row without stopping, so with a repeated sfxId the last row wins.
    for (int i = 0; i < sources_.Sources().size(); ++i) {
        if (sources_.Sources()[i].sfxId == sfxId)
            row = i;
    }
    if (row < 0)
        return; // the window checks no ids; an empty or unknown one opens nothing
    // Opens in create mode with no event id and preselects the source by its row in the same model
    // the tool was given.
    instanceTool_->setProperty("isEdit", false);
    instanceTool_->setProperty("eventId", QString());
    instanceTool_->setProperty("effectIdIndex", row);
    instanceTool_->setProperty("visible", true);
}

void SfxTestHost::AttachInstanceTool(QObject* instanceTool)
{
    instanceTool_ = instanceTool;
    // The tool gets the same source model, so effectIdIndex rows match the row openInstanceTool
    // computes.
    instanceTool->setProperty("effectModel", QVariant::fromValue<QObject*>(&sources_));
    connect(instanceTool, SIGNAL(createRequest(QString, QString, int, QString, int, double, double, int, int, int, int)),
            this, SLOT(onCreateRequest(QString, QString, int, QString, int, double, double, int, int, int, int)));
}

void SfxTestHost::AttachActiveAudioList(QObject* activeAudioList)
{
    activeAudioList->setProperty("model", QVariant::fromValue<QObject*>(activeModel_.get()));
    // The list's setPosition carries an instance's numeric id and a fraction from 0 to 1.
    connect(activeAudioList, SIGNAL(setPosition(int, double)), this, SLOT(seek(int, double)));
}

void SfxTestHost::onCreateRequest(const QString& name, const QString& outputPath, int outputPathIndex,
                                  const QString& effectId, int effectIdIndex, double volume, double pan, int reverb,
                                  int fadeIn, int fadeOut, int repeats)
{
    Q_UNUSED(outputPath);
    Q_UNUSED(outputPathIndex);
    Q_UNUSED(effectIdIndex);
    Q_UNUSED(pan);
    Q_UNUSED(reverb);
    Q_UNUSED(fadeIn);
    Q_UNUSED(fadeOut);
    // Only name, effect id, volume and repeats reach the instance; volume becomes its linear gain.
    AddInstance(name, effectId, volume, repeats);
}

QString SfxTestHost::AddInstance(const QString& name, const QString& sfxId, double gain, int repeats)
{
    Instance instance;
    // nextId_ only grows, so ids and event ids ("Q1", "Q2", ...) are never reused after a
    // deletion.
    instance.id = nextId_++;
    instance.eventId = QStringLiteral("Q%1").arg(instance.id);
    instance.name = name;
    instance.sfxId = sfxId;
    instance.gain = gain;
    instance.repeats = repeats;
    // Takes the last matching source's file; an unknown sfxId leaves the file empty, and the
    // instance is still added but not ready.
    for (const auto& source : sources_.Sources()) {
        if (source.sfxId == sfxId)
            instance.file = source.file;
    }
    const int row = int(instances_.size());
    // Both models announce the same row before the push_back and end in reverse order, keeping
    // their rows aligned.
    instanceModel_->beginInsertRows({}, row, row);
    activeModel_->beginInsertRows({}, row, row);
    if (!instance.file.isEmpty() && QFileInfo(instance.file).isFile()) {
        try {
            // Reading the length with WavFile lets the active list show a duration before any
            // playback; a load error leaves 0 until the player reports durationChanged.
            instance.durationSeconds = zarn::audio::WavFile::Load(instance.file.toStdString()).Seconds();
        } catch (const std::exception& error) {
            qWarning("SfxTestHost: %s", error.what());
        }
    }
    instances_.push_back(instance);
    activeModel_->endInsertRows();
    instanceModel_->endInsertRows();
    // This event id is the key playSfx, stopSfx and deleteInstance take.
    return instance.eventId;
}

void SfxTestHost::MakePlayer(Instance& instance)
{
    // Callers check IsReady first; without a file the player stays null.
    if (instance.file.isEmpty() || !QFileInfo(instance.file).isFile())
        return;
    instance.output = new QAudioOutput(this);
    // The gain is passed straight through as QAudioOutput's linear volume.
    instance.output->setVolume(float(instance.gain));
    instance.player = new QMediaPlayer(this);
    instance.player->setAudioOutput(instance.output);
    // One pass a play: a looping effect loads its file again at each end, below. Qt 6.4's
    // GStreamer player looping by itself seeks back in the stream it plays, and on a machine
    // starved of CPU that stream can stall for good in its second pass, with no end ever coming
    // (bench_looping_player, twelve busy threads on two cores: 4 of 100 trials stalled, and
    // none of 100 with each pass on the file loaded afresh).
    instance.player->setLoops(QMediaPlayer::Once);
    instance.player->setSource(QUrl::fromLocalFile(instance.file));
    // Handlers capture the event id rather than a row or reference, since rows shift on deletion
    // and the vector may reallocate; each looks its row up again.
    const QString eventId = instance.eventId;
    QMediaPlayer* player = instance.player;
    connect(player, &QMediaPlayer::durationChanged, this, [this, eventId](qint64 ms) {
        const int row = RowOf(eventId);
        // Zero or negative durations mean the length is not known yet, so the WavFile value is
        // kept.
        if (row < 0 || ms <= 0)
            return;
        instances_[row].durationSeconds = double(ms) / 1000.0;
        // Only the active list shows duration, so the instance model gets no signal.
        RowChanged(row, {}, {ActiveAudioModel::DurationRole});
    });
    // A file that cannot be decoded ends its audition as the end of its sound would: the
    // player may stay in its playing state after the error, and the manager would wait for an
    // end that never comes.
    connect(player, &QMediaPlayer::errorOccurred, this, [this, eventId, player](QMediaPlayer::Error error) {
        if (error == QMediaPlayer::NoError)
            return;
        // A player not yet stopped is stopped here, and the stopped-state handler then reports the
        // finish; only an already stopped player is reported directly.
        if (player->playbackState() != QMediaPlayer::StoppedState) {
            player->stop();
            return;
        }
        emit sfxFinished(eventId);
        if (manager_)
            QMetaObject::invokeMethod(manager_, "sfxFinished", Q_ARG(QString, eventId));
    });
    connect(player, &QMediaPlayer::playbackStateChanged, this, [this, eventId](QMediaPlayer::PlaybackState state) {
        const int row = RowOf(eventId);
        if (row < 0)
            return;
        if (state == QMediaPlayer::PlayingState) {
            // Restarting a running timer keeps the polling going while any player plays.
            progressTimer_.start();
            emit instanceStarted(eventId);
        }
        // Every state change refreshes isPlaying, whichever state it is.
        RowChanged(row, {}, {ActiveAudioModel::IsPlayingRole});
        if (state == QMediaPlayer::StoppedState) {
            // The stopped player no longer counts as playing, so this also halts the timer when
            // nothing else plays.
            PollProgress();
            // A player holds an audio stream on the server from the moment it has loaded its
            // file until it is gone: each audition has a player of its own, let go when it stops.
            // Decided once the player has said why it stopped (its end of media comes after
            // the stop): a looping effect that reached its end plays its next pass, and only a
            // stop or an error ends it.
            QMetaObject::invokeMethod(this, [this, eventId]() {
                // The queued call may run after deleteInstance removed the row; then nothing is
                // reported here, as deleteInstance reports the finish itself.
                const int at = RowOf(eventId);
                if (at < 0)
                    return;
                Instance& stopped = instances_[at];
                if (stopped.player && stopped.player->playbackState() == QMediaPlayer::StoppedState) {
                    // Only repeats == -1 loops; any other count plays one pass. Clearing the
                    // source and setting it again makes the player load the file anew instead of
                    // seeking back.
                    if (stopped.repeats == -1 && stopped.player->mediaStatus() == QMediaPlayer::EndOfMedia) {
                        const QUrl source = stopped.player->source();
                        stopped.player->setSource(QUrl());
                        stopped.player->setSource(source);
                        stopped.player->play();
                        return;
                    }
                    // Disconnecting before deleteLater keeps handlers off a player being
                    // destroyed; the null pointers make the next playSfx build a fresh player.
                    stopped.player->disconnect(this);
                    stopped.player->deleteLater();
                    stopped.output->deleteLater();
                    stopped.player = nullptr;
                    stopped.output = nullptr;
                }
                // Reported whether the stop came from stopSfx, the end of a non-looping pass or
                // the error handler.
                emit sfxFinished(eventId);
                if (manager_)
                    QMetaObject::invokeMethod(manager_, "sfxFinished", Q_ARG(QString, eventId));
            }, Qt::QueuedConnection);
        }
    });
}

bool SfxTestHost::IsReady(const Instance& instance) const
{
    return !instance.file.isEmpty() && QFileInfo(instance.file).isFile();
}

QString SfxTestHost::SummaryOf(const Instance& instance) const
{
    QString source = instance.sfxId;
    for (const auto& candidate : sources_.Sources()) {
        if (candidate.sfxId == instance.sfxId)
            source = candidate.displayName;
    }
    // Linear gain to decibels: 0.5 gives 20·log10(0.5) ≈ -6.0, 1.0 gives 0.0; zero or negative
    // gain, where log10 is undefined, shows as -80.0.
    const double decibels = instance.gain > 0 ? 20.0 * std::log10(instance.gain) : -80.0;
    // For example "Slam (Door Slam, -6.0 dB), loop".
    QString summary = QStringLiteral("%1 (%2, %3 dB)").arg(instance.name, source, QString::number(decibels, 'f', 1));
    if (instance.repeats == -1)
        summary += QStringLiteral(", loop");
    if (!IsReady(instance))
        summary += QStringLiteral(", file missing");
    return summary;
}

// Linear scan returning the first match, or -1, which every caller checks.
int SfxTestHost::RowOf(const QString& eventId) const
{
    for (int i = 0; i < instances_.size(); ++i) {
        if (instances_[i].eventId == eventId)
            return i;
    }
    return -1;
}

int SfxTestHost::RowOfId(int playerId) const
{
    for (int i = 0; i < instances_.size(); ++i) {
        if (instances_[i].id == playerId)
            return i;
    }
    return -1;
}

bool SfxTestHost::IsPlaying(const QString& eventId) const
{
    const int row = RowOf(eventId);
    return row >= 0 && instances_[row].player
        && instances_[row].player->playbackState() == QMediaPlayer::PlayingState;
}

void SfxTestHost::playSfx(const QString& eventId)
{
    const int row = RowOf(eventId);
    if (row < 0)
        return;
    Instance& instance = instances_[row];
    if (!IsReady(instance)) {
        // Never played: the window hears at once that nothing plays.
        qWarning("SfxTestHost: %s has no file to play", qPrintable(eventId));
        // Queued so the finish arrives after playSfx has returned, as a real end would.
        QMetaObject::invokeMethod(this, [this, eventId]() {
            emit sfxFinished(eventId);
            if (manager_)
                QMetaObject::invokeMethod(manager_, "sfxFinished", Q_ARG(QString, eventId));
        }, Qt::QueuedConnection);
        return;
    }
    if (!instance.player)
        MakePlayer(instance);
    // A seek made while it was stopped starts it there.
    if (instance.progress > 0 && instance.progress < 1 && instance.durationSeconds > 0)
        instance.player->setPosition(qint64(instance.progress * instance.durationSeconds * 1000.0));
    instance.player->play();
}

void SfxTestHost::stopSfx(const QString& eventId)
{
    const int row = RowOf(eventId);
    // With no player nothing plays, so no finish is sent.
    if (row < 0 || !instances_[row].player)
        return;
    instances_[row].player->stop();
}

void SfxTestHost::deleteInstance(const QString& eventId)
{
    const int row = RowOf(eventId);
    if (row < 0)
        return;
    // Copied because removeAt ends the element; the player is disconnected before stop, so the
    // stopped-state handler neither runs nor sends a finish of its own.
    Instance instance = instances_[row];
    if (instance.player) {
        instance.player->disconnect(this);
        instance.player->stop();
        instance.player->deleteLater();
        instance.output->deleteLater();
    }
    // Same bracketing order as AddInstance, so both models drop the same row.
    instanceModel_->beginRemoveRows({}, row, row);
    activeModel_->beginRemoveRows({}, row, row);
    instances_.removeAt(row);
    activeModel_->endRemoveRows();
    instanceModel_->endRemoveRows();
    // The window may still hold the id as playing.
    if (manager_)
        QMetaObject::invokeMethod(manager_, "sfxFinished", Q_ARG(QString, eventId));
}

void SfxTestHost::seek(int playerId, double position)
{
    const int row = RowOfId(playerId);
    if (row < 0)
        return;
    Instance& instance = instances_[row];
    // Progress 0.5 of 3.2 s seeks to 1600 ms; without a player the stored fraction is what the
    // next playSfx starts from.
    instance.progress = std::clamp(position, 0.0, 1.0);
    if (instance.player)
        instance.player->setPosition(qint64(instance.progress * instance.durationSeconds * 1000.0));
}

// Runs on each timer tick and on each player stop.
void SfxTestHost::PollProgress()
{
    bool anyPlaying = false;
    for (int row = 0; row < instances_.size(); ++row) {
        Instance& instance = instances_[row];
        if (!instance.player)
            continue;
        const bool playing = instance.player->playbackState() == QMediaPlayer::PlayingState;
        anyPlaying = anyPlaying || playing;
        const qint64 duration = instance.player->duration();
        // A paused or stopped player, or one whose length is not known, keeps its last progress.
        if (!playing || duration <= 0)
            continue;
        // Position 1500 ms of 3000 ms gives 0.5; dataChanged is sent only when the value moves.
        const double progress = std::clamp(double(instance.player->position()) / double(duration), 0.0, 1.0);
        if (progress != instance.progress) {
            instance.progress = progress;
            RowChanged(row, {}, {ActiveAudioModel::ProgressRole});
        }
    }
    // The next PlayingState restarts the timer.
    if (!anyPlaying)
        progressTimer_.stop();
}

void SfxTestHost::RowChanged(int row, const QList<int>& instanceRoles, const QList<int>& activeRoles)
{
    // An empty role list sends no signal for that model; the handlers in MakePlayer pass none for
    // the instance model.
    if (!instanceRoles.isEmpty())
        emit instanceModel_->dataChanged(instanceModel_->index(row), instanceModel_->index(row), instanceRoles);
    if (!activeRoles.isEmpty())
        emit activeModel_->dataChanged(activeModel_->index(row), activeModel_->index(row), activeRoles);
}

} // namespace zarn::testing
