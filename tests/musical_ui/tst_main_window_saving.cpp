// Saving, sharing and fetching the newest shared change log from the main window, on the real
// window and the real engine over a copy of the demo show. Shares go to temporary copies of the
// demo server root, served in-process over file:// or by the reference server on loopback.

#include "ChangeLogVersions.h"
#include "ChangelogListModel.h"
#include "ChangelogManagerController.h"
#include "DialogController.h"
#include "EditController.h"
#include "EditModel.h"
#include "MainWindowFixture.h"
#include "ReferenceServerProcess.h"
#include "SettledClick.h"
#include "ShowManager.h"
#include "TestFiles.h"
#include "UploadChangelog.h"
#include "zarn_core/LogLineage.h"
#include "zarn_core/Marker.h"
#include "zarn_core/ShowStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QMap>
#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include "TestRegistry.h"
#include <QUrl>
#include <QWindow>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

using zarn::qt::MusicalMainController;

namespace {

const QString kInstalledLog = QStringLiteral("lanterns-1.0.logdata");

QStringList LogNames(const QString& folder)
{
    QStringList names = QDir(folder).entryList({QStringLiteral("*.logdata")}, QDir::Files);
    names.sort();
    return names;
}

// A write may replace a file of the same name.
QStringList Plus(QStringList names, const QString& name)
{
    if (!names.contains(name))
        names << name;
    names.sort();
    return names;
}

// Every change log of a folder as it was first seen: a version, once written, keeps its bytes.
class LogFilesKept
{
public:
    explicit LogFilesKept(QString folder)
        : folder_(std::move(folder))
    {
    }

    // Takes in the files new since the last call; returns those seen before that are gone or
    // hold other bytes now (empty when none).
    QStringList Changed()
    {
        QStringList changed;
        const QStringList names = LogNames(folder_);
        for (auto seen = bytes_.cbegin(); seen != bytes_.cend(); ++seen) {
            if (!names.contains(seen.key()) || ReadAll(QDir(folder_).filePath(seen.key())) != seen.value())
                changed << seen.key();
        }
        for (const QString& name : names) {
            if (!bytes_.contains(name))
                bytes_.insert(name, ReadAll(QDir(folder_).filePath(name)));
        }
        return changed;
    }

    // Fails the test, naming the step, when a file seen before is gone or holds other bytes.
    void ExpectUnchanged(const char* step)
    {
        const QStringList changed = Changed();
        QVERIFY2(changed.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(step, changed.join(", "))));
    }

private:
    QString folder_;
    QMap<QString, QByteArray> bytes_;
};

// A copy of the demo server root, served over "file" (in-process) or "http" (the reference
// server on loopback).
struct DemoServer
{
    QTemporaryDir root;
    std::unique_ptr<ReferenceServerProcess> process;
    QString base;

    QString LogFolder() const { return QDir(root.path()).filePath(QStringLiteral("changelogs")); }

    // Replaces the shared logs by copies of the installed one named for these majors.
    void ShareMajors(const QList<int>& majors) const
    {
        const QByteArray log = ReadAll(QDir(LogFolder()).filePath(kInstalledLog));
        QDir(LogFolder()).removeRecursively();
        QDir().mkpath(LogFolder());
        for (int major : majors)
            Write(QDir(LogFolder()).filePath(QStringLiteral("lanterns-%1.0.logdata").arg(major)), log);
    }
};

std::unique_ptr<DemoServer> ServeDemoRoot(const QString& transport, const QStringList& serverArguments = {})
{
    auto server = std::make_unique<DemoServer>();
    if (!server->root.isValid())
        throw std::runtime_error("no temporary folder");
    std::filesystem::copy(CORVANE_DEMO_SERVER_ROOT, server->root.path().toStdString(),
                          std::filesystem::copy_options::recursive);
    if (transport == QLatin1String("file")) {
        server->base = QUrl::fromLocalFile(server->root.path()).toString();
        return server;
    }
    server->process = std::make_unique<ReferenceServerProcess>(server->root.path(), serverArguments);
    QString problem;
    if (!server->process->Start(&problem))
        throw std::runtime_error(problem.toStdString());
    server->base = server->process->BaseUrl();
    return server;
}

// Installs the show as the demo's, with its credential, talking to `base`.
void PointShowAt(const MainWindowFixture& f, const QString& base)
{
    const QString demoRoot = QStringLiteral(CORVANE_DEMO_SERVER_ROOT);
    const QJsonObject server = QJsonDocument::fromJson(ReadAll(demoRoot + QStringLiteral("/server.json"))).object();
    Write(QDir(f.showFolder).filePath(QStringLiteral("credential.json")),
          ReadAll(demoRoot + QStringLiteral("/show/credential.json")));
    cmn::ShowRecord record;
    record.id = "lanterns";
    record.folder = "lanterns";
    record.showName = "Lanterns";
    record.customerName = "Hall Theatre";
    record.authHash = server.value(QStringLiteral("authHash")).toString().toStdString();
    record.apiBaseUrl = base.toStdString();
    cmn::ShowStore::Write(f.dataFolder.toStdString(), record.id, {record});
}

// The server started again on its port, with `arguments`.
void RestartServer(DemoServer& server, quint16 port, const QStringList& arguments)
{
    server.process = std::make_unique<ReferenceServerProcess>(server.root.path(), arguments, port);
    QString problem;
    QVERIFY2(server.process->Start(&problem), qPrintable(problem));
}

// Another machine's share of `bytes` as `name`, version major.0.
void OtherMachineShares(const DemoServer& server, const QString& name, const QByteArray& bytes, int major)
{
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    Write(QDir(elsewhere.path()).filePath(name), bytes);
    const QJsonObject serverJson =
        QJsonDocument::fromJson(ReadAll(QDir(server.root.path()).filePath(QStringLiteral("server.json")))).object();
    std::string why;
    QVERIFY2(zarn::networking::UploadChangelogTo(
                 server.base.toStdString(), serverJson.value(QStringLiteral("accountData")).toString().toStdString(),
                 name.toStdString(), major, 0, serverJson.value(QStringLiteral("authHash")).toString().toStdString(),
                 elsewhere.path().toStdString(), 1, &why),
             why.c_str());
}

QString LineageFile(const MainWindowFixture& f)
{
    return QDir(f.showFolder).filePath(QLatin1String(cmn::LogLineage::kFileName));
}

// What the record says `name` descends from; "none" when unknown.
QString RecordedBase(const MainWindowFixture& f, const QString& name)
{
    const std::optional<cmn::ZARNVersion> base = cmn::LogLineage(f.showFolder.toStdString()).BaseOf(name.toStdString());
    return base ? QString::fromStdString(base->GetAsString()) : QStringLiteral("none");
}

// A marker in song 1, made as the edit panel makes it; its name shows up in a saved file.
// Markers of later rounds go one tick further each.
void AddMarker(MainWindowFixture& f, const QString& name, int round = 0)
{
    QTRY_COMPARE(f.WindowProperty("songTitle").toString(), QStringLiteral("Overture"));
    zarn::qt::EditController* edit = f.controller->GetEditController();
    QVERIFY(edit);
    const auto& engine = edit->GetPlayer();
    const std::uint32_t tick =
        engine->GetBarBeatByTick(edit->GetShowManager()->GetSongStartTickIndex("1") + 1920 * 3).tick();
    edit->onZarnMakeEvent(CL::Marker(tick + 1 + static_cast<std::uint32_t>(round), name.toStdString(),
                                     round == 0 ? std::string("E-save") : "E-save-" + std::to_string(round)));
    QVERIFY(f.controller->HasUnsavedChanges());
}

// The show on a demo server started with `serverArguments` (which make its 3.0 fail), and this
// machine's first share, of a marker `marker`, ending "Save and Share Failed": its 3.0 stays
// here. Returns that 3.0's bytes; the test has failed when they are empty.
QByteArray FirstShareFails(MainWindowFixture& f, const DemoServer& server, const QString& marker)
{
    PointShowAt(f, server.base);
    f.Create();
    AddMarker(f, marker, 1);
    if (QTest::currentTestFailed())
        return {};
    f.controller->onSaveAndUploadButton();
    const QString title = DialogTitle(f.controller->GetCurrentDialog());
    if (title != QLatin1String("Save and Share Failed")) {
        QTest::qFail(qPrintable(QStringLiteral("the first share ended \"%1\"").arg(title)), __FILE__, __LINE__);
        return {};
    }
    const QByteArray three = ReadAll(QDir(f.showFolder).filePath(QStringLiteral("lanterns-3.0.logdata")));
    if (!three.contains(marker.toUtf8())) {
        QTest::qFail("the failed share's 3.0 does not hold its edit", __FILE__, __LINE__);
        return {};
    }
    return three;
}

QObject* EditBar(const MainWindowFixture& f)
{
    return f.Window()->findChild<QObject*>(QStringLiteral("editBar"));
}

QQuickItem* BarButton(const MainWindowFixture& f, const char* alias)
{
    return EditBar(f)->property(alias).value<QQuickItem*>();
}

bool SaveEnabled(const MainWindowFixture& f)
{
    QQuickItem* save = BarButton(f, "saveControl");
    return save && save->property("enabled").toBool();
}

// "saveAction", "shareAction": the menu's entries, which Ctrl+S follows.
QObject* MenuAction(const MainWindowFixture& f, const char* name)
{
    QObject* menu = f.WindowProperty("menu").value<QObject*>();
    return menu ? menu->findChild<QObject*>(QLatin1String(name)) : nullptr;
}

// Save and Share in the edit bar, then "Save Edits" and "Share Edits" in the menu.
QList<bool> SavingControls(const MainWindowFixture& f)
{
    QList<bool> enabled;
    for (const char* alias : {"saveControl", "shareControl"}) {
        QQuickItem* button = BarButton(f, alias);
        enabled << (button && button->isEnabled());
    }
    for (const char* name : {"saveAction", "shareAction"}) {
        QObject* action = MenuAction(f, name);
        enabled << (action && action->property("enabled").toBool());
    }
    return enabled;
}

// "Download Latest Log" and "View Past Logs..." in the menu.
QList<bool> FetchEntries(const MainWindowFixture& f)
{
    QList<bool> enabled;
    for (const char* name : {"downloadLatestLogAction", "viewPastLogsAction"}) {
        QObject* action = MenuAction(f, name);
        enabled << (action && action->property("enabled").toBool());
    }
    return enabled;
}

// "bar Save on, bar Share off, ..." for a failure message.
QByteArray SavingControlsText(const QList<bool>& enabled)
{
    static const char* const names[] = {"bar Save", "bar Share", "menu Save Edits", "menu Share Edits"};
    QByteArrayList parts;
    for (qsizetype i = 0; i < enabled.size() && i < 4; ++i)
        parts << QByteArray(names[i]) + (enabled[i] ? " on" : " off");
    return parts.join(", ");
}

