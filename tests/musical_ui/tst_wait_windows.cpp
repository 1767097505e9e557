// The windows a wait on the server raised, tracked while any is up: the main window lets the
// transport's keys through them for exactly that long.
#include "WaitWindows.h"

#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "TestRegistry.h"

#include <memory>

using zarn::qt::WaitWindows;

class TestWaitWindows : public QObject
{
    Q_OBJECT

private slots:
    void upWhileAnyIsShown();
    void aWindowHiddenIsDoneWith();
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

CORVANE_TEST_CLASS(TestWaitWindows)
#include "tst_wait_windows.moc"
