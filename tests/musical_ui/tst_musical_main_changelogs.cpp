// The "Event Log Manager" as the operator reaches it: from the main menu's "View Past Logs..."
// on the real main window and the real engine over a copy of the demo show, with the demo
// server root copied to a temporary folder and served in-process (file://).

#include "CapturedStream.h"
#include "ChangelogListModel.h"
#include "ChangelogManagerController.h"
#include "DialogController.h"
#include "EditController.h"
#include "MainWindowFixture.h"
#include "ShowManager.h"
#include "TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include "TestRegistry.h"
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>

using zarn::qt::ChangelogManagerController;
using zarn::qt::MusicalMainController;

namespace {

// The installed log rewritten as another version.
QByteArray InstalledLogAs(const MainWindowFixture& f, int major, int minor)
{
    QByteArray text = ReadAll(QDir(f.showFolder).filePath(QStringLiteral("lanterns-1.0.logdata")));
    const QByteArray from("\"version\":{\"major\":1,\"minor\":0}");
    if (!text.contains(from))
        throw std::runtime_error("the demo log's version is not 1.0");
    text.replace(from, QStringLiteral("\"version\":{\"major\":%1,\"minor\":%2}").arg(major).arg(minor).toUtf8());
    return text;
}

QList<QWindow*> ManagerWindows()
{
    QList<QWindow*> windows;
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->isVisible() && window->title() == QStringLiteral("Event Log Manager"))
            windows << window;
    }
    return windows;
}

// A show server on loopback that lists version 2.0 and holds every other request unanswered
// (or, with `holdListing`, the listing too), as a server that stalls does.
struct HoldingServer : QObject
{
    explicit HoldingServer(bool holdListing)
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this, holdListing] {
            while (QTcpSocket* client = server.nextPendingConnection()) {
                connect(client, &QTcpSocket::readyRead, client, [this, client, holdListing] {
                    const QByteArray request = client->readAll();
                    if (!holdListing && request.startsWith("GET /changelogs ")) {
                        const QByteArray body = R"({"logs":[{"major":2,"minor":0,"date":1765324800}]})";
                        client->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                        return;
                    }
                    ++held;
                });
            }
        });
    }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    QTcpServer server;
    int held = 0;
};

} // namespace

class TestMusicalMainChangelogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theMenuOpensTheManagerWithBothLists();
    void aLocalRowLoadsItsOwnFile();
    void aServerVersionIsFetchedLoadedAndPruned();
    void failuresAreShownAndTheRunGoesOn();
    void aFailureInLineComesBackToTheManager();
    void unreadableLocalLogKeepsTheLoadedOne();
    void serverVersionWithoutLinkKeepsTheManager();
    void loadingOverUnsavedEdits_data();
    void loadingOverUnsavedEdits();
    void openingTwiceLeavesOneWorkingWindow();
    void closingTheWindowReleasesTheManager();
    void destroyedWithTheManagerOpen();
    void aLoadOverUnsavedEditsAsksFirst_data();
    void aLoadOverUnsavedEditsAsksFirst();
    void closingTheManagerCancelsItsWait_data();
    void closingTheManagerCancelsItsWait();

private:
    // A copy of the demo server root, with the show pointed at it.
    void ServeDemoRoot();
    ChangelogManagerController* OpenFromMenu();
    void Select(const char* signal, int row);
    QString LoadedVersion() const;
    // The message on screen answered: the next one in line may come.
    void Answer();

    std::unique_ptr<MainWindowFixture> f;
    std::unique_ptr<QTemporaryDir> serverRoot_;
};

void TestMusicalMainChangelogs::Answer()
{
    zarn::qt::DialogController* dialog = f->controller->GetCurrentDialog();
    QVERIFY(dialog && dialog->GetQmlObject());
    dialog->GetQmlObject()->setProperty("visible", false);
    QTRY_VERIFY(MainWindowFixture::VisibleDialogs().isEmpty());
}

