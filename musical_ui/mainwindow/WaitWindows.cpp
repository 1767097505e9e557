#include "WaitWindows.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

namespace zarn::qt {

namespace {

const char* const kGuardProperty = "keysGuarded";

// The window an object that has the keys belongs to.
const QWindow* WindowOf(const QObject* object)
{
    if (const auto* item = qobject_cast<const QQuickItem*>(object))
        return item->window();
    return qobject_cast<const QWindow*>(object);
}

bool FromTheWindowSystem(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return event->spontaneous();
    default:
        return false;
    }
}

} // namespace

WaitWindows::WaitWindows()
{
    // Only what the window shows: whether a key is heard is judged by its own stamp.
    guardEnd_ = new QTimer(this);
    guardEnd_->setSingleShot(true);
    connect(guardEnd_, &QTimer::timeout, this, &WaitWindows::ClearGuards);
    // A field can stop taking typing without the focus moving (hidden, disabled, made read-only),
    // and a tool can close while the program has no focus: looked at again now and then for as
    // long as a window is held back.
    heldCheck_ = new QTimer(this);
    heldCheck_->setInterval(200);
    connect(heldCheck_, &QTimer::timeout, this, &WaitWindows::ShowHeld);
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &WaitWindows::OnFocusWindowChanged);
        connect(qGuiApp, &QGuiApplication::focusObjectChanged, this, &WaitWindows::OnFocusObjectChanged);
        // A tool closed, a field left: the keys may be free for what was held back. Queued: the
        // focus moves inside a window's own handlers; the windows come once those are over.
        connect(qGuiApp, &QGuiApplication::focusObjectChanged, this, &WaitWindows::ShowHeld, Qt::QueuedConnection);
        qGuiApp->installEventFilter(this);
        OnFocusWindowChanged(QGuiApplication::focusWindow());
        OnFocusObjectChanged(QGuiApplication::focusObject());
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

void WaitWindows::SetMessageUp(std::function<bool()> messageUp)
{
    messageUp_ = std::move(messageUp);
}

void WaitWindows::SetKeysFreed(bool freed)
{
    keysFreed_ = freed;
    if (freed)
        ShowHeld();
}

void WaitWindows::Retry()
{
    ShowHeld();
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
        windows_.back().origin = origin_;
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
    entry->unasked = true;
    shown->setProperty(kGuardProperty, true);
    entry->held = true;
    ShowHeld();
}

void WaitWindows::Show(QObject* window, Came came, QWindow* origin)
{
    Add(window);
    if (Watched* entry = Find(qobject_cast<QWindow*>(window)))
        entry->origin = origin;
    Show(window, came);
}

void WaitWindows::ShowHeld()
{
    if (Held() == 0) {
        heldCheck_->stop();
        return;
    }
    const auto messageUp = [this] { return messageUp_ && messageUp_(); };
    if ((!keysFreed_ && KeysElsewhere()) || messageUp()) {
        if (!heldCheck_->isActive())
            heldCheck_->start();
        return;
    }
    heldCheck_->stop();
    // In the order they came, one at a time: a message shown holds back the rest until it has
    // been answered. Showing one may run handlers that add another.
    for (std::size_t at = 0; at < windows_.size(); ++at) {
        if (!windows_[at].held)
            continue;
        if (messageUp()) {
            heldCheck_->start();
            break;
        }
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
    // Were one up over a tool after all, the typing meant for the tool must not reach the show.
    return entry && focus->isVisible() && !ModalToolOpen();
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

bool WaitWindows::ModalToolOpen() const
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [this](const QWindow* window) {
        return window->isVisible() && window->modality() != Qt::NonModal && window != main_ && !IsOrigin(window)
               && !Find(window) && !window->property("takesNoTyping").toBool();
    });
}

bool WaitWindows::Elsewhere(const QWindow* place, const QObject* object) const
{
    if (const Watched* entry = Find(place); entry && !entry->held)
        return false;
    if (WindowOf(object) == place && IsTextField(object))
        return true;
    // A message up over the main window (FlatDialogWindow) is no place of typing: its keys are
    // the main window's, as they were before it came.
    if (place->property("takesNoTyping").toBool())
        return false;
    return place != main_ && !IsOrigin(place);
}

bool WaitWindows::IsOrigin(const QWindow* window) const
{
    if (!window)
        return false;
    return window == origin_ || std::any_of(windows_.begin(), windows_.end(), [&](const Watched& entry) {
               return entry.window && entry.origin == window;
           });
}

