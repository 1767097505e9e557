#include "EngineEventDispatcher.h"

#include "FatalError.h"

#include <QMetaObject>

#include <algorithm>

#include <utility>

namespace zarn::qt {

EngineEventDispatcher::EngineEventDispatcher(Handler handler, std::vector<int> latestOnly)
    : handler_(std::move(handler))
    , latestOnly_(std::move(latestOnly))
    , observer_(std::make_unique<notify::EventObserver>())
{
}

bool EngineEventDispatcher::LatestOnly(int id) const
{
    return std::find(latestOnly_.begin(), latestOnly_.end(), id) != latestOnly_.end();
}

EngineEventDispatcher::~EngineEventDispatcher()
{
    // The observer first: once it is gone no engine thread posts here any more.
    StopObserving();
}

notify::EventObserver* EngineEventDispatcher::Observer() const
{
    return observer_.get();
}

void EngineEventDispatcher::Post(int id, int value, const char* text)
{
    // The engine's text lives only as long as its call: copy it here.
    Notice notice{id, value, text ? QString::fromUtf8(text) : QString()};
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        bool replaced = false;
        if (LatestOnly(id)) {
            // Back over the latest values queued since the last other notification.
            for (auto it = queue_.rbegin(); it != queue_.rend() && LatestOnly(it->id); ++it) {
                if (it->id == id) {
                    *it = std::move(notice);
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            queue_.push_back(std::move(notice));
        wake = !std::exchange(wakePending_, true);
    }
    if (wake)
        QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

void EngineEventDispatcher::StopObserving()
{
    observer_.reset();
}

void EngineEventDispatcher::Drain()
{
    std::deque<Notice> batch;
    {
        const std::lock_guard lock(mutex_);
        batch.swap(queue_);
        wakePending_ = false;
    }
    // What a handler posts meanwhile waits for the next wake, behind this batch.
    for (Notice& notice : batch)
        FatalError::Guard([&] { handler_(notice.id, notice.value, notice.text.trimmed()); });
}

} // namespace zarn::qt