void TestMusicalMainChangelogs::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect")));
    f = std::make_unique<MainWindowFixture>();
    ServeDemoRoot();
}

void TestMusicalMainChangelogs::cleanup()
{
    f.reset();
    serverRoot_.reset();
}

void TestMusicalMainChangelogs::ServeDemoRoot()
{
    serverRoot_ = std::make_unique<QTemporaryDir>();
    QVERIFY(serverRoot_->isValid());
    std::filesystem::copy(CORVANE_DEMO_SERVER_ROOT, serverRoot_->path().toStdString(),
                          std::filesystem::copy_options::recursive);
    f->PointShowAt(QUrl::fromLocalFile(serverRoot_->path()).toString());
}

ChangelogManagerController* TestMusicalMainChangelogs::OpenFromMenu()
{
    QObject* menu = f->Window()->property("menu").value<QObject*>();
    QObject* action = menu ? menu->findChild<QObject*>(QStringLiteral("viewPastLogsAction")) : nullptr;
    if (!action || !QMetaObject::invokeMethod(action, "trigger"))
        return nullptr;
    return f->controller->GetChangelogManager();
}

// As "Load Selected" reports a row.
void TestMusicalMainChangelogs::Select(const char* signal, int row)
{
    ChangelogManagerController* manager = f->controller->GetChangelogManager();
    QVERIFY(manager);
    QVERIFY(QMetaObject::invokeMethod(manager->GetQmlObject(), signal, Q_ARG(int, row)));
}

QString TestMusicalMainChangelogs::LoadedVersion() const
{
    return QString::fromStdString(f->controller->GetEditController()->GetShowManager()->GetLogVersion());
}

void TestMusicalMainChangelogs::theMenuOpensTheManagerWithBothLists()
{
    f->Create();
    QVERIFY(!f->controller->GetChangelogManager());
    ChangelogManagerController* manager = OpenFromMenu();
    QVERIFY(manager);
    auto* window = qobject_cast<QQuickWindow*>(manager->GetQmlObject());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->transientParent(), qobject_cast<QWindow*>(f->Window()));
    QCOMPARE(manager->GetLocalList()->VersionString(0), QStringLiteral("1.0"));
    QCOMPARE(manager->GetLocalList()->rowCount(), 1);
    QCOMPARE(manager->GetServerList()->rowCount(), 2);
    QCOMPARE(manager->GetServerList()->VersionString(1), QStringLiteral("2.0"));

    // The panes show the rows in version order.
    auto* serverPane = window->findChild<QQuickItem*>(QStringLiteral("serverPane"));
    QVERIFY(serverPane);
    auto* list = serverPane->property("listView").value<QQuickItem*>();
    QQuickItem* row = nullptr;
    QTRY_VERIFY((QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 1)), row));
    auto* version = row->findChild<QQuickItem*>(QStringLiteral("versionText"));
    QVERIFY(version);
    QCOMPARE(version->property("text").toString(), QStringLiteral("2.0"));
}

