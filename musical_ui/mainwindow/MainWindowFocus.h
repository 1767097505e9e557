#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QWindow;

namespace zarn::qt {

// Keeps the keyboard with the main window where no window manager does it. A window manager
// gives a new window the focus and hands it back to the window below when a dialog closes; a
// plain X session has none, and the keyboard stays with the root window, where none of the
// window's keys (the menu's shortcuts, the space bar's Play/Pause among them) arrive. So the
// window asks for the focus when it is shown, and again when a window of the program that
// holds the focus is hidden or destroyed, unless a modal window of the program is still up (it
// takes the focus itself). Leaving for another program keeps the program's window on screen
// and is never undone.
// GUI thread only.
class MainWindowFocus : public QObject
{
    Q_OBJECT

public:
    explicit MainWindowFocus(QWindow* window);
    ~MainWindowFocus() override;

private:
    void OnFocusWindowChanged(QWindow* focus);
    void Hold(QWindow* focus);
    void Release();
    void OtherGone();

    QPointer<QWindow> window_;
    // The window of the program, other than the main one, that holds the focus.
    QPointer<QWindow> other_;
    QMetaObject::Connection otherHidden_;
    QMetaObject::Connection otherDestroyed_;
};

} // namespace zarn::qt
