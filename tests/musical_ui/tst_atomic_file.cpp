// Every place that replaces a file, made to fail by a file-size limit: the old file must stay
// as it was, no temporary file may stay beside it, and the call must say it failed. A small
// limit is the case that matters: buffered writers only meet it when they flush or close.

#include "zarn_core/AtomicFile.h"

#include "AppSettings.h"
#include "DownloadPlan.h"
#include "ErrorLogWriter.h"
#include "FileSizeLimit.h"
#include "NetworkApiInterface.h"
#include "OscSettings.h"
#include "PerformShowDownload.h"
#include "ServerRootFixture.h"
#include "UploadChangelog.h"
#include "WavFile.h"
#include "ZARNDownloader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include <sys/resource.h>

namespace {

enum class Site {
    Write,
    Stream,
    OscSettings,
    ChangeLogDownload,
    ShowDownload,
    StoredUpload,
    WavFile,
    ErrorLog,
    GeneralSettings,
};

constexpr rlim_t kLimitBytes = 16;

// Every file under the folder with its size and content hash, so a temporary file left
// behind, a new file or a changed one all show.
QStringList Listing(const QString& folder)
{
    QStringList entries;
    // Hidden entries and subfolders are included so a dot-file or a temporary file in a nested
    // folder also changes the listing, while NoDotAndDotDot keeps "." and ".." out of it.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Folders, and any entry that cannot be opened for reading, get the marker "folder" in
        // place of a hash. A link to a file counts as a file here, so the content it points at is
        // hashed. Sixteen hex digits of SHA-256 are enough to tell a changed file.
        const QByteArray hash = it.fileInfo().isFile() && file.open(QIODevice::ReadOnly)
            ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().left(16)
            : QByteArray("folder");
        // Each entry reads like "sub/show.json.tmp-12 1a2b…": the path relative to the folder, so
        // two listings of the same folder compare equal wherever it lives.
        entries << QDir(folder).relativeFilePath(path) + QLatin1Char(' ') + QString::fromLatin1(hash);
    }
    // Sorted so the iterator's order, which the file system decides, never makes two equal
    // listings differ.
    entries.sort();
    return entries;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing target never equals the non-empty
    // old content the tests expect.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void CopyFolder(const QString& from, const QString& to)
{
    // Copies files only, so empty folders are not recreated. QFile::copy will not overwrite an
    // existing file, which means a file already in the destination keeps its own content.
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString copy = QDir(to).filePath(QDir(from).relativeFilePath(path));
        QDir().mkpath(QFileInfo(copy).absolutePath());
        QFile::copy(path, copy);
    }
}

} // namespace

// Lets Site serve as a QTest column type for addColumn<Site> and QFETCH.
Q_DECLARE_METATYPE(Site)

