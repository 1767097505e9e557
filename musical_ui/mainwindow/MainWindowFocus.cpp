#include "MainWindowFocus.h"

#include <QGuiApplication>
#include <QWindow>

namespace zarn::qt {

MainWindowFocus::MainWindowFocus(QWindow* window) : window_(window)
{
    if (!window)
        return;
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &MainWindowFocus::OnFocusWindowChanged);
    // Asked before the window is mapped, the platform activates it once it is.
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible)
            window_->requestActivate();
    });
    if (window->isVisible())
        window->requestActivate();
    Hold(QGuiApplication::focusWindow());
}

MainWindowFocus::~MainWindowFocus()
{
    Release();
}

void MainWindowFocus::OnFocusWindowChanged(QWindow* focus)
{
    // A platform may report the focus gone before the window that had it says it is hidden.
    const bool otherGone = other_ && !other_->isVisible();
    if (!focus && otherGone)
        OtherGone();
    else
        Hold(focus);
}

void MainWindowFocus::Hold(QWindow* focus)
{
    Release();
    if (!focus || focus == window_)
        return;
    other_ = focus;
    otherHidden_ = connect(focus, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            OtherGone();
    });
    // A window destroyed while it holds the focus may leave the application's focus window
    // empty without a word.
    otherDestroyed_ = connect(focus, &QObject::destroyed, this, &MainWindowFocus::OtherGone);
}

void MainWindowFocus::Release()
{
    disconnect(otherHidden_);
    disconnect(otherDestroyed_);
    other_ = nullptr;
}

void MainWindowFocus::OtherGone()
{
    Release();
    const QWindow* modal = QGuiApplication::modalWindow();
    if (modal && modal != window_ && modal->isVisible())
        return;
    if (window_ && window_->isVisible())
        window_->requestActivate();
}

} // namespace zarn::qt