bool WaitWindows::KeysElsewhere() const
{
    // The operator is in it until it is closed, wherever the focus blinks meanwhile.
    if (ModalToolOpen())
        return true;
    QWindow* focus = QGuiApplication::focusWindow();
    if (focus && focus->isVisible())
        return Elsewhere(focus, QGuiApplication::focusObject());
    // Nobody of the program's has the keys: the operator looks at another program, or a window
    // has just closed and the keys are on their way. They count as where they were last; a
    // window gone since holds them until they land again.
    if (!hadKeys_)
        return false;
    if (!lastWindow_ || !lastWindow_->isVisible())
        return !lastGoneFree_;
    return Elsewhere(lastWindow_, lastObject_);
}

void WaitWindows::OnFocusWindowChanged(QWindow* focus)
{
    if (focus) {
        const auto givesBack = [this](const QWindow* window) {
            return window && (Find(window) || window->property("takesNoTyping").toBool());
        };
        // Once it has gone: one of these or a message gives the keys back to where they were
        // when it came (a message over a tool gives them back to the tool); any other window
        // leaves them on their way until they land.
        if (!givesBack(focus)) {
            lastGoneFree_ = false;
        } else if (!givesBack(lastWindow_)) {
            bool wereFree = true;
            if (hadKeys_ && lastWindow_ && lastWindow_->isVisible())
                wereFree = !Elsewhere(lastWindow_, lastObject_);
            else if (hadKeys_)
                wereFree = lastGoneFree_;
            lastGoneFree_ = wereFree;
        }
        lastWindow_ = focus;
        hadKeys_ = true;
    }
    if (Watched* entry = Find(focus); entry && entry->unasked && entry->keysSinceMs < 0) {
        entry->keysSinceMs = KeyPressClock::NowMs();
        if (!guardEnd_->isActive() || guardEnd_->remainingTime() > kKeyGuard.count())
            guardEnd_->start(kKeyGuard);
    }
    NoteKeys();
}

void WaitWindows::OnFocusObjectChanged(QObject* focus)
{
    // Leaving the program takes the focus object away too: what had it is remembered.
    if (focus && QGuiApplication::focusWindow())
        lastObject_ = focus;
}

void WaitWindows::ClearGuards()
{
    const qint64 now = KeyPressClock::NowMs();
    qint64 soonest = -1;
    for (Watched& entry : windows_) {
        if (!entry.window || !entry.window->property(kGuardProperty).toBool() || entry.keysSinceMs < 0)
            continue;
        const qint64 left = kKeyGuard.count() - (now - entry.keysSinceMs);
        if (left <= 0)
            entry.window->setProperty(kGuardProperty, false);
        else if (soonest < 0 || left < soonest)
            soonest = left;
    }
    if (soonest >= 0)
        guardEnd_->start(static_cast<int>(soonest));
}

void WaitWindows::NoteKeys()
{
    keysNoted_ = HasKeys();
    emit KeysChanged();
}

bool WaitWindows::eventFilter(QObject* watched, QEvent* event)
{
    const qint64 readAt = KeyPressClock::NowMs();
    if (FromTheWindowSystem(event))
        clock_.Observe(static_cast<QInputEvent*>(event)->timestamp(), readAt);
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    QWindow* window = qobject_cast<QWindow*>(watched);
    if (!window) {
        if (auto* item = qobject_cast<QQuickItem*>(watched))
            window = item->window();
    }
    Watched* entry = Find(window);
    if (!entry)
        return false;
    // A tool opened since the keys came here: the transport is closed before the key is matched
    // against its shortcuts.
    if (HasKeys() != keysNoted_)
        NoteKeys();
    // Presses only: a key acts on its press here, and a release alone does nothing.
    if (event->type() != QEvent::KeyPress || !entry->unasked)
        return false;
    // Typed before it could be read.
    if (entry->keysSinceMs < 0)
        return true;
    const qint64 pressedAt = clock_.MadeAt(static_cast<QKeyEvent*>(event)->timestamp(), readAt);
    // Meant for the window this one took the place of, or pressed before it could be read,
    // however late the program reads it.
    return pressedAt - entry->keysSinceMs < kKeyGuard.count();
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
    NoteKeys();
    const bool up = AnyUp();
    if (up == up_)
        return;
    up_ = up;
    emit AnyUpChanged(up);
}

} // namespace zarn::qt
