/*
 * Packs a show folder into a new server root, and copies a folder of sound effects next to a
 * manifest of their sizes and SHA-256 sums. A Qt controller holds the settings a UI binds to.
 * package and packageSfx copy those settings into a job, and Start runs one job at a time on a
 * worker thread. The job's text comes back to the GUI thread through a queued call, and Finish
 * shows it as the message body. Failures come back as text beginning "Error: ". A directory
 * watcher keeps the list of the source folder's MIDI files current.
 */
#include "PackagerController.h"

#include "HexText.h"
#include "ShowRootPacker.h"
#include "TwoFishCipher.h"
#include "zarn_core/AtomicFile.h"
#include "zarn_core/ShowCredential.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QRegularExpression>

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <vector>

#ifndef CORVANE_PACKAGER_VERSION
// Version text used when the build defines none.
#define CORVANE_PACKAGER_VERSION "0.0.0"
#endif

namespace zarn::tools {
namespace {

namespace fs = std::filesystem;

fs::path PathOf(const QString& text)
{
    return fs::path(text.toStdString());
}

QString Error(const QString& reason)
{
    return QStringLiteral("Error: ") + reason;
}

// Matched as the packers match them, case and all: a "PAGE7.PNG" is no page to them, and an
// "X.LOGDATA" no change log, so counting or naming them here would promise what is not packed.
QStringList EntriesWithSuffixes(const QString& folder, const QStringList& patterns)
{
    QDir dir(folder);
    // Readable leaves out files the process cannot read, and names come back sorted. Leading-dot
    // names are then removed on every platform, so the count and the names match what is reported.
    QStringList names = dir.entryList(patterns, QDir::Files | QDir::Readable | QDir::CaseSensitive, QDir::Name);
    names.removeIf([](const QString& name) { return name.startsWith(QLatin1Char('.')); });
    return names;
}

// Every regular file under the folder, counted with its size.
void Measure(const QString& folder, qint64& files, qint64& bytes)
{
    // Both outputs are reset first, so the caller's values do not matter. Hidden files are counted
    // and subfolders are walked, but folders themselves add nothing.
    files = 0;
    bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++files;
        bytes += it.fileInfo().size();
    }
}

// Returns 32 fresh random bytes as hex text. It is used only when the show folder has no
// credential or its hash is empty.
std::string NewAuthHash()
{
    return zarn_sec::ToHex(zarn_sec::RandomBytes(32));
}

} // namespace

QString PackagerController::ShowIdOf(const QString& showName)
{
    // Accented letters keep their base letter ("Ñandú" is "nandu"); letters of other scripts
    // have none in a-z and drop out.
    QString id = showName.normalized(QString::NormalizationForm_KD).toLower();
    // After compatibility decomposition "é" is "e" followed by a non-spacing accent, and removing
    // marks leaves the "e".
    id.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    // Each run of other characters becomes one hyphen, so "Bar & Grill 2" gives "bar-grill-2". The
    // trimming below turns " Show! " into "show". A name with no a-z or 0-9 ends empty, which
    // PackShow refuses.
    id.replace(others, QStringLiteral("-"));
    while (id.startsWith(QLatin1Char('-')))
        id.remove(0, 1);
    while (id.endsWith(QLatin1Char('-')))
        id.chop(1);
    return id;
}