// The operator's OK on the dialog on screen, then the main window active again. A message
// stays until it is answered: a later flow's question and message wait behind it.
void AnswerDialog(const MainWindowFixture& f)
{
    QObject* dialog = f.controller->GetCurrentDialog() ? f.controller->GetCurrentDialog()->GetQmlObject() : nullptr;
    QVERIFY(dialog);
    QVERIFY(QMetaObject::invokeMethod(dialog, "acceptDialog"));
    auto* window = qobject_cast<QWindow*>(f.Window());
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

struct Flags
{
    bool needsSave;
    bool needsUpload;
    bool operator==(const Flags&) const = default;
};

Flags FlagsOf(const MainWindowFixture& f)
{
    const auto& model = f.controller->GetEditController()->GetEditModel();
    return {model->needsSave, model->needsUpload};
}

QString LogVersionLabel(const MainWindowFixture& f)
{
    return f.ChildProperty("editPanelControl", "logVersionText").toString();
}

// The fake engine whose save fails as a full disk would.
class ThrowingSaveEngine : public TransportFakeEngine
{
public:
    std::string SaveChangelog(int, int) override { throw std::runtime_error("No space left on device"); }
};

} // namespace

namespace QTest {
template <>
char* toString(const Flags& flags)
{
    return qstrdup(qPrintable(QStringLiteral("needsSave %1, needsUpload %2").arg(flags.needsSave).arg(flags.needsUpload)));
}
} // namespace QTest

class TestMainWindowSaving : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveWritesTheNextMinor_data();
    void saveWritesTheNextMinor();
    void engineThatThrowsOnSave();

    void shareWritesTheNextMajor_data();
    void shareWritesTheNextMajor();
    void refusedUploadLeavesItsEditsSaved();
    void unreachableServer();
    void failedSharesLeaveSaveWorking_data();
    void failedSharesLeaveSaveWorking();
    void shareAfterAFailedShareHoldsTheNewestEdits_data();
    void shareAfterAFailedShareHoldsTheNewestEdits();
    void twoMachinesShareOneServer();
    void shareFromALogWithoutARecordAsks_data();
    void shareFromALogWithoutARecordAsks();
    void shareOverTheServersCopyOfThisLog_data();
    void shareOverTheServersCopyOfThisLog();
    void unwritableRecordIsSaid_data();
    void unwritableRecordIsSaid();
    void windowStaysLiveWhileTheUploadWaits();
    void closeDuringAShareIsAnsweredAtOnce_data();
    void closeDuringAShareIsAnsweredAtOnce();
    void uploadRefusedAsTakenSaysWhy();
    void tricklingUploadEndsAtTheShareLimit();

    void latestLogIsFetchedAndLoaded_data();
    void latestLogIsFetchedAndLoaded();
    void latestLogFailures_data();
    void latestLogFailures();

private:
    std::unique_ptr<MainWindowFixture> f;
    // Most shares here are about numbering and failures, over servers that hold newer versions
    // than the log loaded: the question about those is answered "Share Anyway" unless a test
    // asks it itself.
    std::unique_ptr<PromptAnswerer> shareOverNewer_;
};

void TestMainWindowSaving::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect")));
    f = std::make_unique<MainWindowFixture>();
    shareOverNewer_ = std::make_unique<PromptAnswerer>(QStringLiteral("shareOverNewerPrompt"), true);
}

void TestMainWindowSaving::cleanup()
{
    shareOverNewer_.reset();
    f.reset();
}

// --- save ---

void TestMainWindowSaving::saveWritesTheNextMinor_data()
{
    QTest::addColumn<QStringList>("localLogs"); // besides the installed 1.0
    QTest::addColumn<bool>("removeInstalled");  // after the show has loaded it
    QTest::addColumn<QString>("written");       // empty: refused
    QTest::newRow("after the installed 1.0") << QStringList{} << false << "lanterns-1.1.logdata";
    QTest::newRow("1.4 and 1.12") << QStringList{"lanterns-1.4.logdata", "lanterns-1.12.logdata"} << false
                                  << "lanterns-1.13.logdata";
    QTest::newRow("none") << QStringList{} << true << "lanterns-0.1.logdata";
    QTest::newRow("stray names skipped")
        << QStringList{"lanterns-300.1.logdata", "lanterns1.9.logdata", "lanterns-7.logdata"} << false
        << "lanterns-1.1.logdata";
    QTest::newRow("2.255 refused") << QStringList{"lanterns-2.255.logdata"} << false << "";
}

// Through the edit bar's Save, as the operator saves.
void TestMainWindowSaving::saveWritesTheNextMinor()
{
    QFETCH(QStringList, localLogs);
    QFETCH(bool, removeInstalled);
    QFETCH(QString, written);
    const QByteArray installed = ReadAll(QDir(f->showFolder).filePath(kInstalledLog));
    for (const QString& name : localLogs)
        Write(QDir(f->showFolder).filePath(name), installed);
    f->Create();
    if (removeInstalled)
        QVERIFY(QFile::remove(QDir(f->showFolder).filePath(kInstalledLog)));
    AddMarker(*f, "Saved marker");
    if (QTest::currentTestFailed())
        return;
    const QStringList before = LogNames(f->showFolder);
    QSignalSpy completed(f->controller.get(), &MusicalMainController::SaveCompleted);

    QVERIFY(QMetaObject::invokeMethod(EditBar(*f), "saveButton"));

    const QStringList after = LogNames(f->showFolder);
    if (written.isEmpty()) {
        QCOMPARE(after, before);
        QCOMPARE(completed.count(), 0);
        QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Save Failed"));
        QVERIFY2(DialogText(f->controller->GetCurrentDialog()).contains(QStringLiteral("2.255")),
                 qPrintable(DialogText(f->controller->GetCurrentDialog())));
        QCOMPARE(FlagsOf(*f), (Flags{true, true}));
        QVERIFY(SaveEnabled(*f));
        return;
    }
    QCOMPARE(after, Plus(before, written));
    QVERIFY(ReadAll(QDir(f->showFolder).filePath(written)).contains("Saved marker"));
    QCOMPARE(completed.count(), 1);
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Save Complete"));
    QCOMPARE(DialogText(f->controller->GetCurrentDialog()),
             QStringLiteral("These changes are only saved locally and are NOT distributed to your cast. We always "
                            "recommend sharing changes when possible."));
    // Saved, still to be shared.
    QCOMPARE(FlagsOf(*f), (Flags{false, true}));
    QVERIFY(!SaveEnabled(*f));
    const QString version = written.mid(9, written.size() - 9 - 8);
    QCOMPARE(LogVersionLabel(*f), QStringLiteral("Log v") + version);
    QCOMPARE(QString::fromStdString(f->controller->GetEditController()->GetShowManager()->GetLogVersion()), version);
}

void TestMainWindowSaving::engineThatThrowsOnSave()
{
    auto engine = std::make_unique<ThrowingSaveEngine>();
    auto pending = std::make_shared<std::unique_ptr<ThrowingSaveEngine>>(std::move(engine));
    f->profile.makeEngine = [pending](const QString&) -> std::unique_ptr<Interface> { return std::move(*pending); };
    f->Create();
    f->controller->GetEditController()->MarkChangeLogModified();
    QSignalSpy completed(f->controller.get(), &MusicalMainController::SaveCompleted);

    QVERIFY(QMetaObject::invokeMethod(EditBar(*f), "saveButton"));

    QCOMPARE(completed.count(), 0);
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Save Failed"));
    QCOMPARE(DialogText(f->controller->GetCurrentDialog()), QStringLiteral("No space left on device"));
    QCOMPARE(FlagsOf(*f), (Flags{true, true}));
    QVERIFY(f->controller->HasUnsavedChanges());
    // The bar turned Save off when it was pressed; the failure turns it back on.
    QVERIFY(SaveEnabled(*f));
    QCOMPARE(LogNames(f->showFolder), QStringList{kInstalledLog});
}

// --- share ---

void TestMainWindowSaving::shareWritesTheNextMajor_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QList<int>>("serverMajors");
    QTest::addColumn<QStringList>("localLogs"); // besides the installed 1.0
    QTest::addColumn<QString>("written");       // empty: refused
    // Never over the installed 1.0.
    QTest::newRow("none shared") << "file" << QList<int>{} << QStringList{} << "lanterns-2.0.logdata";
    QTest::newRow("server ahead over file")
        << "file" << QList<int>{0, 3, 2} << QStringList{"lanterns-1.3.logdata"} << "lanterns-4.0.logdata";
    QTest::newRow("server ahead over http") << "http" << QList<int>{0, 3, 2} << QStringList{} << "lanterns-4.0.logdata";
    QTest::newRow("local ahead") << "file" << QList<int>{0, 3, 2} << QStringList{"lanterns-7.3.logdata"}
                                 << "lanterns-8.0.logdata";
    QTest::newRow("server 255 refused") << "file" << QList<int>{3, 255} << QStringList{} << "";
    QTest::newRow("local 255 refused") << "file" << QList<int>{3} << QStringList{"lanterns-255.0.logdata"} << "";
}

// Through the edit bar's Share.
void TestMainWindowSaving::shareWritesTheNextMajor()
{
    QFETCH(QString, transport);
    QFETCH(QList<int>, serverMajors);
    QFETCH(QStringList, localLogs);
    QFETCH(QString, written);
    const auto server = ServeDemoRoot(transport);
    server->ShareMajors(serverMajors);
    PointShowAt(*f, server->base);
    for (const QString& name : localLogs)
        Write(QDir(f->showFolder).filePath(name), ReadAll(QDir(f->showFolder).filePath(kInstalledLog)));
    f->Create();
    AddMarker(*f, "Shared marker");
    if (QTest::currentTestFailed())
        return;
    const QStringList localBefore = LogNames(f->showFolder);
    const QStringList sharedBefore = LogNames(server->LogFolder());

    QVERIFY(QMetaObject::invokeMethod(EditBar(*f), "shareButton"));

    if (written.isEmpty()) {
        QCOMPARE(LogNames(f->showFolder), localBefore);
        QCOMPARE(LogNames(server->LogFolder()), sharedBefore);
        QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Save and Share Failed"));
        QVERIFY2(DialogText(f->controller->GetCurrentDialog()).contains(QStringLiteral("255")),
                 qPrintable(DialogText(f->controller->GetCurrentDialog())));
        QCOMPARE(FlagsOf(*f), (Flags{true, true}));
        QVERIFY(SaveEnabled(*f));
        return;
    }
    QVERIFY2(!localBefore.contains(written), qPrintable(written));
    QCOMPARE(LogNames(f->showFolder), Plus(localBefore, written));
    const QByteArray local = ReadAll(QDir(f->showFolder).filePath(written));
    QVERIFY(local.contains("Shared marker"));
    QCOMPARE(ReadAll(QDir(server->LogFolder()).filePath(written)), local);
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Share Complete"));
    QCOMPARE(DialogText(f->controller->GetCurrentDialog()),
             QStringLiteral("Your edits are now available in Halvard and Corvane."));
    QCOMPARE(FlagsOf(*f), (Flags{false, false}));
    QCOMPARE(LogVersionLabel(*f), QStringLiteral("Log v") + written.mid(9, written.size() - 9 - 8));
}

