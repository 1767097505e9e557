// What the main window costs when nothing happens: on the demo show, a window at rest draws no
// frame, engine notices that change nothing on screen draw none either, and the tool and
// manager windows exist only while they are open. Each of those windows also closes on Escape,
// as the title bar's close does, and changes nothing.
#include "EditController.h"
#include "MainWindowFixture.h"
#include "ShowManager.h"
#include "zarn_core/EngineEvent.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QTest>
#include "TestRegistry.h"
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

using notify::EngineEvent;

namespace {

// Frames the window swaps, from whichever thread renders.
class FrameCount
{
public:
    explicit FrameCount(QQuickWindow* window)
    {
        connection_ = QObject::connect(window, &QQuickWindow::frameSwapped, window, [count = count_] { ++*count; },
                                       Qt::DirectConnection);
    }
    ~FrameCount() { QObject::disconnect(connection_); }
    int Frames() const { return count_->load(); }

    // Waits until `quietMs` pass without a frame; false when the window keeps drawing until
    // `deadlineMs`. The quiet is counted from the look that found the last frame, which came
    // before it, so the window has been still for at least that long.
    bool Settle(int quietMs = 500, int deadlineMs = 15000) const
    {
        QElapsedTimer total;
        total.start();
        QElapsedTimer quiet;
        quiet.start();
        int seen = Frames();
        while (total.elapsed() < deadlineMs) {
            QTest::qWait(20);
            if (Frames() != seen) {
                seen = Frames();
                quiet.restart();
            } else if (quiet.elapsed() >= quietMs) {
                return true;
            }
        }
        return false;
    }

    // The frames drawn while the event loop runs for `ms` (a watch of the rest, not a wait
    // for something to happen).
    int FramesOver(int ms) const
    {
        const int before = Frames();
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        return Frames() - before;
    }

private:
    std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
    QMetaObject::Connection connection_;
};

QQuickWindow* ShownMainWindow(MainWindowFixture& f)
{
    auto* window = qobject_cast<QQuickWindow*>(f.Window());
    if (window && !QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

// The program's windows other than the main window and its message dialogs.
QList<QWindow*> OtherWindows(const MainWindowFixture& f)
{
    QList<QWindow*> others;
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window != f.Window() && !MainWindowFixture::VisibleDialogs().contains(window))
            others << window;
    }
    return others;
}

// Every tool and manager window the main window opens, by what opens it: a menu entry by its
// object name, or a signal of the main window (the tool buttons, with the window's ticks).
void AddToolAndManagerWindowRows()
{
    QTest::addColumn<QString>("opener");
    QTest::newRow("MIDI Manager") << QStringLiteral("midiManagerAction");
    QTest::newRow("Audio Manager") << QStringLiteral("audioManagerAction");
    QTest::newRow("OSC Manager") << QStringLiteral("oscManagerAction");
    QTest::newRow("past logs") << QStringLiteral("viewPastLogsAction");
    QTest::newRow("output paths") << QStringLiteral("outputPathsOpened()");
    QTest::newRow("caesura tool") << QStringLiteral("caesuraButtonPressed(int)");
    QTest::newRow("marker tool") << QStringLiteral("markerButtonPressed(int)");
    QTest::newRow("OSC tool") << QStringLiteral("oscButtonPressed(int)");
    QTest::newRow("click tool") << QStringLiteral("clickButtonPressed(int,int)");
    QTest::newRow("cut tool") << QStringLiteral("cutButtonPressed(int,int)");
    QTest::newRow("repeat tool") << QStringLiteral("repeatButtonPressed(int,int)");
    QTest::newRow("skip tool") << QStringLiteral("skipButtonPressed(int,int)");
    QTest::newRow("tempo tool") << QStringLiteral("tempoButtonPressed(int,int)");
    QTest::newRow("transpose tool") << QStringLiteral("transposeButtonPressed(int,int)");
    QTest::newRow("vamp tool") << QStringLiteral("vampButtonPressed(int,int)");
}

// Opens the row's window as the operator would and returns it once it is on screen (with
// whatever windows of its own it holds: a form, a folder dialog); null when none came.
QWindow* OpenToolOrManager(MainWindowFixture& f, const QString& opener)
{
    QObject* window = f.Window();
    bool asked = false;
    if (opener.endsWith(QLatin1Char(')'))) {
        const QByteArray name = opener.left(opener.indexOf(QLatin1Char('('))).toLatin1();
        if (opener.contains(QLatin1String("int,int")))
            asked = QMetaObject::invokeMethod(window, name.constData(), Q_ARG(int, 480), Q_ARG(int, 1920));
        else if (opener.contains(QLatin1String("int")))
            asked = QMetaObject::invokeMethod(window, name.constData(), Q_ARG(int, 480));
        else
            asked = QMetaObject::invokeMethod(window, name.constData());
    } else {
        QObject* menu = f.WindowProperty("menu").value<QObject*>();
        QObject* action = menu ? menu->findChild<QObject*>(opener) : nullptr;
        asked = action && QMetaObject::invokeMethod(action, "trigger");
    }
    if (!asked)
        return nullptr;
    QWindow* opened = nullptr;
    QTest::qWaitFor([&] {
        for (QWindow* other : OtherWindows(f)) {
            if (other->isVisible()) {
                opened = other;
                return true;
            }
        }
        return false;
    });
    return opened;
}

// Every file under the data folder (settings, the show folder's logs and bindings) with its
// bytes, hidden ones included.
std::map<QString, QByteArray> FilesUnder(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files[QDir(folder).relativeFilePath(path)] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?");
    }
    return files;
}

} // namespace

