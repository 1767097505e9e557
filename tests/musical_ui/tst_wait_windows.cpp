// The windows a wait on the server raised: tracked while any is up, held back while the
// operator's keys are in another window or a text field, deaf to keys in their first half
// second, and the only windows the transport's keys pass through.
#include "KeyPressClock.h"
#include "WaitWindows.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <functional>

#include "TestRegistry.h"

#include <memory>

using zarn::qt::WaitWindows;
using Came = WaitWindows::Came;

namespace {

// A window that counts the keys it is given.
class KeyWindow : public QWindow
{
public:
    int pressed = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++pressed;
        event->accept();
    }
};

// Sees each key press before the program's own filters, when installed after them.
class PressWatch : public QObject
{
public:
    std::function<void(QKeyEvent*)> seen;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && event->spontaneous() && seen)
            seen(static_cast<QKeyEvent*>(event));
        return false;
    }
};

bool Activate(QWindow& window)
{
    window.show();
    window.requestActivate();
    return QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &window; }, 5000);
}

} // namespace

Q_DECLARE_METATYPE(zarn::qt::WaitWindows::Came)

class TestWaitWindows : public QObject
{
    Q_OBJECT

private slots:
    void upWhileAnyIsShown();
    void aWindowHiddenIsDoneWith();
    void heldWhileAnotherWindowHasTheKeys_data();
    void heldWhileAnotherWindowHasTheKeys();
    void heldWhileATextFieldHasTheKeys();
    void noKeyInTheFirstHalfSecond();
    void aKeyIsJudgedByWhenItWasPressed();
    void heldUntilTheToolCloses();
    void noTransportThroughAWindowOverATool();
    void aWindowLeftOpenBesideHoldsNothing();
    void pressClock_data();
    void pressClock();
};

// Added before it is shown (a message is made, then shown), and two at once.
void TestWaitWindows::upWhileAnyIsShown()
{
    WaitWindows windows;
    QSignalSpy changes(&windows, &WaitWindows::AnyUpChanged);
    QWindow message;
    QWindow question;
    windows.Add(&message);
    windows.Add(nullptr);
    windows.Add(&message);
    QVERIFY(!windows.AnyUp());
    message.show();
    QTRY_VERIFY(windows.AnyUp());
    windows.Add(&question);
    question.show();
    message.hide();
    QTRY_COMPARE(changes.count(), 1);
    QVERIFY(windows.AnyUp());
    question.hide();
    QTRY_VERIFY(!windows.AnyUp());
    QTRY_COMPARE(changes.count(), 2);
    QCOMPARE(changes.at(0).at(0).toBool(), true);
    QCOMPARE(changes.at(1).at(0).toBool(), false);
}

// Answered is answered: the same window shown again for something else is not a wait's.
// Destroyed while up, it counts as gone.
void TestWaitWindows::aWindowHiddenIsDoneWith()
{
    WaitWindows windows;
    QSignalSpy answered(&windows, &WaitWindows::AnyUpChanged);
    QWindow reused;
    windows.Add(&reused);
    reused.show();
    QTRY_COMPARE(answered.count(), 1);
    reused.hide();
    QTRY_COMPARE(answered.count(), 2);
    reused.show();
    QCoreApplication::processEvents();
    QVERIFY(!windows.AnyUp());

    auto dying = std::make_unique<QWindow>();
    QSignalSpy changes(&windows, &WaitWindows::AnyUpChanged);
    windows.Add(dying.get());
    dying->show();
    QTRY_COMPARE(changes.count(), 1);
    dying.reset();
    QTRY_VERIFY(!windows.AnyUp());
    QTRY_COMPARE(changes.count(), 2);
}

