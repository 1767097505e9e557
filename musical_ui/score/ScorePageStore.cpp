#include "ScorePageStore.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <set>

#include <sys/mman.h>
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
    pool_.clear();
    pool_.waitForDone();
}

QByteArray ScorePageStore::PngBytes(int index) const
{
    return index >= 0 && index < PageCount() ? png_[static_cast<std::size_t>(index)] : QByteArray();
}

QSize ScorePageStore::FitSize(QSize pageSize, QSize box)
{
    if (!box.isValid() || box.isEmpty() || pageSize.isEmpty())
        return pageSize;
    const QSize fit = pageSize.scaled(box, Qt::KeepAspectRatio);
    if (fit.width() >= pageSize.width() || fit.height() >= pageSize.height() || fit.isEmpty())
        return pageSize;
    return fit;
}

namespace {

// Memory of its own mapping, given back to the system when let go. A full page decoded only
// to be scaled down is several MiB that lives for milliseconds: from the heap, on the
// decoding threads' arenas, such blocks stay resident long after (glibc raises its mapping
// threshold past them once one is freed), and the view's memory grew with every turn.
class Mapping
{
public:
    explicit Mapping(std::size_t bytes) : bytes_(bytes)
    {
        void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data_ = memory == MAP_FAILED ? nullptr : static_cast<uchar*>(memory);
    }
    ~Mapping()
    {
        if (data_)
            munmap(data_, bytes_);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    uchar* Data() const { return data_; }

private:
    std::size_t bytes_;
    uchar* data_ = nullptr;
};

// For each target pixel along one axis, the source pixels it covers and their share of it:
// the area average that Qt's smooth scaling makes, for one channel.
struct Span
{
    int first = 0;
    std::vector<float> weights;
};

std::vector<Span> Spans(int source, int target)
{
    std::vector<Span> spans(static_cast<std::size_t>(target));
    const double scale = double(source) / double(target);
    for (int t = 0; t < target; ++t) {
        const double from = t * scale;
        const double to = std::min(double(source), (t + 1) * scale);
        Span& span = spans[static_cast<std::size_t>(t)];
        span.first = int(from);
        for (int s = span.first; s < source && s < to; ++s) {
            const double covered = std::min(to, double(s + 1)) - std::max(from, double(s));
            span.weights.push_back(float(covered / scale));
        }
    }
    return spans;
}

// A grey page scaled down to `target` by area averaging, 8 bits a pixel.
template <typename Sample>
QImage ScaleGrey(const QImage& source, QSize target, float toByte)
{
    QImage scaled(target, QImage::Format_Grayscale8);
    if (scaled.isNull())
        return {};
    const std::vector<Span> columns = Spans(source.width(), target.width());
    const std::vector<Span> rows = Spans(source.height(), target.height());
    std::vector<float> row(static_cast<std::size_t>(source.width()));
    for (int y = 0; y < target.height(); ++y) {
        std::fill(row.begin(), row.end(), 0.0f);
        const Span& span = rows[static_cast<std::size_t>(y)];
        for (std::size_t i = 0; i < span.weights.size(); ++i) {
            const auto* line = reinterpret_cast<const Sample*>(source.constScanLine(span.first + int(i)));
            const float weight = span.weights[i];
            for (int x = 0; x < source.width(); ++x)
                row[static_cast<std::size_t>(x)] += weight * float(line[x]);
        }
        uchar* out = scaled.scanLine(y);
        for (int x = 0; x < target.width(); ++x) {
            const Span& column = columns[static_cast<std::size_t>(x)];
            float sum = 0;
            for (std::size_t i = 0; i < column.weights.size(); ++i)
                sum += column.weights[i] * row[static_cast<std::size_t>(column.first) + i];
            out[x] = static_cast<uchar>(std::clamp(sum * toByte + 0.5f, 0.0f, 255.0f));
        }
    }
    return scaled;
}

} // namespace

QImage ScorePageStore::Decode(int index, QSize box) const
{
    QByteArray png = png_[static_cast<std::size_t>(index)];
    QBuffer buffer(&png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    const QSize size = reader.size();
    const QSize target = FitSize(size, box);
    const QImage::Format format = reader.imageFormat();
    // A grey page to scale: read into a mapping of its own and scaled in one channel.
    if (target != size && !size.isEmpty()
        && (format == QImage::Format_Grayscale8 || format == QImage::Format_Grayscale16)) {
        const int depth = format == QImage::Format_Grayscale8 ? 1 : 2;
        const qsizetype bytesPerLine = (qsizetype(size.width()) * depth + 3) & ~qsizetype(3);
        Mapping mapping(std::size_t(bytesPerLine) * std::size_t(size.height()));
        if (mapping.Data()) {
            QImage full(mapping.Data(), size.width(), size.height(), bytesPerLine, format);
            const bool read = reader.read(&full);
            ++decodes_;
            if (!read)
                return {};
            // The reader writes into the image it is given when it fits; else it made its own.
            return depth == 1 ? ScaleGrey<quint8>(full, target, 1.0f)
                              : ScaleGrey<quint16>(full, target, 1.0f / 257.0f);
        }
    }
    QImage image = reader.read();
    ++decodes_;
    if (image.isNull() || image.size() == target)
        return image;
    const bool grey = image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Grayscale16;
    // Qt's smooth scaling averages every source pixel that falls in a target pixel: sharper
    // and quieter lines than the renderer's bilinear filter from the full page.
    image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (grey)
        image.convertTo(QImage::Format_Grayscale8);
    else if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

std::shared_future<QImage> ScorePageStore::Find(const Key& key, bool startOnPool)
{
    if (const auto known = kept_.find(key); known != kept_.end())
        return known->second;
    if (!startOnPool)
        return {};
    auto promise = std::make_shared<std::promise<QImage>>();
    std::shared_future<QImage> future = promise->get_future().share();
    kept_.emplace(key, future);
    pool_.start([this, key, promise] { promise->set_value(Decode(key.first, key.second)); });
    return future;
}

QImage ScorePageStore::Decoded(int index, QSize box)
{
    if (index < 0 || index >= PageCount())
        return {};
    const Key key{index, box.isValid() && !box.isEmpty() ? box : QSize()};
    std::promise<QImage> decodeHere;
    std::shared_future<QImage> future;
    bool ours = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        future = Find(key, false);
        if (!future.valid()) {
            future = decodeHere.get_future().share();
            kept_.emplace(key, future);
            ours = true;
        }
    }
    // Nobody decodes it yet: decoded here, on the asking thread; else waited for.
    if (ours)
        decodeHere.set_value(Decode(key.first, key.second));
    return future.get();
}

void ScorePageStore::ShowPages(int first, int last, int ahead, QSize box)
{
    const QSize size = box.isValid() && !box.isEmpty() ? box : QSize();
    const int keepFirst = first - 1;
    const int keepLast = last + ahead;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (it->first.first < keepFirst || it->first.first > keepLast || it->first.second != size)
            it = kept_.erase(it);
        else
            ++it;
    }
    for (int i = std::max(first, 0); i <= std::min(keepLast, PageCount() - 1); ++i)
        Find(Key{i, size}, true);
}

std::vector<int> ScorePageStore::KeptPages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::set<int> pages;
    for (const auto& entry : kept_)
        pages.insert(entry.first.first);
    return {pages.begin(), pages.end()};
}

} // namespace zarn::qt
