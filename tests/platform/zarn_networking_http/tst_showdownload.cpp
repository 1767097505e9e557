#include "CapturedStream.h"
#include "DownloadPlan.h"
#include "FileSizeLimit.h"
#include "NetworkApiInterface.h"
#include "PerformShowDownload.h"
#include "ReferenceServerProcess.h"
#include "Served.h"
#include "ServerRootFixture.h"
#include "Sha256.h"
#include "TestFiles.h"

#include "zarn_core/AtomicFile.h"
#include "zarn_core/FetchTemporary.h"
#include "zarn_core/LogLineage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <atomic>
#include <csignal>
#include <limits>
#include <map>
#include <optional>
#include <thread>


using namespace zarn::networking;
using zarn_download::DownloadException;
using zarn_download::PerformShowDownload;

Q_DECLARE_METATYPE(DownloadException::Kind)

namespace {

std::unique_ptr<DownloadPlan> PlanFor(const QString& base, const QString& showFolder)
{
    NetworkApiInterface api(base.toStdString());
    api.SetCredential(ServerRootFixture::kAuth, 1);
    auto files = api.GetAllShowFiles();
    if (!files.data) {
        qWarning("file list failed: %s", files.message.c_str());
        return nullptr;
    }
    return ValidateDownloadPlan(GetDownloadPlan(*files.data), showFolder.toStdString());
}

// Everything a download reported, as the download window's controller would see it.
struct Recorder {
    std::vector<std::string> statuses;
    std::vector<std::string> errors;
    std::vector<int32_t> expectedTotals;
    std::map<std::string, std::pair<uint64_t, uint64_t>> lastProgress;
    bool progressWentBack = false;
    std::function<void(const std::string&, uint64_t)> onProgress;

    std::shared_ptr<DownloadCallbacks> Callbacks()
    {
        auto callbacks = std::make_shared<DownloadCallbacks>();
        callbacks->status = [this](const std::string& text) { statuses.push_back(text); };
        callbacks->statusReport = [this](const std::string& text) { statuses.push_back(text); };
        callbacks->progress = [this](const std::string& name, uint64_t received, uint64_t total) {
            auto& last = lastProgress[name];
            progressWentBack |= received < last.first;
            last = {received, total};
            if (onProgress) onProgress(name, received);
        };
        callbacks->expectedTotal = [this](int32_t total) { expectedTotals.push_back(total); };
        callbacks->error = [this](const std::string& text) { errors.push_back(text); };
        return callbacks;
    }
};

// Downloads `plan` as the launcher's worker does, and returns what the download said on
// standard error meanwhile.
QString DownloadSaying(DownloadPlan& plan, Recorder& recorder)
{
    std::atomic<bool> cancel{false};
    CapturedStderr console;
    PerformShowDownload(ServerRootFixture::kAuth, recorder.Callbacks(), &cancel, "", 1, &plan);
    return QString::fromStdString(console.Text());
}

// Temporary files a download left beside its destinations, of any naming it ever used: the
// file writer's, a change log's fetch temporary, the old ".part".
QStringList LeftoverParts(const QString& folder)
{
    const QString marker = QString::fromLatin1(zarn::AtomicFile::kTemporaryMarker.data(),
                                               qsizetype(zarn::AtomicFile::kTemporaryMarker.size()));
    QStringList parts;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".part")) || it.fileName().contains(marker)
            || CL::FetchTemporary::IsName(it.fileName().toStdString())) {
            parts << path;
        }
    }
    return parts;
}

// Every entry directly in the show folder but the lineage record: a file's bytes,
// "(folder)", or "(link to x)".
QMap<QString, QByteArray> ShowFolderEntries(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == QLatin1String(cmn::LogLineage::kFileName)) continue;
        if (entry.isSymLink()) {
            entries[entry.fileName()] = "(link to " + entry.symLinkTarget().toUtf8() + ")";
        } else if (entry.isDir()) {
            entries[entry.fileName()] = "(folder)";
        } else {
            entries[entry.fileName()] = ReadAll(entry.filePath());
        }
    }
    return entries;
}

// The server root's file list as a server might send it: show.json, then a "LOG" named `name`
// and listed as `version` whose bytes are the root's change log 1.0.
ShowFileList ListWithLog(const ServerRootFixture& root, const QString& name, const QString& version)
{
    ShowFileList list;
    list.baseUrl = root.FileBase().toStdString();
    list.record.id = "demo";
    const QString show = root.ShowFile("show.json");
    list.files.push_back({"SHOW", "show.json", uint64_t(QFileInfo(show).size()), Sha256::OfFile(show).toStdString(),
                          0, 0, "/files/show.json"});
    const QString log = QDir(root.LogFolder()).filePath("demo-1.0.logdata");
    list.files.push_back({"LOG", name.toStdString(), uint64_t(QFileInfo(log).size()), Sha256::OfFile(log).toStdString(),
                          version.section('.', 0, 0).toInt(), version.section('.', 1, 1).toInt(),
                          "/changelogs/1.0/file"});
    return list;
}

