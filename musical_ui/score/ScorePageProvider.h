#pragma once

#include <QQuickImageProvider>
#include <QString>

#include <memory>
#include <mutex>

class QQmlEngine;

namespace zarn::qt {

class ScorePageStore;

// Serves the pages of the score that is open to the score view's images, by page number:
// "image://score/<score>/<page>", the score being a number that changes with every score
// read, so that no image of an earlier score is taken from Qt Quick's image cache for a page
// of this one (a page of an earlier score is served blank: the images that still ask for one
// are about to get this score's pages). A page comes from the store, decoded once; the image
// thread that asks waits for it, the GUI thread does not (the view's images load
// asynchronously).
class ScorePageProvider : public QQuickImageProvider
{
public:
    static constexpr const char* kProviderId = "score";

    ScorePageProvider();

    // The engine's provider, made and added to it the first time.
    static ScorePageProvider& Of(QQmlEngine& engine);
    static QString PageUrl(int score, int pageNumber);

    // The score served from now on; a null store serves none. Returns its number.
    int Serve(std::shared_ptr<ScorePageStore> store);
    // Serves none, if `score` is still the one served.
    void Stop(int score);

    QQuickTextureFactory* requestTexture(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::mutex mutex_;
    std::shared_ptr<ScorePageStore> store_;
    int score_ = 0;
};

} // namespace zarn::qt