QString PackShow(const ShowPackageRequest& request)
{
    const QString showId = PackagerController::ShowIdOf(request.name);
    if (showId.isEmpty())
        return Error(QStringLiteral("the show name \"%1\" has no letter a-z or digit 0-9 to make a show id of.").arg(request.name));
    if (request.sourceDirectory.isEmpty())
        return Error(QStringLiteral("no source directory was given."));
    const QFileInfo source(request.sourceDirectory);
    if (!source.isDir())
        return Error(QStringLiteral("the source directory %1 does not exist.").arg(request.sourceDirectory));
    // A source folder with no entries at all, apart from . and .., is refused before anything is
    // made.
    if (QDir(request.sourceDirectory).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot))
        return Error(QStringLiteral("the source directory %1 is empty.").arg(request.sourceDirectory));
    if (request.destinationDirectory.isEmpty())
        return Error(QStringLiteral("no destination directory was given."));
    if (!request.imageDirectory.isEmpty() && !QFileInfo(request.imageDirectory).isDir())
        return Error(QStringLiteral("the image directory %1 does not exist.").arg(request.imageDirectory));
    if (!request.soundEffectsDirectory.isEmpty() && !QFileInfo(request.soundEffectsDirectory).isDir())
        return Error(QStringLiteral("the sound effects directory %1 does not exist.").arg(request.soundEffectsDirectory));

    // The root is the destination joined with the show id, for example a show named "My Show" goes
    // to destination/my-show.
    const QString root = QDir(request.destinationDirectory).absoluteFilePath(showId);
    // Anything already at the root, whether a file or a folder, stops the pack.
    if (QFileInfo::exists(root))
        return Error(QStringLiteral("%1 exists already. The packager never replaces a server root, whose shared change "
                                    "logs may live only there: move it away or choose another destination.")
                         .arg(root));

    QStringList warnings;
    std::vector<LeftOutFile> leftOut;
    ShowRootOptions options;
    options.showFolder = PathOf(request.sourceDirectory);
    options.outputRoot = PathOf(root);
    options.showId = showId.toStdString();
    options.showName = request.name.toStdString();
    int pages = 0;
    // Without an image folder the pack goes ahead with a warning and the page count stays 0.
    // Otherwise the count uses the same case-sensitive *.png match the packer uses.
    if (request.imageDirectory.isEmpty()) {
        warnings << QStringLiteral("Warning: no image directory was given, so the show has no score.");
    } else {
        options.pagesFolder = PathOf(request.imageDirectory);
        pages = EntriesWithSuffixes(request.imageDirectory, {QStringLiteral("*.png")}).size();
    }
    if (!request.soundEffectsDirectory.isEmpty())
        options.sfxFolder = PathOf(request.soundEffectsDirectory);
    // Only *.logdata names are found. With advanced features on, each is passed to the packer by
    // bare file name as a log to encipher.
    const QStringList logs = EntriesWithSuffixes(request.sourceDirectory, {QStringLiteral("*.logdata")});
    if (logs.isEmpty())
        warnings << QStringLiteral("Warning: the source directory holds no change log.");
    if (request.advancedFeatures) {
        for (const QString& log : logs)
            options.encipheredLogs.push_back(log.toStdString());
    }

    try {
        const auto credential = cmn::ShowCredential::TryReadFromFolder(options.showFolder);
        options.authHash = credential && !credential->authHash.empty() ? credential->authHash : NewAuthHash();
        // The destination is made only after every check passes and the credential has been read.
        if (!QDir().mkpath(request.destinationDirectory))
            return Error(QStringLiteral("the destination directory %1 cannot be made.").arg(request.destinationDirectory));
        // Pack returns the files it left out. Any exception from reading the credential or from
        // packing becomes a single error text.
        leftOut = ShowRootPacker::Pack(options);
    } catch (const std::exception& error) {
        return Error(QString::fromStdString(error.what()));
    }

    qint64 files = 0;
    qint64 bytes = 0;
    // Counts come from what is on disk under the root after packing, not from the packer. Sizes
    // show in MB to one decimal, so 3670016 bytes reads as 3.5 MB.
    Measure(root, files, bytes);
    QStringList lines;
    lines << QStringLiteral("Packed %1 into %2: %3 files, %4 MB, score of %5 pages.")
                 .arg(request.name, root)
                 .arg(files)
                 .arg(QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1))
                 .arg(pages);
    lines << warnings;
    // What the show folder held that the root does not, as show_packer says it: nothing goes
    // missing unsaid.
    for (const auto& file : leftOut) {
        lines << QStringLiteral("Left out: %1's %2: %3")
                     .arg(QString::fromStdString(file.folder), QString::fromStdString(file.path),
                          QString::fromStdString(file.why));
    }
    // The summary line comes first, then the warnings, then one line per left-out file.
    return lines.join(QLatin1Char('\n'));
}