// The server takes the list request and refuses the file: the new major stays saved and
// loaded, and the edits still count as unsaved and unshared.
void TestMainWindowSaving::refusedUploadLeavesItsEditsSaved()
{
    // The demo server holds 1.0 and 2.0, so the share is 3.0.
    const auto server = ServeDemoRoot(QStringLiteral("http"), {QStringLiteral("--fail-path"), QStringLiteral("/changelogs/3.0")});
    PointShowAt(*f, server->base);
    f->Create();
    AddMarker(*f, "Refused marker");
    if (QTest::currentTestFailed())
        return;
    const QStringList sharedBefore = LogNames(server->LogFolder());

    f->controller->onSaveAndUploadButton();

    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Save and Share Failed"));
    // Refused by an answer: the server did not store it, and the edits are in the file saved.
    QCOMPARE(DialogText(f->controller->GetCurrentDialog()),
             QStringLiteral("The edits failed to upload. The server answered with an error: Injected failure "
                            "(HTTP 500). They are saved here as log version 3.0."));
    QVERIFY(ReadAll(QDir(f->showFolder).filePath(QStringLiteral("lanterns-3.0.logdata"))).contains("Refused marker"));
    QCOMPARE(LogNames(server->LogFolder()), sharedBefore);
    QCOMPARE(FlagsOf(*f), (Flags{false, true}));
    QVERIFY(!SaveEnabled(*f));
    // The label tells which log is loaded now.
    QCOMPARE(LogVersionLabel(*f), QStringLiteral("Log v3.0"));
}

void TestMainWindowSaving::unreachableServer()
{
    PointShowAt(*f, QStringLiteral("http://127.0.0.1:1"));
    f->Create();
    AddMarker(*f, "Unsent marker");
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QMetaObject::invokeMethod(EditBar(*f), "shareButton"));

    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Server Error on Save"));
    // Not reached, which is not the same as an error answer or a slow one.
    const QString text = DialogText(f->controller->GetCurrentDialog());
    QVERIFY2(text.startsWith(QStringLiteral("Failed to get current log on server. The server could not be "
                                            "reached (")),
             qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("). Check internet connectivity? Nothing was saved or uploaded.")),
             qPrintable(text));
    QCOMPARE(LogNames(f->showFolder), QStringList{kInstalledLog});
    QCOMPARE(FlagsOf(*f), (Flags{true, true}));
    QVERIFY(SaveEnabled(*f));
}

void TestMainWindowSaving::failedSharesLeaveSaveWorking_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("failure"); // the dialog's title
    QTest::addColumn<QString>("said");    // what its text says of the server
    // Not reached, reached and silent, reached and gone mid-answer: each said as it is.
    QTest::newRow("refused") << "refused" << "Server Error on Save" << "The server could not be reached";
    QTest::newRow("silent") << "silent" << "Server Error on Save" << "The server did not answer within 0.3 s.";
    QTest::newRow("killed mid-upload") << "killed" << "Save and Share Failed" << "No answer came from the server";
}

// Round after round with the show server down: an edit, a share that fails, then Save. After
// each failure Save and Share are on in the bar and in the menu, whichever way Share was
// pressed, and Save (the bar's, the menu's or Ctrl+S) writes the edit as a new local version.
void TestMainWindowSaving::failedSharesLeaveSaveWorking()
{
    QFETCH(QString, server);
    QFETCH(QString, failure);
    QFETCH(QString, said);
    constexpr int kRounds = 10;
    QTemporaryDir root;
    QVERIFY(root.isValid());
    std::filesystem::copy(CORVANE_DEMO_SERVER_ROOT, root.path().toStdString(), std::filesystem::copy_options::recursive);

    // The show keeps one address for the run: a server killed in a round is started again on
    // its port for the next. "killed": the server holds the upload (the round's share; the
    // server never stores it) until the test kills it, once the upload is in. The server
    // holds 1.0 and 2.0; the share of round n is (n + 2).0, above the major each failed share
    // before it left saved here.
    const auto argumentsFor = [&server](int round) {
        return server == QLatin1String("silent")
            ? QStringList{QStringLiteral("--slow-path"), QStringLiteral("/changelogs"), QStringLiteral("--slow-ms"),
                          QStringLiteral("600000")}
            : QStringList{QStringLiteral("--slow-path"), QStringLiteral("/changelogs/%1.0").arg(round + 2),
                          QStringLiteral("--slow-ms"), QStringLiteral("600000")};
    };
    std::unique_ptr<ReferenceServerProcess> process;
    quint16 port = 0;
    int killedMidUpload = 0;
    const auto startServer = [&](int round) {
        process = std::make_unique<ReferenceServerProcess>(root.path(), argumentsFor(round), port);
        QString problem;
        QVERIFY2(process->Start(&problem), qPrintable(problem));
        port = process->Port();
        ReferenceServerProcess* running = process.get();
        process->OnLine([&killedMidUpload, running](const QByteArray& line) {
            if (!line.startsWith("DELAYING POST "))
                return;
            ++killedMidUpload;
            // Out of the process's own signal; still while the share waits for the answer.
            QMetaObject::invokeMethod(qApp, [running] { running->Kill(); }, Qt::QueuedConnection);
        });
    };
    startServer(1);
    if (QTest::currentTestFailed())
        return;
    if (server == QLatin1String("refused"))
        process->Kill();
    PointShowAt(*f, QStringLiteral("http://127.0.0.1:%1").arg(port));
    f->Create();
    // A silent server is given up on sooner than the operator's fifteen seconds.
    if (server == QLatin1String("silent"))
        f->controller->SetShareTimeout(std::chrono::milliseconds(300));
    auto* window = qobject_cast<QWindow*>(f->Window());
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));

    const QList<bool> allOn{true, true, true, true};
    LogFilesKept kept(f->showFolder);
    QCOMPARE(kept.Changed(), QStringList{});
    for (int round = 1; round <= kRounds; ++round) {
        const QString marker = QStringLiteral("Round %1 marker").arg(round);
        const QByteArray where = "round " + QByteArray::number(round);
        AddMarker(*f, marker, round);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(SavingControls(*f), allOn);
        if (server == QLatin1String("killed") && round > 1) {
            startServer(round);
            if (QTest::currentTestFailed())
                return;
        }

        // The bar's Share and the menu's, in turn.
        if (round % 2 == 1)
            QVERIFY2(ClickSettled(BarButton(*f, "shareControl")), where.constData());
        else
            QVERIFY(QMetaObject::invokeMethod(MenuAction(*f, "shareAction"), "trigger"));

        QVERIFY2(DialogTitle(f->controller->GetCurrentDialog()) == failure,
                 qPrintable(where + ": " + DialogTitle(f->controller->GetCurrentDialog())));
        QVERIFY2(DialogText(f->controller->GetCurrentDialog()).contains(said),
                 qPrintable(where + ": " + DialogText(f->controller->GetCurrentDialog())));
        // An upload that failed after its save leaves the edits in that file, only unshared.
        const bool savedFirst = server == QLatin1String("killed");
        const QList<bool> afterShare = savedFirst ? QList<bool>{false, true, false, true} : allOn;
        QCOMPARE(FlagsOf(*f), (Flags{!savedFirst, true}));
        QVERIFY2(SavingControls(*f) == afterShare,
                 (where + ": " + SavingControlsText(SavingControls(*f))).constData());
        if (server == QLatin1String("killed")) {
            QCOMPARE(killedMidUpload, round);
            // The share saved its major before the upload failed; the failure leaves it.
            const QString shared = QStringLiteral("lanterns-%1.0.logdata").arg(round + 2);
            QVERIFY2(ReadAll(QDir(f->showFolder).filePath(shared)).contains(marker.toUtf8()),
                     qPrintable(where + ": " + shared));
        }
        const QStringList changedByShare = kept.Changed();
        QVERIFY2(changedByShare.isEmpty(), qPrintable(where + ": " + changedByShare.join(", ")));
        AnswerDialog(*f);
        if (QTest::currentTestFailed())
            return;
        // Still so once whatever the share left queued has run.
        QVERIFY2(SavingControls(*f) == afterShare,
                 (where + ": " + SavingControlsText(SavingControls(*f))).constData());
        if (savedFirst) {
            // Something new to save.
            AddMarker(*f, marker + QStringLiteral(" again"), round + 50);
            if (QTest::currentTestFailed())
                return;
        }

        const QStringList before = LogNames(f->showFolder);
        QSignalSpy completed(f->controller.get(), &MusicalMainController::SaveCompleted);
        switch (round % 3) {
        case 0:
            QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::Key_S));
            break;
        case 1:
            QVERIFY2(ClickSettled(BarButton(*f, "saveControl")), where.constData());
            break;
        default:
            QVERIFY(QMetaObject::invokeMethod(MenuAction(*f, "saveAction"), "trigger"));
        }
        QVERIFY2(completed.count() == 1, where.constData());
        QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Save Complete"));
        const QStringList after = LogNames(f->showFolder);
        QCOMPARE(after.size(), before.size() + 1);
        QString written;
        for (const QString& name : after) {
            if (!before.contains(name))
                written = name;
        }
        QVERIFY2(ReadAll(QDir(f->showFolder).filePath(written)).contains(marker.toUtf8()), qPrintable(written));
        QCOMPARE(FlagsOf(*f), (Flags{false, true}));
        QCOMPARE(SavingControls(*f), (QList<bool>{false, true, false, true}));
        const QStringList changedBySave = kept.Changed();
        QVERIFY2(changedBySave.isEmpty(), qPrintable(where + ": " + changedBySave.join(", ")));
        AnswerDialog(*f);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestMainWindowSaving::shareAfterAFailedShareHoldsTheNewestEdits_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("serverArguments"); // for the failed share, which is 3.0
    QTest::addColumn<bool>("storedByFailedShare");
    QTest::newRow("refused")
        << "refused" << QStringList{QStringLiteral("--fail-path"), QStringLiteral("/changelogs/3.0")} << false;
    // The server is killed once the upload is in, and started again on its port for the share.
    QTest::newRow("killed mid-upload")
        << "killed"
        << QStringList{QStringLiteral("--slow-path"), QStringLiteral("/changelogs/3.0"), QStringLiteral("--slow-ms"),
                       QStringLiteral("600000")}
        << false;
    // The server stores the log and its answer breaks off: the program cannot tell it was stored.
    QTest::newRow("answer cut after storing")
        << "cut" << QStringList{QStringLiteral("--cut-path"), QStringLiteral("/changelogs/3.0")} << true;
}

