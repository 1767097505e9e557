#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <chrono>
#include <vector>

class QTimer;

namespace zarn::qt {

// The windows that a wait on the server raised: its outcome (the message it ends with) and its
// questions (the close while waiting, the edits before a load, a share over a newer version).
// They are modal and may come unasked while the show plays, so:
// - one comes up only where it cannot take the operator's typing: while another window of the
//   program holds the keys (a tool, a manager, any text field), it is held back, unshown, until
//   the keys are back with the main window, a message over it, or the window the flow started
//   from (Show);
// - one that came unasked ignores every key in its first half second with the keys, so that
//   a Return or Escape meant for the window it took the place of does not answer it unread;
// - the transport's keys pass through one while it has the keys (ResponsiveMenu's
//   transportOverWindows follows HasKeys), and through nothing else: keys typed into any
//   other window stay that window's.
// GUI thread only.
class WaitWindows : public QObject
{
    Q_OBJECT

public:
    enum class Came
    {
        // Raised by the operator's own act (the close while waiting, the question at a click).
        Asked,
        // Raised by the end of a wait, whatever the operator is doing then.
        Unasked,
    };

    static constexpr std::chrono::milliseconds kKeyGuard{500};

    WaitWindows();
    ~WaitWindows() override;

    // The main window: its keys are the operator's at rest, which a wait's window may take.
    void SetMainWindow(QWindow* main);
    // The window a flow was started from (the Event Log Manager for its download), whose keys
    // a window of that flow may take as well; null when the flow ends.
    void SetOrigin(QWindow* origin);

    // Watched until it is hidden (after it was shown) or destroyed; it may be added before it
    // is shown, by its maker. A window that is not a QWindow is ignored.
    void Add(QObject* window);
    // Made hidden by its maker. Asked, it is shown now; unasked, as soon as the keys are free
    // (see the class), and it has the dynamic property "keysGuarded" true until its first half
    // second with the keys is over.
    void Show(QObject* window, Came came);

    bool AnyUp() const;
    // Whether one of these windows has the keys.
    bool HasKeys() const;
    // How many wait for the keys to be free.
    int Held() const;
    // Whether another window of the program holds the keys, or a text field does: a window a
    // wait raised must not take them now.
    bool KeysElsewhere() const;

signals:
    // Whenever AnyUp changes.
    void AnyUpChanged(bool up);
    // Whenever HasKeys may have changed.
    void KeysChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Watched
    {
        QPointer<QWindow> window;
        bool shown = false;
        bool held = false;
        bool guarded = false;
        // Started when it first had the keys.
        QElapsedTimer withKeys;
    };

    void Update();
    void ShowHeld();
    void OnFocusWindowChanged(QWindow* focus);
    Watched* Find(const QWindow* window);
    const Watched* Find(const QWindow* window) const;
    static bool IsTextField(const QObject* item);

    std::vector<Watched> windows_;
    bool up_ = false;
    QPointer<QWindow> main_;
    QPointer<QWindow> origin_;
    QTimer* guardEnd_ = nullptr;
    QTimer* heldCheck_ = nullptr;
};

} // namespace zarn::qt