void TestMusicalMainChangelogs::aLocalRowLoadsItsOwnFile()
{
    // Two files of version 0.3 (older than the installed 1.0, which the show loads): the row
    // chosen is the one loaded, whichever the folder lists first.
    QByteArray chosen = InstalledLogAs(*f, 0, 3);
    chosen.replace("Letter A", "Chosen A");
    Write(QDir(f->showFolder).filePath(QStringLiteral("zz-0.3.logdata")), chosen);
    QByteArray other = InstalledLogAs(*f, 0, 3);
    other.replace("\"modified\":1765324800", "\"modified\":1765324900");
    Write(QDir(f->showFolder).filePath(QStringLiteral("aa-0.3.logdata")), other);
    f->Create();
    QCOMPARE(LoadedVersion(), QStringLiteral("1.0"));
    ChangelogManagerController* manager = OpenFromMenu();
    QVERIFY(manager);
    QPointer<QObject> window = manager->GetQmlObject();
    const zarn::qt::ChangelogListModel& local = *manager->GetLocalList();
    QCOMPARE(local.rowCount(), 3);
    int row = -1;
    for (int i = 0; i < local.rowCount(); ++i) {
        if (QFileInfo(local.FilePath(i)).fileName() == QStringLiteral("zz-0.3.logdata"))
            row = i;
    }
    QVERIFY(row >= 0);
    QSignalSpy attacca(f->controller.get(), &MusicalMainController::SignalAttaccaUpdate);

    Select("loadSelectedLocal", row);

    QCOMPARE(LoadedVersion(), QStringLiteral("0.3"));
    QCOMPARE(QFileInfo(QString::fromStdString(f->controller->GetEngine()->GetChangelogFilename())).fileName(),
             QStringLiteral("zz-0.3.logdata"));
    QCOMPARE(attacca.count(), 1);
    QVERIFY(!f->controller->GetChangelogManager());
    QTRY_VERIFY(!window);
    QVERIFY(ManagerWindows().isEmpty());
    QTRY_COMPARE(f->ChildProperty("editPanelControl", "logVersionText").toString(), QStringLiteral("Log v0.3"));
    QCOMPARE(MainWindowFixture::VisibleDialogs().size(), 0);
}