// Edit A, a share that fails (its 3.0 saved and loaded here), Save, edit B, Save, edit C, a
// share that succeeds: the newest version here and on the server holds A, B and C, no version
// file once written changes, and a restart loads the shared version.
void TestMainWindowSaving::shareAfterAFailedShareHoldsTheNewestEdits()
{
    QFETCH(QString, failure);
    QFETCH(QStringList, serverArguments);
    QFETCH(bool, storedByFailedShare);
    // The demo server holds 1.0 and 2.0.
    const auto server = ServeDemoRoot(QStringLiteral("http"), serverArguments);
    const quint16 port = server->process->Port();
    server->process->OnLine([&server](const QByteArray& line) {
        if (!line.startsWith("DELAYING POST "))
            return;
        ReferenceServerProcess* running = server->process.get();
        QMetaObject::invokeMethod(qApp, [running] { running->Kill(); }, Qt::QueuedConnection);
    });
    PointShowAt(*f, server->base);
    f->Create();
    const QDir local(f->showFolder);
    LogFilesKept kept(f->showFolder);
    QCOMPARE(kept.Changed(), QStringList{});

    AddMarker(*f, QStringLiteral("Edit A"), 1);
    if (QTest::currentTestFailed())
        return;
    f->controller->onSaveAndUploadButton();
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Save and Share Failed"));
    QVERIFY(ReadAll(local.filePath(QStringLiteral("lanterns-3.0.logdata"))).contains("Edit A"));
    QCOMPARE(QFileInfo::exists(QDir(server->LogFolder()).filePath(QStringLiteral("lanterns-3.0.logdata"))),
             storedByFailedShare);
    AnswerDialog(*f);
    if (QTest::currentTestFailed())
        return;
    kept.ExpectUnchanged("failed share");
    if (failure == QLatin1String("killed")) {
        // Back on its port, without the hold.
        server->process = std::make_unique<ReferenceServerProcess>(server->root.path(), QStringList{}, port);
        QString problem;
        QVERIFY2(server->process->Start(&problem), qPrintable(problem));
    }

    f->controller->onSaveButton();
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Save Complete"));
    kept.ExpectUnchanged("first save");
    AnswerDialog(*f);
    if (QTest::currentTestFailed())
        return;
    AddMarker(*f, QStringLiteral("Edit B"), 2);
    if (QTest::currentTestFailed())
        return;
    f->controller->onSaveButton();
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Save Complete"));
    QCOMPARE(LogNames(f->showFolder), (QStringList{"lanterns-1.0.logdata", "lanterns-3.0.logdata",
                                                   "lanterns-3.1.logdata", "lanterns-3.2.logdata"}));
    kept.ExpectUnchanged("second save");
    AnswerDialog(*f);
    if (QTest::currentTestFailed())
        return;

    AddMarker(*f, QStringLiteral("Edit C"), 3);
    if (QTest::currentTestFailed())
        return;
    f->controller->onSaveAndUploadButton();
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Share Complete"));
    QCOMPARE(FlagsOf(*f), (Flags{false, false}));
    AnswerDialog(*f);
    if (QTest::currentTestFailed())
        return;
    kept.ExpectUnchanged("share");

    // Above the failed share's 3.0 and the saves after it, here and on the server.
    const QString newestName =
        QString::fromStdString(zarn::qt::NewestLogFileName(f->showFolder.toStdString()));
    QCOMPARE(newestName, QStringLiteral("lanterns-4.0.logdata"));
    const QByteArray newest = ReadAll(local.filePath(newestName));
    for (const char* edit : {"Edit A", "Edit B", "Edit C"})
        QVERIFY2(newest.contains(edit), edit);
    QCOMPARE(ReadAll(QDir(server->LogFolder()).filePath(newestName)), newest);
    QCOMPARE(LogVersionLabel(*f), QStringLiteral("Log v4.0"));
    // The server names it its newest: fetching that brings back the same bytes.
    f->controller->GetLatestLogClicked_();
    QCOMPARE(DialogText(f->controller->GetCurrentDialog()), QStringLiteral("Log version 4.0 has been downloaded."));
    kept.ExpectUnchanged("fetch of the newest shared log");

    // A restart on the same data folder loads what was shared.
    f->Destroy();
    f->Create();
    QCOMPARE(QString::fromStdString(f->controller->GetEditController()->GetShowManager()->GetLogVersion()),
             QStringLiteral("4.0"));
    QTRY_COMPARE(f->WindowProperty("songTitle").toString(), QStringLiteral("Overture"));
    QStringList markers;
    for (const cmn::ZarnEvent* marker : f->controller->GetEditController()->GetPlayer()->GetMarkers())
        markers << QString::fromStdString(marker->value());
    for (const QString& edit : {QStringLiteral("Edit A"), QStringLiteral("Edit B"), QStringLiteral("Edit C")})
        QVERIFY2(markers.contains(edit), qPrintable(markers.join(", ")));
    QVERIFY(!f->controller->HasUnsavedChanges());
    kept.ExpectUnchanged("restart");
}

// Two machines share one server. This one's share fails (its 3.0 stays here) and it saves
// 3.1; the other machine then shares a 3.0 of its own. Download Latest Log brings that 3.0 here
// into a file of its own beside this machine's 3.0, and the next share asks about it before it
// goes above both: no log file here ever changes or goes, no share goes over a server version
// the operator was not asked about, and a restart loads the newest by the one rule.
// Answers the share's question about a newer server version from the keyboard (Return or
// Escape, which keep) or with its acting button, and keeps what it said. `first`, when given,
// runs once before the first answer (another machine sharing while the question is up).
class ShareQuestion : public QObject
{
public:
    explicit ShareQuestion(QString how, std::function<void()> first = {})
        : how_(std::move(how))
        , first_(std::move(first))
    {
        connect(&poll_, &QTimer::timeout, this, [this] {
            QWindow* prompt = PromptUp(QStringLiteral("shareOverNewerPrompt"));
            if (!prompt || answering_)
                return;
            answering_ = true;
            // A key that came before the window took the keys is sent again: one question.
            if (prompt != last_) {
                last_ = prompt;
                text = prompt->property("text").toString();
                texts << text;
                ++asked;
            }
            // The answer as it stood when this question came.
            const QString how = how_;
            if (first_) {
                const auto first = std::exchange(first_, {});
                first();
            }
            if (how == QLatin1String("Share Anyway")) {
                QMetaObject::invokeMethod(prompt, "acceptAction");
            } else {
                prompt->requestActivate();
                QVERIFY(QTest::qWaitForWindowActive(prompt));
                QTest::keyClick(prompt, how == QLatin1String("Return") ? Qt::Key_Return : Qt::Key_Escape);
            }
            answering_ = false;
        });
        poll_.start(5);
    }
    int asked = 0;
    QString text;
    QStringList texts;

private:
    QString how_;
    std::function<void()> first_;

public:
    void SetAnswer(QString how) { how_ = std::move(how); }
    QTimer poll_;
    bool answering_ = false;
    QPointer<QWindow> last_;
};

// A share whose question is answered by `how` (Return or Escape, both keep): asked once, naming
// `asked`, and nothing uploaded, saved or flagged otherwise. No other answerer may be running.
void ShareDeclined(MainWindowFixture& f, const QString& serverFolder, const QString& how, const QString& asked)
{
    const QStringList sharedBefore = LogNames(serverFolder);
    const QStringList hereBefore = LogNames(f.showFolder);
    const Flags flagsBefore = FlagsOf(f);
    ShareQuestion question(how);
    f.controller->onSaveAndUploadButton();
    QCOMPARE(question.asked, 1);
    QVERIFY2(question.text.contains(asked), qPrintable(question.text));
    QCOMPARE(LogNames(serverFolder), sharedBefore);
    QCOMPARE(LogNames(f.showFolder), hereBefore);
    QCOMPARE(FlagsOf(f), flagsBefore);
}

