// The window's one message dialog and its line: a message made for its holder to show is never
// replaced before the operator has seen it; what comes meanwhile waits in line behind it.
#include "DialogController.h"
#include "DialogQueue.h"
#include "QmlModuleLoader.h"

#include <QQmlEngine>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

using zarn::qt::DialogController;
using zarn::qt::DialogQueue;

class TestDialogQueue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aShownMessageIsReplaced();
    void anUnshownMessageIsNeverReplaced();

private:
    DialogQueue::Maker Message(const char* title, DialogController::Shown shown = DialogController::Shown::Now)
    {
        return [this, title, shown] {
            return std::make_unique<DialogController>("text", title, DialogController::Information, nullptr,
                                                      engine_.get(), shown);
        };
    }
    QString Title(const DialogQueue& queue) const
    {
        const DialogController* dialog = queue.Current();
        return dialog && dialog->GetQmlObject() ? dialog->GetQmlObject()->property("title").toString() : QString();
    }
    static QWindow* Window(const DialogQueue& queue)
    {
        return queue.Current() ? qobject_cast<QWindow*>(queue.Current()->GetQmlObject()) : nullptr;
    }

    std::unique_ptr<QQmlEngine> engine_;
};

void TestDialogQueue::init()
{
    engine_ = std::make_unique<QQmlEngine>();
    zarn::qt::QmlModuleLoader::PrepareEngine(*engine_);
}

void TestDialogQueue::cleanup()
{
    engine_.reset();
}

// As a rule, the newer message takes the place of the one on screen.
void TestDialogQueue::aShownMessageIsReplaced()
{
    DialogQueue queue;
    queue.Show(Message("First"));
    QVERIFY(Window(queue) && Window(queue)->isVisible());
    QVERIFY(queue.Unread());
    queue.Show(Message("Second"));
    QCOMPARE(Title(queue), QStringLiteral("Second"));
    QCOMPARE(queue.Waiting(), std::size_t(0));
    Window(queue)->hide();
    QVERIFY(!queue.Unread());
}

// Held for the operator's keys, a message is still unread: a later one waits behind it, and
// comes once it has been shown and closed.
void TestDialogQueue::anUnshownMessageIsNeverReplaced()
{
    DialogQueue queue;
    queue.Show(Message("Outcome", DialogController::Shown::ByHolder));
    QWindow* outcome = Window(queue);
    QVERIFY(outcome && !outcome->isVisible());
    QVERIFY(queue.Current()->Unshown());
    QVERIFY(queue.Unread());

    queue.Show(Message("Later"));
    QCOMPARE(Title(queue), QStringLiteral("Outcome"));
    QCOMPARE(queue.Waiting(), std::size_t(1));

    QSignalSpy moved(&queue, &DialogQueue::LineMoved);
    outcome->show();
    QVERIFY(!queue.Current()->Unshown());
    QCOMPARE(queue.Waiting(), std::size_t(1));
    outcome->hide();
    QTRY_COMPARE(Title(queue), QStringLiteral("Later"));
    QVERIFY(moved.count() >= 1);
    QVERIFY(Window(queue)->isVisible());
    QVERIFY(queue.Unread());
    Window(queue)->hide();
    QTRY_VERIFY(!queue.Unread());
}

CORVANE_TEST_CLASS(TestDialogQueue)
#include "tst_dialog_queue.moc"
