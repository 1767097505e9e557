// A show folder that holds files the program did not write: the operator's copies of logs,
// notes, names that look like the program's temporary files but are not, a sub-folder, and a
// folder and a link named exactly like them. Every operation on the show leaves each of them
// byte for byte: the show's start, a download of the show, save, share, fetching a past version
// (one the folder lacks, one it has, one the engine refuses), the latest log, and packing the
// folder into a server root beside folders named like the packer's work folders. The main
// window and the real engine run over a copy of the demo show; the demo server root is copied
// to a temporary folder and served in-process (file://).

#include "ChangelogListModel.h"
#include "ChangelogManagerController.h"
#include "DialogController.h"
#include "DownloadPlan.h"
#include "EditController.h"
#include "MainWindowFixture.h"
#include "NetworkApiInterface.h"
#include "PerformShowDownload.h"
#include "ShowManager.h"
#include "ShowRootPacker.h"
#include "TestFiles.h"
#include "zarn_core/Marker.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include "TestRegistry.h"
#include <QUrl>

#include <filesystem>
#include <memory>

using zarn::qt::ChangelogManagerController;

namespace {

enum class Operation {
    Start,
    ShowDownload,
    Save,
    Share,
    FetchNewVersion,
    FetchLocalVersion,
    FetchRefused,
    LatestLog,
    Pack,
};

// Files of the operator's, by name in the show folder.
const QMap<QString, QByteArray> kForeignFiles{
    {"mon-backup.logdata", "Monday's copy, by hand"},
    {"tue-backup.logdata", "Tuesday's copy, by hand"},
    {"notes.txt", "Cue 14 moves to bar 12\n"},
    {"old-300.0.logdata", "a name with no version the program knows"},
    {"lanterns-1.1.logdata.tmp-", "temporary-looking, without a number"},
    {"lanterns-1.0.logdata.tmp-0042", "temporary-looking, with a leading zero"},
    {"lanterns-1.0.logdata.tmp-4294967296", "temporary-looking, past 32 bits"},
    {"show.json.tmp-12ab", "temporary-looking, with letters"},
    {".lanterns-1.0.logdata.before-fetch", "hidden, under the name a fetch sets a log aside by"},
    {".lanterns-2.0.logdata.before-fetch", "hidden, under the name a fetch sets a log aside by"},
    {"rehearsal/lanterns-1.0.logdata", "a log in a sub-folder"},
    {"rehearsal/show.json.tmp-12", "the program's temporary name, in a sub-folder"},
};
// Named exactly as the program names its temporary files, but not files.
const QString kForeignFolder = QStringLiteral("lanterns-1.0.logdata.tmp-13");
const QString kForeignLink = QStringLiteral("lanterns-1.0.logdata.tmp-14");
// What a save killed on an earlier run left: the program's own, gone after the start.
const QString kLeftover = QStringLiteral("lanterns-1.0.logdata.tmp-1838176975");

void PlantForeignFiles(const QString& show)
{
    for (auto it = kForeignFiles.begin(); it != kForeignFiles.end(); ++it)
        Write(QDir(show).filePath(it.key()), it.value());
    QDir(show).mkpath(kForeignFolder);
    QFile::link(QDir(show).filePath(QStringLiteral("notes.txt")), QDir(show).filePath(kForeignLink));
}

// The foreign entries as they are now: each file's bytes, the folder, the link's target.
QMap<QString, QByteArray> ForeignState(const QString& show)
{
    QMap<QString, QByteArray> state;
    for (auto it = kForeignFiles.begin(); it != kForeignFiles.end(); ++it) {
        const QString path = QDir(show).filePath(it.key());
        state[it.key()] = QFileInfo(path).isFile() && !QFileInfo(path).isSymLink() ? ReadAll(path) : "(gone)";
    }
    const QFileInfo folder(QDir(show).filePath(kForeignFolder));
    state[kForeignFolder] = folder.isDir() && !folder.isSymLink() ? "folder" : "(gone)";
    const QFileInfo link(QDir(show).filePath(kForeignLink));
    state[kForeignLink] = link.isSymLink() ? "link to " + link.symLinkTarget().toUtf8() : "(gone)";
    return state;
}

// The hidden copies a fetch makes, its own or not.
QStringList SetAsideFiles(const QString& show)
{
    return QDir(show).entryList({QStringLiteral(".*.before-fetch*")}, QDir::Files | QDir::Hidden);
}

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestForeignFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyOperationLeavesThem_data();
    void everyOperationLeavesThem();

private:
    QString ServerFile(const QString& relative) const { return QDir(serverRoot_->path()).filePath(relative); }
    QString ShowFile(const QString& name) const { return QDir(f->showFolder).filePath(name); }
    QString LoadedVersion() const;
    void AddMarker();
    void FetchFromTheManager(int row);
    void DownloadTheShow();
    void PackTheShow();