void TestMainWindowSaving::twoMachinesShareOneServer()
{
    // Every question asked here is counted by the test itself.
    shareOverNewer_.reset();
    auto question = std::make_unique<ShareQuestion>(QStringLiteral("Share Anyway"));
    // The demo server holds 1.0 and 2.0, and refuses this machine's 3.0.
    const auto server =
        ServeDemoRoot(QStringLiteral("http"), {QStringLiteral("--fail-path"), QStringLiteral("/changelogs/3.0")});
    const quint16 port = server->process->Port();
    PointShowAt(*f, server->base);
    f->Create();
    const QDir local(f->showFolder);
    LogFilesKept kept(f->showFolder);
    QCOMPARE(kept.Changed(), QStringList{});
    const QString mine = QStringLiteral("lanterns-3.0.logdata");

    AddMarker(*f, QStringLiteral("Here A"), 1);
    if (QTest::currentTestFailed())
        return;
    f->controller->onSaveAndUploadButton();
    // The server's 2.0 is newer than the 1.0 loaded: asked, and shared over it on the answer.
    QCOMPARE(question->asked, 1);
    QVERIFY2(question->text.contains(QStringLiteral("log version 2.0, newer than version 1.0")),
             qPrintable(question->text));
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Save and Share Failed"));
    const QByteArray mineBytes = ReadAll(local.filePath(mine));
    QVERIFY(mineBytes.contains("Here A"));
    AnswerDialog(*f);
    if (QTest::currentTestFailed())
        return;
    kept.ExpectUnchanged("failed share");
    AddMarker(*f, QStringLiteral("Here B"), 2);
    if (QTest::currentTestFailed())
        return;
    f->controller->onSaveButton();
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Save Complete"));
    AnswerDialog(*f);
    if (QTest::currentTestFailed())
        return;
    kept.ExpectUnchanged("save");

    // The server back on its port without the refusal; the other machine shares its own 3.0.
    RestartServer(*server, port, {});
    if (QTest::currentTestFailed())
        return;
    QByteArray theirs = mineBytes;
    theirs.replace("Here A", "There");
    OtherMachineShares(*server, mine, theirs, 3);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(ReadAll(QDir(server->LogFolder()).filePath(mine)), theirs);

    // Edits saved: the fetch needs no question.
    QVERIFY(!f->controller->HasUnsavedChanges());
    f->controller->GetLatestLogClicked_();
    // This machine's 3.1 is newer than the server's 3.0: it is what loads, and the message says so.
    QCOMPARE(DialogText(f->controller->GetCurrentDialog()),
             QStringLiteral("Log version 3.0 has been downloaded. Log version 3.1, the newest in the show folder, "
                            "is loaded."));
    kept.ExpectUnchanged("download of the other machine's 3.0");
    const QString theirsHere = QStringLiteral("lanterns~2-3.0.logdata");
    QCOMPARE(LogNames(f->showFolder), (QStringList{"lanterns-1.0.logdata", "lanterns-3.0.logdata",
                                                   "lanterns-3.1.logdata", theirsHere}));
    QCOMPARE(ReadAll(local.filePath(theirsHere)), theirs);
    QCOMPARE(ReadAll(local.filePath(mine)), mineBytes);

    AnswerDialog(*f);
    if (QTest::currentTestFailed())
        return;
    AddMarker(*f, QStringLiteral("Here C"), 3);
    if (QTest::currentTestFailed())
        return;
    // The server's 3.0 is the other machine's, not the failed 3.0 kept here: the 3.1 loaded
    // descends from the 2.0 the first share went over, whatever the numbers say. Asked, naming
    // it; Escape uploads nothing.
    question.reset();
    // The 3.0 to look at is the server's, not the one of this machine beside it.
    ShareDeclined(*f, server->LogFolder(), QStringLiteral("Escape"),
                  QStringLiteral("The server holds log version 3.0, newer than version 2.0, which your edits are "
                                 "based on. If you share now, version 4.0 will be the newest without the changes "
                                 "made in 3.0. To see them first, choose Don't Share, save your edits, and load 3.0 "
                                 "from the Server Logs in View Past Logs..."));
    if (QTest::currentTestFailed())
        return;
    question = std::make_unique<ShareQuestion>(QStringLiteral("Share Anyway"));
    f->controller->onSaveAndUploadButton();
    QCOMPARE(question->asked, 1);
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Share Complete"));
    kept.ExpectUnchanged("share");
    const QString shared = QStringLiteral("lanterns-4.0.logdata");
    QVERIFY(ReadAll(local.filePath(shared)).contains("Here C"));
    QCOMPARE(ReadAll(QDir(server->LogFolder()).filePath(shared)), ReadAll(local.filePath(shared)));

    AnswerDialog(*f);
    if (QTest::currentTestFailed())
        return;
    // The server's newest is the share: fetched again, it is the file here already.
    const QStringList beforeFetch = LogNames(f->showFolder);
    f->controller->GetLatestLogClicked_();
    QCOMPARE(DialogText(f->controller->GetCurrentDialog()), QStringLiteral("Log version 4.0 has been downloaded."));
    QCOMPARE(LogNames(f->showFolder), beforeFetch);
    kept.ExpectUnchanged("fetch of the share");

    AnswerDialog(*f);
    if (QTest::currentTestFailed())
        return;
    // The other machine shares once more under a number this machine's failed share took.
    const auto restart = [&](const QStringList& arguments) { RestartServer(*server, port, arguments); };
    const auto theyShare = [&](const QString& name, const QByteArray& bytes, int major) {
        OtherMachineShares(*server, name, bytes, major);
    };
    restart({QStringLiteral("--fail-path"), QStringLiteral("/changelogs/5.0")});
    AddMarker(*f, QStringLiteral("Here D"), 4);
    if (QTest::currentTestFailed())
        return;
    f->controller->onSaveAndUploadButton();
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Save and Share Failed"));
    // Its edits are in its local 5.0, only not shared: a fetch has nothing unsaved to ask about.
    QVERIFY2(DialogText(f->controller->GetCurrentDialog()).contains(QStringLiteral("saved here as log version 5.0")),
             qPrintable(DialogText(f->controller->GetCurrentDialog())));
    QVERIFY(!f->controller->HasUnsavedChanges());
    AnswerDialog(*f);
    if (QTest::currentTestFailed())
        return;
    const QString five = QStringLiteral("lanterns-5.0.logdata");
    const QByteArray fiveHere = ReadAll(local.filePath(five));
    restart({});
    QByteArray fiveTheirs = fiveHere;
    fiveTheirs.replace("Here D", "There 5");
    theyShare(five, fiveTheirs, 5);
    if (QTest::currentTestFailed())
        return;

    // Fetched beside this machine's 5.0 and, written last, loaded.
    f->controller->GetLatestLogClicked_();
    QCOMPARE(DialogText(f->controller->GetCurrentDialog()), QStringLiteral("Log version 5.0 has been downloaded."));
    kept.ExpectUnchanged("fetch of the other 5.0");
    const QString fiveCopy = QStringLiteral("lanterns~2-5.0.logdata");
    QCOMPARE(ReadAll(local.filePath(fiveCopy)), fiveTheirs);
    QCOMPARE(QFileInfo(QString::fromStdString(f->controller->GetEngine()->GetChangelogFilename())).fileName(),
             fiveCopy);

    AnswerDialog(*f);
    if (QTest::currentTestFailed())
        return;
    // Saved under the show's own name: the copy's mark stays on the copy.
    AddMarker(*f, QStringLiteral("Here E"), 5);
    if (QTest::currentTestFailed())
        return;
    f->controller->onSaveButton();
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Save Complete"));
    QVERIFY(ReadAll(local.filePath(QStringLiteral("lanterns-5.1.logdata"))).contains("Here E"));
    kept.ExpectUnchanged("save over the copy");

    AnswerDialog(*f);
    if (QTest::currentTestFailed())
        return;
    // Now the other machine is ahead: a share over its 6.0 says so, names it, and uploads
    // nothing without the answer. Return and Escape keep.
    QByteArray sixTheirs = fiveTheirs;
    sixTheirs.replace("There 5", "There 6");
    sixTheirs.replace("\"version\":{\"major\":5,\"minor\":0}", "\"version\":{\"major\":6,\"minor\":0}");
    theyShare(QStringLiteral("lanterns-6.0.logdata"), sixTheirs, 6);
    if (QTest::currentTestFailed())
        return;
    AddMarker(*f, QStringLiteral("Here F"), 6);
    if (QTest::currentTestFailed())
        return;
    question.reset();
    for (const QString how : {QStringLiteral("Return"), QStringLiteral("Escape")}) {
        // The 5.1 saved here descends from the other machine's 5.0 it was saved over.
        ShareDeclined(*f, server->LogFolder(), how, QStringLiteral("log version 6.0, newer than version 5.0"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(f->controller->HasUnsavedChanges());
        kept.ExpectUnchanged(qPrintable(how + QStringLiteral(" on the share's question")));
    }
    question = std::make_unique<ShareQuestion>(QStringLiteral("Share Anyway"));
    f->controller->onSaveAndUploadButton();
    QCOMPARE(question->asked, 1);
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Share Complete"));
    const QString seven = QStringLiteral("lanterns-7.0.logdata");
    QVERIFY(ReadAll(local.filePath(seven)).contains("Here F"));
    QCOMPARE(ReadAll(QDir(server->LogFolder()).filePath(seven)), ReadAll(local.filePath(seven)));
    kept.ExpectUnchanged("share over 6.0");
    // No copy's mark reached the server, nor a save or share here.
    for (const QString& name : LogNames(server->LogFolder()))
        QVERIFY2(!name.contains(QLatin1Char('~')), qPrintable(name));
    for (const QString& name : LogNames(f->showFolder))
        QVERIFY2(!name.contains(QLatin1Char('~')) || name == theirsHere || name == fiveCopy, qPrintable(name));

    AnswerDialog(*f);
    if (QTest::currentTestFailed())
        return;
    // A restart loads the newest by the rule the program's own choice follows.
    f->Destroy();
    f->Create();
    const QString newest = QString::fromStdString(zarn::qt::NewestLogFileName(f->showFolder.toStdString()));
    QCOMPARE(newest, seven);
    QCOMPARE(QFileInfo(QString::fromStdString(f->controller->GetEngine()->GetChangelogFilename())).fileName(), newest);
    QCOMPARE(QString::fromStdString(f->controller->GetEditController()->GetShowManager()->GetLogVersion()),
             QStringLiteral("7.0"));
    kept.ExpectUnchanged("restart");

    // The other machine shares 8.0 with a marker of its own; fetched here, it loads. The operator
    // then loads this machine's 7.0 from the past logs, edits and saves: 8.1, numbered above the
    // fetched 8.0 but descended from 7.0. The share asks about 8.0 all the same.
    QByteArray eightTheirs = ReadAll(local.filePath(seven));
    eightTheirs.replace("\"version\":{\"major\":7,\"minor\":0}", "\"version\":{\"major\":8,\"minor\":0}");
    eightTheirs.replace("Here F", "There Z");
    theyShare(QStringLiteral("lanterns-8.0.logdata"), eightTheirs, 8);
    if (QTest::currentTestFailed())
        return;
    f->controller->GetLatestLogClicked_();
    QCOMPARE(DialogText(f->controller->GetCurrentDialog()), QStringLiteral("Log version 8.0 has been downloaded."));
    AnswerDialog(*f);
    if (QTest::currentTestFailed())
        return;
    f->controller->ShowChangelogManager_();
    zarn::qt::ChangelogManagerController* manager = f->controller->GetChangelogManager();
    QVERIFY(manager);
    int sevenRow = -1;
    for (int row = 0; row < manager->GetLocalList()->rowCount(); ++row) {
        if (QFileInfo(manager->GetLocalList()->FilePath(row)).fileName() == seven)
            sevenRow = row;
    }
    QVERIFY(sevenRow >= 0);
    f->controller->ChangelogLocalSelected_(sevenRow);
    QCOMPARE(QFileInfo(QString::fromStdString(f->controller->GetEngine()->GetChangelogFilename())).fileName(), seven);
    AddMarker(*f, QStringLiteral("Here G"), 7);
    if (QTest::currentTestFailed())
        return;
    f->controller->onSaveButton();
    QVERIFY(ReadAll(local.filePath(QStringLiteral("lanterns-8.1.logdata"))).contains("Here G"));
    AnswerDialog(*f);
    if (QTest::currentTestFailed())
        return;
    AddMarker(*f, QStringLiteral("Here H"), 8);
    if (QTest::currentTestFailed())
        return;
    question.reset();
    const QStringList sharedBeforeH = LogNames(server->LogFolder());
    const QStringList hereBeforeH = LogNames(f->showFolder);
    ShareDeclined(*f, server->LogFolder(), QStringLiteral("Escape"),
                  QStringLiteral("log version 8.0, newer than version 7.0"));
    if (QTest::currentTestFailed())
        return;
    kept.ExpectUnchanged("a share over the fetched 8.0 declined");

    // The race: while the question about 8.0 is up, the other machine shares 9.0. Share Anyway
    // agreed to go over 8.0 only: the listing read again just before the upload finds 9.0, and
    // the share asks again, naming it. Escape then uploads nothing.
    QByteArray nineTheirs = eightTheirs;
    nineTheirs.replace("\"version\":{\"major\":8,\"minor\":0}", "\"version\":{\"major\":9,\"minor\":0}");
    nineTheirs.replace("There Z", "There 9");
    question = std::make_unique<ShareQuestion>(QStringLiteral("Share Anyway"), [&] {
        theyShare(QStringLiteral("lanterns-9.0.logdata"), nineTheirs, 9);
        // Answered from here on by the key that keeps.
        question->SetAnswer(QStringLiteral("Escape"));
    });
    f->controller->onSaveAndUploadButton();
    QCOMPARE(question->asked, 2);
    QVERIFY2(question->texts.value(0).contains(QStringLiteral("log version 8.0")), qPrintable(question->texts.value(0)));
    QVERIFY2(question->texts.value(1).contains(QStringLiteral("log version 9.0, newer than version 7.0")),
             qPrintable(question->texts.value(1)));
    QCOMPARE(LogNames(server->LogFolder()), Plus(sharedBeforeH, QStringLiteral("lanterns-9.0.logdata")));
    QCOMPARE(LogNames(f->showFolder), hereBeforeH);
    QVERIFY(f->controller->HasUnsavedChanges());
    // Nothing said of a share that did not happen: the save's message, read before, is not
    // followed by another.
    QCOMPARE(MainWindowFixture::VisibleDialogs().size(), 0);
    kept.ExpectUnchanged("the share asked again over 9.0");
}

void TestMainWindowSaving::shareFromALogWithoutARecordAsks_data()
{
    QTest::addColumn<QString>("record");   // what becomes of the record: "removed", "damaged"
    QTest::addColumn<bool>("savedAfter");  // a 3.1 saved over the failed share's 3.0 is loaded
    for (const char* record : {"removed", "damaged"}) {
        QTest::addRow("the failed share's 3.0, record %s", record) << QString::fromLatin1(record) << false;
        QTest::addRow("a 3.1 saved from it, record %s", record) << QString::fromLatin1(record) << true;
    }
}

// This machine's share of 3.0 is refused, and the other machine shares a 3.0 of its own; then
// the record of what this machine's logs descend from is lost. Neither the failed share's 3.0
// nor a 3.1 saved over it passes for the server's 3.0 by its number: the share asks, says the
// descent is not known and that the 3.0 to look at is the server's, and goes on when told to.
void TestMainWindowSaving::shareFromALogWithoutARecordAsks()
{
    QFETCH(QString, record);
    QFETCH(bool, savedAfter);
    // The demo server holds 1.0 and 2.0, and refuses this machine's 3.0.
    const auto server =
        ServeDemoRoot(QStringLiteral("http"), {QStringLiteral("--fail-path"), QStringLiteral("/changelogs/3.0")});
    const quint16 port = server->process->Port();
    const QByteArray mine = FirstShareFails(*f, *server, QStringLiteral("Here A"));
    if (QTest::currentTestFailed())
        return;
    const QDir local(f->showFolder);
    const QString three = QStringLiteral("lanterns-3.0.logdata");
    if (savedAfter) {
        AnswerDialog(*f);
        if (QTest::currentTestFailed())
            return;
        AddMarker(*f, QStringLiteral("Here B"), 2);
        if (QTest::currentTestFailed())
            return;
        f->controller->onSaveButton();
        QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Save Complete"));
    }
    RestartServer(*server, port, {});
    if (QTest::currentTestFailed())
        return;
    QByteArray theirs = mine;
    theirs.replace("Here A", "There");
    OtherMachineShares(*server, three, theirs, 3);
    if (QTest::currentTestFailed())
        return;
    if (record == QLatin1String("removed"))
        QVERIFY(QFile::remove(LineageFile(*f)));
    else
        Write(LineageFile(*f), "{\"logs\":");

    AddMarker(*f, QStringLiteral("Here C"), 3);
    if (QTest::currentTestFailed())
        return;
    AnswerDialog(*f);
    if (QTest::currentTestFailed())
        return;
    shareOverNewer_.reset();
    ShareDeclined(*f, server->LogFolder(), QStringLiteral("Escape"),
                  QStringLiteral("The server holds log version 3.0, and it is not known here which server version "
                                 "your edits are based on. If you share now, version 4.0 will be the newest, and it "
                                 "may lack the changes made in 3.0. To see them first, choose Don't Share, save "
                                 "your edits, and load 3.0 from the Server Logs in View Past Logs..."));
    if (QTest::currentTestFailed())
        return;

    ShareQuestion question(QStringLiteral("Share Anyway"));
    f->controller->onSaveAndUploadButton();
    QCOMPARE(question.asked, 1);
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Share Complete"));
    const QString four = QStringLiteral("lanterns-4.0.logdata");
    QVERIFY(ReadAll(local.filePath(four)).contains("Here C"));
    QCOMPARE(ReadAll(QDir(server->LogFolder()).filePath(four)), ReadAll(local.filePath(four)));
    QCOMPARE(ReadAll(QDir(server->LogFolder()).filePath(three)), theirs);
}

void TestMainWindowSaving::shareOverTheServersCopyOfThisLog_data()
{
    QTest::addColumn<QString>("record");      // what becomes of the record: "kept", "removed", "damaged"
    QTest::addColumn<QStringList>("server");  // the server's arguments for the next share
    QTest::addColumn<QString>("asked");       // what the next share's question says; empty: none
    const QStringList noLink{QStringLiteral("--fail-path"), QStringLiteral("/changelogs/3.0/link")};
    QTest::newRow("record kept") << "kept" << QStringList{} << "";
    QTest::newRow("record removed") << "removed" << QStringList{} << "";
    QTest::newRow("record damaged") << "damaged" << QStringList{} << "";
    // Nothing to compare with: the descent stays as it was, and the share asks.
    QTest::newRow("record kept, no link to the server's 3.0")
        << "kept" << noLink << "The server holds log version 3.0, newer than version 2.0,";
    QTest::newRow("record removed, no link to the server's 3.0")
        << "removed" << noLink << "The server holds log version 3.0, and it is not known here";
}

// The server stores this machine's 3.0 and its answer breaks off: the share failed as far as
// this machine can tell ("it may have stored them all the same"), and the 3.0 loaded here is
// recorded as descending from the 2.0 it went over. The server's 3.0 is this very log, byte for
// byte: the next share goes over it without a question, and notes it so.
void TestMainWindowSaving::shareOverTheServersCopyOfThisLog()
{
    QFETCH(QString, record);
    QFETCH(QStringList, server);
    QFETCH(QString, asked);
    // The demo server holds 1.0 and 2.0.
    const auto demo =
        ServeDemoRoot(QStringLiteral("http"), {QStringLiteral("--cut-path"), QStringLiteral("/changelogs/3.0")});
    const quint16 port = demo->process->Port();
    FirstShareFails(*f, *demo, QStringLiteral("Here A"));
    if (QTest::currentTestFailed())
        return;
    const QDir local(f->showFolder);
    const QString three = QStringLiteral("lanterns-3.0.logdata");
    const QString failure = DialogText(f->controller->GetCurrentDialog());
    QVERIFY2(failure.contains(QStringLiteral("it may have stored them all the same")), qPrintable(failure));
    QCOMPARE(ReadAll(QDir(demo->LogFolder()).filePath(three)), ReadAll(local.filePath(three)));
    QCOMPARE(RecordedBase(*f, three), QStringLiteral("2.0"));
    AnswerDialog(*f);
    if (QTest::currentTestFailed())
        return;
    RestartServer(*demo, port, server);
    if (QTest::currentTestFailed())
        return;
    if (record == QLatin1String("removed"))
        QVERIFY(QFile::remove(LineageFile(*f)));
    else if (record == QLatin1String("damaged"))
        Write(LineageFile(*f), "not json");

    AddMarker(*f, QStringLiteral("Here B"), 2);
    if (QTest::currentTestFailed())
        return;
    shareOverNewer_.reset();
    ShareQuestion question(QStringLiteral("Share Anyway"));
    f->controller->onSaveAndUploadButton();
    QCOMPARE(question.asked, asked.isEmpty() ? 0 : 1);
    QVERIFY2(question.text.contains(asked), qPrintable(question.text));
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Share Complete"));
    QCOMPARE(DialogText(f->controller->GetCurrentDialog()),
             QStringLiteral("Your edits are now available in Halvard and Corvane."));
    const QString four = QStringLiteral("lanterns-4.0.logdata");
    const QByteArray shared = ReadAll(local.filePath(four));
    QVERIFY(shared.contains("Here A") && shared.contains("Here B"));
    QCOMPARE(ReadAll(QDir(demo->LogFolder()).filePath(four)), shared);
    // Seen to be the server's 3.0, noted so; not looked at, left as it was.
    const QString kept = record == QLatin1String("kept") ? QStringLiteral("2.0") : QStringLiteral("none");
    QCOMPARE(RecordedBase(*f, three), asked.isEmpty() ? QStringLiteral("3.0") : kept);
}

void TestMainWindowSaving::unwritableRecordIsSaid_data()
{
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QString>("title");     // of the message the flow ends with
    QTest::addColumn<QString>("textStart"); // what that message says before the sentence about the record
    QTest::newRow("save, failed share, share")
        << "save and share" << "Share Complete" << "Your edits are now available in Halvard and Corvane.";
    QTest::newRow("View Past Logs' fetch") << "past log" << "Download successful"
                                           << "Log version 2.0 has been downloaded and loaded.";
    QTest::newRow("Download Latest Log, another version the newest")
        << "latest log" << "Download successful"
        << "Log version 2.0 has been downloaded. Log version 2.1, the newest in the show folder, is loaded.";
    // The installed 1.0 is the server's 1.0 byte for byte: seen so, and not noted.
    QTest::newRow("Don't Share") << "share declined" << "Share Not Made" << "Nothing was shared.";
}

// The record cannot be written: it is read through a link to a file whose name leaves no room
// for the name of the writer's temporary beside it. Saves, shares and fetches end as they
// would, and the message they end with says that what the log descends from was not noted,
// even where they would say nothing otherwise.
void TestMainWindowSaving::unwritableRecordIsSaid()
{
    QFETCH(QString, flow);
    QFETCH(QString, title);
    QFETCH(QString, textStart);
    // The demo server holds 1.0 and 2.0, and refuses the second share's 4.0.
    const auto server =
        ServeDemoRoot(QStringLiteral("http"), {QStringLiteral("--fail-path"), QStringLiteral("/changelogs/4.0")});
    const quint16 port = server->process->Port();
    PointShowAt(*f, server->base);
    const QDir local(f->showFolder);
    const QString shareComplete = QStringLiteral("Your edits are now available in Halvard and Corvane.");
    if (flow == QLatin1String("latest log"))
        Write(local.filePath(QStringLiteral("lanterns-2.1.logdata")), ReadAll(local.filePath(kInstalledLog)));
    f->Create();

    if (flow == QLatin1String("save and share")) {
        AddMarker(*f, QStringLiteral("Shared"), 1);
        if (QTest::currentTestFailed())
            return;
        f->controller->onSaveAndUploadButton();
        QCOMPARE(DialogText(f->controller->GetCurrentDialog()), shareComplete);
        QCOMPARE(RecordedBase(*f, QStringLiteral("lanterns-3.0.logdata")), QStringLiteral("3.0"));
        AnswerDialog(*f);
        if (QTest::currentTestFailed())
            return;
    }
    const QString held = local.filePath(QString(255 - 5, QLatin1Char('r')) + QStringLiteral(".json"));
    if (QFileInfo::exists(LineageFile(*f)))
        QVERIFY(QFile::rename(LineageFile(*f), held));
    else
        Write(held, "{\"logs\":{}}");
    QVERIFY(QFile::link(held, LineageFile(*f)));
    const QByteArray heldBefore = ReadAll(held);
    const auto saysUnnoted = [](const QString& text) {
        return text.contains(QStringLiteral(" What this log descends from could not be noted (Could not write "))
               && text.contains(QLatin1String(cmn::LogLineage::kFileName))
               && text.endsWith(QStringLiteral("): the next share will ask before going over any server version "
                                               "other than this log itself."));
    };

    if (flow == QLatin1String("save and share")) {
        QCOMPARE(RecordedBase(*f, QStringLiteral("lanterns-3.0.logdata")), QStringLiteral("3.0"));
        AddMarker(*f, QStringLiteral("Saved"), 2);
        if (QTest::currentTestFailed())
            return;
        f->controller->onSaveButton();
        QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Save Complete"));
        QString text = DialogText(f->controller->GetCurrentDialog());
        QVERIFY2(text.startsWith(QStringLiteral("These changes are only saved locally")) && saysUnnoted(text),
                 qPrintable(text));
        QVERIFY(ReadAll(local.filePath(QStringLiteral("lanterns-3.1.logdata"))).contains("Saved"));
        QCOMPARE(FlagsOf(*f), (Flags{false, true}));

        AnswerDialog(*f);
        if (QTest::currentTestFailed())
            return;
        // Its descent unknown, the 3.1 asks about the server's 3.0: Share Anyway.
        AddMarker(*f, QStringLiteral("Refused"), 3);
        if (QTest::currentTestFailed())
            return;
        f->controller->onSaveAndUploadButton();
        QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Save and Share Failed"));
        text = DialogText(f->controller->GetCurrentDialog());
        QVERIFY2(text.startsWith(QStringLiteral("The edits failed to upload. ")) && text.contains(QStringLiteral(
                     " They are saved here as log version 4.0. What this log"))
                     && saysUnnoted(text),
                 qPrintable(text));

        AnswerDialog(*f);
        if (QTest::currentTestFailed())
            return;
        RestartServer(*server, port, {});
        if (QTest::currentTestFailed())
            return;
        f->controller->onSaveAndUploadButton();
    } else if (flow == QLatin1String("past log")) {
        f->controller->ShowChangelogManager_();
        zarn::qt::ChangelogManagerController* manager = f->controller->GetChangelogManager();
        QVERIFY(manager);
        QCOMPARE(manager->GetServerList()->VersionString(1), QStringLiteral("2.0"));
        f->controller->ChangelogServerSelected_(1);
        QCOMPARE(QString::fromStdString(f->controller->GetEditController()->GetShowManager()->GetLogVersion()),
                 QStringLiteral("2.0"));
    } else if (flow == QLatin1String("latest log")) {
        f->controller->GetLatestLogClicked_();
        QVERIFY(QFileInfo::exists(local.filePath(QStringLiteral("lanterns-2.0.logdata"))));
    } else {
        AddMarker(*f, QStringLiteral("Declined"), 1);
        if (QTest::currentTestFailed())
            return;
        shareOverNewer_.reset();
        const QStringList sharedBefore = LogNames(server->LogFolder());
        ShareQuestion question(QStringLiteral("Escape"));
        f->controller->onSaveAndUploadButton();
        QCOMPARE(question.asked, 1);
        QVERIFY2(question.text.contains(QStringLiteral("log version 2.0, newer than version 1.0")),
                 qPrintable(question.text));
        QCOMPARE(LogNames(server->LogFolder()), sharedBefore);
        QVERIFY(f->controller->HasUnsavedChanges());
    }
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), title);
    const QString text = DialogText(f->controller->GetCurrentDialog());
    QVERIFY2(text.startsWith(textStart + QLatin1Char(' ')) && saysUnnoted(text), qPrintable(text));
    // The record still says what it said before it could not be written.
    QCOMPARE(ReadAll(held), heldBefore);

    if (flow == QLatin1String("save and share")) {
        const QString five = QStringLiteral("lanterns-5.0.logdata");
        QVERIFY(ReadAll(local.filePath(five)).contains("Refused"));
        QCOMPARE(ReadAll(QDir(server->LogFolder()).filePath(five)), ReadAll(local.filePath(five)));
        QCOMPARE(FlagsOf(*f), (Flags{false, false}));
        QCOMPARE(RecordedBase(*f, QStringLiteral("lanterns-3.0.logdata")), QStringLiteral("3.0"));
    }
}