class TestMainWindowCost : public QObject
{
    Q_OBJECT

private slots:
    void init() { f = std::make_unique<MainWindowFixture>(); }
    void cleanup() { f.reset(); }

    void atRestNothingIsDrawn();
    void noticesThatChangeNothingDrawNothing_data();
    void noticesThatChangeNothingDrawNothing();
    void toolAndManagerWindowsLiveOnlyWhileOpen_data() { AddToolAndManagerWindowRows(); }
    void toolAndManagerWindowsLiveOnlyWhileOpen();
    void toolAndManagerWindowsCloseOnEscapeChangingNothing_data() { AddToolAndManagerWindowRows(); }
    void toolAndManagerWindowsCloseOnEscapeChangingNothing();

private:
    std::unique_ptr<MainWindowFixture> f;
};

// The real engine on the demo show, song 1 loaded, stopped: after the first frames the window
// stays still (no animation, timer or binding redraws it).
void TestMainWindowCost::atRestNothingIsDrawn()
{
    f->Create();
    QQuickWindow* window = ShownMainWindow(*f);
    QVERIFY(window);
    FrameCount frames(window);
    QTRY_COMPARE(f->WindowProperty("songTitle").toString(), QStringLiteral("Overture"));
    QVERIFY2(frames.Settle(), "the window kept drawing after the show loaded");
    QCOMPARE(frames.FramesOver(1500), 0);
}

void TestMainWindowCost::noticesThatChangeNothingDrawNothing_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    // The window's state before each row: the playhead at tick 1008 (position 40) in the
    // timeline's scale, bar 0002 beat 03, tempo "120 BPM".
    QTest::newRow("the playhead on the same tick") << 1.0 << int(EngineEvent::Playhead) << 1008 << QString();
    QTest::newRow("the playhead within its position") << 1.0 << int(EngineEvent::Playhead) << 1020 << QString();
    QTest::newRow("zoomed out, the playhead a fifth of a pixel on")
        << 0.2 << int(EngineEvent::Playhead) << 1033 << QString();
    QTest::newRow("the same bar and beat") << 1.0 << int(EngineEvent::BarBeat) << 0 << QStringLiteral("000203");
    QTest::newRow("the same tempo") << 1.0 << int(EngineEvent::Tempo) << 0 << QStringLiteral("120 BPM");
}