void TestMusicalMainChangelogs::aServerVersionIsFetchedLoadedAndPruned()
{
    f->Create();
    QCOMPARE(LoadedVersion(), QStringLiteral("1.0"));
    // An older 2.0 of other edits under another stem stays beside the fetched one; an older
    // copy of the installed 1.0 is pruned.
    const QString older = QDir(f->showFolder).filePath(QStringLiteral("old-2.0.logdata"));
    const QByteArray olderBytes = InstalledLogAs(*f, 2, 0);
    Write(older, olderBytes);
    const QString copy = QDir(f->showFolder).filePath(QStringLiteral("copy-1.0.logdata"));
    Write(copy, ReadAll(QDir(f->showFolder).filePath(QStringLiteral("lanterns-1.0.logdata"))));
    for (const QString& file : {older, copy})
        std::filesystem::last_write_time(file.toStdString(),
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    ChangelogManagerController* manager = OpenFromMenu();
    QVERIFY(manager);
    QPointer<QObject> window = manager->GetQmlObject();
    QCOMPARE(manager->GetServerList()->VersionString(1), QStringLiteral("2.0"));
    QSignalSpy attacca(f->controller.get(), &MusicalMainController::SignalAttaccaUpdate);

    Select("loadSelectedServer", 1);

    QCOMPARE(LoadedVersion(), QStringLiteral("2.0"));
    const QString fetched = QDir(f->showFolder).filePath(QStringLiteral("lanterns-2.0.logdata"));
    QVERIFY(QJsonDocument::fromJson(ReadAll(fetched)).isObject());
    QCOMPARE(ReadAll(older), olderBytes);
    QVERIFY(!QFileInfo::exists(copy));
    QCOMPARE(attacca.count(), 1);
    QVERIFY(!f->controller->GetChangelogManager());
    QTRY_VERIFY(!window);
    QVERIFY(ManagerWindows().isEmpty());
    QCOMPARE(MainWindowFixture::VisibleDialogs().size(), 0);
}

// Each failure shows its dialog; the loaded log stays, and the program goes on.
void TestMusicalMainChangelogs::failuresAreShownAndTheRunGoesOn()
{
    f->Create();

    // No show folder: the manager cannot list it.
    const QString away = f->showFolder + QStringLiteral("-away");
    QVERIFY(QDir().rename(f->showFolder, away));
    QVERIFY(!OpenFromMenu());
    QVERIFY(QDir().rename(away, f->showFolder));
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Event Log Manager"));
    QVERIFY2(DialogText(f->controller->GetCurrentDialog()).startsWith(QStringLiteral("The past change logs cannot be listed: ")),
             qPrintable(DialogText(f->controller->GetCurrentDialog())));
    QTRY_VERIFY(ManagerWindows().isEmpty());
    Answer();

    // A shared version the engine refuses once fetched: the local log of that version, the
    // one loaded, is still the same file afterwards.
    Write(QDir(serverRoot_->path()).filePath(QStringLiteral("changelogs/lanterns-1.0.logdata")), "not a change log");
    const QString localLog = QDir(f->showFolder).filePath(QStringLiteral("lanterns-1.0.logdata"));
    const QByteArray localBytes = ReadAll(localLog);
    const QStringList folderBefore = QDir(f->showFolder).entryList(QDir::Files | QDir::Hidden);
    ChangelogManagerController* manager = OpenFromMenu();
    QVERIFY(manager);
    QCOMPARE(manager->GetServerList()->VersionString(0), QStringLiteral("1.0"));
    QSignalSpy attacca(f->controller.get(), &MusicalMainController::SignalAttaccaUpdate);
    Select("loadSelectedServer", 0);
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Download Error"));
    QVERIFY2(DialogText(f->controller->GetCurrentDialog()).startsWith(QStringLiteral("Log failed to download. ")),
             qPrintable(DialogText(f->controller->GetCurrentDialog())));
    QCOMPARE(LoadedVersion(), QStringLiteral("1.0"));
    QCOMPARE(f->controller->GetChangelogManager(), manager);
    QCOMPARE(attacca.count(), 0);
    QCOMPARE(ReadAll(localLog), localBytes);
    QCOMPARE(QDir(f->showFolder).entryList(QDir::Files | QDir::Hidden), folderBefore);
    Answer();

    // Refused with no local copy of its version: the fetched file does not stay either.
    Write(QDir(serverRoot_->path()).filePath(QStringLiteral("changelogs/lanterns-2.0.logdata")), "not a change log");
    Select("loadSelectedServer", 1);
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Download Error"));
    QCOMPARE(LoadedVersion(), QStringLiteral("1.0"));
    QCOMPARE(QDir(f->showFolder).entryList(QDir::Files | QDir::Hidden), folderBefore);
    Answer();

    // A folder stands under the server's name: the fetch goes beside it, and is refused as
    // above; the folder stays.
    QVERIFY(QDir(f->showFolder).mkdir(QStringLiteral("lanterns-2.0.logdata")));
    Select("loadSelectedServer", 1);
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Download Error"));
    QCOMPARE(LoadedVersion(), QStringLiteral("1.0"));
    QCOMPARE(f->controller->GetChangelogManager(), manager);
    QVERIFY(QFileInfo(QDir(f->showFolder).filePath(QStringLiteral("lanterns-2.0.logdata"))).isDir());
    QCOMPARE(QDir(f->showFolder).entryList(QDir::Files | QDir::Hidden), folderBefore);

    // Still playing the show.
    QVERIFY(f->controller->GetEngine());
    f->controller->Play_();
    QTRY_VERIFY(f->controller->GetEngine()->GetIsPlaying());
    f->controller->Stop_();
}

// A download's failure that waits in line behind another message is made after its flow has
// ended: it still comes over the manager it was started from, once the keys are back there,
// not only once the manager has closed.
void TestMusicalMainChangelogs::aFailureInLineComesBackToTheManager()
{
    f->Create();
    ChangelogManagerController* manager = OpenFromMenu();
    QVERIFY(manager);
    auto* managerWindow = qobject_cast<QWindow*>(manager->GetQmlObject());
    QVERIFY(managerWindow);
    managerWindow->requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), managerWindow);
    Write(QDir(serverRoot_->path()).filePath(QStringLiteral("changelogs/lanterns-2.0.logdata")), "not a change log");

    f->controller->onError("Something else went wrong.", "Earlier Message");
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Earlier Message"));
    Select("loadSelectedServer", 1);
    QCOMPARE(f->controller->GetWaitingDialogCount(), std::size_t(1));
    QCOMPARE(f->controller->GetChangelogManager(), manager);

    Answer();
    managerWindow->requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), managerWindow);
    QTRY_COMPARE(MainWindowFixture::VisibleDialogs().size(), 1);
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Download Error"));
    QCOMPARE(f->controller->GetWaitWindows().Held(), 0);
    QVERIFY(managerWindow->isVisible());
}