// The server takes the upload and answers only after a while (the share's 3.0; the demo
// server holds 1.0 and 2.0). `whenHeld` runs once the upload is in, inside the share's wait.
std::unique_ptr<DemoServer> HoldUpload(MainWindowFixture& f, int holdMs, std::function<void()> whenHeld)
{
    auto server = ServeDemoRoot(QStringLiteral("http"), {QStringLiteral("--slow-path"), QStringLiteral("/changelogs/3.0"),
                                                         QStringLiteral("--slow-ms"), QString::number(holdMs)});
    PointShowAt(f, server->base);
    server->process->OnLine([whenHeld = std::move(whenHeld)](const QByteArray& line) {
        if (line.startsWith("DELAYING POST "))
            QMetaObject::invokeMethod(qApp, whenHeld, Qt::QueuedConnection);
    });
    return server;
}

// The share's waits take the window's input: what the operator does meanwhile reaches the
// window. An edit made while the upload waits is in neither file and stays to be saved; a
// second save, share, fetch or manager asked for meanwhile is ignored.
void TestMainWindowSaving::windowStaysLiveWhileTheUploadWaits()
{
    bool held = false;
    QStringList localWhileHeld;
    QList<bool> controlsWhileHeld;
    const auto server = HoldUpload(*f, 1500, [&] {
        held = true;
        AddMarker(*f, "Late marker", 1);
        QVERIFY(QMetaObject::invokeMethod(EditBar(*f), "saveButton"));
        QVERIFY(QMetaObject::invokeMethod(EditBar(*f), "shareButton"));
        f->controller->GetLatestLogClicked_();
        f->controller->ShowChangelogManager_();
        localWhileHeld = LogNames(f->showFolder);
        controlsWhileHeld = SavingControls(*f) + FetchEntries(*f);
    });
    f->Create();
    AddMarker(*f, "Shared marker");
    if (QTest::currentTestFailed())
        return;
    const QStringList sharedBefore = LogNames(server->LogFolder());

    QVERIFY(QMetaObject::invokeMethod(EditBar(*f), "shareButton"));

    QVERIFY(held);
    QCOMPARE(controlsWhileHeld, (QList<bool>{false, false, false, false, false, false}));
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Share Complete"));
    QCOMPARE(MainWindowFixture::VisibleDialogs().size(), 1);
    QVERIFY(!f->controller->GetChangelogManager());
    const QString written = QStringLiteral("lanterns-3.0.logdata");
    QCOMPARE(LogNames(f->showFolder), localWhileHeld);
    QCOMPARE(LogNames(server->LogFolder()), Plus(sharedBefore, written));
    const QByteArray shared = ReadAll(QDir(server->LogFolder()).filePath(written));
    QVERIFY(shared.contains("Shared marker"));
    QVERIFY(!shared.contains("Late marker"));
    QCOMPARE(ReadAll(QDir(f->showFolder).filePath(written)), shared);
    QCOMPARE(FlagsOf(*f), (Flags{true, true}));
    QVERIFY(f->controller->HasUnsavedChanges());
    QCOMPARE(SavingControls(*f), (QList<bool>{true, true, true, true}));
    QCOMPARE(FetchEntries(*f), (QList<bool>{true, true}));
}