QString PackSoundEffects(const QString& sourceDirectory, const QString& destinationDirectory)
{
    // An empty path is refused here, as is a path that is not a folder.
    if (sourceDirectory.isEmpty() || !QFileInfo(sourceDirectory).isDir())
        return Error(QStringLiteral("the SFX source directory \"%1\" does not exist.").arg(sourceDirectory));
    if (destinationDirectory.isEmpty())
        return Error(QStringLiteral("no SFX destination directory was given."));
    // Any case of the suffix counts, so the names are filtered here rather than by pattern.
    QStringList audio;
    QDir source(sourceDirectory);
    for (const QString& name : source.entryList(QDir::Files | QDir::Readable, QDir::Name)) {
        const QString suffix = QFileInfo(name).suffix().toLower();
        // The suffix is lowercased, so "A.WAV" and "b.ogg" both count. completeBaseName-style
        // suffix means "x.tar.wav" counts as wav, and dotfiles are skipped.
        if (!name.startsWith(QLatin1Char('.')) && (suffix == QLatin1String("wav") || suffix == QLatin1String("ogg")))
            audio << name;
    }
    if (audio.isEmpty())
        return Error(QStringLiteral("%1 holds no .wav or .ogg file.").arg(sourceDirectory));

    QStringList ids;
    for (const QString& name : std::as_const(audio)) {
        // completeBaseName drops only the last suffix, so "hit.wav" and "hit.ogg" share the id
        // "hit". The whole pack is then refused before anything is written.
        const QString id = QFileInfo(name).completeBaseName();
        if (ids.contains(id))
            return Error(QStringLiteral("two files in %1 share the id %2.").arg(sourceDirectory, id));
        ids << id;
    }
    QDir destination(destinationDirectory);
    const QString manifest = destination.filePath(QStringLiteral("sfx.json"));
    QStringList taken;
    // Every clash is gathered so that one error names them all. In that case nothing is made or
    // copied.
    if (QFileInfo::exists(manifest))
        taken << QStringLiteral("sfx.json");
    for (const QString& name : std::as_const(audio)) {
        if (QFileInfo::exists(destination.filePath(name)))
            taken << name;
    }
    if (!taken.isEmpty())
        return Error(QStringLiteral("%1 exists already in %2; nothing was copied.")
                         .arg(taken.join(QStringLiteral(", ")), destinationDirectory));
    if (!QDir().mkpath(destinationDirectory))
        return Error(QStringLiteral("the SFX destination directory %1 cannot be made.").arg(destinationDirectory));

    // Copied under hidden names first; only when every copy and the manifest are whole do the
    // files take their names.
    QStringList partials;
    QStringList placed;
    // Removes every partial copy and every file already renamed into place. It captures both lists
    // by reference, so it acts on their contents at the moment it is called.
    auto rollBack = [&]() {
        for (const QString& path : std::as_const(partials))
            QFile::remove(path);
        for (const QString& path : std::as_const(placed))
            QFile::remove(path);
    };
    QJsonArray effects;
    qint64 total = 0;
    for (const QString& name : std::as_const(audio)) {
        QFile in(source.filePath(name));
        // The partial for "bell.wav" is ".bell.wav.partial" in the destination. NewOnly makes the
        // open fail if that name already exists. The partial is added to the list only after a
        // successful open, so rollBack never removes a file this run did not create.
        const QString partial = destination.filePath(QStringLiteral(".") + name + QStringLiteral(".partial"));
        QFile out(partial);
        if (!in.open(QIODevice::ReadOnly)) {
            rollBack();
            return Error(QStringLiteral("cannot read %1: %2").arg(in.fileName(), in.errorString()));
        }
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            rollBack();
            return Error(QStringLiteral("cannot write %1: %2").arg(partial, out.errorString()));
        }
        partials << partial;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 size = 0;
        while (!in.atEnd()) {
            // Reads 1 MiB blocks, and hashes and counts exactly the bytes written. The manifest's
            // size and sha256 therefore describe the copy.
            const QByteArray block = in.read(1 << 20);
            // An empty block together with a read error ends the loop. The error check after the
            // loop then rolls everything back.
            if (block.isEmpty() && in.error() != QFile::NoError)
                break;
            hash.addData(block);
            size += block.size();
            if (out.write(block) != block.size()) {
                rollBack();
                return Error(QStringLiteral("cannot write %1: %2").arg(partial, out.errorString()));
            }
        }
        if (in.error() != QFile::NoError || !out.flush()) {
            rollBack();
            return Error(QStringLiteral("copying %1 failed.").arg(name));
        }
        out.close();
        total += size;
        QJsonObject entry;
        entry.insert(QStringLiteral("sfxid"), QFileInfo(name).completeBaseName());
        entry.insert(QStringLiteral("displayname"), QFileInfo(name).completeBaseName());
        entry.insert(QStringLiteral("file"), name);
        entry.insert(QStringLiteral("size"), size);
        entry.insert(QStringLiteral("sha256"), QString::fromLatin1(hash.result().toHex()));
        effects.append(entry);
    }
    // partials[i] belongs to audio[i], because each partial was appended in the same order and any
    // failure returned early. A target that appeared since the earlier check stops the placing,
    // and everything is removed.
    for (int i = 0; i < audio.size(); ++i) {
        const QString target = destination.filePath(audio[i]);
        if (QFileInfo::exists(target) || !QFile::rename(partials[i], target)) {
            rollBack();
            return Error(QStringLiteral("cannot place %1 in %2; nothing was copied.").arg(audio[i], destinationDirectory));
        }
        placed << target;
    }
    // The partial names no longer exist after renaming. Clearing the list leaves rollBack removing
    // only the placed files.
    partials.clear();
    QJsonObject document;
    document.insert(QStringLiteral("version"), 1);
    document.insert(QStringLiteral("effects"), effects);
    try {
        // The manifest is written last, so it exists only once every audio file is in place. One
        // that appeared since the first check aborts the pack and removes the placed files.
        if (QFileInfo::exists(manifest))
            throw std::runtime_error("sfx.json appeared in the destination meanwhile");
        zarn::AtomicFile::Write(PathOf(manifest), QJsonDocument(document).toJson().toStdString());
    } catch (const std::exception& error) {
        rollBack();
        return Error(QStringLiteral("cannot write %1: %2").arg(manifest, QString::fromStdString(error.what())));
    }
    return QStringLiteral("Packed %1 sound effects into %2: %3 MB.")
        .arg(audio.size())
        .arg(destinationDirectory)
        .arg(QString::number(double(total) / (1024.0 * 1024.0), 'f', 1));
}