void TestWaitWindows::heldWhileAnotherWindowHasTheKeys_data()
{
    QTest::addColumn<Came>("came");
    QTest::addColumn<bool>("toolIsOrigin");
    // The tool is the origin it was raised with, its flow over since (SetOrigin(nullptr)).
    QTest::addColumn<bool>("toolWasOrigin");
    QTest::addColumn<bool>("toolIsMessage");
    QTest::addColumn<bool>("held");
    QTest::newRow("unasked, over a tool: held") << Came::Unasked << false << false << false << true;
    QTest::newRow("unasked, over the window the flow started from: shown")
        << Came::Unasked << true << false << false << false;
    QTest::newRow("unasked, over the window its ended flow started from: shown")
        << Came::Unasked << false << true << false << false;
    QTest::newRow("unasked, over a message: shown") << Came::Unasked << false << false << true << false;
    QTest::newRow("asked (the operator's own close): shown") << Came::Asked << false << false << false << false;
}

// A tool opened meanwhile has the keys: the window waits, unshown, until the tool has gone and
// the keys are back with the main window; only then has it the keys, and the transport with it.
void TestWaitWindows::heldWhileAnotherWindowHasTheKeys()
{
    QFETCH(Came, came);
    QFETCH(bool, toolIsOrigin);
    QFETCH(bool, toolWasOrigin);
    QFETCH(bool, toolIsMessage);
    QFETCH(bool, held);
    WaitWindows windows;
    QWindow main;
    QWindow tool;
    KeyWindow message;
    windows.SetMainWindow(&main);
    QVERIFY(Activate(main));
    QVERIFY(!windows.KeysElsewhere());
    QVERIFY(Activate(tool));
    if (toolIsOrigin)
        windows.SetOrigin(&tool);
    if (toolIsMessage)
        tool.setProperty("takesNoTyping", true);

    if (toolWasOrigin)
        windows.Show(&message, came, &tool);
    else
        windows.Show(&message, came);
    QCoreApplication::processEvents();
    QCOMPARE(message.isVisible(), !held);
    QCOMPARE(windows.Held(), held ? 1 : 0);
    if (!held)
        return;
    QVERIFY(!windows.HasKeys());
    // Keys typed into the tool stay there.
    QVERIFY(windows.KeysElsewhere());

    tool.hide();
    main.requestActivate();
    QTRY_VERIFY(message.isVisible());
    QCOMPARE(windows.Held(), 0);
    message.requestActivate();
    QTRY_VERIFY(windows.HasKeys());
    message.hide();
    QTRY_VERIFY(!windows.HasKeys());
}

// A text field with the keys holds the window back, in the main window too; the field left,
// the window comes.
void TestWaitWindows::heldWhileATextFieldHasTheKeys()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "Window { width: 200; height: 100\n"
                      "  property alias field: field\n"
                      "  TextInput { id: field; width: 100; height: 20 }\n"
                      "  Item { objectName: \"plain\"; focus: true }\n"
                      "}",
                      QUrl());
    std::unique_ptr<QObject> made(component.create());
    auto* main = qobject_cast<QQuickWindow*>(made.get());
    QVERIFY2(main, qPrintable(component.errorString()));
    auto* field = main->property("field").value<QQuickItem*>();
    QVERIFY(field);
    WaitWindows windows;
    windows.SetMainWindow(main);
    QVERIFY(Activate(*main));
    field->forceActiveFocus();
    QTRY_VERIFY(QGuiApplication::focusObject() == field);
    QVERIFY(windows.KeysElsewhere());

    QWindow message;
    windows.Show(&message, Came::Unasked);
    QCoreApplication::processEvents();
    QVERIFY(!message.isVisible());
    // Read-only, it takes no typing.
    field->setProperty("readOnly", true);
    QVERIFY(!windows.KeysElsewhere());
    field->setProperty("readOnly", false);

    main->findChild<QQuickItem*>(QStringLiteral("plain"))->forceActiveFocus();
    QTRY_VERIFY(message.isVisible());
}