void TestMainWindowSaving::closeDuringAShareIsAnsweredAtOnce_data()
{
    QTest::addColumn<int>("holdMs");   // how long the server holds the upload
    QTest::addColumn<bool>("byKey");   // Ctrl+Q, else the title bar's close
    QTest::addColumn<int>("answer");   // 0: none, 1: keep waiting, 2: stop waiting and close
    QTest::addColumn<QString>("outcome"); // the message the share leaves, "" for none
    QTest::addColumn<int>("closings");
    // The operator works on: the share ends as it would have, and the window stays.
    QTest::newRow("keep waiting, Ctrl+Q") << 1500 << true << 1 << "Share Complete" << 0;
    // Unanswered when the share ends: the close lapses rather than ending a show started since.
    QTest::newRow("unanswered, Ctrl+Q") << 1500 << true << 0 << "Share Complete" << 0;
    // The request ends at once, however long the server would hold it, and the close goes on
    // as at rest (the edits are in the share's version saved here: nothing is unsaved).
    QTest::newRow("stop waiting, title bar") << 600000 << false << 2 << "" << 1;
}

// A close asked for while the share waits is answered on screen at once, never carried out
// later by itself.
void TestMainWindowSaving::closeDuringAShareIsAnsweredAtOnce()
{
    QFETCH(int, holdMs);
    QFETCH(bool, byKey);
    QFETCH(int, answer);
    QFETCH(QString, outcome);
    QFETCH(int, closings);
    QSignalSpy* closing = nullptr;
    bool prompted = false;
    int closingWhileAsked = -1;
    QElapsedTimer clock;
    const auto server = HoldUpload(*f, holdMs, [&] {
        auto* window = qobject_cast<QWindow*>(f->Window());
        for (int twice = 0; twice < 2; ++twice) {
            if (byKey)
                QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::Key_Q));
            else
                window->close();
        }
        QWindow* prompt = nullptr;
        QTRY_VERIFY((prompt = PromptUp(QStringLiteral("closeWhileWaitingPrompt"))));
        prompted = true;
        QVERIFY(window->isVisible());
        closingWhileAsked = closing->count();
        // Asked for twice, it is one question.
        int prompts = 0;
        for (QWindow* each : QGuiApplication::topLevelWindows())
            prompts += each->objectName() == QLatin1String("closeWhileWaitingPrompt") && each->isVisible();
        QCOMPARE(prompts, 1);
        clock.start();
        if (answer != 0)
            QMetaObject::invokeMethod(prompt, answer == 2 ? "acceptAction" : "cancelAction");
    });
    f->Create();
    QSignalSpy closingSpy(f->controller.get(), &MusicalMainController::Closing);
    closing = &closingSpy;
    auto* window = qobject_cast<QWindow*>(f->Window());
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    AddMarker(*f, "Closing marker");
    if (QTest::currentTestFailed())
        return;

    QVERIFY(QMetaObject::invokeMethod(EditBar(*f), "shareButton"));

    QVERIFY(prompted);
    QCOMPARE(closingWhileAsked, 0);
    // A stopped wait ends with its request, not with the server's hold.
    if (answer == 2)
        QVERIFY2(clock.elapsed() < 10000, QByteArray::number(clock.elapsed()).constData());
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), outcome);
    QTRY_VERIFY(!PromptUp(QStringLiteral("closeWhileWaitingPrompt")));
    QTRY_COMPARE(closingSpy.count(), closings);
    MainWindowFixture::FlushDeletes();
    QCoreApplication::processEvents();
    QCOMPARE(closingSpy.count(), closings);
    // Stopped during the upload: the edits are saved in the new major, only not shared, as after a
    // failed upload; the close must not call them unsaved and save them a second time.
    if (answer == 2) {
        QVERIFY(!f->controller->HasUnsavedChanges());
        QCOMPARE(FlagsOf(*f), (Flags{false, true}));
        QVERIFY(ReadAll(QDir(f->showFolder).filePath(QStringLiteral("lanterns-3.0.logdata"))).contains("Closing marker"));
    }
}

