/*
 * Keeps one shared future per 0-based page index in kept_, guarded by mutex_, so everyone asking
 * for a page shares a single decode. Decoded either joins a kept future or registers a new one
 * under the lock and then decodes outside the lock. ShowPages erases futures outside the view's
 * window and starts the missing ones on pool_ through Find.
 */
#include "ScorePageStore.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace zarn::qt {

ScorePageStore::ScorePageStore(std::vector<QByteArray> pngPages) : png_(std::move(pngPages))
{
    // The pages of the next spread at once.
    pool_.setMaxThreadCount(2);
}

ScorePageStore::~ScorePageStore()
{
    // Queued decodes that have not started are dropped, and the running ones are waited for, since
    // their tasks call Decode on this store.
    pool_.clear();
    pool_.waitForDone();
}

QByteArray ScorePageStore::PngBytes(int index) const
{
    return index >= 0 && index < PageCount() ? png_[static_cast<std::size_t>(index)] : QByteArray();
}

QImage ScorePageStore::Decode(int index) const
{
    QImage image;
    image.loadFromData(png_[static_cast<std::size_t>(index)], "PNG");
    ++decodes_;
    return image;
}

std::shared_future<QImage> ScorePageStore::Find(int index, bool startOnPool)
{
    if (const auto known = kept_.find(index); known != kept_.end())
        return known->second;
    if (!startOnPool)
        return {};
    auto promise = std::make_shared<std::promise<QImage>>();
    std::shared_future<QImage> future = promise->get_future().share();
    kept_.emplace(index, future);
    // The task owns the promise, so the value is still set after ShowPages has erased this entry,
    // and any holder of the future gets it.
    pool_.start([this, index, promise] { promise->set_value(Decode(index)); });
    return future;
}

QImage ScorePageStore::Decoded(int index)
{
    if (index < 0 || index >= PageCount())
        return {};
    std::promise<QImage> decodeHere;
    std::shared_future<QImage> future;
    bool ours = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        future = Find(index, false);
        if (!future.valid()) {
            future = decodeHere.get_future().share();
            // Registered before unlocking, so a second asker for this page waits on this future
            // instead of decoding the page again.
            kept_.emplace(index, future);
            ours = true;
        }
    }
    // Nobody decodes it yet: decoded here, on the asking thread; else waited for.
    if (ours)
        decodeHere.set_value(Decode(index));
    return future.get();
}

void ScorePageStore::ShowPages(int first, int last, int ahead)
{
    // For example, first 3, last 4 and ahead 2 keep pages 2..6 and start 3..6. Page 2 survives
    // only if it was already kept; the loop below never starts it.
    const int keepFirst = first - 1;
    const int keepLast = last + ahead;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (it->first < keepFirst || it->first > keepLast)
            it = kept_.erase(it);
        else
            ++it;
    }
    for (int i = std::max(first, 0); i <= std::min(keepLast, PageCount() - 1); ++i)
        Find(i, true);
}

std::vector<int> ScorePageStore::KeptPages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> pages;
    for (const auto& entry : kept_)
        pages.push_back(entry.first);
    return pages;
}

} // namespace zarn::qt
