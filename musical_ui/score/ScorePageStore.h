#pragma once

#include <QByteArray>
#include <QImage>
#include <QThreadPool>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <vector>

namespace zarn::qt {

// The pages of one score: the PNG bytes read from its archive, in page order, and those of
// them decoded near the pages in view. A page is decoded once however many images ask for
// it; a decode that is running is waited for, never started again. Only the pages in view
// and their neighbours stay decoded, and the pages after the view are decoded ahead on a
// thread of the store's own, so that a turn finds its page ready.
//
// Thread-safe: Qt Quick's image thread asks for pages (Decoded), the GUI thread moves the
// view (ShowPages). Decoding happens on the thread that asks or on the store's threads,
// never on the GUI thread unless the GUI thread itself asks.
class ScorePageStore
{
public:
    explicit ScorePageStore(std::vector<QByteArray> pngPages);
    // Waits for the decodes that are running.
    ~ScorePageStore();

    ScorePageStore(const ScorePageStore&) = delete;
    ScorePageStore& operator=(const ScorePageStore&) = delete;

    int PageCount() const { return static_cast<int>(png_.size()); }
    // The PNG bytes of the page at `index` (0-based); empty out of range.
    QByteArray PngBytes(int index) const;
    // The page at `index` decoded; a null image when it does not decode or is out of range.
    QImage Decoded(int index);
    // The view shows the pages first..last (0-based, either may lie outside the score): those,
    // the one before and `ahead` after stay decoded, the others are let go, and the ones not
    // decoded yet are decoded on the store's threads.
    void ShowPages(int first, int last, int ahead);

    // The pages decoded or being decoded now, and how many decodes were made in all.
    std::vector<int> KeptPages() const;
    int DecodeCount() const { return decodes_.load(); }

private:
    QImage Decode(int index) const;
    // Under the lock: the page's decode, started on the pool when asked and not yet there.
    std::shared_future<QImage> Find(int index, bool startOnPool);

    const std::vector<QByteArray> png_;
    mutable std::mutex mutex_;
    std::map<int, std::shared_future<QImage>> kept_;
    mutable std::atomic<int> decodes_{0};
    QThreadPool pool_;
};

} // namespace zarn::qt