    std::unique_ptr<MainWindowFixture> f;
    std::unique_ptr<QTemporaryDir> serverRoot_;
};

void TestForeignFiles::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect")));
    f = std::make_unique<MainWindowFixture>();
    serverRoot_ = std::make_unique<QTemporaryDir>();
    QVERIFY(serverRoot_->isValid());
    std::filesystem::copy(CORVANE_DEMO_SERVER_ROOT, serverRoot_->path().toStdString(),
                          std::filesystem::copy_options::recursive);
    f->PointShowAt(QUrl::fromLocalFile(serverRoot_->path()).toString());
}

void TestForeignFiles::cleanup()
{
    f.reset();
    serverRoot_.reset();
}

QString TestForeignFiles::LoadedVersion() const
{
    return QString::fromStdString(f->controller->GetEditController()->GetShowManager()->GetLogVersion());
}

// As the edit panel makes one: the log then has something to save.
void TestForeignFiles::AddMarker()
{
    QTRY_COMPARE(f->WindowProperty("songTitle").toString(), QStringLiteral("Overture"));
    zarn::qt::EditController* edit = f->controller->GetEditController();
    const std::uint32_t tick =
        edit->GetPlayer()->GetBarBeatByTick(edit->GetShowManager()->GetSongStartTickIndex("1") + 1920 * 3).tick();
    edit->onZarnMakeEvent(CL::Marker(tick + 1, "Foreign files marker", "E-foreign"));
    QVERIFY(f->controller->HasUnsavedChanges());
}

// "View Past Logs...", then "Load Selected" on a row of the server's list (1.0, 2.0).
void TestForeignFiles::FetchFromTheManager(int row)
{
    QObject* menu = f->Window()->property("menu").value<QObject*>();
    QObject* action = menu ? menu->findChild<QObject*>(QStringLiteral("viewPastLogsAction")) : nullptr;
    QVERIFY(action && QMetaObject::invokeMethod(action, "trigger"));
    ChangelogManagerController* manager = f->controller->GetChangelogManager();
    QVERIFY(manager);
    QCOMPARE(manager->GetServerList()->rowCount(), 2);
    QVERIFY(QMetaObject::invokeMethod(manager->GetQmlObject(), "loadSelectedServer", Q_ARG(int, row)));
}

// The show's files from the server into the show folder, as the start-up download fetches them.
void TestForeignFiles::DownloadTheShow()
{
    const std::string auth = QJsonDocument::fromJson(ReadAll(ServerFile(QStringLiteral("server.json"))))
                                 .object()
                                 .value(QStringLiteral("authHash"))
                                 .toString()
                                 .toStdString();
    zarn::networking::NetworkApiInterface api(QUrl::fromLocalFile(serverRoot_->path()).toString().toStdString());
    api.SetCredential(auth, 1);
    const auto files = api.GetAllShowFiles();
    QVERIFY(files.data);
    auto plan = zarn::networking::ValidateDownloadPlan(zarn::networking::GetDownloadPlan(*files.data),
                                                        f->showFolder.toStdString());
    QVERIFY(plan && plan->size() > 0);
    zarn_download::PerformShowDownload(auth, nullptr, nullptr, "", 1, plan.get());
    QCOMPARE(ReadAll(ShowFile(QStringLiteral("lanterns.score"))),
             ReadAll(ServerFile(QStringLiteral("show/lanterns.score"))));
}

// Into a root beside an older one and beside folders named as the packer once named its work.
void TestForeignFiles::PackTheShow()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString root = QDir(out.path()).filePath(QStringLiteral("lanterns-root"));
    const QMap<QString, QByteArray> neighbours{{"lanterns-root.building/keep.txt", "not the packer's"},
                                               {"lanterns-root.old/keep.txt", "not the packer's either"},
                                               {"lanterns-root/show/old.txt", "the root it replaces"}};
    for (auto it = neighbours.begin(); it != neighbours.end(); ++it)
        Write(QDir(out.path()).filePath(it.key()), it.value());

    zarn::tools::ShowRootOptions options;
    options.showFolder = f->showFolder.toStdString();
    options.outputRoot = root.toStdString();
    options.authHash = "c0ffee";
    options.showId = "lanterns";
    options.showName = "Lanterns";
    options.customerName = "Hall Theatre";
    options.replace = true;
    zarn::tools::ShowRootPacker::Pack(options);

    QCOMPARE(ReadAll(QDir(root).filePath(QStringLiteral("show/notes.txt"))), kForeignFiles["notes.txt"]);
    QVERIFY(!QFileInfo::exists(QDir(root).filePath(QStringLiteral("show/old.txt"))));
    for (const char* name : {"lanterns-root.building/keep.txt", "lanterns-root.old/keep.txt"})
        QCOMPARE(ReadAll(QDir(out.path()).filePath(name)), neighbours[name]);
    QStringList entries = QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    entries.sort();
    QCOMPARE(entries, (QStringList{"lanterns-root", "lanterns-root.building", "lanterns-root.old"}));
}