// Another machine shares the very version this one's upload carries, between the listing read
// just before the upload and the upload itself: the server refuses it, and the message says why
// in words, that nothing was uploaded, and where the edits are. The next share asks about the
// other machine's version.
void TestMainWindowSaving::uploadRefusedAsTakenSaysWhy()
{
    QString serverFolder;
    QByteArray theirs;
    const auto server = HoldUpload(*f, 1500, [&] {
        // As the other machine's upload lands: a file of that version in the server's folder.
        theirs = ReadAll(QDir(f->showFolder).filePath(QStringLiteral("lanterns-3.0.logdata")));
        theirs.replace("Taken marker", "Their marker");
        Write(QDir(serverFolder).filePath(QStringLiteral("lanterns-3.0.logdata")), theirs);
    });
    serverFolder = server->LogFolder();
    f->Create();
    AddMarker(*f, "Taken marker");
    if (QTest::currentTestFailed())
        return;

    f->controller->onSaveAndUploadButton();

    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Save and Share Failed"));
    QCOMPARE(DialogText(f->controller->GetCurrentDialog()),
             QStringLiteral("The edits were not shared: the server already holds log version 3.0, which another "
                            "computer shared meanwhile. Nothing was uploaded. They are saved here as log version "
                            "3.0. Share again to see what the server holds first."));
    QCOMPARE(ReadAll(QDir(serverFolder).filePath(QStringLiteral("lanterns-3.0.logdata"))), theirs);
    QVERIFY(ReadAll(QDir(f->showFolder).filePath(QStringLiteral("lanterns-3.0.logdata"))).contains("Taken marker"));
    QCOMPARE(FlagsOf(*f), (Flags{false, true}));

    AnswerDialog(*f);
    if (QTest::currentTestFailed())
        return;
    // The 3.0 here never reached the server: the server's is another's, and the share asks.
    shareOverNewer_.reset();
    ShareDeclined(*f, serverFolder, QStringLiteral("Escape"), QStringLiteral("log version 3.0, newer than version 2.0"));
}

// A server that trickles its answer never trips the wait for progress; the share still ends
// at its limit, and says so.
void TestMainWindowSaving::tricklingUploadEndsAtTheShareLimit()
{
    // Lists no shared log, then answers the upload a byte at a time.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTimer drip;
    drip.setInterval(100);
    QList<QTcpSocket*> uploads;
    int posts = 0;
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* client = server.nextPendingConnection()) {
            connect(client, &QTcpSocket::readyRead, client, [&, client] {
                const QByteArray request = client->readAll();
                if (request.startsWith("GET /changelogs ")) {
                    client->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
                                  "Connection: close\r\n\r\n{\"logs\":[]}");
                } else if (request.startsWith("POST ")) {
                    ++posts;
                    client->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
                    uploads << client;
                    drip.start();
                }
            });
        }
    });
    connect(&drip, &QTimer::timeout, &server, [&] {
        for (QTcpSocket* client : uploads)
            client->write(" ");
    });
    PointShowAt(*f, QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
    f->Create();
    f->controller->SetShareTimeout(std::chrono::milliseconds(1000));
    f->controller->SetServerTimeLimit(std::chrono::milliseconds(2500));
    AddMarker(*f, "Trickled marker");
    if (QTest::currentTestFailed())
        return;
    QElapsedTimer timer;
    timer.start();

    QVERIFY(QMetaObject::invokeMethod(EditBar(*f), "shareButton"));

    const qint64 elapsed = timer.elapsed();
    QCOMPARE(posts, 1);
    QVERIFY2(elapsed >= 2400 && elapsed < 10000, qPrintable(QString::number(elapsed)));
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Save and Share Failed"));
    // The upload went out whole and no answer came: the server may have stored it.
    QCOMPARE(DialogText(f->controller->GetCurrentDialog()),
             QStringLiteral("The edits failed to upload. The server did not finish within 2.5 s; it may have stored "
                            "them all the same. They are saved here as log version 2.0."));
    QCOMPARE(FlagsOf(*f), (Flags{false, true}));
    QCOMPARE(SavingControls(*f), (QList<bool>{false, true, false, true}));
}

// --- the newest shared log ---

void TestMainWindowSaving::latestLogIsFetchedAndLoaded_data()
{
    QTest::addColumn<bool>("discard"); // the answer to the question about the unsaved edits
    QTest::newRow("edits discarded") << true;
    QTest::newRow("edits kept") << false;
}

void TestMainWindowSaving::latestLogIsFetchedAndLoaded()
{
    QFETCH(bool, discard);
    // The demo's newest shared log, 2.0, is stored enciphered: the show's credential opens it.
    const auto server = ServeDemoRoot(QStringLiteral("file"));
    PointShowAt(*f, server->base);
    f->Create();
    AddMarker(*f, "Replaced marker");
    if (QTest::currentTestFailed())
        return;
    const QString fetchedFile = QDir(f->showFolder).filePath(QStringLiteral("lanterns-2.0.logdata"));

    PromptAnswerer answerer(QStringLiteral("replaceEditsPrompt"), discard);
    f->controller->GetLatestLogClicked_();
    QCOMPARE(answerer.answers, 1);

    if (!discard) {
        // Nothing asked of the server, nothing loaded, nothing said: the edits stay unsaved.
        QVERIFY(!QFileInfo::exists(fetchedFile));
        QCOMPARE(QString::fromStdString(f->controller->GetEditController()->GetShowManager()->GetLogVersion()),
                 QStringLiteral("1.0"));
        QVERIFY(f->controller->HasUnsavedChanges());
        QVERIFY(!f->controller->GetCurrentDialog());
        return;
    }
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Download successful"));
    QCOMPARE(DialogText(f->controller->GetCurrentDialog()), QStringLiteral("Log version 2.0 has been downloaded."));
    QVERIFY(QJsonDocument::fromJson(ReadAll(fetchedFile)).isObject());
    QCOMPARE(QString::fromStdString(f->controller->GetEditController()->GetShowManager()->GetLogVersion()),
             QStringLiteral("2.0"));
    QCOMPARE(LogVersionLabel(*f), QStringLiteral("Log v2.0"));
    // The loaded log is the file's whole: nothing is left to save.
    QVERIFY(!f->controller->HasUnsavedChanges());
    QTRY_VERIFY(!PromptUp(QStringLiteral("replaceEditsPrompt")));
    QCOMPARE(MainWindowFixture::VisibleDialogs().size(), 1);
}

void TestMainWindowSaving::latestLogFailures_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QStringList>("serverArguments");
    QTest::addColumn<bool>("noSharedLog");
    QTest::addColumn<QString>("unreadable"); // "", "newest local": a local 9.0, "fetched": the server's 2.0
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("textStart");
    QTest::addColumn<bool>("fetched"); // lanterns-2.0.logdata was written
    QTest::newRow("nothing shared") << "file" << QStringList{} << true << "" << "Download Error"
                                    << "Log failed to download. Get Latest Log Version Failed. " << false;
    QTest::newRow("no link")
        << "http" << QStringList{QStringLiteral("--fail-path"), QStringLiteral("/changelogs/2.0/link")} << false << ""
        << "Download Error" << "Log failed to download. Latest Log Link Request Failed. " << false;
    // The download succeeded and is kept; only the load failed, after "Download successful",
    // whose place it takes.
    QTest::newRow("newest local log unreadable")
        << "file" << QStringList{} << false << "newest local" << "Loading Edits Failed"
        << "Log version 2.0 has been downloaded and kept among the local logs, but log version 9.0, the newest in "
           "the show folder, could not be loaded: "
        << true;
    QTest::newRow("fetched log unreadable")
        << "file" << QStringList{} << false << "fetched" << "Loading Edits Failed"
        << "Log version 2.0 has been downloaded and kept among the local logs, but it could not be loaded: " << true;
}

void TestMainWindowSaving::latestLogFailures()
{
    QFETCH(QString, transport);
    QFETCH(QStringList, serverArguments);
    QFETCH(bool, noSharedLog);
    QFETCH(QString, unreadable);
    QFETCH(QString, title);
    QFETCH(QString, textStart);
    QFETCH(bool, fetched);
    const auto server = ServeDemoRoot(transport, serverArguments);
    if (noSharedLog)
        server->ShareMajors({});
    if (unreadable == QLatin1String("fetched")) {
        QVERIFY(QFile::remove(QDir(server->LogFolder()).filePath(QStringLiteral("lanterns-2.0.logdata.enc"))));
        Write(QDir(server->LogFolder()).filePath(QStringLiteral("lanterns-2.0.logdata")), "not a change log");
    }
    PointShowAt(*f, server->base);
    f->Create();
    if (unreadable == QLatin1String("newest local"))
        Write(QDir(f->showFolder).filePath(QStringLiteral("lanterns-9.0.logdata")), "not a change log");
    f->controller->GetEditController()->MarkChangeLogModified();

    // The edits may go for the fetched log: a failure keeps them all the same.
    PromptAnswerer discard(QStringLiteral("replaceEditsPrompt"), true);
    f->controller->GetLatestLogClicked_();
    MainWindowFixture::FlushDeletes();
    QCOMPARE(discard.answers, 1);

    QCOMPARE(MainWindowFixture::VisibleDialogs().size(), 1);
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), title);
    QCOMPARE(f->controller->GetCurrentDialog()->GetQmlObject()->property("type").toString(),
             zarn::qt::DialogController::TypeName(zarn::qt::DialogController::Error));
    const QString text = DialogText(f->controller->GetCurrentDialog());
    QVERIFY2(text.startsWith(textStart) && text.size() > textStart.size(), qPrintable(text));
    const QString two = QStringLiteral("lanterns-2.0.logdata");
    QCOMPARE(QFileInfo::exists(QDir(f->showFolder).filePath(two)), fetched);
    // Kept, the download is that server version, loaded or not.
    QCOMPARE(RecordedBase(*f, two), fetched ? QStringLiteral("2.0") : QStringLiteral("none"));
    // The loaded log and the edits stay.
    QCOMPARE(QString::fromStdString(f->controller->GetEditController()->GetShowManager()->GetLogVersion()),
             QStringLiteral("1.0"));
    QCOMPARE(FlagsOf(*f), (Flags{true, true}));
}

CORVANE_TEST_CLASS(TestMainWindowSaving)
#include "tst_main_window_saving.moc"