void TestMusicalMainChangelogs::unreadableLocalLogKeepsTheLoadedOne()
{
    // Older than the installed 1.0, which the show loads.
    Write(QDir(f->showFolder).filePath(QStringLiteral("lanterns-0.5.logdata")), "not a change log");
    f->Create();
    ChangelogManagerController* manager = OpenFromMenu();
    QVERIFY(manager);
    QCOMPARE(manager->GetLocalList()->VersionString(0), QStringLiteral("0.5"));
    Select("loadSelectedLocal", 0);
    QCOMPARE(DialogTitle(f->controller->GetCurrentDialog()), QStringLiteral("Loading Edits Failed"));
    QCOMPARE(LoadedVersion(), QStringLiteral("1.0"));
    QCOMPARE(f->controller->GetChangelogManager(), manager);

    // A listed file gone since: nothing happens.
    QVERIFY(QFile::remove(QDir(f->showFolder).filePath(QStringLiteral("lanterns-0.5.logdata"))));
    const QString before = DialogText(f->controller->GetCurrentDialog());
    Select("loadSelectedLocal", 0);
    QCOMPARE(f->controller->GetChangelogManager(), manager);
    QCOMPARE(DialogText(f->controller->GetCurrentDialog()), before);
    QCOMPARE(LoadedVersion(), QStringLiteral("1.0"));

    // Rows that are not there select nothing.
    Select("loadSelectedLocal", 7);
    Select("loadSelectedServer", 7);
    QCOMPARE(f->controller->GetChangelogManager(), manager);
    QCOMPARE(DialogText(f->controller->GetCurrentDialog()), before);
    QCOMPARE(LoadedVersion(), QStringLiteral("1.0"));
}

void TestMusicalMainChangelogs::serverVersionWithoutLinkKeepsTheManager()
{
    f->Create();
    ChangelogManagerController* manager = OpenFromMenu();
    QVERIFY(manager);
    // Withdrawn from the server since it was listed.
    QVERIFY(QFile::remove(QDir(serverRoot_->path()).filePath(QStringLiteral("changelogs/lanterns-2.0.logdata.enc"))));
    CapturedStderr err;
    Select("loadSelectedServer", 1);
    QCOMPARE(err.Text(), std::string("Server file does not exist.\n"));
    QCOMPARE(f->controller->GetChangelogManager(), manager);
    QCOMPARE(LoadedVersion(), QStringLiteral("1.0"));
    QCOMPARE(MainWindowFixture::VisibleDialogs().size(), 0);
}

void TestMusicalMainChangelogs::loadingOverUnsavedEdits_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<bool>("discard");
    // Local rows: 0.3 (written below), 1.0. Server rows: 1.0, 2.0.
    QTest::newRow("local row, discard") << QByteArray("loadSelectedLocal") << 0 << "0.3" << true;
    QTest::newRow("local row, keep") << QByteArray("loadSelectedLocal") << 0 << "1.0" << false;
    QTest::newRow("server row, discard") << QByteArray("loadSelectedServer") << 1 << "2.0" << true;
    QTest::newRow("server row, keep") << QByteArray("loadSelectedServer") << 1 << "1.0" << false;
}

