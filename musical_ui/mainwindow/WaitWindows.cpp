#include "WaitWindows.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QTimer>

#include <algorithm>

namespace zarn::qt {

namespace {

const char* const kGuardProperty = "keysGuarded";

} // namespace

WaitWindows::WaitWindows()
{
    guardEnd_ = new QTimer(this);
    guardEnd_->setSingleShot(true);
    connect(guardEnd_, &QTimer::timeout, this, [this] {
        using namespace std::chrono;
        qint64 soonest = -1;
        for (Watched& entry : windows_) {
            if (!entry.guarded || !entry.withKeys.isValid())
                continue;
            const qint64 left = kKeyGuard.count() - entry.withKeys.elapsed();
            if (left <= 0) {
                entry.guarded = false;
                if (entry.window)
                    entry.window->setProperty(kGuardProperty, false);
            } else if (soonest < 0 || left < soonest) {
                soonest = left;
            }
        }
        if (soonest >= 0)
            guardEnd_->start(static_cast<int>(soonest));
    });
    // A field can stop taking typing without the focus moving (hidden, disabled, made read-only):
    // looked at again now and then for as long as a window is held back.
    heldCheck_ = new QTimer(this);
    heldCheck_->setInterval(200);
    connect(heldCheck_, &QTimer::timeout, this, &WaitWindows::ShowHeld);
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &WaitWindows::OnFocusWindowChanged);
        // A tool closed, a field left: the keys may be free for what was held back. Queued: the
        // focus moves inside a window's own handlers; the windows come once those are over.
        connect(qGuiApp, &QGuiApplication::focusObjectChanged, this, &WaitWindows::ShowHeld, Qt::QueuedConnection);
        qGuiApp->installEventFilter(this);
    }
}

WaitWindows::~WaitWindows()
{
    if (qGuiApp)
        qGuiApp->removeEventFilter(this);
}

void WaitWindows::SetMainWindow(QWindow* main)
{
    main_ = main;
}

void WaitWindows::SetOrigin(QWindow* origin)
{
    origin_ = origin;
}

WaitWindows::Watched* WaitWindows::Find(const QWindow* window)
{
    const auto found = std::find_if(windows_.begin(), windows_.end(),
                                    [&](const Watched& entry) { return window && entry.window == window; });
    return found == windows_.end() ? nullptr : &*found;
}

const WaitWindows::Watched* WaitWindows::Find(const QWindow* window) const
{
    return const_cast<WaitWindows*>(this)->Find(window);
}

void WaitWindows::Add(QObject* window)
{
    auto* watched = qobject_cast<QWindow*>(window);
    if (!watched)
        return;
    if (!Find(watched)) {
        windows_.push_back({watched});
        // Queued: a window is hidden from inside its own handlers; the state is read once
        // those are over.
        connect(watched, &QWindow::visibleChanged, this, &WaitWindows::Update, Qt::QueuedConnection);
        connect(watched, &QObject::destroyed, this, &WaitWindows::Update, Qt::QueuedConnection);
    }
    Update();
}

void WaitWindows::Show(QObject* window, Came came)
{
    auto* shown = qobject_cast<QWindow*>(window);
    if (!shown)
        return;
    Add(shown);
    Watched* entry = Find(shown);
    if (!entry)
        return;
    if (came == Came::Asked) {
        // The operator's own act brought it: it is where the keys are meant to go.
        shown->setVisible(true);
        Update();
        return;
    }
    entry->guarded = true;
    shown->setProperty(kGuardProperty, true);
    entry->held = true;
    ShowHeld();
}

void WaitWindows::ShowHeld()
{
    if (Held() == 0) {
        heldCheck_->stop();
        return;
    }
    if (KeysElsewhere()) {
        if (!heldCheck_->isActive())
            heldCheck_->start();
        return;
    }
    heldCheck_->stop();
    // In the order they came. Showing one may run handlers that add another.
    for (std::size_t at = 0; at < windows_.size(); ++at) {
        if (!windows_[at].held)
            continue;
        windows_[at].held = false;
        if (QPointer<QWindow> window = windows_[at].window)
            window->setVisible(true);
    }
    Update();
}

bool WaitWindows::AnyUp() const
{
    return std::any_of(windows_.begin(), windows_.end(),
                       [](const Watched& entry) { return entry.window && entry.window->isVisible(); });
}

bool WaitWindows::HasKeys() const
{
    QWindow* focus = QGuiApplication::focusWindow();
    const Watched* entry = Find(focus);
    return entry && focus->isVisible();
}

int WaitWindows::Held() const
{
    return static_cast<int>(std::count_if(windows_.begin(), windows_.end(),
                                          [](const Watched& entry) { return entry.window && entry.held; }));
}

bool WaitWindows::IsTextField(const QObject* item)
{
    const auto* quick = qobject_cast<const QQuickItem*>(item);
    if (!quick || !quick->isVisible() || !quick->isEnabled())
        return false;
    if (!quick->inherits("QQuickTextInput") && !quick->inherits("QQuickTextEdit"))
        return false;
    return !quick->property("readOnly").toBool();
}

bool WaitWindows::KeysElsewhere() const
{
    QWindow* focus = QGuiApplication::focusWindow();
    // Nobody of the program's has them (the keys are in another program, or on their way).
    if (!focus || !focus->isVisible())
        return false;
    if (const Watched* entry = Find(focus); entry && !entry->held)
        return false;
    if (IsTextField(QGuiApplication::focusObject()))
        return true;
    // A message up over the main window (FlatDialogWindow) is no place of typing: its keys are
    // the main window's, as they were before it came.
    if (focus->property("takesNoTyping").toBool())
        return false;
    return focus != main_ && focus != origin_;
}

void WaitWindows::OnFocusWindowChanged(QWindow* focus)
{
    if (Watched* entry = Find(focus); entry && entry->guarded && !entry->withKeys.isValid()) {
        entry->withKeys.start();
        if (!guardEnd_->isActive() || guardEnd_->remainingTime() > kKeyGuard.count())
            guardEnd_->start(kKeyGuard);
    }
    emit KeysChanged();
}

bool WaitWindows::eventFilter(QObject* watched, QEvent* event)
{
    // Presses only: a key acts on its press here, and a release alone does nothing.
    if (event->type() != QEvent::KeyPress)
        return false;
    QWindow* window = qobject_cast<QWindow*>(watched);
    if (!window) {
        if (auto* item = qobject_cast<QQuickItem*>(watched))
            window = item->window();
    }
    Watched* entry = Find(window);
    if (!entry || !entry->guarded)
        return false;
    if (entry->withKeys.isValid() && entry->withKeys.elapsed() >= kKeyGuard.count()) {
        // Over, though the timer has not run yet (a busy event loop).
        entry->guarded = false;
        window->setProperty(kGuardProperty, false);
        return false;
    }
    // Meant for the window this one took the place of, or typed before it could be read.
    return true;
}

void WaitWindows::Update()
{
    // A message or a question is shown once: hidden after that, it is done with.
    for (Watched& entry : windows_) {
        if (entry.window && entry.window->isVisible())
            entry.shown = true;
    }
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [](const Watched& entry) {
                                      return !entry.window || (entry.shown && !entry.window->isVisible());
                                  }),
                   windows_.end());
    emit KeysChanged();
    const bool up = AnyUp();
    if (up == up_)
        return;
    up_ = up;
    emit AnyUpChanged(up);
}

} // namespace zarn::qt
