// The windows a wait on the server raised: tracked while any is up, held back while the
// operator's keys are in another window or a text field, deaf to keys in their first half
// second, and the only windows the transport's keys pass through.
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
    QTest::addColumn<bool>("toolIsMessage");
    QTest::addColumn<bool>("held");
    QTest::newRow("unasked, over a tool: held") << Came::Unasked << false << false << true;
    QTest::newRow("unasked, over the window the flow started from: shown") << Came::Unasked << true << false << false;
    QTest::newRow("unasked, over a message: shown") << Came::Unasked << false << true << false;
    QTest::newRow("asked (the operator's own close): shown") << Came::Asked << false << false << false;
}

// A tool opened meanwhile has the keys: the window waits, unshown, until the tool has gone and
// the keys are back with the main window; only then has it the keys, and the transport with it.
void TestWaitWindows::heldWhileAnotherWindowHasTheKeys()
{
    QFETCH(Came, came);
    QFETCH(bool, toolIsOrigin);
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

CORVANE_TEST_CLASS(TestWaitWindows)
#include "tst_wait_windows.moc"
