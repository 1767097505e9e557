// The window's message line: a message on screen is never replaced, what comes meanwhile waits
// in line; one held for the operator's keys holds back nobody's act and keeps its turn.
#include "DialogController.h"
#include "DialogQueue.h"
#include "QmlModuleLoader.h"

#include <QQmlEngine>
#include <QPointer>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

using zarn::qt::DialogController;
using zarn::qt::DialogQueue;

namespace {

// What holds a message set aside for the operator's keys: it shows the message once it may,
// when the line looks for what comes next.
struct Holder
{
    QPointer<QWindow> held;
    bool mayShow = false;

    void Serve(DialogQueue& queue)
    {
        queue.SetBeforeNext([this] {
            if (mayShow && held)
                held->show();
        });
    }
};

} // namespace

class TestDialogQueue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aShownMessageStaysUntilAnswered();
    void aSetAsideMessageKeepsItsTurn();
    void theLineWaitsForWhatIsOnScreen();
    void aNoticeTakesThePlaceOfAnother();
    void failuresOfOneKindComeAsOne_data();
    void failuresOfOneKindComeAsOne();

private:
    DialogQueue::Maker Message(const char* title, DialogController::Shown shown = DialogController::Shown::Now)
    {
        return [this, title, shown] {
            return std::make_unique<DialogController>("text", title, DialogController::Information, nullptr,
                                                      engine_.get(), shown);
        };
    }
    // A message saying `text`; `made` points at its window once it is made.
    DialogQueue::Maker Saying(const QString& text, DialogController::Shown shown = DialogController::Shown::Now,
                              QPointer<QWindow>* made = nullptr)
    {
        return [this, text, shown, made] {
            auto dialog = std::make_unique<DialogController>(text.toStdString(), "Display Error",
                                                             DialogController::Error, nullptr, engine_.get(), shown);
            if (made)
                *made = qobject_cast<QWindow*>(dialog->GetQmlObject());
            return dialog;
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

// A message on screen stays until it is answered: the next ones wait in line and come one by
// one, in order; the same message is not raised twice.
void TestDialogQueue::aShownMessageStaysUntilAnswered()
{
    DialogQueue queue;
    queue.Show(Message("First"), QStringLiteral("First"), QStringLiteral("text"));
    QWindow* first = Window(queue);
    QVERIFY(first && first->isVisible());
    QVERIFY(queue.OnScreen());
    queue.Show(Message("Second"), QStringLiteral("Second"), QStringLiteral("text"));
    queue.Show(Message("Third"));
    queue.Show(Message("First"), QStringLiteral("First"), QStringLiteral("text"));
    queue.Show(Message("Second"), QStringLiteral("Second"), QStringLiteral("text"));
    QCOMPARE(Title(queue), QStringLiteral("First"));
    QVERIFY(first->isVisible());
    QCOMPARE(queue.Waiting(), std::size_t(2));

    for (const char* next : {"Second", "Third"}) {
        Window(queue)->hide();
        QTRY_COMPARE(Title(queue), QString::fromLatin1(next));
        QVERIFY(Window(queue)->isVisible());
        QVERIFY(queue.Unread());
    }
    QCOMPARE(queue.Waiting(), std::size_t(0));
    Window(queue)->hide();
    QTRY_VERIFY(!queue.Unread());
    QVERIFY(!queue.OnScreen());
}

// Held for the operator's keys, a message is set aside unread: a later one shows at once as at
// rest; once that is answered, the one set aside comes first when its holder shows it, and
// what came after it waits behind it.
void TestDialogQueue::aSetAsideMessageKeepsItsTurn()
{
    DialogQueue queue;
    Holder holder;
    holder.Serve(queue);
    QPointer<QWindow>& outcome = holder.held;
    queue.Show([&] {
        auto dialog = Message("Outcome", DialogController::Shown::ByHolder)();
        outcome = qobject_cast<QWindow*>(dialog->GetQmlObject());
        return dialog;
    });
    QVERIFY(outcome && !outcome->isVisible());
    QVERIFY(queue.Unread());
    QVERIFY(!queue.OnScreen());
    QCOMPARE(Title(queue), QStringLiteral("Outcome"));

    queue.Show(Message("Own error"));
    QCOMPARE(Title(queue), QStringLiteral("Own error"));
    QWindow* own = Window(queue);
    QVERIFY(own->isVisible());
    queue.Show(Message("Later"));
    QCOMPARE(queue.Waiting(), std::size_t(1));

    holder.mayShow = true;
    own->hide();
    QTRY_VERIFY(outcome->isVisible());
    QCOMPARE(Title(queue), QStringLiteral("Outcome"));
    QCOMPARE(queue.Waiting(), std::size_t(1));
    outcome->hide();
    QTRY_COMPARE(Title(queue), QStringLiteral("Later"));
    Window(queue)->hide();
    QTRY_VERIFY(!queue.Unread());
}

// Unshown and with no way to come first (the keys elsewhere), a message set aside leaves the
// line to move on; shown later, it holds the rest back until it is answered. Something else
// on screen (a wait's question) holds the line too.
void TestDialogQueue::theLineWaitsForWhatIsOnScreen()
{
    DialogQueue queue;
    bool questionUp = true;
    queue.SetOthersUp([&] { return questionUp; });
    queue.Show(Message("Behind the question"));
    QCOMPARE(queue.Waiting(), std::size_t(1));
    QVERIFY(!Window(queue));
    questionUp = false;
    queue.Poke();
    QCOMPARE(Title(queue), QStringLiteral("Behind the question"));

    QPointer<QWindow> outcome;
    queue.Show([&] {
        auto dialog = Message("Outcome", DialogController::Shown::ByHolder)();
        outcome = qobject_cast<QWindow*>(dialog->GetQmlObject());
        return dialog;
    });
    Window(queue)->hide();
    QTRY_VERIFY(outcome);
    QVERIFY(!queue.OnScreen());
    QVERIFY(!outcome->isVisible());
    QVERIFY(queue.Unread());
    outcome->show();
    QCOMPARE(Title(queue), QStringLiteral("Outcome"));
    queue.Show(Message("After the outcome"));
    QCOMPARE(queue.Waiting(), std::size_t(1));
    QVERIFY(outcome->isVisible());
    outcome->hide();
    QTRY_COMPARE(Title(queue), QStringLiteral("After the outcome"));
}

// The edition's notices at start: one takes the place of the other at once.
void TestDialogQueue::aNoticeTakesThePlaceOfAnother()
{
    DialogQueue queue;
    queue.Defer();
    queue.Show(Message("From the show load"));
    queue.ShowNow(Message("Rehearsal"));
    QPointer<QWindow> rehearsal = Window(queue);
    queue.ShowNow(Message("Performance"));
    QCOMPARE(Title(queue), QStringLiteral("Performance"));
    QVERIFY(!rehearsal || !rehearsal->isVisible());
    queue.Release();
    QCOMPARE(queue.Waiting(), std::size_t(1));
    Window(queue)->hide();
    QTRY_COMPARE(Title(queue), QStringLiteral("From the show load"));
}

void TestDialogQueue::failuresOfOneKindComeAsOne_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("read"); // the texts the operator reads, in order
    const auto song = [](int number) {
        return QStringLiteral("The timeline could not be drawn for song %1: no bars.").arg(number);
    };
    const QString joined = song(2) + QStringLiteral("\n\n") + song(3) + QStringLiteral("\n\n") + song(4);
    const QString other = QStringLiteral("The edit panel could not show song 3: no bars.");
    // The first of its kind already up: its text grows where the operator reads it.
    QTest::newRow("on screen") << QStringLiteral("on screen") << QStringList{joined, other};
    // Behind another message: it shows the joined text once its turn comes.
    QTest::newRow("in line") << QStringLiteral("in line") << QStringList{QStringLiteral("text"), joined, other};
    // Held for its holder (a flow's outcome): it holds nobody back, and comes joined.
    QTest::newRow("set aside") << QStringLiteral("set aside") << QStringList{other, joined};
}

// A failure repeated song after song is one message naming each song once; the same title from
// another source is a message of its own, and one raised after the first was answered is new.
void TestDialogQueue::failuresOfOneKindComeAsOne()
{
    QFETCH(QString, where);
    QFETCH(QStringList, read);
    DialogQueue queue;
    Holder holder;
    holder.Serve(queue);
    const QString timeline = QStringLiteral("timeline\nDisplay Error");
    const QString title = QStringLiteral("Display Error");
    const auto song = [](int number) {
        return QStringLiteral("The timeline could not be drawn for song %1: no bars.").arg(number);
    };
    const auto shown = where == QLatin1String("set aside") ? DialogController::Shown::ByHolder
                                                            : DialogController::Shown::Now;
    if (where == QLatin1String("in line"))
        queue.Show(Message("Before"), QStringLiteral("Before"), QStringLiteral("text"));
    for (int number : {2, 3, 2, 4})
        queue.Show(Saying(song(number), shown, &holder.held), title, song(number), timeline);
    const QString other = QStringLiteral("The edit panel could not show song 3: no bars.");
    queue.Show(Saying(other), title, other, QStringLiteral("edit panel\nDisplay Error"));

    QStringList texts;
    for (int answered = 0; answered < 5 && queue.Unread(); ++answered) {
        holder.mayShow = true;
        queue.Poke();
        QTRY_VERIFY(queue.OnScreen());
        QWindow* window = Window(queue);
        texts << window->property("text").toString();
        window->hide();
        QTRY_VERIFY(Window(queue) != window || !queue.OnScreen());
    }
    QCOMPARE(texts, read);
    QTRY_VERIFY(!queue.Unread());

    queue.Show(Saying(song(3)), title, song(3), timeline);
    QVERIFY(queue.OnScreen());
    QCOMPARE(Window(queue)->property("text").toString(), song(3));
}

CORVANE_TEST_CLASS(TestDialogQueue)
#include "tst_dialog_queue.moc"
