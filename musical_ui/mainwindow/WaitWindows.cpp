#include "WaitWindows.h"

#include <algorithm>

namespace zarn::qt {

void WaitWindows::Add(QObject* window)
{
    auto* watched = qobject_cast<QWindow*>(window);
    if (!watched)
        return;
    const auto known = std::find_if(windows_.begin(), windows_.end(),
                                    [&](const Watched& entry) { return entry.window == watched; });
    if (known == windows_.end()) {
        windows_.push_back({watched, false});
        // Queued: a window is hidden from inside its own handlers; the state is read once
        // those are over.
        connect(watched, &QWindow::visibleChanged, this, &WaitWindows::Update, Qt::QueuedConnection);
        connect(watched, &QObject::destroyed, this, &WaitWindows::Update, Qt::QueuedConnection);
    }
    Update();
}

bool WaitWindows::AnyUp() const
{
    return std::any_of(windows_.begin(), windows_.end(),
                       [](const Watched& entry) { return entry.window && entry.window->isVisible(); });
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
    const bool up = AnyUp();
    if (up == up_)
        return;
    up_ = up;
    emit AnyUpChanged(up);
}

} // namespace zarn::qt
