// The space bar as the operator in a plain X session meets it: the real launcher and edition
// on the demo show, on a virtual display with no window manager, the real engine playing into
// a PulseAudio null sink, and every key and click sent through the X server by xdotool. The
// test never hands a window the keyboard itself, and it leaves the pointer off the windows
// before it types, so a key reaches a window only when that window holds the focus.
#include "AppSettings.h"
#include "CorvanePlayerFactory.h"
#include "EditController.h"
#include "EditionNotices.h"
#include "FreeOscPort.h"
#include "Interface.h"
#include "IsolatedDataHome.h"
#include "Launcher.h"
#include "MusicalMainController.h"
#include "OtherWindows.h"
#include "ProgramUnderTest.h"
#include "PulseNullSink.h"
#include "QmlModuleLoader.h"
#include "ResponsiveMenuController.h"
#include "ShowInstaller.h"
#include "zarn_core/ShowStore.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <xcb/xcb.h>

#include <filesystem>
#include <map>
#include <memory>

namespace {

PulseNullSink* g_sink = nullptr;


// Counts the releases of the space bar and of the mouse button that reach any window. A key
// press can run a shortcut and go no further; its release always arrives, after it. Once it
// has, everything the key (or the click) did has been done.
class Releases : public QObject
{
public:
    int keys = 0;
    int clicks = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWindowType() || !event->spontaneous())
            return false;
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Space && !key->isAutoRepeat())
                ++keys;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            ++clicks;
        }
        return false;
    }
};

Releases* g_releases = nullptr;

// A real click through the X server near the top of the item, in the middle (a list's first
// row; a window with no window manager sits where Qt put it). Waits until it has been handled.
bool Click(const QQuickItem* item)
{
    if (!item || !item->isVisible() || !item->window()) {
        qWarning("nothing to click");
        return false;
    }
    const QPointF point = item->mapToScene(QPointF(item->width() / 2, std::min(item->height() / 2, 12.0)));
    const QPoint at = item->window()->mapToGlobal(point.toPoint());
    const int before = g_releases->clicks;
    return Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                QStringLiteral("click"), QStringLiteral("1")})
           && QTest::qWaitFor([&] { return g_releases->clicks > before; }, 10000);
}

QQuickItem* FindItem(QObject* root, const char* name)
{
    auto* item = root ? root->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    if (!item)
        qWarning("no item named %s", name);
    return item;
}

// A name for the item that holds the keyboard, for the messages.
QString Describe(const QQuickItem* item)
{
    if (!item)
        return QStringLiteral("(none)");
    QStringList path;
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (!at->objectName().isEmpty())
            path.prepend(at->objectName());
    }
    return QString::fromLatin1(item->metaObject()->className()) + QLatin1Char(' ') + path.join(QLatin1Char('/'));
}

// Every command the window and the menu can send the controller: the window's own signals out
// (property notifications and the signals the controller sends in are left out) and the menu
// controller's relays; and every click of a button of the window, which a focused button may
// take from the space bar's release after the shortcut had its press.
class CommandSpies
{
public:
    CommandSpies(QQuickWindow* window, QObject* menuController)
    {
        static const QSet<QByteArray> in{"playStarted", "stopped", "paused", "fading", "jumpToBarResult",
                                         "songIndexChanged", "closing", "frameSwapped", "afterAnimating"};
        const QMetaObject* meta = window->metaObject();
        // The signals declared in MusicalMain.qml: those of the most derived class.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal || method.name().endsWith("Changed")
                || in.contains(method.name()))
                continue;
            Add(window, method);
        }
        const QMetaObject& relays = zarn::qt::ResponsiveMenuController::staticMetaObject;
        for (int i = relays.methodOffset(); i < relays.methodCount(); ++i) {
            if (relays.method(i).methodType() == QMetaMethod::Signal)
                Add(menuController, relays.method(i));
        }
        int buttons = 0;
        // The menu's own entries are left out: the Play/Pause entry is clicked by its shortcut.
        for (QQuickItem* item : window->findChildren<QQuickItem*>()) {
            if (item->inherits("QQuickAbstractButton") && !item->inherits("QQuickMenuItem")) {
                Add(item, item->metaObject()->method(item->metaObject()->indexOfSignal("clicked()")),
                    Describe(item).toUtf8() + " clicked()");
                ++buttons;
            }
        }
        if (buttons == 0)
            qWarning("no buttons found to watch");
    }

    // The signatures that fired since the last call, with their counts.
    QStringList Take()
    {
        QStringList fired;
        for (const auto& [name, spy] : spies_) {
            if (spy->count() > 0)
                fired << QStringLiteral("%1 x%2").arg(QString::fromLatin1(name)).arg(spy->count());
            spy->clear();
        }
        return fired;
    }