// Another log over edits that are in no file: asked first. Discarded, the log loaded is a
// file's, whole, and nothing is left to save; kept, nothing loads and the edits stay unsaved.
void TestMusicalMainChangelogs::loadingOverUnsavedEdits()
{
    QFETCH(QByteArray, signal);
    QFETCH(int, row);
    QFETCH(QString, loaded);
    QFETCH(bool, discard);
    Write(QDir(f->showFolder).filePath(QStringLiteral("lanterns-0.3.logdata")), InstalledLogAs(*f, 0, 3));
    f->Create();
    ChangelogManagerController* manager = OpenFromMenu();
    QVERIFY(manager);
    f->controller->GetEditController()->MarkChangeLogModified();
    QVERIFY(f->controller->HasUnsavedChanges());
    // The question waits in a loop of its own: answered from a timer.
    bool asked = false;
    QTimer answer;
    answer.setInterval(5);
    connect(&answer, &QTimer::timeout, this, [&] {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->objectName() != QLatin1String("replaceEditsPrompt") || !window->isVisible())
                continue;
            asked = true;
            answer.stop();
            QMetaObject::invokeMethod(window, discard ? "acceptAction" : "cancelAction");
        }
    });
    answer.start();

    Select(signal.constData(), row);

    QVERIFY(asked);
    QCOMPARE(LoadedVersion(), loaded);
    QCOMPARE(f->controller->HasUnsavedChanges(), !discard);
    QCOMPARE(f->controller->GetChangelogManager() == manager, !discard);
}

void TestMusicalMainChangelogs::openingTwiceLeavesOneWorkingWindow()
{
    f->Create();
    ChangelogManagerController* first = OpenFromMenu();
    QVERIFY(first);
    QPointer<QObject> firstWindow = first->GetQmlObject();
    ChangelogManagerController* second = OpenFromMenu();
    QVERIFY(second && second != first);
    QTRY_VERIFY(!firstWindow);
    // The first one's closing did not release its successor.
    QCOMPARE(f->controller->GetChangelogManager(), second);
    QCOMPARE(ManagerWindows().size(), 1);

    Select("loadSelectedLocal", 0);
    QVERIFY(!f->controller->GetChangelogManager());
    QTRY_VERIFY(ManagerWindows().isEmpty());
}

void TestMusicalMainChangelogs::closingTheWindowReleasesTheManager()
{
    f->Create();
    ChangelogManagerController* manager = OpenFromMenu();
    QVERIFY(manager);
    auto* window = qobject_cast<QQuickWindow*>(manager->GetQmlObject());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QPointer<QQuickWindow> watched = window;
    window->close();
    QVERIFY(!f->controller->GetChangelogManager());
    QTRY_VERIFY(!watched);
    // Opens again afterwards.
    QVERIFY(OpenFromMenu());
}

void TestMusicalMainChangelogs::destroyedWithTheManagerOpen()
{
    f->Create();
    QVERIFY(OpenFromMenu());
    f->Destroy();
    QVERIFY(ManagerWindows().isEmpty());
}

void TestMusicalMainChangelogs::aLoadOverUnsavedEditsAsksFirst_data()
{
    QTest::addColumn<bool>("server"); // a server row, else a local one
    QTest::addColumn<bool>("discard");
    QTest::newRow("local, kept") << false << false;
    QTest::newRow("local, discarded") << false << true;
    QTest::newRow("server, kept") << true << false;
    QTest::newRow("server, discarded") << true << true;
}

// Edits that are in no file are never replaced by another log without a question: kept, the
// manager stays open with nothing loaded or fetched, and the edits stay unsaved.
void TestMusicalMainChangelogs::aLoadOverUnsavedEditsAsksFirst()
{
    QFETCH(bool, server);
    QFETCH(bool, discard);
    Write(QDir(f->showFolder).filePath(QStringLiteral("lanterns-0.3.logdata")), InstalledLogAs(*f, 0, 3));
    f->Create();
    f->controller->GetEditController()->MarkChangeLogModified();
    QVERIFY(f->controller->HasUnsavedChanges());
    ChangelogManagerController* manager = OpenFromMenu();
    QVERIFY(manager);
    const QStringList before = QDir(f->showFolder).entryList({QStringLiteral("*.logdata")}, QDir::Files);
    // 0.3 is the first row of either list's version order on the local side, 2.0 the server's last.
    const int row = server ? manager->GetServerList()->rowCount() - 1 : 0;
    const QString wanted = server ? QStringLiteral("2.0") : QStringLiteral("0.3");
    QCOMPARE((server ? manager->GetServerList() : manager->GetLocalList())->VersionString(row), wanted);

    PromptAnswerer answerer(QStringLiteral("replaceEditsPrompt"), discard);
    Select(server ? "loadSelectedServer" : "loadSelectedLocal", row);
    QTRY_COMPARE(answerer.answers, 1);
    QCoreApplication::processEvents();
    QCOMPARE(answerer.answers, 1);

    if (discard) {
        QCOMPARE(LoadedVersion(), wanted);
        QVERIFY(!f->controller->GetChangelogManager());
        return;
    }
    QCOMPARE(LoadedVersion(), QStringLiteral("1.0"));
    QVERIFY(f->controller->HasUnsavedChanges());
    QCOMPARE(f->controller->GetChangelogManager(), manager);
    QCOMPARE(QDir(f->showFolder).entryList({QStringLiteral("*.logdata")}, QDir::Files), before);
    QCOMPARE(MainWindowFixture::VisibleDialogs().size(), 0);
}