class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Past the limit the kernel sends SIGXFSZ, which would end the test; ignored, the
        // write fails with EFBIG as it would on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
    }

    void streamingWriteReplacesInOnePiece()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("settings.json");
        ServerRootFixture::WriteFile(target, "old");
        // Owner read and write only, a mode a newly created file would not usually get, so the
        // permission check after the commit shows whether the replacement took the old file's
        // mode.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        {
            zarn::AtomicFile file(target.toStdString());
            file.Append("new ");
            file.Append(std::string(100000, 'x'));
            QCOMPARE(ReadAll(target), QByteArray("old")); // nothing shows before the commit
            file.Commit();
            // Once committed the object is spent: a further Append throws instead of reopening or
            // writing to the replaced file.
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, file.Append("more"));
        }
        // The permission check that follows masks with 0x7077. This keeps the owner, group and
        // other bits and drops Qt's User bits, which describe the running user's access rather
        // than the file's mode.
        QCOMPARE(ReadAll(target), "new " + QByteArray(100000, 'x'));
        // The old file's permissions, not the default ones for a new file.
        QCOMPARE(QFile::permissions(target) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
        // With Hidden in the filter, a dot-named temporary file would show up here too. Only the
        // target may remain.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});

        // Not committed: the old file stays and the temporary one goes.
        {
            zarn::AtomicFile file(target.toStdString());
            // No Commit before the object goes out of scope: its destructor must discard the
            // temporary file and leave the target untouched.
            file.Append("abandoned");
        }
        QCOMPARE(ReadAll(target), "new " + QByteArray(100000, 'x'));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});

        // A link keeps pointing at its file, which gets the content.
        const QString link = dir.filePath("link.json");
        QVERIFY(QFile::link(target, link));
        zarn::AtomicFile::Write(link.toStdString(), "through the link");
        // The link is still a link, not replaced by a regular file, and the content landed in the
        // file it points at.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(ReadAll(target), QByteArray("through the link"));
    }

    // Read together, the rows give the rule for a temporary name: a non-empty target name, then
    // ".tmp-" in lower case, then a decimal number from 0 to 4294967295 with no sign and no
    // leading zero. Only the last suffix counts, so "a.tmp-5.tmp-7" matches.
    void temporaryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("temporary");
        QTest::newRow("a log's") << "lanterns-1.1.logdata.tmp-1838176975" << true;
        QTest::newRow("zero") << "show.json.tmp-0" << true;
        QTest::newRow("largest number") << "show.json.tmp-4294967295" << true;
        QTest::newRow("a temporary file's own") << "a.tmp-5.tmp-7" << true;
        QTest::newRow("past 32 bits") << "show.json.tmp-4294967296" << false;
        QTest::newRow("leading zero") << "show.json.tmp-0042" << false;
        QTest::newRow("no number") << "lanterns-1.1.logdata.tmp-" << false;
        QTest::newRow("letters") << "show.json.tmp-12ab" << false;
        QTest::newRow("sign") << "show.json.tmp--12" << false;
        QTest::newRow("another case") << "show.json.TMP-12" << false;
        QTest::newRow("no target name") << ".tmp-12" << false;
        QTest::newRow("another scheme") << "show.json.12.tmp" << false;
        QTest::newRow("plain") << "notes.txt" << false;
    }
    void temporaryNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, temporary);
        QCOMPARE(zarn::AtomicFile::IsTemporaryName(name.toStdString()), temporary);
    }

    // What the writer leaves behind when it is stopped goes; what anybody else put there stays.
    void leftoversGoAndNothingElse()
    {
        QTemporaryDir dir;
        const QDir folder(dir.path());
        const QByteArray content = "foreign\n";
        // Each name breaks one rule of the temporary-name rows, except "sub/show.json.tmp-12". Its
        // name matches but it sits in a subfolder, and the expected result keeps it, so only
        // entries directly in the folder are cleaned.
        const QStringList foreign{"notes.txt", "mon-backup.logdata", "lanterns-1.1.logdata.tmp-",
                                  "show.json.tmp-0042", "show.json.tmp-4294967296", "sub/show.json.tmp-12"};
        for (const QString& name : foreign)
            ServerRootFixture::WriteFile(folder.filePath(name), content);
        // A folder and a link that carry temporary names must both stay: among these, only the two
        // regular files added after the snapshot are expected to go.
        QVERIFY(folder.mkpath("folder.json.tmp-13"));
        QVERIFY(QFile::link(folder.filePath("notes.txt"), folder.filePath("link.json.tmp-14")));
        // Snapshot of everything foreign, taken before the leftovers and the live writer are
        // added. The folder must match it once the live writer's target is deleted again.
        const QStringList others = Listing(dir.path());
        // As a killed writer leaves them (tst_killed_saves kills real ones).
        ServerRootFixture::WriteFile(folder.filePath("lanterns-1.1.logdata.tmp-1838176975"), "half a log");
        // An empty leftover goes too: a writer killed before its first byte leaves such a file.
        ServerRootFixture::WriteFile(folder.filePath("show.json.tmp-0"), "");
        // A writer at work: its file is not a leftover.
        zarn::AtomicFile live(folder.filePath("osc_settings.zarn").toStdString());
        live.Append("settings");
        // Exactly one temporary file belongs to the live writer, and its name passes the same rule
        // as a leftover's. The cleanup must still keep it.
        const QStringList liveFile = folder.entryList({"osc_settings.zarn.tmp-*"}, QDir::Files);
        QCOMPARE(liveFile.size(), 1);
        QVERIFY(zarn::AtomicFile::IsTemporaryName(liveFile.front().toStdString()));

        // RemoveLeftovers hands back the paths it deleted, so the test can check exactly which
        // ones went.
        std::vector<std::filesystem::path> removed = zarn::AtomicFile::RemoveLeftovers(dir.path().toStdString());

        QStringList removedNames;
        for (const auto& path : removed)
            removedNames << QString::fromStdString(path.filename().string());
        removedNames.sort();
        QCOMPARE(removedNames, (QStringList{"lanterns-1.1.logdata.tmp-1838176975", "show.json.tmp-0"}));
        QVERIFY(QFileInfo::exists(folder.filePath(liveFile.front())));
        live.Commit();
        QCOMPARE(ReadAll(folder.filePath("osc_settings.zarn")), QByteArray("settings"));
        // The committed target is removed so that the folder can be compared with the snapshot of
        // foreign files.
        QVERIFY(QFile::remove(folder.filePath("osc_settings.zarn")));
        QCOMPARE(Listing(dir.path()), others);
        // The link with a temporary name still resolves to notes.txt, so neither the link nor its
        // target was touched.
        QCOMPARE(ReadAll(folder.filePath("link.json.tmp-14")), content);

        // A folder that is not there is nothing to clean.
        QVERIFY(zarn::AtomicFile::RemoveLeftovers(folder.filePath("missing").toStdString()).empty());
    }

    void refusedTargets_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder") << "no/such/folder/file.json" << "No such file or directory";
        // "folder" is created as a directory before the write, so the target path names a folder.
        // The reason must mention "directory", as in "Is a directory".
        QTest::newRow("a folder in the way") << "folder" << "directory";
    }
    void refusedTargets()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("folder"));
        const QStringList before = Listing(dir.path());
        const std::string path = dir.filePath(target).toStdString();
        try {
            zarn::AtomicFile::Write(path, "content");
            QFAIL("the write was taken for a success");
        } catch (const zarn::AtomicFileError& error) {
            // The message must name the path, and Reason() must carry the system's own text,
            // matched without regard to case.
            QVERIFY2(QString::fromUtf8(error.what()).contains(QString::fromStdString(path)), error.what());
            QVERIFY2(QString::fromStdString(error.Reason()).contains(reason, Qt::CaseInsensitive), error.what());
        }
        // A refused write must leave nothing behind, not even a temporary file.
        QCOMPARE(Listing(dir.path()), before);
    }

    void failedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<Site>("site");
        QTest::newRow("AtomicFile::Write") << Site::Write;
        QTest::newRow("AtomicFile streaming") << Site::Stream;
        QTest::newRow("OSC settings") << Site::OscSettings;
        QTest::newRow("change-log download") << Site::ChangeLogDownload;
        QTest::newRow("show download") << Site::ShowDownload;
        QTest::newRow("server's stored upload") << Site::StoredUpload;
        QTest::newRow("WAV file") << Site::WavFile;
        QTest::newRow("error log") << Site::ErrorLog;
        QTest::newRow("general settings") << Site::GeneralSettings;
    }
    void failedWriteKeepsTheOldFile()
    {
        QFETCH(Site, site);
        ServerRootFixture root;
        QVERIFY(root.IsValid());
        QTemporaryDir dir;
        QString folder = dir.path();
        QString target = dir.filePath("target");
        // 39 bytes, written before the limit is set. A site that truncated or rewrote the target
        // in place would leave something other than this content.
        const QByteArray old = "the old content, longer than the limit\n";

        // Each site: its files prepared without the limit, then the call, which returns the
        // failure it reported in its own way (empty when it claimed success).
        std::function<std::string()> call;
        switch (site) {
        case Site::Write:
            call = [&] {
                zarn::AtomicFile::Write(target.toStdString(), "the new content, longer than the limit");
                return std::string();
            };
            break;
        case Site::Stream:
            call = [&] {
                zarn::AtomicFile file(target.toStdString());
                // 64 chunks of 1024 bytes, 65536 in all, far beyond the 16-byte limit.
                for (int chunk = 0; chunk < 64; ++chunk)
                    file.Append(std::string(1024, 'n'));
                file.Commit();
                return std::string();
            };
            break;
        case Site::OscSettings:
            call = [&] {
                std::string error;
                return zarn::osc::WriteOscSettings(zarn::osc::OscSettings(false, 9000), target.toStdString(), &error)
                    ? std::string()
                    : error;
            };
            break;
        case Site::ChangeLogDownload: {
            // The link is fetched here, before the limit, so only the download itself runs under
            // it.
            zarn::networking::NetworkApiInterface api(root.FileBase().toStdString());
            api.SetCredential(ServerRootFixture::kAuth, 0);
            const auto link = api.GetChangelogLinkByVersion(1, 0);
            QVERIFY(link.data);
            // link and extra are copied into the lambda because the local link object ends with
            // this case's block. Capturing it by reference would leave the lambda pointing at a
            // destroyed object.
            call = [&, link = link.data->link, extra = link.data->extra] {
                // Download returns nothing the test checks, so its failure must arrive as an
                // exception.
                zarn::networking::ZARNDownloader().Download(link, target.toStdString(), extra, {}, {});
                return std::string();
            };
            break;
        }
        case Site::ShowDownload: {
            // A complete show but for one file whose content differs: the plan fetches it alone.
            CopyFolder(root.ShowFile(QString()), folder);
            ServerRootFixture::WriteFile(QDir(folder).filePath("demo-1.0.logdata"), root.PlainLog(1, 0));
            target = QDir(folder).filePath("AlbumArtwork.jpg");
            zarn::networking::NetworkApiInterface api(root.FileBase().toStdString());
            api.SetCredential(ServerRootFixture::kAuth, 1);
            const auto files = api.GetAllShowFiles();
            QVERIFY(files.data);
            ServerRootFixture::WriteFile(target, old);
            auto plan = zarn::networking::ValidateDownloadPlan(zarn::networking::GetDownloadPlan(*files.data),
                                                                folder.toStdString());
            QCOMPARE(plan->size(), std::size_t(1));
            // std::function needs a copyable callable, so the move-only plan is carried in a
            // shared_ptr.
            call = [plan = std::shared_ptr(std::move(plan))] {
                zarn_download::PerformShowDownload(ServerRootFixture::kAuth, nullptr, nullptr, "", 1, plan.get());
                return std::string();
            };
            break;
        }
        case Site::StoredUpload: {
            // The server keeps every version once, so there is no old file: none may appear.
            folder = root.LogFolder();
            target = QDir(folder).filePath("demo-3.0.logdata");
            const QString show = dir.filePath("show");
            ServerRootFixture::WriteFile(QDir(show).filePath("demo-3.0.logdata"), root.PlainLog(3, 0));
            // show is copied into the lambda because it is local to this case's block.
            call = [&, show] {
                std::string error;
                return zarn::networking::UploadChangelogTo(root.FileBase().toStdString(), ServerRootFixture::kAccount,
                                                           "demo-3.0.logdata", 3, 0, ServerRootFixture::kAuth,
                                                           show.toStdString(), 1, &error)
                    ? std::string()
                    : error;
            };
            break;
        }
        case Site::WavFile:
            call = [&] {
                // 100 mono samples of 16 bits make 200 bytes of sample data alone, well past the
                // limit.
                zarn::audio::WavFile::Save(target.toStdString(), 8000, 1, std::vector<int16_t>(100, 7));
                return std::string();
            };
            break;
        case Site::ErrorLog:
            call = [&] {
                ErrorLogWriter::WriteFile(target.toStdString(), std::runtime_error("the show stopped"), "Corvane",
                                          "1.0");
                return std::string();
            };
            break;
        case Site::GeneralSettings:
            call = [&] {
                zarn::AppSettings settings(std::make_unique<QSettings>(target, QSettings::IniFormat));
                // A 256-character device string makes sure the saved settings exceed the limit.
                settings.SetDefaultOutputDeviceString(QString(256, QLatin1Char('d')));
                return settings.Save() ? std::string() : std::string("not saved");
            };
            break;
        }
        // ShowDownload has already written its old target, and StoredUpload has none, so both are
        // skipped here.
        if (site != Site::StoredUpload && site != Site::ShowDownload)
            ServerRootFixture::WriteFile(target, old);
        // Snapshot taken with the old target in place, before the limit applies.
        const QStringList before = Listing(folder);

        std::string failure;
        {
            // The limit is set only here, around the call. Everything prepared above ran without
            // it.
            FileSizeLimit limit(kLimitBytes);
            QVERIFY(limit.IsSet());
            try {
                // A site may report its failure as a returned message or as an exception; both end
                // in failure.
                failure = call();
            } catch (const std::exception& error) {
                failure = error.what();
            }
        }

        QVERIFY2(!failure.empty(), "the failed write was reported as a success");
        // StoredUpload has no old target to compare. For it, only the listing check applies: no
        // file may appear in the log folder.
        if (site != Site::StoredUpload)
            QCOMPARE(ReadAll(target), old);
        QCOMPARE(Listing(folder), before);
    }
};

CORVANE_GUILESS_TEST_CLASS(TestAtomicFile)
#include "tst_atomic_file.moc"