private:
    void Add(QObject* sender, const QMetaMethod& signal, QByteArray name = {})
    {
        if (name.isEmpty())
            name = signal.methodSignature();
        auto spy = std::make_unique<QSignalSpy>(sender, signal);
        if (spy->isValid())
            spies_.emplace(name, std::move(spy));
        else
            qWarning("cannot watch %s", name.constData());
    }

    std::multimap<QByteArray, std::unique_ptr<QSignalSpy>> spies_;
};

} // namespace

class TestSpaceKey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void spacePlaysAndPausesOnceTheNoticesAreAnswered();
    void spaceFromEveryTabStop();
    void spaceAfterAClick_data();
    void spaceAfterAClick();
    void spaceInTheJumpFieldIsTyped();
    void aToolWindowKeepsItsSpace();
    void aWindowOpeningWithNothingOverItTakesTheKeyboard();
    void transportAnswersWhileAShareWaits();

private:
    enum class Expect { Plays, Pauses, Nothing };
    // The program's start, as far as its main window on the show's first song.
    void Start();
    void Quit();
    bool Type(const QString& keys) { return Xdotool({QStringLiteral("key"), keys}); }
    // Types one space through the X server and waits until its release has been handled.
    bool TypeSpace();
    // The pointer off every window (the screen is 1600 x 1000, the window 1366 x 768).
    bool ParkPointer() { return Xdotool({QStringLiteral("mousemove"), "1590", "990"}); }
    // One space, and what it must have done.
    void Space(Expect expect, const QString& where);
    bool Playing() const { return engine_->GetIsPlaying() && !engine_->GetIsPaused(); }
    bool Paused() const { return engine_->GetIsPaused(); }
    bool Stopped() const { return !engine_->GetIsPlaying() && !engine_->GetIsPaused(); }
    QString Focus() const { return Describe(window_->activeFocusItem()); }

    std::unique_ptr<IsolatedDataHome> home_;
    std::unique_ptr<QTemporaryDir> serverRoot_;
    std::filesystem::path dataFolder_;
    std::unique_ptr<QQmlApplicationEngine> qml_;
    std::unique_ptr<zarn::qt::Launcher> launcher_;
    zarn::qt::MusicalMainController* controller_ = nullptr;
    QQuickWindow* window_ = nullptr;
    std::shared_ptr<Interface> engine_;
    std::unique_ptr<CommandSpies> commands_;
    Releases releases_;
};

