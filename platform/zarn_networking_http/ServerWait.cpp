#include "ServerWait.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace zarn::networking {

namespace {
thread_local ServerWait* innermost = nullptr;
} // namespace

ServerWait::ServerWait(std::chrono::milliseconds timeLimit)
    : timeLimit_(std::max(timeLimit, std::chrono::milliseconds(1)))
    , deadline_(std::chrono::steady_clock::now() + timeLimit_)
    , outer_(innermost)
{
    innermost = this;
}

ServerWait::~ServerWait()
{
    // Closed in the order opened; a wait closed out of turn still leaves none dangling.
    if (innermost == this)
        innermost = outer_;
}

ServerWait* ServerWait::Current()
{
    return innermost;
}

bool ServerWait::RequestWouldRunUnbounded()
{
    if (innermost)
        return false;
    const QCoreApplication* application = QCoreApplication::instance();
    // Asked by name: this library does not link Qt's GUI module.
    return application && application->inherits("QGuiApplication") && QThread::currentThread() == application->thread();
}

void ServerWait::Cancel()
{
    if (cancelled_)
        return;
    cancelled_ = true;
    // A listener may end its request and with it its own registration.
    const auto listeners = listeners_;
    for (const auto& [id, onCancel] : listeners)
        onCancel();
}

std::chrono::milliseconds ServerWait::Remaining() const
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

ServerWait::Listener::Listener(ServerWait* wait, std::function<void()> onCancel)
    : wait_(wait)
{
    if (!wait_)
        return;
    id_ = ++wait_->nextListener_;
    wait_->listeners_.emplace(id_, std::move(onCancel));
}

ServerWait::Listener::~Listener()
{
    if (wait_)
        wait_->listeners_.erase(id_);
}

} // namespace zarn::networking
