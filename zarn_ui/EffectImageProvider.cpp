#include "EffectImageProvider.h"

#include "EffectImages.h"

#include <QImageReader>
#include <QLoggingCategory>
#include <QQmlFile>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <optional>

namespace zarn::qt {

const QString EffectImageProvider::kName = QStringLiteral("effects");

namespace {

Q_LOGGING_CATEGORY(lcEffects, "corvane.effects")

std::optional<QColor> ParseColor(const QString& text)
{
    // The added '#' means only rrggbb or aarrggbb hex parses; colour names such as "yellow" become
    // invalid.
    if (text.size() != 6 && text.size() != 8)
        return std::nullopt;
    const QColor color(QLatin1Char('#') + text);
    if (!color.isValid())
        return std::nullopt;
    return color;
}

std::optional<double> ParseNumber(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "a<separator>b" as two numbers.
std::optional<std::pair<double, double>> ParsePair(const QString& text, QChar separator)
{
    // "24x16" gives (24, 16); "1x2x3" has three parts and is rejected.
    const QStringList parts = text.split(separator);
    if (parts.size() != 2)
        return std::nullopt;
    const auto first = ParseNumber(parts[0]);
    const auto second = ParseNumber(parts[1]);
    if (!first || !second)
        return std::nullopt;
    return std::make_pair(*first, *second);
}

// Past this a request is a mistake, not a screen: it would only tie up memory.
constexpr double kLargest = 8192;

bool Reasonable(double value, double low = 0)
{
    return value >= low && value <= kLargest;
}

QImage ReadPicture(const QString& url, const QSize& requestedSize, QSize* naturalSize)
{
    const QUrl parsed(url);
    // Gives a local path or a ":/" resource path; for other schemes it is empty and the url is
    // handed to the reader unchanged.
    QString path = QQmlFile::urlToLocalFileOrQrc(parsed);
    if (path.isEmpty())
        path = url;
    QImageReader reader(path);
    const QSize natural = reader.size();
    if (naturalSize)
        *naturalSize = natural;
    const QByteArray format = reader.format();
    // Vector formats may be scaled up as well as down.
    const bool scalable = format == "svg" || format == "svgz" || format == "pdf";
    const QSize scaled = EffectImageProvider::ReadSize(natural, requestedSize, scalable);
    // An invalid size leaves the reader at the natural size.
    if (scaled.isValid())
        reader.setScaledSize(scaled);
    QImage image = reader.read();
    if (image.isNull())
        qCWarning(lcEffects, "%s cannot be read: %s", qPrintable(url), qPrintable(reader.errorString()));
    return image;
}

QImage Tinted(const QStringList& parts, const QSize& requestedSize, QSize* size)
{
    // More than two parts guarantees a url part. The url's own slashes were split too, so mid(2)
    // rejoins them: "tint/ff0000/qrc:/images/x.svg" gives "qrc:/images/x.svg".
    const auto color = parts.size() > 2 ? ParseColor(parts[1]) : std::nullopt;
    if (!color)
        return {};
    const QImage picture = ReadPicture(parts.mid(2).join(QLatin1Char('/')), requestedSize, size);
    // A failed read is returned unchanged rather than tinted.
    return picture.isNull() ? picture : EffectImages::Tint(picture, *color);
}

QImage Colorized(const QStringList& parts, const QSize& requestedSize, QSize* size)
{
    const QStringList values = parts.size() > 2 ? parts[1].split(QLatin1Char(',')) : QStringList();
    if (values.size() != 3)
        return {};
    const auto hue = ParseNumber(values[0]);
    const auto saturation = ParseNumber(values[1]);
    const auto lightness = ParseNumber(values[2]);
    if (!hue || !saturation || !lightness)
        return {};
    const QImage picture = ReadPicture(parts.mid(2).join(QLatin1Char('/')), requestedSize, size);
    return picture.isNull() ? picture : EffectImages::Colorize(picture, *hue, *saturation, *lightness);
}

QImage Shadow(const QStringList& parts)
{
    // Accepts 7 parts, 8 ending in "knockout", or 9 ending in "knockout" and a box colour. A 9th
    // part without knockout, a bad 9th colour, or 10 parts are all rejected.
    const bool knockout = parts.size() >= 8 && parts[7] == QStringLiteral("knockout");
    const auto boxColor = parts.size() == 9 ? ParseColor(parts[8]) : std::optional<QColor>(Qt::transparent);
    if (!(parts.size() == 7 || (knockout && parts.size() <= 9)) || !boxColor)
        return {};
    const auto box = ParsePair(parts[1], QLatin1Char('x'));
    const auto radius = ParseNumber(parts[2]);
    const auto samples = ParseNumber(parts[3]);
    const auto color = ParseColor(parts[4]);
    const auto corner = ParseNumber(parts[5]);
    const auto offset = ParsePair(parts[6], QLatin1Char(','));
    // The box must be at least 1 pixel, samples at most 256, and each offset within ±8192.
    if (!box || !radius || !samples || !color || !corner || !offset || !Reasonable(box->first, 1)
        || !Reasonable(box->second, 1) || !Reasonable(*radius) || !Reasonable(*samples) || *samples > 256
        || !Reasonable(*corner) || std::abs(offset->first) > kLargest || std::abs(offset->second) > kLargest)
        return {};
    EffectImages::Shadow shadow;
    // Rounded to whole pixels: 10.6x4.4 becomes 11x4.
    shadow.box = QSize(int(std::lround(box->first)), int(std::lround(box->second)));
    shadow.radius = *radius;
    // Truncated: 9.7 samples become 9.
    shadow.samples = int(*samples);
    shadow.color = *color;
    shadow.cornerRadius = *corner;
    shadow.offset = QPoint(int(std::lround(offset->first)), int(std::lround(offset->second)));
    shadow.knockout = knockout;
    shadow.boxColor = *boxColor;
    return EffectImages::DropShadow(shadow);
}

QImage Glow(const QStringList& parts)
{
    if (parts.size() != 7)
        return {};
    const auto box = ParsePair(parts[1], QLatin1Char('x'));
    const auto radius = ParseNumber(parts[2]);
    const auto samples = ParseNumber(parts[3]);
    const auto color = ParseColor(parts[4]);
    const auto corner = ParseNumber(parts[5]);
    const auto fill = ParseColor(parts[6]);
    // A zero box passes here but gives an empty picture in InnerShadow; the box keeps its
    // fractions.
    if (!box || !radius || !samples || !color || !corner || !fill || !Reasonable(box->first) || !Reasonable(box->second)
        || !Reasonable(*radius) || !Reasonable(*samples) || *samples > 256 || !Reasonable(*corner))
        return {};
    EffectImages::Glow glow;
    glow.box = QSizeF(box->first, box->second);
    glow.radius = *radius;
    glow.samples = int(*samples);
    glow.color = *color;
    glow.cornerRadius = *corner;
    glow.fill = *fill;
    return EffectImages::InnerShadow(glow);
}

} // namespace

EffectImageProvider::EffectImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage EffectImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // Splitting an empty id still yields one empty part, which matches no kind.
    const QStringList parts = id.split(QLatin1Char('/'));
    const QString& kind = parts.first();
    QSize natural;
    QImage image;
    if (kind == QStringLiteral("tint"))
        image = Tinted(parts, requestedSize, &natural);
    else if (kind == QStringLiteral("colorize"))
        image = Colorized(parts, requestedSize, &natural);
    else if (kind == QStringLiteral("shadow"))
        image = Shadow(parts);
    else if (kind == QStringLiteral("innershadow"))
        image = Glow(parts);
    // Shadows, glows and unknown kinds never set natural, so their failures warn here. A failed
    // read warns both here and in ReadPicture.
    if (image.isNull() && natural.isEmpty())
        qCWarning(lcEffects, "no picture for image://%s/%s", qPrintable(kName), qPrintable(id));
    if (size)
        *size = natural.isValid() ? natural : image.size();
    return image;
}

QSize EffectImageProvider::ReadSize(const QSize& natural, const QSize& requested, bool scalable)
{
    // With no requested size, or an unknown natural size, the picture is read as it is.
    if ((requested.width() <= 0 && requested.height() <= 0) || natural.isEmpty())
        return {};
    double ratio = 0;
    // A raster picture only shrinks along an axis it exceeds. Natural 100x50 with request 40x40
    // gives ratios 0.4 and 0.8, and the smaller keeps the aspect: 40x20. A request of 200x0 gives
    // no ratio, so the picture is read as it is for raster, or at 200x100 if scalable.
    if (requested.width() > 0 && (scalable || requested.width() < natural.width()))
        ratio = double(requested.width()) / natural.width();
    if (requested.height() > 0 && (scalable || requested.height() < natural.height())) {
        const double heightRatio = double(requested.height()) / natural.height();
        ratio = ratio == 0 ? heightRatio : std::min(ratio, heightRatio);
    }
    if (ratio <= 0)
        return {};
    return QSize(int(std::lround(natural.width() * ratio)), int(std::lround(natural.height() * ratio)));
}

} // namespace zarn::qt