PackagerController::PackagerController(QObject* parent)
    : QObject(parent)
{
    // Any change in the watched source folder reruns RefreshFiles.
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &PackagerController::RefreshFiles);
}

PackagerController::~PackagerController()
{
    // Waits for a worker thread that is still running. Destroying a joinable std::thread would
    // call std::terminate.
    if (worker_.joinable())
        worker_.join();
}

// Each setter takes the member's own type and emits its signal only when the value actually
// changes. Setting an equal value does nothing.
#define CORVANE_SETTER(setter, member, signal)                                                                        \
    void PackagerController::setter(const decltype(member)& value)                                                    \
    {                                                                                                                 \
        if (member == value)                                                                                          \
            return;                                                                                                   \
        member = value;                                                                                               \
        emit signal();                                                                                                \
    }

CORVANE_SETTER(setName, name_, nameChanged)
CORVANE_SETTER(setDestinationDirectory, destinationDirectory_, destinationDirectoryChanged)
CORVANE_SETTER(setImageDirectory, imageDirectory_, imageDirectoryChanged)
CORVANE_SETTER(setSoundEffectsDirectory, soundEffectsDirectory_, soundEffectsDirectoryChanged)
CORVANE_SETTER(setSfxSourceDirectory, sfxSourceDirectory_, sfxSourceDirectoryChanged)
CORVANE_SETTER(setSfxDestinationDirectory, sfxDestinationDirectory_, sfxDestinationDirectoryChanged)
CORVANE_SETTER(setMessageBody, messageBody_, messageBodyChanged)
#undef CORVANE_SETTER

