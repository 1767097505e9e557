#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QQuickItem;
class QQuickWindow;
class QWindow;

// The operator at a plain X session (no window manager), for end-to-end tests that run the
// program in their own process: every key and click goes through the X server (xdotool), and
// a title bar's close is the WM_DELETE_WINDOW message a window manager would send. A key or
// a click counts as done once its release has been handled (a key also once the window its press
// went to has gone); for one that starts a flow with a
// local event loop (a wait for the server, a question), that is once the flow has ended.
// GUI thread only; one at a time (it watches the application's events while it lives).
class PlainXSession : public QObject
{
public:
    PlainXSession();
    ~PlainXSession() override;

    // Whether xdotool reaches the display; turns the keyboard's autorepeat off, so that a
    // descheduled xdotool never has the server repeat a key. False with a reason otherwise.
    bool Prepare(QString* problem);

    // Types `keys` ("ctrl+q") without waiting: a key that brings up a modal window over the one
    // it went to has its release dropped there.
    bool Type(const QString& keys);
    // Types `keys` and waits until each has done its work: its release handled, or its press
    // handled by a window that is gone since (a key that closes a window on its press can have
    // its release land where no window of the program hears it).
    bool Key(const QString& keys);
    // Clicks the middle of the item once it stands still where it is drawn (in `popup` when
    // given, once that has opened), with X's `button` (1 the left, 3 the right).
    bool Click(QQuickItem* item, QObject* popup = nullptr, int button = 1);
    // The window manager's close of `window`; waits until the close has been handled. False
    // for a window a modal one blocks: it takes no close.
    bool TitleBarClose(QWindow* window);
    // The pointer off every window (the screen is 1600 x 1000).
    bool ParkPointer();
    // The operator turns to another program: a window of another X client takes the keys, and
    // the program has none. False when that window cannot be made or the keys stay.
    bool FocusAnotherProgram();
    // And back: the keys to `window`, as a window manager gives them on a click; waits until
    // the program has them there. The other program's window goes.
    bool GiveKeys(QWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CloseOtherProgram();

    int keys_ = 0;
    int presses_ = 0;
    // The window the last press went to.
    QPointer<QWindow> pressedIn_;
    // The other program's connection and window, while it is up.
    void* other_ = nullptr;
    quint32 otherWindow_ = 0;
    int clicks_ = 0;
    int closes_ = 0;
};

// Polls `condition` while the event loop turns, without sending the deferred deletions QTRY
// sends: the test's code may run deep inside a flow's local loop. False once `ms` have passed.
bool Until(const std::function<bool()>& condition, int ms = 10000);

// Whether the keys go to `window` now. QWindow::isActive() is no answer for a dialog: it is
// true while the dialog's transient parent has the keys.
bool HasKeys(const QWindow* window);

// The item named `name` under `root`; null, with a warning, when there is none.
QQuickItem* FindItem(QObject* root, const char* name);
// The program's visible top-level window named `objectName` or titled `title`; null when none.
QQuickWindow* ShownWindow(const QString& objectName, const QString& title = {});

// Has anything asked the application to end since the last look (or does so from what is
// queued now)? The program's end is QCoreApplication::exit, which in the test's process leaves
// everything standing: this takes the request back, so the run can go on. Call it where no
// event loop runs (the test function's own code).
bool RunEnded();

// Steps of the operator, each run once its condition holds, in order, from a polling timer, so
// from inside whatever local event loop runs then: a flow's wait for the server, a question.
// A step that fails, or whose condition does not come within its time, fails the test and calls
// `rescue`, which should end the flow at once so that the click under it returns.
class Cues
{
public:
    std::function<void()> rescue;

    Cues();
    void Add(const QString& what, std::function<bool()> condition, std::function<void()> step, int withinMs = 15000);
    void Clear();
    // The steps whose condition never came.
    QStringList Pending() const;

private:
    struct Step
    {
        QString what;
        std::function<bool()> condition;
        std::function<void()> run;
        int withinMs;
        QElapsedTimer waited;
    };

    void Poll();

    QList<Step> steps_;
    QTimer timer_;
    bool busy_ = false;
};
