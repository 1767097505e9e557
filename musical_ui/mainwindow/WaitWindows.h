#pragma once

#include "KeyPressClock.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <chrono>
#include <functional>
#include <vector>

class QTimer;

namespace zarn::qt {

// The windows that a wait on the server raised: its outcome (the message it ends with) and its
// questions (the close while waiting, the edits before a load, a share over a newer version).
// They are modal and may come unasked while the show plays, so:
// - one comes up only where it cannot take the operator's typing. It is held back, unshown,
//   while the keys were last (the last time the program had them) in another window of the
//   program (a tool, a manager, one of their sub-windows, a file dialog, a sound-effect
//   window) or in a text field, and while a modal tool or manager is open at all. Only the
//   main window, a message over it and the window the flow started from (Show) free it. The
//   focus at one instant decides nothing: a tool's window closing leaves the keys with nobody
//   until they land again (one of these windows or a message closing gives them back to where
//   they were when it came), and the operator looking at another program leaves them where
//   they were. It is held back, too, while a message of the window's line is on screen: it
//   comes after that message, never over it. A close of the program chosen meanwhile
//   (SetKeysFreed) brings it once nothing is on screen, wherever the keys are;
// - one that came unasked ignores every key pressed in its first half second with the keys,
//   judged by when the key was pressed (its own stamp), not by when the program read it: a
//   Return or Escape meant for the window it took the place of never answers it unread;
// - the transport's keys pass through one while it has the keys (ResponsiveMenu's
//   transportOverWindows follows HasKeys) and no modal tool or manager is open, and through
//   nothing else: keys typed into any other window stay that window's.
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
    QWindow* Origin() const { return origin_; }
    // Whether a message of the window's line is on screen: what is held back comes after it.
    void SetMessageUp(std::function<bool()> messageUp);
    // The operator has turned to the program (a close chosen): what is held back comes as soon
    // as nothing is on screen, even over a text field or a tool. Until set false again.
    void SetKeysFreed(bool freed);
    // Shows what is held back, if it may come now.
    void Retry();

    // Watched until it is hidden (after it was shown) or destroyed; it may be added before it
    // is shown, by its maker. A window that is not a QWindow is ignored.
    void Add(QObject* window);
    // Made hidden by its maker. Asked, it is shown now; unasked, as soon as the keys are free
    // (see the class), and it has the dynamic property "keysGuarded" true until its first half
    // second with the keys is over.
    void Show(QObject* window, Came came);
    // The same for a window of a flow that may have ended meanwhile: `origin` is the window
    // that flow started from, taken when the window was raised.
    void Show(QObject* window, Came came, QWindow* origin);

    bool AnyUp() const;
    // Whether one of these windows has the keys, with no modal tool or manager open.
    bool HasKeys() const;
    // How many wait for the keys to be free.
    int Held() const;
    // Whether the keys are the operator's elsewhere (see the class): a window a wait raised
    // must not take them now.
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
        // Came unasked: deaf to keys pressed in its first half second with the keys.
        bool unasked = false;
        // When it first had the keys (KeyPressClock::NowMs); -1 before.
        qint64 keysSinceMs = -1;
        // The window its flow started from, which it may come over after the flow has ended.
        QPointer<QWindow> origin;
    };

    void Update();
    void ShowHeld();
    void OnFocusWindowChanged(QWindow* focus);
    void OnFocusObjectChanged(QObject* focus);
    void ClearGuards();
    // KeysChanged, with what HasKeys said then noted.
    void NoteKeys();
    Watched* Find(const QWindow* window);
    const Watched* Find(const QWindow* window) const;
    // Whether the keys in `place`, on `object`, are the operator's elsewhere.
    bool Elsewhere(const QWindow* place, const QObject* object) const;
    // A modal window of the program is up that is not the main window, the origin, one of
    // these or a message: a tool, a manager or one of their sub-windows.
    bool ModalToolOpen() const;
    static bool IsTextField(const QObject* item);
    // The window the running flow, or the flow of a window still watched, started from.
    bool IsOrigin(const QWindow* window) const;

    std::vector<Watched> windows_;
    bool up_ = false;
    QPointer<QWindow> main_;
    QPointer<QWindow> origin_;
    // Where the keys were the last time the program had them.
    QPointer<QWindow> lastWindow_;
    QPointer<QObject> lastObject_;
    bool hadKeys_ = false;
    // Where the keys go once the last window with them has gone: true when it was one of
    // these or a message that came while the keys were free, false when it was another window
    // (the keys are on their way until they land) or came while they were elsewhere.
    bool lastGoneFree_ = false;
    std::function<bool()> messageUp_;
    bool keysFreed_ = false;
    bool keysNoted_ = false;
    KeyPressClock clock_;
    QTimer* guardEnd_ = nullptr;
    QTimer* heldCheck_ = nullptr;
};

} // namespace zarn::qt