void PackagerController::setSourceDirectory(const QString& value)
{
    if (sourceDirectory_ == value)
        return;
    sourceDirectory_ = value;
    emit sourceDirectoryChanged();
    // Only one folder is watched at a time. The old folder is dropped first, and a path that is
    // not an existing folder is not watched. The file list is still refreshed either way.
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    if (!value.isEmpty() && QFileInfo(value).isDir())
        watcher_.addPath(value);
    RefreshFiles();
}

void PackagerController::setAdvancedFeatures(bool value)
{
    if (advancedFeatures_ == value)
        return;
    advancedFeatures_ = value;
    emit advancedFeaturesChanged();
}

void PackagerController::setMessage(bool value)
{
    if (message_ == value)
        return;
    message_ = value;
    emit messageChanged();
}

QString PackagerController::versionString() const
{
    return QStringLiteral(CORVANE_PACKAGER_VERSION);
}

void PackagerController::RefreshFiles()
{
    QStringList found;
    if (!sourceDirectory_.isEmpty()) {
        // MIDI names match in any suffix case and come back sorted. A missing folder simply yields
        // an empty list.
        for (const QString& name : QDir(sourceDirectory_).entryList(QDir::Files, QDir::Name)) {
            const QString suffix = QFileInfo(name).suffix().toLower();
            if (suffix == QLatin1String("mid") || suffix == QLatin1String("midi"))
                found << name;
        }
    }
    // filesChanged is emitted only when the list differs. Watcher events that leave the MIDI names
    // unchanged therefore emit nothing.
    if (found == files_)
        return;
    files_ = found;
    emit filesChanged();
}

void PackagerController::package()
{
    // The request copies the properties by value, so edits made while the job runs do not reach
    // it.
    ShowPackageRequest request;
    request.name = name_;
    request.sourceDirectory = sourceDirectory_;
    request.destinationDirectory = destinationDirectory_;
    request.imageDirectory = imageDirectory_;
    request.soundEffectsDirectory = soundEffectsDirectory_;
    request.advancedFeatures = advancedFeatures_;
    Start([request]() { return PackShow(request); });
}

void PackagerController::packageSfx()
{
    const QString source = sfxSourceDirectory_;
    const QString destination = sfxDestinationDirectory_;
    Start([source, destination]() { return PackSoundEffects(source, destination); });
}

void PackagerController::Start(std::function<QString()> job)
{
    // busy_ is set here and cleared only in the queued lambda, both on the GUI thread. A request
    // made while busy shows an error and leaves the running job alone.
    if (busy_) {
        Finish(Error(QStringLiteral("a packaging job is still running; wait for it to finish.")));
        return;
    }
    // The previous job has finished, but its thread may still be joinable. Assigning to a joinable
    // std::thread would call std::terminate, so it is joined first.
    if (worker_.joinable())
        worker_.join();
    busy_ = true;
    emit busyChanged();
    worker_ = std::thread([this, job = std::move(job)]() {
        QString body;
        try {
            body = job();
        } catch (const std::exception& error) {
            body = Error(QString::fromStdString(error.what()));
        }
        // The queued call runs the lambda on this object's thread. busy_ and the message
        // properties are therefore touched only there, after the job's text is ready.
        QMetaObject::invokeMethod(this, [this, body]() {
            busy_ = false;
            emit busyChanged();
            Finish(body);
        }, Qt::QueuedConnection);
    });
}

void PackagerController::Finish(const QString& body)
{
    // A result still on show is replaced: the popup shows the newest.
    setMessage(false);
    setMessageBody(body);
    setMessage(true);
}

} // namespace zarn::tools