// What the record beside the logs says `name` descends from; "none" when unknown.
QString RecordedBase(const QString& showFolder, const char* name)
{
    const std::optional<cmn::ZARNVersion> base = cmn::LogLineage(showFolder.toStdString()).BaseOf(name);
    return base ? QString::fromStdString(base->GetAsString()) : QStringLiteral("none");
}

} // namespace

class ShowDownloadTest : public QObject {
    Q_OBJECT

private slots:
    void planValidation()
    {
        ServerRootFixture root;
        QTemporaryDir show;
        auto plan = PlanFor(root.FileBase(), show.path());
        QVERIFY(plan);
        QCOMPARE(plan->size(), std::size_t(5)); // an empty folder lacks everything
        for (const auto& entry : *plan) {
            QVERIFY(QDir::isAbsolutePath(QString::fromStdString(entry.destination)));
            QVERIFY(QString::fromStdString(entry.destination).startsWith(show.path()));
        }
        QCOMPARE(plan->record.folder, QDir(show.path()).dirName().toStdString());

        // A correct file is not fetched again; one of the right size but other content is;
        // the change log counts as present when any local file has its version.
        QFile::copy(root.ShowFile("show.json"), QDir(show.path()).filePath("show.json"));
        ServerRootFixture::WriteFile(QDir(show.path()).filePath("AlbumArtwork.jpg"), ServerRootFixture::Pattern(5000, 99));
        ServerRootFixture::WriteFile(QDir(show.path()).filePath("credential.json"), "{}");
        ServerRootFixture::WriteFile(QDir(show.path()).filePath("edited-1.0.logdata"), "{}");
        plan = PlanFor(root.FileBase(), show.path());
        QStringList kept;
        for (const auto& entry : *plan) kept << QString::fromStdString(entry.path);
        kept.sort();
        QCOMPARE(kept, (QStringList{"AlbumArtwork.jpg", "audio/song 1.wav", "credential.json"}));

        // A plan carrying a name that would leave the folder is refused as a whole.
        auto evil = std::make_unique<DownloadPlan>();
        evil->entries.push_back({"SHOW", 0, 0, "fine.json", 1, std::string(64, 'a'), "", ""});
        evil->entries.push_back({"SHOW", 0, 0, "../escape.json", 1, std::string(64, 'a'), "", ""});
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ValidateDownloadPlan(std::move(evil), show.path().toStdString()));
    }

    // What a "LOG" name reads as and what the list gives it must agree, or the entry passes for
    // a version it is not.
    void misnamedLog_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("misnamed");
        QTest::newRow("its own version") << "LOG" << "lanterns-3.0.logdata" << 3 << 0 << false;
        QTest::newRow("a copy mark, its own version") << "LOG" << "lanterns~2-3.1.logdata" << 3 << 1 << false;
        QTest::newRow("another major") << "LOG" << "lanterns-3.0.logdata" << 2 << 0 << true;
        QTest::newRow("another minor") << "LOG" << "lanterns-3.0.logdata" << 3 << 1 << true;
        QTest::newRow("no version in the name") << "LOG" << "notes.txt" << 1 << 0 << true;
        QTest::newRow("the extension in capitals") << "LOG" << "lanterns-3.0.LOGDATA" << 3 << 0 << true;
        QTest::newRow("not a log") << "SHOW" << "lanterns-3.0.logdata" << 2 << 0 << false;
    }
    void misnamedLog()
    {
        QFETCH(QString, kind);
        QFETCH(QString, path);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, misnamed);
        DownloadPlanEntry entry;
        entry.kind = kind.toStdString();
        entry.path = path.toStdString();
        entry.major = major;
        entry.minor = minor;
        QCOMPARE(IsMisnamedLog(entry), misnamed);
    }

    // The start-up download never replaces a local change-log file, and a "LOG" entry whose name
    // is not one of the version the list gives it is refused before anything is written, with
    // the name and both versions said. A file the download places is recorded as its server
    // version; a file already here gets no record from it.
    void logEntryNeverReplacesALocalFile_data()
    {
        QTest::addColumn<QString>("listedName");    // the LOG entry's name in the list
        QTest::addColumn<QString>("listedVersion"); // and the version the list gives it
        QTest::addColumn<QString>("local");         // what the folder holds: "name=bytes" ("server": the
                                                    // server's bytes), "name/" a folder, "name->target" a link
        QTest::addColumn<bool>("afterPlan");        // made after the plan (as by another program meanwhile)
        QTest::addColumn<QString>("refusal");       // what the refusal says after the name; empty: none
        QTest::addColumn<QString>("placedAs");      // where the server's bytes land; empty: nowhere new

        QTest::newRow("misnamed, over a local log of its name")
            << "lanterns-3.0.logdata" << "2.0" << "lanterns-3.0.logdata=local edits" << false
            << "change log version 2.0 but its name says version 3.0" << "";
        QTest::newRow("misnamed, nothing here")
            << "lanterns-3.0.logdata" << "2.0" << "" << false
            << "change log version 2.0 but its name says version 3.0" << "";
        QTest::newRow("misnamed, a log of the listed version here")
            << "lanterns-3.0.logdata" << "2.0" << "demo-2.0.logdata=local edits" << false
            << "change log version 2.0 but its name says version 3.0" << "";
        QTest::newRow("a name of no version")
            << "notes.txt" << "1.0" << "" << false << "change log version 1.0 but its name is not a change-log name"
            << "";
        QTest::newRow("named, nothing here") << "demo-1.0.logdata" << "1.0" << "" << false << "" << "demo-1.0.logdata";
        QTest::newRow("named, its version here under another name")
            << "demo-1.0.logdata" << "1.0" << "edited-1.0.logdata=local edits" << false << "" << "";
        QTest::newRow("named, its name here with other bytes")
            << "demo-1.0.logdata" << "1.0" << "demo-1.0.logdata=local edits" << true << "" << "demo~2-1.0.logdata";
        QTest::newRow("named, its name here with the same bytes")
            << "demo-1.0.logdata" << "1.0" << "demo-1.0.logdata=server" << true << "" << "";
        QTest::newRow("named, its name and the first copy's taken")
            << "demo-1.0.logdata" << "1.0" << "demo-1.0.logdata=local edits,demo~2-1.0.logdata=more edits" << true
            << "" << "demo~3-1.0.logdata";
        QTest::newRow("named, a folder of its name")
            << "demo-1.0.logdata" << "1.0" << "demo-1.0.logdata/" << false << "" << "demo~2-1.0.logdata";
        QTest::newRow("named, a dangling link of its name")
            << "demo-1.0.logdata" << "1.0" << "demo-1.0.logdata->nowhere-1.0.logdata" << false << ""
            << "demo~2-1.0.logdata";
    }
    void logEntryNeverReplacesALocalFile()
    {
        QFETCH(QString, listedName);
        QFETCH(QString, listedVersion);
        QFETCH(QString, local);
        QFETCH(bool, afterPlan);
        QFETCH(QString, refusal);
        QFETCH(QString, placedAs);
        ServerRootFixture root;
        const QByteArray server = ReadAll(QDir(root.LogFolder()).filePath("demo-1.0.logdata"));
        QVERIFY(!server.isEmpty());
        QTemporaryDir show;
        const QDir folder(show.path());
        const auto makeLocal = [&] {
            for (const QString& item : local.split(',', Qt::SkipEmptyParts)) {
                if (item.endsWith('/')) {
                    QVERIFY(folder.mkpath(item.chopped(1)));
                } else if (item.contains("->")) {
                    QVERIFY(QFile::link(item.section("->", 1), folder.filePath(item.section("->", 0, 0))));
                } else {
                    const QString bytes = item.section('=', 1);
                    Write(folder.filePath(item.section('=', 0, 0)), bytes == "server" ? server : bytes.toUtf8());
                }
            }
        };
        if (!afterPlan) makeLocal();
        auto plan = ValidateDownloadPlan(GetDownloadPlan(ListWithLog(root, listedName, listedVersion)),
                                         show.path().toStdString());
        if (afterPlan) makeLocal();
        const QMap<QString, QByteArray> before = ShowFolderEntries(show.path());

        Recorder recorder;
        std::atomic<bool> cancel{false};
        std::optional<QString> refused;
        try {
            PerformShowDownload(ServerRootFixture::kAuth, recorder.Callbacks(), &cancel, "", 1, plan.get());
        } catch (const DownloadException& error) {
            refused = QString::fromUtf8(error.what());
            QCOMPARE(error.GetKind(), DownloadException::Kind::Other);
        }

        if (!refusal.isEmpty()) {
            QVERIFY2(refused, "the download reported success");
            QCOMPARE(*refused, "Download of " + listedName + " failed: refused, the server lists it as " + refusal
                                   + "; nothing was downloaded");
            // Refused before anything was written: show.json, listed first, too.
            QCOMPARE(ShowFolderEntries(show.path()), before);
            QVERIFY(recorder.expectedTotals.empty());
            QVERIFY(!QFileInfo::exists(folder.filePath(QLatin1String(cmn::LogLineage::kFileName))));
        } else {
            QVERIFY2(!refused, qPrintable(refused.value_or(QString())));
            QMap<QString, QByteArray> expected = before;
            expected["show.json"] = ReadAll(root.ShowFile("show.json"));
            if (!placedAs.isEmpty()) expected[placedAs] = server;
            // Every local file stays byte for byte; the server's bytes land only where said.
            QCOMPARE(ShowFolderEntries(show.path()), expected);
            QCOMPARE(RecordedBase(show.path(), placedAs.toUtf8().constData()),
                     placedAs.isEmpty() ? QStringLiteral("none") : listedVersion);
            for (auto it = before.cbegin(); it != before.cend(); ++it) {
                QCOMPARE(RecordedBase(show.path(), it.key().toUtf8().constData()), QStringLiteral("none"));
            }
        }
        QVERIFY(LeftoverParts(show.path()).isEmpty());
    }

    // What the program keeps for itself in a show folder, and a change log under another kind
    // of entry, is never written by the start-up download: such an entry is left out, named on
    // the console, and the rest of the show downloads. A root packed from an operator's own
    // folder before the packer left them out lists them as plain show files. Both ways in are
    // tried: the plan as ValidateDownloadPlan leaves it, and a plan that still holds the entry.
    // An own name as a folder on the way is as much in the way: made, the folder would stand
    // where the program writes its own file, or fail every start where that file is.
    void ownFilesAreNeverWritten_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        // The own name the entry's path reaches first: the whole path, or a folder on the way.
        QTest::addColumn<QString>("ownName");
        QTest::addColumn<bool>("localFile"); // the show folder has a file at ownName
        const struct {
            const char* kind;
            const char* name;
            const char* ownName = nullptr; // the name itself
        } entries[] = {
            {"SHOW", "loglineage.json"},
            {"SHOW", "LogLineage.JSON"},
            {"SHOW", "outputpathdevices.json"},
            {"ART", "outputpathdevices.json.broken-20261214-101010"},
            {"SHOW", "x-3.0.logdata"},
            {"AUDIO", "x-3.0.logdata"},
            {"SHOW", "X-3.0.LOGDATA"},
            {"SHOW", "notes.logdata"},
            {"SHOW", "audio/y-1.0.logdata"},
            {"SHOW", "show.json.tmp-12"},
            {"SHOW", ".x-3.0.logdata.fetch-0123abcd"},
            {"SHOW", "loglineage.json/x", "loglineage.json"},
            {"AUDIO", "LogLineage.JSON/x.wav", "LogLineage.JSON"},
            {"SHOW", "outputpathdevices.json/x", "outputpathdevices.json"},
            {"SHOW", "x-3.0.logdata/x", "x-3.0.logdata"},
            {"ART", "audio/Lanterns-5.0.LogData/x/y.png", "audio/Lanterns-5.0.LogData"},
        };
        for (const auto& entry : entries) {
            for (const bool local : {true, false}) {
                QTest::addRow("%s %s, %s", entry.kind, entry.name, local ? "a local file" : "none here")
                    << entry.kind << entry.name << (entry.ownName ? entry.ownName : entry.name) << local;
            }
        }
    }
    void ownFilesAreNeverWritten()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, ownName);
        QFETCH(bool, localFile);
        ServerRootFixture root;
        // Served for real, so that an entry taken in would be written, not fail.
        const QByteArray served = R"({"from":"the server root"})";
        ServerRootFixture::WriteFile(root.ShowFile(name), served);
        const QString show = root.ShowFile("show.json");
        ShowFileList list;
        list.baseUrl = root.FileBase().toStdString();
        list.record.id = "demo";
        list.files.push_back({"SHOW", "show.json", uint64_t(QFileInfo(show).size()), Sha256::OfFile(show).toStdString(),
                              0, 0, ""});
        list.files.push_back({kind.toStdString(), name.toStdString(), uint64_t(served.size()),
                              QCryptographicHash::hash(served, QCryptographicHash::Sha256).toHex().toStdString(), 0,
                              0, ""});

        for (const bool byHand : {false, true}) {
            QTemporaryDir folder;
            const QString local = QDir(folder.path()).filePath(name);
            const QString localOwn = QDir(folder.path()).filePath(ownName);
            const QByteArray mine = R"({"from":"this machine"})";
            if (localFile) {
                QVERIFY(QDir().mkpath(QFileInfo(localOwn).absolutePath()));
                Write(localOwn, mine);
            }
            std::unique_ptr<DownloadPlan> plan;
            QString saidByPlan;
            {
                CapturedStderr console;
                plan = ValidateDownloadPlan(GetDownloadPlan(list), folder.path().toStdString());
                saidByPlan = QString::fromStdString(console.Text());
            }
            const std::size_t planned = plan->size();
            if (byHand && planned == 1) {
                DownloadPlanEntry own = GetDownloadPlan(list)->entries.back();
                own.destination = QDir::cleanPath(local).toStdString();
                plan->entries.push_back(own);
            }
            Recorder recorder;
            QString saidByDownload;
            try {
                saidByDownload = DownloadSaying(*plan, recorder);
            } catch (const DownloadException& error) {
                // Taken in, a folder entry fails on the own file it meets: the start that fails.
                QFAIL(error.what());
            }

            if (localFile) {
                QVERIFY2(QFileInfo(localOwn).isFile(), qPrintable(localOwn));
                QCOMPARE(ReadAll(localOwn), mine);
            } else {
                QVERIFY2(!QFileInfo::exists(localOwn), qPrintable(localOwn));
            }
            // Left out of the plan, and said once at each step that met it.
            QCOMPARE(planned, std::size_t(1));
            QCOMPARE(plan->entries.front().path, std::string("show.json"));
            const QString line = "Not downloaded: " + name + ", listed by the show's server as " + kind + ", is ";
            QVERIFY2(saidByPlan.startsWith(line) && saidByPlan.count('\n') == 1, qPrintable(saidByPlan));
            QVERIFY2(byHand ? saidByDownload.startsWith(line) && saidByDownload.count('\n') == 1
                            : saidByDownload.isEmpty(),
                     qPrintable(saidByDownload));
            // The rest of the show came, and only it was counted.
            QCOMPARE(ReadAll(QDir(folder.path()).filePath("show.json")), ReadAll(show));
            QCOMPARE(recorder.expectedTotals, std::vector<int32_t>{int32_t(QFileInfo(show).size())});
            QCOMPARE(recorder.statuses.back(), std::string("Downloaded 1 file"));
            QStringList leftovers = LeftoverParts(folder.path());
            leftovers.removeAll(QDir::cleanPath(localOwn));
            QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(", ")));
        }
    }

    // A change log's fetch that ends early leaves neither the log nor its temporary, nor a record;
    // a failure keeps its own kind and words, a callback's exception goes on as it is.
    void logFetchThatEndsEarlyLeavesNothing_data()
    {
        QTest::addColumn<QString>("ending"); // "cancel", "damaged", "callback throws"
        QTest::newRow("cancelled") << "cancel";
        QTest::newRow("damaged") << "damaged";
        QTest::newRow("a callback throws") << "callback throws";
    }
    void logFetchThatEndsEarlyLeavesNothing()
    {
        QFETCH(QString, ending);
        ServerRootFixture root;
        QTemporaryDir show;
        auto plan = ValidateDownloadPlan(GetDownloadPlan(ListWithLog(root, "demo-1.0.logdata", "1.0")),
                                         show.path().toStdString());
        for (auto& entry : *plan) {
            if (entry.kind == "LOG" && ending == "damaged") entry.sha256[0] = entry.sha256[0] == 'a' ? 'b' : 'a';
        }
        Recorder recorder;
        std::atomic<bool> cancel{false};
        recorder.onProgress = [&](const std::string& name, uint64_t) {
            if (name != "demo-1.0.logdata") return;
            if (ending == "cancel") cancel = true;
            if (ending == "callback throws") throw std::logic_error("window gone");
        };
        if (ending == "cancel") {
            PerformShowDownload(ServerRootFixture::kAuth, recorder.Callbacks(), &cancel, "", 1, plan.get());
            QCOMPARE(recorder.statuses.back(), std::string("Download cancelled"));
        } else if (ending == "damaged") {
            try {
                PerformShowDownload(ServerRootFixture::kAuth, recorder.Callbacks(), &cancel, "", 1, plan.get());
                QFAIL("the download reported success");
            } catch (const DownloadException& error) {
                QVERIFY2(QString::fromUtf8(error.what()).startsWith("Download of demo-1.0.logdata failed: the file is damaged"),
                         error.what());
                QCOMPARE(error.GetKind(), DownloadException::Kind::Damaged);
            }
        } else {
            QVERIFY_THROWS_EXCEPTION(std::logic_error, PerformShowDownload(ServerRootFixture::kAuth, recorder.Callbacks(),
                                                                           &cancel, "", 1, plan.get()));
        }
        QVERIFY(recorder.lastProgress.count("demo-1.0.logdata")); // the log's fetch had begun
        QCOMPARE(ShowFolderEntries(show.path()).keys(), QStringList{"show.json"});
        QVERIFY(LeftoverParts(show.path()).isEmpty());
        QCOMPARE(RecordedBase(show.path(), "demo-1.0.logdata"), QStringLiteral("none"));
    }

    void fullDownload_data() { AddTransports(); }
    void fullDownload()
    {
        QFETCH(QString, transport);
        ServerRootFixture root;
        const Served served = Serve(root, transport);
        QTemporaryDir data;
        const QString show = QDir(data.path()).filePath("demo");
        auto plan = PlanFor(served.base, show);
        QVERIFY(plan);
        uint64_t expected = 0;
        for (const auto& entry : *plan) expected += entry.size;

        Recorder recorder;
        std::atomic<bool> cancel{false};
        const auto record = PerformShowDownload(ServerRootFixture::kAuth, recorder.Callbacks(), &cancel, "", 1, plan.get());
        QCOMPARE(record.id, std::string("demo"));
        QCOMPARE(record.folder, std::string("demo"));
        QCOMPARE(record.authHash, std::string(ServerRootFixture::kAuth));
        QCOMPARE(record.apiBaseUrl, served.base.toStdString());
        QCOMPARE(recorder.expectedTotals, std::vector<int32_t>{int32_t(expected)});
        QVERIFY(recorder.errors.empty());
        QVERIFY(!recorder.progressWentBack);
        for (const auto& entry : *plan) {
            const auto& last = recorder.lastProgress[entry.path];
            QCOMPARE(last.first, entry.size);
            QCOMPARE(last.second, entry.size);
            QCOMPARE(Sha256::OfFile(QString::fromStdString(entry.destination)).toStdString(), entry.sha256);
        }
        QVERIFY(LeftoverParts(show).isEmpty());
        QCOMPARE(QFile(QDir(show).filePath("audio/song 1.wav")).size(), ServerRootFixture::kAudioBytes);
        QVERIFY(QFileInfo::exists(QDir(show).filePath("demo-1.0.logdata")));
        // Several chunks of the large file were reported, not one at the end.
        QVERIFY(recorder.statuses.size() >= plan->size());

        // Nothing is left to fetch afterwards.
        QVERIFY(PlanFor(served.base, show)->empty());
    }

    // The change log a download places is that server version, and the record beside the logs
    // says so, keeping what it said of the others. A log already here is not the download's, and
    // gets no record from it. A record that cannot be written fails nothing: the log is whole,
    // and standard error says what was not noted.
    void placedLogIsRecordedAsItsServerVersion_data()
    {
        QTest::addColumn<QString>("before");   // the show folder before: "empty", "other log recorded",
                                               // "log here", "record unwritable"
        QTest::addColumn<QString>("recorded"); // what the record says of demo-1.0.logdata afterwards
        QTest::newRow("empty folder") << "empty" << "1.0";
        QTest::newRow("another log recorded") << "other log recorded" << "1.0";
        QTest::newRow("its version here already") << "log here" << "none";
        QTest::newRow("record unwritable") << "record unwritable" << "none";
    }
    void placedLogIsRecordedAsItsServerVersion()
    {
        QFETCH(QString, before);
        QFETCH(QString, recorded);
        ServerRootFixture root;
        QTemporaryDir show;
        const QDir folder(show.path());
        const QString record = folder.filePath(QLatin1String(cmn::LogLineage::kFileName));
        // Read through a link to a file whose name leaves no room for the writer's temporary.
        const QString held = folder.filePath(QString(255 - 5, QLatin1Char('r')) + QStringLiteral(".json"));
        if (before == "other log recorded") {
            ServerRootFixture::WriteFile(folder.filePath("demo-0.3.logdata"), root.PlainLog(0, 3));
            cmn::LogLineage(show.path().toStdString()).Record("demo-0.3.logdata", {0, 2});
        } else if (before == "log here") {
            ServerRootFixture::WriteFile(folder.filePath("edited-1.0.logdata"), root.PlainLog(1, 0));
        } else if (before == "record unwritable") {
            ServerRootFixture::WriteFile(held, R"({"logs":{}})");
            QVERIFY(QFile::link(held, record));
        }
        auto plan = PlanFor(root.FileBase(), show.path());
        QVERIFY(plan);

        Recorder recorder;
        const QString said = DownloadSaying(*plan, recorder);

        QVERIFY(recorder.errors.empty());
        QCOMPARE(QFileInfo::exists(folder.filePath("demo-1.0.logdata")), before != "log here");
        QVERIFY(QFileInfo::exists(folder.filePath("audio/song 1.wav")));
        QCOMPARE(RecordedBase(show.path(), "demo-1.0.logdata"), recorded);
        if (before == "other log recorded") {
            QCOMPARE(RecordedBase(show.path(), "demo-0.3.logdata"), QStringLiteral("0.2"));
        } else if (before == "log here") {
            QVERIFY(!QFileInfo::exists(record));
        } else if (before == "record unwritable") {
            QCOMPARE(ReadAll(held), QByteArray(R"({"logs":{}})"));
            QVERIFY2(said.contains("demo-1.0.logdata descends from could not be noted: "), qPrintable(said));
        }
        if (before != "record unwritable") {
            QVERIFY2(said.isEmpty(), qPrintable(said));
        }
    }

    void cancelMidFile_data() { AddTransports(); }
    void cancelMidFile()
    {
        QFETCH(QString, transport);
        ServerRootFixture root;
        const Served served = Serve(root, transport);
        QTemporaryDir show;
        auto plan = PlanFor(served.base, show.path());
        QVERIFY(plan);
        Recorder recorder;
        std::atomic<bool> cancel{false};
        int audioChunks = 0;
        recorder.onProgress = [&](const std::string& name, uint64_t) {
            if (name == "audio/song 1.wav" && ++audioChunks == 1) cancel = true;
        };
        PerformShowDownload(ServerRootFixture::kAuth, recorder.Callbacks(), &cancel, "", 1, plan.get());
        QVERIFY(audioChunks >= 1);
        QVERIFY(recorder.errors.empty());                 // a cancel is not an error
        QVERIFY(!QFileInfo::exists(QDir(show.path()).filePath("audio/song 1.wav")));
        QVERIFY(LeftoverParts(show.path()).isEmpty());    // and leaves no partial file
        QVERIFY(recorder.lastProgress["audio/song 1.wav"].first < uint64_t(ServerRootFixture::kAudioBytes));
    }

    // Every failure names the file and says in its kind what went wrong: the window built on
    // it tells the operator whether the server, the file or the disk is to blame.
    void failuresLeaveNoPartialFile_data()
    {
        using Kind = DownloadException::Kind;
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<Kind>("kind");
        for (const char* transport : {"http", "file"}) {
            QTest::addRow("%s: hash mismatch", transport) << transport << "hash" << "the file is damaged" << Kind::Damaged;
            QTest::addRow("%s: size mismatch", transport) << transport << "size" << "more than the" << Kind::Damaged;
            QTest::addRow("%s: shorter than announced", transport) << transport << "short" << "received 3145851 of"
                                                                   << Kind::Damaged;
            QTest::addRow("%s: refused credential", transport) << transport << "credential" << "Credential refused"
                                                               << Kind::Other;
            QTest::addRow("%s: file gone from the server", transport) << transport << "removed" << "No such show file"
                                                                      << Kind::Other;
            QTest::addRow("%s: no room to write", transport) << transport << "no room" << "cannot write" << Kind::DiskFull;
        }
        QTest::newRow("http: server error") << "http" << "fail" << "Injected failure (HTTP 500)" << Kind::Other;
        QTest::newRow("http: connection cut mid-file") << "http" << "cut" << "Download of audio/song 1.wav failed"
                                                       << Kind::Unreachable;
        QTest::newRow("http: server gone") << "http" << "gone" << "failed" << Kind::Unreachable;
    }
    void failuresLeaveNoPartialFile()
    {
        QFETCH(QString, transport);
        QFETCH(QString, failure);
        QFETCH(QString, expected);
        QFETCH(DownloadException::Kind, kind);
        ServerRootFixture root;
        QStringList extra;
        if (failure == "fail") extra << "--fail-path" << "/files/audio/song 1.wav";
        if (failure == "cut") extra << "--cut-path" << "/files/audio/song 1.wav";
        Served served = Serve(root, transport, extra);
        QTemporaryDir show;
        auto plan = PlanFor(served.base, show.path());
        QVERIFY(plan);
        std::string auth = ServerRootFixture::kAuth;
        for (auto& entry : *plan) {
            if (entry.path != "audio/song 1.wav") continue;
            if (failure == "hash") entry.sha256[0] = entry.sha256[0] == 'a' ? 'b' : 'a';
            if (failure == "size") entry.size -= 10;
            if (failure == "short") entry.size += 10;
        }
        if (failure == "credential") auth = "wrong";
        if (failure == "removed") QFile::remove(root.ShowFile("audio/song 1.wav"));
        if (failure == "gone") served.process->Kill();
        // The album art fits under the limit, the song does not: the write fails with EFBIG,
        // the way a full disk fails it with ENOSPC.
        std::optional<FileSizeLimit> limit;
        if (failure == "no room") {
            std::signal(SIGXFSZ, SIG_IGN);
            limit.emplace(64 * 1024);
            QVERIFY(limit->IsSet());
        }

        Recorder recorder;
        std::atomic<bool> cancel{false};
        try {
            PerformShowDownload(auth, recorder.Callbacks(), &cancel, "", 1, plan.get());
            QFAIL("the download reported success");
        } catch (const DownloadException& error) {
            limit.reset();
            QVERIFY2(QString::fromUtf8(error.what()).contains(expected), error.what());
            QVERIFY2(QString::fromUtf8(error.what()).startsWith("Download of "), error.what());
            QVERIFY2(error.GetKind() == kind, error.what());
        }
        limit.reset();
        QVERIFY(!QFileInfo::exists(QDir(show.path()).filePath("audio/song 1.wav")));
        QVERIFY(LeftoverParts(show.path()).isEmpty());
    }

    // A progress callback that throws (the window gone wrong) ends the download cleanly.
    void throwingCallback_data() { AddTransports(); }
    void throwingCallback()
    {
        QFETCH(QString, transport);
        ServerRootFixture root;
        const Served served = Serve(root, transport);
        QTemporaryDir show;
        auto plan = PlanFor(served.base, show.path());
        QVERIFY(plan);
        Recorder recorder;
        recorder.onProgress = [](const std::string& name, uint64_t) {
            if (name == "audio/song 1.wav") throw std::logic_error("window gone");
        };
        std::atomic<bool> cancel{false};
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 PerformShowDownload(ServerRootFixture::kAuth, recorder.Callbacks(), &cancel, "", 1, plan.get()));
        QVERIFY(!QFileInfo::exists(QDir(show.path()).filePath("audio/song 1.wav")));
        QVERIFY(LeftoverParts(show.path()).isEmpty());
    }

    void unvalidatedOrEscapingPlanWritesNothing()
    {
        ServerRootFixture root;
        QTemporaryDir outer;
        const QString show = QDir(outer.path()).filePath("show");
        Recorder recorder;
        std::atomic<bool> cancel{false};

        auto plan = std::make_unique<DownloadPlan>();
        plan->baseUrl = root.FileBase().toStdString();
        plan->entries.push_back({"SHOW", 0, 0, "show.json", 10, std::string(64, 'a'), "", ""});
        QVERIFY_THROWS_EXCEPTION(DownloadException,
                                 PerformShowDownload(ServerRootFixture::kAuth, recorder.Callbacks(), &cancel, "", 1, plan.get()));

        plan->showFolder = show.toStdString();
        plan->entries[0].destination = QDir(show).filePath("show.json").toStdString();
        plan->entries.push_back({"SHOW", 0, 0, "x.json", 10, std::string(64, 'a'), "",
                                 QDir(outer.path()).filePath("x.json").toStdString()});
        try {
            PerformShowDownload(ServerRootFixture::kAuth, recorder.Callbacks(), &cancel, "", 1, plan.get());
            QFAIL("an escaping destination was accepted");
        } catch (const DownloadException& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains("leave the show folder"), error.what());
        }
        QVERIFY(!QFileInfo::exists(show));
        QVERIFY(recorder.expectedTotals.empty());
    }

    // The download window runs the download on a std::thread of its own; two at once also
    // checks that the server keeps their connections apart.
    void runsOnWorkerThreads()
    {
        ServerRootFixture root;
        const Served served = Serve(root, "http");
        QTemporaryDir first;
        QTemporaryDir second;
        auto firstPlan = PlanFor(served.base, first.path());
        auto secondPlan = PlanFor(served.base, second.path());
        QVERIFY(firstPlan && secondPlan);
        Recorder firstRecorder;
        Recorder secondRecorder;
        std::atomic<bool> cancel{false};
        std::string failures[2];
        const auto run = [&](DownloadPlan* plan, std::shared_ptr<DownloadCallbacks> callbacks, std::string* failure) {
            try {
                PerformShowDownload(ServerRootFixture::kAuth, callbacks, &cancel, "", 1, plan);
            } catch (const std::exception& error) {
                *failure = error.what();
            }
        };
        std::thread one(run, firstPlan.get(), firstRecorder.Callbacks(), &failures[0]);
        std::thread two(run, secondPlan.get(), secondRecorder.Callbacks(), &failures[1]);
        one.join();
        two.join();
        QVERIFY2(failures[0].empty(), failures[0].c_str());
        QVERIFY2(failures[1].empty(), failures[1].c_str());
        for (const QTemporaryDir* show : {&first, &second}) {
            QCOMPARE(Sha256::OfFile(QDir(show->path()).filePath("audio/song 1.wav")),
                     Sha256::OfFile(root.ShowFile("audio/song 1.wav")));
        }
    }

    void expectedTotalIsCapped()
    {
        QTemporaryDir show;
        DownloadPlan plan;
        plan.baseUrl = "http://127.0.0.1:1";
        plan.showFolder = show.path().toStdString();
        plan.entries.push_back({"AUDIO", 0, 0, "big.wav", uint64_t(3) << 31, std::string(64, 'a'), "",
                                QDir(show.path()).filePath("big.wav").toStdString()});
        Recorder recorder;
        std::atomic<bool> cancel{true}; // cancelled before the first file: nothing is fetched
        PerformShowDownload(ServerRootFixture::kAuth, recorder.Callbacks(), &cancel, "", 1, &plan);
        QCOMPARE(recorder.expectedTotals, std::vector<int32_t>{std::numeric_limits<int32_t>::max()});
        QVERIFY(recorder.errors.empty());
    }
};

CORVANE_GUILESS_TEST_CLASS(ShowDownloadTest)
#include "tst_showdownload.moc"