void TestForeignFiles::everyOperationLeavesThem_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::newRow("start") << Operation::Start;
    QTest::newRow("show download") << Operation::ShowDownload;
    QTest::newRow("save") << Operation::Save;
    QTest::newRow("share") << Operation::Share;
    QTest::newRow("fetch a version the folder lacks") << Operation::FetchNewVersion;
    QTest::newRow("fetch a version the folder has") << Operation::FetchLocalVersion;
    QTest::newRow("fetch the engine refuses") << Operation::FetchRefused;
    QTest::newRow("latest log") << Operation::LatestLog;
    QTest::newRow("pack") << Operation::Pack;
}

void TestForeignFiles::everyOperationLeavesThem()
{
    QFETCH(Operation, operation);
    PlantForeignFiles(f->showFolder);
    Write(ShowFile(kLeftover), "half a log");
    const QMap<QString, QByteArray> foreign = ForeignState(f->showFolder);
    const QByteArray installedLog = ReadAll(ShowFile(QStringLiteral("lanterns-1.0.logdata")));

    if (operation == Operation::ShowDownload) {
        DownloadTheShow();
        QCOMPARE(ForeignState(f->showFolder), foreign);
    }
    f->Create();
    QVERIFY(!QFileInfo::exists(ShowFile(kLeftover)));
    QCOMPARE(LoadedVersion(), QStringLiteral("1.0"));
    QCOMPARE(ForeignState(f->showFolder), foreign);

    switch (operation) {
    case Operation::Start:
    case Operation::ShowDownload:
        break;
    case Operation::Save:
        AddMarker();
        QVERIFY(QMetaObject::invokeMethod(f->Window()->findChild<QObject*>(QStringLiteral("editBar")), "saveButton"));
        QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Save Complete"));
        QVERIFY(ReadAll(ShowFile(QStringLiteral("lanterns-1.1.logdata"))).contains("Foreign files marker"));
        break;
    case Operation::Share: {
        AddMarker();
        // The server's 2.0 is newer than the 1.0 loaded: shared over it all the same.
        const PromptAnswerer shareAnyway(QStringLiteral("shareOverNewerPrompt"), true);
        QVERIFY(QMetaObject::invokeMethod(f->Window()->findChild<QObject*>(QStringLiteral("editBar")), "shareButton"));
        QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Share Complete"));
        QCOMPARE(ReadAll(ServerFile(QStringLiteral("changelogs/lanterns-3.0.logdata"))),
                 ReadAll(ShowFile(QStringLiteral("lanterns-3.0.logdata"))));
        QCOMPARE(shareAnyway.answers, 1);
        break;
    }
    case Operation::FetchNewVersion:
        FetchFromTheManager(1);
        QCOMPARE(LoadedVersion(), QStringLiteral("2.0"));
        QVERIFY(QFileInfo::exists(ShowFile(QStringLiteral("lanterns-2.0.logdata"))));
        break;
    case Operation::FetchLocalVersion:
        FetchFromTheManager(0);
        QCOMPARE(LoadedVersion(), QStringLiteral("1.0"));
        QCOMPARE(ReadAll(ShowFile(QStringLiteral("lanterns-1.0.logdata"))),
                 ReadAll(ServerFile(QStringLiteral("changelogs/lanterns-1.0.logdata"))));
        break;
    case Operation::FetchRefused:
        Write(ServerFile(QStringLiteral("changelogs/lanterns-1.0.logdata")), "not a change log");
        FetchFromTheManager(0);
        QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Download Error"));
        QCOMPARE(ReadAll(ShowFile(QStringLiteral("lanterns-1.0.logdata"))), installedLog);
        break;
    case Operation::LatestLog:
        f->controller->GetLatestLogClicked_();
        QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Download successful"));
        QCOMPARE(LoadedVersion(), QStringLiteral("2.0"));
        break;
    case Operation::Pack:
        f->Destroy();
        PackTheShow();
        break;
    }
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(ForeignState(f->showFolder), foreign);
    // The fetch's own hidden copies are gone; the operator's file under that name is not.
    QCOMPARE(SetAsideFiles(f->showFolder),
             (QStringList{".lanterns-1.0.logdata.before-fetch", ".lanterns-2.0.logdata.before-fetch"}));
    QStringList temporary =
        QDir(f->showFolder).entryList({QStringLiteral("*.tmp-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
    temporary.sort();
    QCOMPARE(temporary, (QStringList{"lanterns-1.0.logdata.tmp-0042", "lanterns-1.0.logdata.tmp-13",
                                     "lanterns-1.0.logdata.tmp-14", "lanterns-1.0.logdata.tmp-4294967296",
                                     "lanterns-1.1.logdata.tmp-", "show.json.tmp-12ab"}));
}

CORVANE_TEST_CLASS(TestForeignFiles)
#include "tst_foreign_files.moc"
