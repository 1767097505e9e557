// How a run ends: the launcher's answer to a close of the main window, with and without
// unsaved edits, on the real prompt, the real window and the real engine over a copy of the
// demo show. Whether the run ends is read from the event loop, as the start-up's exec() would
// see it.

#include "DialogController.h"
#include "EditController.h"
#include "FreeOscPort.h"
#include "IsolatedDataHome.h"
#include "Launcher.h"
#include "MusicalMainController.h"
#include "QmlModuleLoader.h"
#include "QuitProbe.h"
#include "ShowManager.h"
#include "TestPlayerProfile.h"
#include "zarn_core/Marker.h"
#include "zarn_core/ShowStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include "TestRegistry.h"
#include <QTimer>

#include <filesystem>
#include <functional>
#include <optional>

using zarn::qt::Launcher;
using zarn::qt::MusicalMainController;

namespace {

// Maps each "*.logdata" file name in the folder to its bytes, so two snapshots can be compared for
// any file written, changed or removed. QDir::Files lists plain files only, so a directory with a
// log's name is left out. A file that cannot be opened is stored as "unreadable", so it still
// appears in the map instead of dropping out of the comparison.
QMap<QString, QByteArray> Logs(const QString& folder)
{
    QMap<QString, QByteArray> logs;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.logdata")}, QDir::Files);
    for (const QString& name : names) {
        QFile file(QDir(folder).filePath(name));
        logs.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
    }
    return logs;
}

// The unsaved-changes prompt on screen, if any.
QQuickWindow* Prompt()
{
    // The prompt is told apart from other windows only by having a valid "negateButtonText"
    // property. A hidden prompt counts as none, and the first visible match is returned.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->property("negateButtonText").isValid())
            return qobject_cast<QQuickWindow*>(window);
    }
    return nullptr;
}