// The first half second with the keys, the window is deaf: a Return meant for the window it
// took the place of does not answer it. After that it hears.
void TestWaitWindows::noKeyInTheFirstHalfSecond()
{
    WaitWindows windows;
    QWindow main;
    windows.SetMainWindow(&main);
    QVERIFY(Activate(main));
    KeyWindow message;
    windows.Show(&message, Came::Unasked);
    QVERIFY(message.isVisible());
    QVERIFY(message.property("keysGuarded").toBool());
    message.requestActivate();
    QTRY_VERIFY(windows.HasKeys());
    QTest::keyClick(&message, Qt::Key_Return);
    QTest::keyClick(&message, Qt::Key_Escape);
    QCOMPARE(message.pressed, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!message.property("keysGuarded").toBool(), 5000);
    QTest::keyClick(&message, Qt::Key_Return);
    QCOMPARE(message.pressed, 1);

    // Asked, it hears at once.
    KeyWindow asked;
    windows.Show(&asked, Came::Asked);
    asked.requestActivate();
    QTRY_VERIFY(QGuiApplication::focusWindow() == &asked);
    QTest::keyClick(&asked, Qt::Key_Return);
    QCOMPARE(asked.pressed, 1);
}

// Read long after its first half second with the keys (the program busy), a key pressed within
// it is still one meant for the window it took the place of; one pressed after it is heard.
void TestWaitWindows::aKeyIsJudgedByWhenItWasPressed()
{
    WaitWindows windows;
    QWindow main;
    windows.SetMainWindow(&main);
    QVERIFY(Activate(main));
    // The window system's clock, as the keys it stamps tell it.
    quint64 stamp = 0;
    qint64 stampedAt = 0;
    PressWatch watch;
    watch.seen = [&](QKeyEvent* key) {
        stamp = key->timestamp();
        stampedAt = zarn::qt::KeyPressClock::NowMs();
    };
    qApp->installEventFilter(&watch);
    QTest::keyClick(&main, Qt::Key_A);
    qApp->removeEventFilter(&watch);
    QVERIFY(stamp != 0);
    const auto stampAt = [&](qint64 localMs) { return stamp + static_cast<quint64>(localMs - stampedAt); };

    KeyWindow message;
    windows.Show(&message, Came::Unasked);
    message.requestActivate();
    QTRY_VERIFY(windows.HasKeys());
    const qint64 gotKeys = zarn::qt::KeyPressClock::NowMs();
    QTRY_VERIFY_WITH_TIMEOUT(!message.property("keysGuarded").toBool(), 5000);
    QVERIFY(zarn::qt::KeyPressClock::NowMs() - gotKeys >= WaitWindows::kKeyGuard.count());

    QKeyEvent early(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    early.setTimestamp(stampAt(gotKeys + 100));
    QGuiApplication::sendEvent(&message, &early);
    QCOMPARE(message.pressed, 0);
    QKeyEvent late(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    late.setTimestamp(stampAt(gotKeys + WaitWindows::kKeyGuard.count() + 50));
    QGuiApplication::sendEvent(&message, &late);
    QCOMPARE(message.pressed, 1);
}

// A tool's sub-window closed leaves the tool open: the window stays held, wherever the focus
// goes meanwhile, until the tool itself has closed.
void TestWaitWindows::heldUntilTheToolCloses()
{
    WaitWindows windows;
    QWindow main;
    QWindow tool;
    QWindow sub;
    tool.setModality(Qt::ApplicationModal);
    sub.setModality(Qt::ApplicationModal);
    sub.setTransientParent(&tool);
    windows.SetMainWindow(&main);
    QVERIFY(Activate(main));
    QVERIFY(Activate(tool));
    QVERIFY(Activate(sub));

    QWindow message;
    windows.Show(&message, Came::Unasked);
    QCoreApplication::processEvents();
    QCOMPARE(windows.Held(), 1);

    sub.hide();
    // The keys with nobody while the sub-window goes, then back in the tool.
    QVERIFY(windows.KeysElsewhere());
    QVERIFY(Activate(tool));
    QCoreApplication::processEvents();
    QVERIFY(!message.isVisible());
    QCOMPARE(windows.Held(), 1);

    tool.hide();
    QVERIFY(Activate(main));
    QTRY_VERIFY(message.isVisible());
    QCOMPARE(windows.Held(), 0);
}

// Were a window to come up over a tool after all, the transport's keys would not pass.
void TestWaitWindows::noTransportThroughAWindowOverATool()
{
    WaitWindows windows;
    QWindow main;
    QWindow tool;
    tool.setModality(Qt::ApplicationModal);
    windows.SetMainWindow(&main);
    QVERIFY(Activate(main));
    QWindow asked;
    windows.Show(&asked, Came::Asked);
    QVERIFY(Activate(asked));
    QTRY_VERIFY(windows.HasKeys());
    tool.show();
    QVERIFY(!windows.HasKeys());
    tool.hide();
    QVERIFY(windows.HasKeys());
}

// A sound-effect window left open beside the main window (not modal) holds while it has the keys,
// and nothing once the operator is back in the main window.
void TestWaitWindows::aWindowLeftOpenBesideHoldsNothing()
{
    WaitWindows windows;
    QWindow main;
    QWindow beside;
    windows.SetMainWindow(&main);
    QVERIFY(Activate(main));
    QVERIFY(Activate(beside));
    QWindow message;
    windows.Show(&message, Came::Unasked);
    QCoreApplication::processEvents();
    QCOMPARE(windows.Held(), 1);
    QVERIFY(Activate(main));
    QTRY_VERIFY(message.isVisible());
    QVERIFY(beside.isVisible());
}

void TestWaitWindows::pressClock_data()
{
    QTest::addColumn<QList<qint64>>("learnt");  // stamp, read at; stamp, read at; ...
    QTest::addColumn<qint64>("stamp");
    QTest::addColumn<qint64>("readAt");
    QTest::addColumn<qint64>("madeAt");
    const qint64 wrap = qint64(1) << 32;
    QTest::newRow("nothing learnt: when read") << QList<qint64>() << qint64(5000) << qint64(90000) << qint64(90000);
    QTest::newRow("read late") << QList<qint64>{1000, 81000} << qint64(5000) << qint64(85900) << qint64(85000);
    QTest::newRow("the least delay wins")
        << QList<qint64>{1000, 81400, 2000, 82000, 3000, 83200} << qint64(5000) << qint64(85900) << qint64(85000);
    QTest::newRow("the stamp's clock wraps")
        << QList<qint64>{wrap - 100, 40000} << qint64(300) << qint64(41000) << qint64(40400);
    QTest::newRow("unstamped") << QList<qint64>{1000, 81000} << qint64(0) << qint64(85900) << qint64(85900);
    QTest::newRow("never after its reading") << QList<qint64>{1000, 81000} << qint64(9000) << qint64(85000)
                                             << qint64(85000);
    QTest::newRow("another clock's stamp is not learnt")
        << QList<qint64>{1000, 81000, 900000, 81500} << qint64(5000) << qint64(85900) << qint64(85000);
    QTest::newRow("a stamp from long before: when read")
        << QList<qint64>{1000, 81000} << qint64(1000) << qint64(300000) << qint64(300000);
}

void TestWaitWindows::pressClock()
{
    QFETCH(QList<qint64>, learnt);
    QFETCH(qint64, stamp);
    QFETCH(qint64, readAt);
    QFETCH(qint64, madeAt);
    zarn::qt::KeyPressClock clock;
    for (int at = 0; at + 1 < learnt.size(); at += 2)
        clock.Observe(static_cast<quint64>(learnt[at]), learnt[at + 1]);
    clock.Observe(static_cast<quint64>(stamp), readAt);
    QCOMPARE(clock.MadeAt(static_cast<quint64>(stamp), readAt), madeAt);
}

CORVANE_TEST_CLASS(TestWaitWindows)
#include "tst_wait_windows.moc"
