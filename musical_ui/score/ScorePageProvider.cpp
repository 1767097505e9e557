#include "ScorePageProvider.h"

#include "ScorePageStore.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGTexture>

namespace zarn::qt {

namespace {

// A decoded page as it came from the store: the image is shared with the store, not copied
// nor converted; the texture is made from it when the page is first drawn.
class PageTexture : public QQuickTextureFactory
{
public:
    explicit PageTexture(QImage image) : image_(std::move(image)) {}

    QSGTexture* createTexture(QQuickWindow* window) const override
    {
        return window->createTextureFromImage(image_, QQuickWindow::TextureCanUseAtlas);
    }
    QSize textureSize() const override { return image_.size(); }
    int textureByteCount() const override { return static_cast<int>(image_.sizeInBytes()); }
    QImage image() const override { return image_; }

private:
    QImage image_;
};

} // namespace

ScorePageProvider::ScorePageProvider() : QQuickImageProvider(QQuickImageProvider::Texture)
{
}

ScorePageProvider& ScorePageProvider::Of(QQmlEngine& engine)
{
    if (auto* provider = dynamic_cast<ScorePageProvider*>(engine.imageProvider(QLatin1String(kProviderId))))
        return *provider;
    auto* provider = new ScorePageProvider;
    engine.addImageProvider(QLatin1String(kProviderId), provider);
    return *provider;
}

QString ScorePageProvider::PageUrl(int score, int pageNumber)
{
    return QStringLiteral("image://%1/%2/%3").arg(QLatin1String(kProviderId)).arg(score).arg(pageNumber);
}

int ScorePageProvider::Serve(std::shared_ptr<ScorePageStore> store)
{
    std::lock_guard<std::mutex> lock(mutex_);
    store_ = std::move(store);
    return ++score_;
}

void ScorePageProvider::Stop(int score)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (score == score_)
        store_.reset();
}

QQuickTextureFactory* ScorePageProvider::requestTexture(const QString& id, QSize* size, const QSize&)
{
    // "<score>/<page>"
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    bool scoreRead = false;
    bool pageRead = false;
    const int score = id.left(slash).toInt(&scoreRead);
    const int page = id.mid(slash + 1).toInt(&pageRead);
    std::shared_ptr<ScorePageStore> store;
    bool ours = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ours = slash > 0 && scoreRead && pageRead && score > 0 && score <= score_;
        if (ours && score == score_)
            store = store_;
    }
    if (!ours)
        return nullptr;
    // A page of a score read before, asked for by an image that has not yet been given this
    // score's pages: a blank, as that score is gone.
    if (!store) {
        if (size)
            *size = QSize(1, 1);
        QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        return new PageTexture(blank);
    }
    // A page that is not there or does not decode gives no image: the view shows its box empty.
    const QImage image = store->Decoded(page - 1);
    if (image.isNull())
        return nullptr;
    if (size)
        *size = image.size();
    return new PageTexture(image);
}

} // namespace zarn::qt