// Returns false for a missing, hidden or disabled item, so the caller's QVERIFY fails instead of a
// click landing on nothing.
bool Click(QQuickWindow* window, const char* name)
{
    auto* item = window->findChild<QQuickItem*>(QString::fromLatin1(name));
    if (!item || !item->isVisible() || !item->isEnabled())
        return false;
    // The click goes to the item's centre in window coordinates; for example, a 100x40 item at
    // scene (20,300) is clicked at (70,320).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// The launcher as the start-up makes it, over the demo show, with a server that refuses at
// once so the main window opens straight away.
struct LauncherFixture
{
    // The order matters here. The profile pointer is kept before ownership moves into the
    // launcher. The demo show is copied under the name "lanterns" that the store record's folder
    // points at. The Launcher is built last, after the show and its record exist.
    LauncherFixture()
        : qml(std::make_unique<QQmlApplicationEngine>())
    {
        zarn::qt::QmlModuleLoader::PrepareEngine(*qml);
        auto owned = std::make_unique<TestPlayerProfile>();
        profile = owned.get();
        const QString dataFolder = profile->GetDataFolder();
        showFolder = QDir(dataFolder).filePath(QStringLiteral("lanterns"));
        std::filesystem::copy(CORVANE_DEMO_SHOW, showFolder.toStdString(), std::filesystem::copy_options::recursive);
        cmn::ShowRecord record;
        record.id = "lanterns";
        record.folder = "lanterns";
        record.showName = "Lanterns";
        record.customerName = "Hall Theatre";
        record.authHash = "00";
        record.apiBaseUrl = "http://127.0.0.1:1";
        cmn::ShowStore::Write(dataFolder.toStdString(), record.id, {record});
        UseFreeOscPort(dataFolder.toStdString());
        launcher = std::make_unique<Launcher>(qml.get(), std::move(owned), nullptr);
    }

    // The launcher holds the engine's raw pointer, so it goes first. Deferred deletes are flushed
    // after each reset so objects queued with deleteLater are gone before the engine, and then the
    // data home, are destroyed.
    ~LauncherFixture()
    {
        launcher.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qml.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    MusicalMainController* Main() const { return launcher->GetMainController(); }
    QQuickWindow* MainWindow() const { return qobject_cast<QQuickWindow*>(Main()->GetQmlObject()); }

    // Empty when there is no current dialog or it has no QML object yet.
    QString CurrentDialogTitle() const
    {
        const zarn::qt::DialogController* dialog = Main()->GetCurrentDialog();
        return dialog && dialog->GetQmlObject() ? dialog->GetQmlObject()->property("title").toString() : QString();
    }

    // A marker in song 1, as the edit panel adds it; each one a new marker, since adding the
    // same one twice is refused and changes nothing.
    void AddMarker()
    {
        // The song title reads "Overture" once the main window has the demo show loaded.
        QTRY_COMPARE(MainWindow()->property("songTitle").toString(), QStringLiteral("Overture"));
        // The start's notice that the server was not reached, read first: what follows waits
        // behind it.
        if (markersAdded == 0) {
            QCOMPARE(CurrentDialogTitle(), QStringLiteral("Server Not Reached"));
            // Hiding the notice is how it is dismissed here; the wait ends when there is no
            // current dialog or the current one is hidden.
            Main()->GetCurrentDialog()->GetQmlObject()->setProperty("visible", false);
            QTRY_VERIFY(!Main()->GetCurrentDialog()
                        || !Main()->GetCurrentDialog()->GetQmlObject()->property("visible").toBool());
        }
        zarn::qt::EditController* edit = Main()->GetEditController();
        // The marker's position is 5760 ticks past song 1's start, taken through the player's
        // bar/beat lookup and back to a tick.
        const std::uint32_t tick =
            edit->GetPlayer()->GetBarBeatByTick(edit->GetShowManager()->GetSongStartTickIndex("1") + 1920 * 3).tick();
        // The first marker has no suffix, and later ones get "-2", "-3" and so on. Their ticks are
        // tick+1, tick+2 and so on, so each call adds a different marker.
        const std::string suffix = markersAdded == 0 ? std::string() : "-" + std::to_string(markersAdded + 1);
        edit->onZarnMakeEvent(CL::Marker(tick + 1 + markersAdded, "Kept marker" + suffix, "E-close" + suffix));
        ++markersAdded;
        // Without unsaved changes a close would end the run with no prompt, and the prompt tests
        // would have nothing to answer.
        QVERIFY(Main()->HasUnsavedChanges());
    }

    // The main window's close with edits brings up the prompt and nothing else.
    QQuickWindow* RequestCloseExpectingPrompt()
    {
        // A close that ends the run here means no prompt was asked. The warning makes the test
        // fail through the filter set in init().
        const std::optional<int> quit = QuitCodeOf([&] { MainWindow()->close(); });
        if (quit) {
            qWarning("the run ended without asking");
            return nullptr;
        }
        QQuickWindow* prompt = Prompt();
        // Waiting for the prompt to be exposed keeps later clicks from reaching a window that is
        // not yet drawn.
        if (prompt && !QTest::qWaitForWindowExposed(prompt))
            return nullptr;
        return prompt;
    }

    // Declared first, so it is destroyed last, after everything that uses its data folder.
    IsolatedDataHome home;
    std::unique_ptr<QQmlApplicationEngine> qml;
    TestPlayerProfile* profile = nullptr;
    QString showFolder;
    std::unique_ptr<Launcher> launcher;
    // Counts the AddMarker calls, giving each marker its own name and tick.
    int markersAdded = 0;
};

} // namespace

class TestLauncherClosing : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // These filters fail the current test on any matching warning, including the one
        // RequestCloseExpectingPrompt gives when a close ends the run unasked.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect")));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("ended without asking")));
    }

    void withoutEditsTheRunEndsAtOnce()
    {
        LauncherFixture f;
        QVERIFY(f.Main());
        QTRY_COMPARE(f.MainWindow()->property("songTitle").toString(), QStringLiteral("Overture"));
        // A snapshot taken before the close; the run must end with code 0 and leave every log file
        // as it was.
        const auto logs = Logs(f.showFolder);

        QCOMPARE(QuitCodeOf([&] { f.MainWindow()->close(); }), std::optional<int>(0));
        QVERIFY(!Prompt());
        QCOMPARE(Logs(f.showFolder), logs);
    }

    void promptAnswers_data()
    {
        // "answer" is a button's object name, or "escape" or "titleBar" for the key and
        // window-close paths. "ends" says whether the run must end, and "saves" whether a new log
        // must appear.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<bool>("saves");
        QTest::newRow("Cancel") << "negateButton" << false << false;
        QTest::newRow("Escape") << "escape" << false << false;
        QTest::newRow("title-bar close") << "titleBar" << false << false;
        QTest::newRow("Close Without Saving") << "cancelButton" << true << false;
        QTest::newRow("Save and Close") << "acceptButton" << true << true;
    }

    void promptAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, ends);
        QFETCH(bool, saves);
        LauncherFixture f;
        f.AddMarker();
        // A failed check inside AddMarker only returns from AddMarker, so the test stops here
        // itself.
        if (QTest::currentTestFailed())
            return;
        const auto logs = Logs(f.showFolder);

        QQuickWindow* prompt = f.RequestCloseExpectingPrompt();
        QVERIFY(prompt);
        QCOMPARE(prompt->property("title").toString(), QStringLiteral("Unsaved Changes"));
        QCOMPARE(prompt->property("text").toString(),
                 QStringLiteral("You have unsaved changes.  If you quit now, they will be lost forever."));
        QCOMPARE(prompt->property("type").toString(), QStringLiteral("warning"));
        QCOMPARE(prompt->property("cancelButtonText").toString(), QStringLiteral("Close Without Saving"));
        QCOMPARE(prompt->property("acceptButtonText").toString(), QStringLiteral("Save and Close"));
        QCOMPARE(prompt->property("negateButtonText").toString(), QStringLiteral("Cancel"));
        QCOMPARE(prompt->property("showInputField").toBool(), false);

        const std::optional<int> quit = QuitCodeOf([&] {
            if (answer == QLatin1String("escape")) {
                // The prompt is made active and waited on before the key is sent.
                prompt->requestActivate();
                QVERIFY(QTest::qWaitForWindowActive(prompt));
                QTest::keyClick(prompt, Qt::Key_Escape);
            } else if (answer == QLatin1String("titleBar")) {
                prompt->close();
            } else {
                QVERIFY(Click(prompt, answer.toLatin1().constData()));
            }
        });
        // A failed QVERIFY inside the lambda only leaves the lambda, so failure is checked again
        // here.
        if (QTest::currentTestFailed())
            return;

        if (!ends) {
            // Declining leaves everything as before: no quit, no prompt, the window shown, the
            // edits unsaved and the logs unchanged.
            QCOMPARE(quit, std::nullopt);
            QVERIFY(!Prompt());
            QVERIFY(f.MainWindow()->isVisible());
            QVERIFY(f.Main()->HasUnsavedChanges());
            QCOMPARE(Logs(f.showFolder), logs);
            // A save now is only a save, and a later close asks again.
            QCOMPARE(QuitCodeOf([&] { f.Main()->onSaveButton(); }), std::nullopt);
            QCOMPARE(f.CurrentDialogTitle(), QStringLiteral("Save Complete"));
            f.AddMarker();
            QQuickWindow* again = f.RequestCloseExpectingPrompt();
            QVERIFY(again);
            // "Close Without Saving" on the second prompt ends the run with code 0.
            QCOMPARE(QuitCodeOf([&] { QVERIFY(Click(again, "cancelButton")); }), std::optional<int>(0));
            return;
        }
        QCOMPARE(quit, std::optional<int>(0));
        // The only change allowed is a save into "lanterns-1.1.logdata" holding the new marker.
        // Any other file written or changed fails the comparison.
        auto expected = logs;
        if (saves) {
            const QString written = QStringLiteral("lanterns-1.1.logdata");
            const auto now = Logs(f.showFolder);
            QVERIFY(now.value(written).contains("Kept marker"));
            expected.insert(written, now.value(written));
        }
        QCOMPARE(Logs(f.showFolder), expected);
        // The prompt's window goes once the answer is out.
        QTRY_VERIFY(!Prompt());
    }

    // A directory where the next log would go makes "Save and Close" fail: the window stays
    // with the edits, and a later successful save does not end the run.
    void failedSaveAndCloseKeepsTheRunGoing()
    {
        LauncherFixture f;
        f.AddMarker();
        if (QTest::currentTestFailed())
            return;
        // A directory at the path the save writes to makes that write fail.
        const QString blocked = QDir(f.showFolder).filePath(QStringLiteral("lanterns-1.1.logdata"));
        QVERIFY(QDir().mkdir(blocked));
        QQuickWindow* prompt = f.RequestCloseExpectingPrompt();
        QVERIFY(prompt);

        // The failed save must not end the run and must show "Save Failed".
        QCOMPARE(QuitCodeOf([&] { QVERIFY(Click(prompt, "acceptButton")); }), std::nullopt);
        QCOMPARE(f.CurrentDialogTitle(), QStringLiteral("Save Failed"));
        QVERIFY(f.MainWindow()->isVisible());
        QVERIFY(f.Main()->HasUnsavedChanges());

        QVERIFY(QDir().rmdir(blocked));
        // The failure notice is hidden before the retry, so the next title read comes from the new
        // save.
        f.Main()->GetCurrentDialog()->GetQmlObject()->setProperty("visible", false);
        QCOMPARE(QuitCodeOf([&] { f.Main()->onSaveButton(); }), std::nullopt);
        QTRY_COMPARE(f.CurrentDialogTitle(), QStringLiteral("Save Complete"));
        QCOMPARE(f.CurrentDialogTitle(), QStringLiteral("Save Complete"));
        // The path is now a file, showing the retried save wrote the log where the directory had
        // been.
        QVERIFY(QFileInfo(blocked).isFile());
        // A successful save clears the unsaved state without ending the run.
        QVERIFY(!f.Main()->HasUnsavedChanges());
    }
};

CORVANE_TEST_CLASS(TestLauncherClosing)
#include "tst_launcher_closing.moc"