void TestMusicalMainChangelogs::closingTheManagerCancelsItsWait_data()
{
    QTest::addColumn<bool>("listing"); // the listing held, else the download of a server row
    QTest::newRow("listing") << true;
    QTest::newRow("download") << false;
}

// The manager is modal: while it waits for the server its close is the operator's way back to
// the show. The close ends the request at once, the manager stays closed, and nothing loads.
void TestMusicalMainChangelogs::closingTheManagerCancelsItsWait()
{
    QFETCH(bool, listing);
    HoldingServer server(listing);
    QVERIFY(server.server.isListening());
    f->PointShowAt(server.Base());
    f->Create();
    const QStringList before = QDir(f->showFolder).entryList({QStringLiteral("*.logdata")}, QDir::Files);
    QPointer<QObject> window;
    bool closedWhileHeld = false;
    qint64 closedAt = -1;
    QElapsedTimer clock;
    clock.start();
    // Closes the manager once the server holds its request, as the title bar's close does.
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        ChangelogManagerController* manager = f->controller->GetChangelogManager();
        if (server.held == 0 || !manager || closedWhileHeld)
            return;
        window = manager->GetQmlObject();
        auto* quick = qobject_cast<QQuickWindow*>(window.data());
        QVERIFY(quick && quick->isVisible());
        closedWhileHeld = true;
        closedAt = clock.elapsed();
        quick->close();
    });
    closer.start(5);

    if (listing) {
        OpenFromMenu(); // returns once the listing has ended
    } else {
        ChangelogManagerController* manager = OpenFromMenu();
        QVERIFY(manager);
        QCOMPARE(manager->GetServerList()->rowCount(), 1);
        Select("loadSelectedServer", 0);
    }
    closer.stop();

    QVERIFY(closedWhileHeld);
    // Back at once, not after the server's timeout or the wait's limit.
    QVERIFY2(clock.elapsed() - closedAt < 2000, QByteArray::number(clock.elapsed() - closedAt).constData());
    QVERIFY(!f->controller->GetServerWait());
    QVERIFY(!f->controller->GetChangelogManager());
    // It stays closed: never shown again once its request has ended.
    for (int turn = 0; turn < 20; ++turn) {
        QCoreApplication::processEvents();
        QVERIFY(ManagerWindows().isEmpty());
    }
    QCOMPARE(LoadedVersion(), QStringLiteral("1.0"));
    QCOMPARE(QDir(f->showFolder).entryList({QStringLiteral("*.logdata")}, QDir::Files), before);
    QCOMPARE(MainWindowFixture::VisibleDialogs().size(), 0);
    // Another fetch may start at once.
    QObject* menu = f->Window()->property("menu").value<QObject*>();
    QObject* action = menu->findChild<QObject*>(QStringLiteral("downloadLatestLogAction"));
    QVERIFY(action && action->property("enabled").toBool());
}

CORVANE_TEST_CLASS(TestMusicalMainChangelogs)
#include "tst_musical_main_changelogs.moc"