void TestSpaceKey::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display (run under run_under_xvfb.sh, which needs Xvfb)");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed: the keys must come through the X server");
    if (!g_sink->Started())
        QSKIP(qPrintable(QStringLiteral("no PulseAudio: ") + g_sink->Problem()));
    QVERIFY2(Xdotool({QStringLiteral("getmouselocation")}), "xdotool cannot reach the display");
    // Every key here is a tap. On a loaded machine xdotool can be descheduled between a press
    // and its release for longer than the autorepeat delay, and the server would add presses.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    QVERIFY(x11 && x11->connection());
    const uint32_t autoRepeatOff = XCB_AUTO_REPEAT_MODE_OFF;
    xcb_change_keyboard_control(x11->connection(), XCB_KB_AUTO_REPEAT_MODE, &autoRepeatOff);
    xcb_flush(x11->connection());

    home_ = std::make_unique<IsolatedDataHome>();
    serverRoot_ = std::make_unique<QTemporaryDir>();
    QVERIFY(serverRoot_->isValid());
    std::filesystem::copy(CORVANE_DEMO_SERVER_ROOT, serverRoot_->path().toStdString(),
                          std::filesystem::copy_options::recursive);
    // The demo's lighting desk moved to a port nobody listens on: tests running beside this
    // one may listen on the desk's usual port.
    {
        QFile log(serverRoot_->filePath(QStringLiteral("changelogs/lanterns-1.0.logdata")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QByteArray text = log.readAll();
        log.close();
        QVERIFY(text.contains("\"port\":53000"));
        text.replace("\"port\":53000", "\"port\":" + QByteArray::number(FreeUdpPort()));
        QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(log.write(text), text.size());
    }
    dataFolder_ = std::filesystem::path(home_->path().toStdString()) / "corvane";
    zarn::tools::ShowInstaller::Install(serverRoot_->path().toStdString(), dataFolder_);
    UseFreeOscPort(dataFolder_);
    g_releases = &releases_;
    qApp->installEventFilter(&releases_);

    Start();
    // The notices over the new window, answered with the mouse as the operator does.
    QQuickWindow* notice = nullptr;
    QTRY_VERIFY((notice = OnlyDialog(window_)));
    QVERIFY(QTest::qWaitForWindowExposed(notice));
    QQuickItem* ok = FindItem(notice, "okButton");
    QVERIFY(Click(FindItem(notice, "acknowledgeBox")));
    QTRY_VERIFY(ok->isEnabled());
    QVERIFY(Click(ok));
    QQuickWindow* updated = nullptr;
    QTRY_VERIFY((updated = OnlyDialog(window_)) && updated != notice);
    QCOMPARE(updated->property("title").toString(), QStringLiteral("Files Were Updated"));
    QVERIFY(QTest::qWaitForWindowExposed(updated));
    // The dialog next in line has the keyboard, not the window under it: the space does
    // nothing there, Return answers it.
    QTRY_VERIFY(updated->isActive());
    QVERIFY(ParkPointer());
    commands_->Take(); // the clicks that answered the first notice
    Space(Expect::Nothing, QStringLiteral("over the window, in the second notice"));
    QVERIFY(Type(QStringLiteral("Return")));
    QTRY_VERIFY(VisibleDialogs(window_).isEmpty());
    QVERIFY(Stopped());
}

void TestSpaceKey::cleanupTestCase()
{
    Quit();
    if (qApp)
        qApp->removeEventFilter(&releases_);
}

void TestSpaceKey::Start()
{
    StartProgram(qml_, launcher_, controller_, window_, engine_);
    if (QTest::currentTestFailed())
        return;
    commands_ = std::make_unique<CommandSpies>(window_, controller_->GetMenuController());
}

void TestSpaceKey::Quit()
{
    commands_.reset();
    StopProgram(qml_, launcher_, controller_, window_, engine_);
}

void TestSpaceKey::init()
{
    QVERIFY(ParkPointer());
    commands_->Take();
}

void TestSpaceKey::cleanup()
{
    if (!window_)
        return;
    // Every case starts on a stopped show with no window over the main one.
    for (QQuickWindow* dialog : VisibleDialogs(window_))
        dialog->close();
    if (auto* popup = window_->findChild<QObject*>(QStringLiteral("jumpPopup")))
        QMetaObject::invokeMethod(popup, "close");
    if (!Stopped())
        QMetaObject::invokeMethod(window_, "stop");
    QTRY_VERIFY_WITH_TIMEOUT(Stopped(), 10000);
    QTRY_VERIFY(VisibleDialogs(window_).isEmpty());
}

bool TestSpaceKey::TypeSpace()
{
    const int before = releases_.keys;
    if (!Type(QStringLiteral("space")))
        return false;
    return QTest::qWaitFor([&] { return releases_.keys > before; }, 10000);
}

void TestSpaceKey::Space(Expect expect, const QString& where)
{
    QVERIFY2(TypeSpace(), qPrintable(where));
    // The command is sent while the key is handled; the engine may take a moment to start.
    const auto reached = [&] {
        switch (expect) {
        case Expect::Plays:
            return QTest::qWaitFor([&] { return Playing(); }, 10000);
        case Expect::Pauses:
            return QTest::qWaitFor([&] { return Paused(); }, 10000);
        case Expect::Nothing:
            return Stopped();
        }
        return false;
    }();
    const QStringList fired = commands_->Take();
    const QString message = where + QStringLiteral(", focus on ") + Focus() + QStringLiteral(", commands: ")
                            + fired.join(QStringLiteral(", "));
    static const char* const kStates[] = {"does not play", "does not pause", "plays"};
    QVERIFY2(reached, qPrintable(QLatin1String(kStates[int(expect)]) + QStringLiteral(": ") + message));
    const QStringList expected =
        expect == Expect::Nothing ? QStringList() : QStringList{QStringLiteral("PlayPauseRequested() x1")};
    QVERIFY2(fired == expected, qPrintable(message));
}

void TestSpaceKey::spacePlaysAndPausesOnceTheNoticesAreAnswered()
{
    Space(Expect::Plays, QStringLiteral("first space"));
    Space(Expect::Pauses, QStringLiteral("second space"));
    Space(Expect::Plays, QStringLiteral("third space"));
}

void TestSpaceKey::spaceFromEveryTabStop()
{
    // Around the window's tab chain once, with a play and a pause at every stop.
    QList<QQuickItem*> visited;
    for (int stop = 0; stop < 60; ++stop) {
        QQuickItem* before = window_->activeFocusItem();
        QVERIFY(Type(QStringLiteral("Tab")));
        QTRY_VERIFY2(window_->activeFocusItem() != before,
                     qPrintable(QStringLiteral("Tab left the focus on ") + Focus()));
        QQuickItem* at = window_->activeFocusItem();
        if (visited.contains(at))
            break;
        visited.append(at);
        qInfo("tab stop %d: %s", stop + 1, qPrintable(Focus()));
        Space(Expect::Plays, QStringLiteral("tab stop %1").arg(stop + 1));
        Space(Expect::Pauses, QStringLiteral("tab stop %1").arg(stop + 1));
    }
    QVERIFY(!visited.isEmpty());
}

void TestSpaceKey::spaceAfterAClick_data()
{
    // What is clicked: an item's name and the name of a child of it to click (empty: the item).
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("child");
    QTest::newRow("song list") << "songPane" << "list";
    QTest::newRow("marker list") << "markerPane" << "list";
    QTest::newRow("event list") << "eventPane" << "list";
    QTest::newRow("timeline") << "timelineControl" << "selectArea";
    QTest::newRow("mode tab") << "musicEditTab" << "";
    QTest::newRow("marker tab") << "markerTab" << "";
    QTest::newRow("zoom button") << "timelineControl" << "zoomInButton";
}

void TestSpaceKey::spaceAfterAClick()
{
    QFETCH(QString, item);
    QFETCH(QString, child);
    QQuickItem* target = FindItem(window_, qPrintable(item));
    QVERIFY(target);
    if (!child.isEmpty())
        target = FindItem(target, qPrintable(child));
    QVERIFY(target);
    QVERIFY(Click(target));
    commands_->Take();
    QVERIFY(ParkPointer());
    Space(Expect::Plays, QStringLiteral("after a click on ") + item);
    Space(Expect::Pauses, QStringLiteral("after a click on ") + item);
}

void TestSpaceKey::spaceInTheJumpFieldIsTyped()
{
    QVERIFY(Click(FindItem(window_, "measureArea")));
    auto* popup = window_->findChild<QObject*>(QStringLiteral("jumpPopup"));
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
    QQuickItem* field = FindItem(window_, "barField");
    QTRY_VERIFY(field->hasActiveFocus());
    QVERIFY(ParkPointer());
    QVERIFY(Type(QStringLiteral("1")));
    Space(Expect::Nothing, QStringLiteral("in the jump field"));
    QVERIFY(Type(QStringLiteral("2")));
    QTRY_COMPARE(field->property("text").toString(), QStringLiteral("1 2"));
    QVERIFY(Stopped());

    // Once the prompt is gone the space is the window's again.
    QVERIFY(Type(QStringLiteral("Escape")));
    QTRY_VERIFY(!popup->property("visible").toBool());
    Space(Expect::Plays, QStringLiteral("after the jump prompt"));
}

void TestSpaceKey::aToolWindowKeepsItsSpace()
{
    QVERIFY(Click(FindItem(window_, "markerButton")));
    QQuickWindow* tool = nullptr;
    QTRY_VERIFY((tool = OnlyDialog(window_)));
    QVERIFY(QTest::qWaitForWindowExposed(tool));
    QTRY_VERIFY(tool->isActive());
    QTRY_VERIFY(tool->activeFocusItem() && tool->activeFocusItem()->inherits("QQuickTextInput"));
    QQuickItem* input = tool->activeFocusItem();
    commands_->Take(); // the click on the tool's button
    const QString before = input->property("text").toString();
    QVERIFY(ParkPointer());
    Space(Expect::Nothing, QStringLiteral("in the marker tool"));
    QTRY_COMPARE(input->property("text").toString(), before + QLatin1Char(' '));

    // Closed, the tool gives the keyboard back to the main window.
    QVERIFY(Type(QStringLiteral("Escape")));
    QTRY_VERIFY(VisibleDialogs(window_).isEmpty());
    commands_->Take();
    Space(Expect::Plays, QStringLiteral("after the marker tool"));
    Space(Expect::Pauses, QStringLiteral("after the marker tool"));
}

void TestSpaceKey::aWindowOpeningWithNothingOverItTakesTheKeyboard()
{
    // The program again, with the notice ticked away and every file at hand: nothing opens
    // over the main window.
    Quit();
    const QString settings = QString::fromStdString((dataFolder_ / "general_settings.zarn").string());
    zarn::AppSettings(std::make_unique<QSettings>(settings, QSettings::IniFormat))
        .SetShowDialog(QString::fromLatin1(zarn::qt::EditionNotices::kNeverShowKey), false);
    QVERIFY(ParkPointer());
    Start();
    QCOMPARE(VisibleDialogs(window_), QList<QQuickWindow*>());
    Space(Expect::Plays, QStringLiteral("first space"));
    Space(Expect::Pauses, QStringLiteral("second space"));
    QCOMPARE(VisibleDialogs(window_), QList<QQuickWindow*>());
}

// A show server that takes every connection and never answers. The share waits for it with
// the window live: the space bar plays and the Stop button stops as at rest, long before
// the share gives up. Everything the test does meanwhile runs inside the share's wait, from
// the signals of the server, of xdotool and of a polling timer: the test's own code is
// under the share until it ends.
void TestSpaceKey::transportAnswersWhileAShareWaits()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> held;
    Quit();
    {
        cmn::ShowStore store(dataFolder_);
        cmn::ShowRecord record = store.CurrentShowRecord();
        record.apiBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()).toStdString();
        cmn::ShowStore::Write(dataFolder_, record.id, {record});
    }
    // The one notice is the check's.
    const QString settings = QString::fromStdString((dataFolder_ / "general_settings.zarn").string());
    zarn::AppSettings(std::make_unique<QSettings>(settings, QSettings::IniFormat))
        .SetShowDialog(QString::fromLatin1(zarn::qt::EditionNotices::kNeverShowKey), false);
    QVERIFY(ParkPointer());
    Start();
    if (QTest::currentTestFailed())
        return;
    // The start-up's check found nobody answering: its notice, answered from the keyboard.
    QQuickWindow* notice = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((notice = OnlyDialog(window_)), 15000);
    QCOMPARE(notice->property("title").toString(), QStringLiteral("Server Not Reached"));
    QTRY_VERIFY(notice->isActive());
    QVERIFY(Type(QStringLiteral("Return")));
    QTRY_VERIFY(VisibleDialogs(window_).isEmpty());
    QVERIFY(Stopped());

    // Far longer than every step below may take.
    controller_->SetShareTimeout(std::chrono::seconds(60));
    controller_->GetEditController()->MarkChangeLogModified();
    QObject* editBar = window_->findChild<QObject*>(QStringLiteral("editBar"));
    QVERIFY(editBar);
    QQuickItem* shareButton = editBar->property("shareControl").value<QQuickItem*>();
    QQuickItem* stopButton = FindItem(window_, "stopButton");
    QVERIFY(shareButton && stopButton);
    QTRY_VERIFY(shareButton->isEnabled());
    const auto clickOn = [&](const QQuickItem* item) {
        const QPoint at = window_->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return QStringList{QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                           QStringLiteral("click"), QStringLiteral("1")};
    };

    enum class Step { Sharing, Playing, Stopping, Done, Failed };
    Step step = Step::Sharing;
    QString failure;
    qint64 spaceSent = -1, playing = -1, stopSent = -1, stopped = -1;
    bool quietWhilePlaying = false, quietWhenStopped = false;
    QElapsedTimer clock;
    clock.start();
    QProcess xdo;
    QTimer poll;
    poll.setInterval(1);
    // The server goes: the share gives up at once (Qt sends its request again once, to a
    // server that refuses it).
    const auto endServer = [&] {
        silent.close();
        for (QTcpSocket* socket : silent.findChildren<QTcpSocket*>())
            socket->abort();
    };
    const auto fail = [&](const QString& why) {
        failure = why;
        step = Step::Failed;
        poll.stop();
        endServer();
    };
    // The share's wait has nothing to show yet: no message, the request still held.
    const auto stillWaiting = [&] {
        return VisibleDialogs(window_).isEmpty() && !held.isEmpty()
               && held.first()->state() == QAbstractSocket::ConnectedState;
    };
    connect(&xdo, &QProcess::finished, this, [&](int code) {
        if (code != 0)
            return fail(QStringLiteral("xdotool failed: ") + QString::fromLocal8Bit(xdo.readAll()));
        (step == Step::Playing ? spaceSent : stopSent) = clock.elapsed();
        poll.start();
    });
    connect(&poll, &QTimer::timeout, this, [&] {
        if (step == Step::Playing && Playing()) {
            playing = clock.elapsed();
            quietWhilePlaying = stillWaiting();
            poll.stop();
            step = Step::Stopping;
            xdo.start(QStringLiteral("xdotool"), clickOn(stopButton));
        } else if (step == Step::Stopping && Stopped()) {
            stopped = clock.elapsed();
            quietWhenStopped = stillWaiting();
            poll.stop();
            step = Step::Done;
            endServer();
        } else if (clock.elapsed() > 30000) {
            fail(QStringLiteral("the transport did not answer within 30 s"));
        }
    });
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [&, socket] {
                if (!socket->readAll().startsWith("GET /changelogs") || step != Step::Sharing)
                    return;
                held << socket;
                step = Step::Playing;
                xdo.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("space")});
            });
        }
    });

    QVERIFY(Xdotool(clickOn(shareButton)));
    QTRY_VERIFY_WITH_TIMEOUT(step == Step::Done || step == Step::Failed, 60000);
    QVERIFY2(step == Step::Done, qPrintable(failure));
    qInfo("during a share: space to playing %lld ms, Stop to stopped %lld ms", playing - spaceSent,
          stopped - stopSent);
    QVERIFY2(quietWhilePlaying, "the space bar played only once the share had ended");
    QVERIFY2(quietWhenStopped, "the Stop button stopped only once the share had ended");
    // The share ends as it would have: the server said nothing.
    QTRY_VERIFY_WITH_TIMEOUT(OnlyDialog(window_), 20000);
    QCOMPARE(OnlyDialog(window_)->property("title").toString(), QStringLiteral("Server Error on Save"));
}

int main(int argc, char** argv)
{
    return EndToEndMain<TestSpaceKey>(argc, argv, g_sink);
}

#include "tst_space_key_e2e.moc"