// Engine notices arrive many times a second while a show plays; those that leave every pixel
// as it was must not cost a frame.
void TestMainWindowCost::noticesThatChangeNothingDrawNothing()
{
    QFETCH(double, scale);
    QFETCH(int, kind);
    QFETCH(int, value);
    QFETCH(QString, text);
    f->UseFakeEngine();
    f->Create();
    QQuickWindow* window = ShownMainWindow(*f);
    QVERIFY(window);
    FrameCount frames(window);
    MainWindowFixture::PostFromThread(EngineEvent::Playhead, 1008, "");
    MainWindowFixture::PostFromThread(EngineEvent::BarBeat, 0, "000203");
    MainWindowFixture::PostFromThread(EngineEvent::Tempo, 0, "120 BPM");
    auto* playhead = f->ChildProperty("timelineControl", "playheadItem").value<QObject*>();
    QVERIFY(playhead);
    playhead->setProperty("viewScale", scale);
    QTRY_COMPARE(playhead->property("basePos").toInt(), 40);
    QTRY_COMPARE(f->WindowProperty("tempo").toString(), QStringLiteral("120 BPM"));
    QTRY_COMPARE(f->WindowProperty("beat").toString(), QStringLiteral("03"));
    QVERIFY(frames.Settle());

    MainWindowFixture::PostFromThread(static_cast<EngineEvent>(kind), value, text.toStdString());
    QCOMPARE(frames.FramesOver(500), 0);

    // A notice that moves a pixel does draw: the window was not simply asleep.
    MainWindowFixture::PostFromThread(EngineEvent::Playhead, 2008, "");
    QTRY_VERIFY(frames.Frames() > 0);
}

// None of them is made with the window; each is made when opened and is gone, window and all,
// once closed as its title bar closes it.
void TestMainWindowCost::toolAndManagerWindowsLiveOnlyWhileOpen()
{
    QFETCH(QString, opener);
    f->Create();
    QVERIFY(ShownMainWindow(*f));
    QVERIFY2(OtherWindows(*f).isEmpty(), "windows made with the main window");

    const QPointer<QWindow> opened = OpenToolOrManager(*f, opener);
    QVERIFY(opened);
    QVERIFY(opened->close());
    QTRY_VERIFY2(!opened, "the closed window still exists");
    QTRY_VERIFY2(OtherWindows(*f).isEmpty(), "windows of the closed one remain");
}

// Without a window manager there is no title bar: Escape is the way out of every one of them,
// the Event Log Manager included (which has no Cancel), and it leaves the show as it was: no
// log loaded, no edit, no file written, nothing said.
void TestMainWindowCost::toolAndManagerWindowsCloseOnEscapeChangingNothing()
{
    QFETCH(QString, opener);
    // The click tool's notice would stand over the tool; it is another test's business.
    f->profile.hideClickToolNotice = true;
    f->Create();
    QVERIFY(ShownMainWindow(*f));
    QTRY_COMPARE(f->WindowProperty("songTitle").toString(), QStringLiteral("Overture"));
    zarn::ShowManager& show = *f->controller->GetEditController()->GetShowManager();
    const std::string logVersion = show.GetLogVersion();
    const std::map<QString, QByteArray> files = FilesUnder(f->dataFolder);

    const QPointer<QWindow> opened = OpenToolOrManager(*f, opener);
    QVERIFY(opened);
    // Its own keys, not the main window's: a window over its transient parent counts as
    // active (QWindow::isActive) while the main window still holds the focus.
    opened->requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), opened.data());
    QTest::keyClick(opened, Qt::Key_Escape);

    QTRY_VERIFY2(!opened || !opened->isVisible(), "Escape left the window open");
    QTRY_VERIFY2(OtherWindows(*f).isEmpty(), "windows of the closed one remain");
    QVERIFY(!f->controller->HasUnsavedChanges());
    QCOMPARE(show.GetLogVersion(), logVersion);
    QCOMPARE(f->controller->GetChangelogManager(), nullptr);
    QCOMPARE(MainWindowFixture::VisibleDialogs().size(), 0);
    QVERIFY(FilesUnder(f->dataFolder) == files);
}

CORVANE_TEST_CLASS(TestMainWindowCost)
#include "tst_main_window_cost.moc"
