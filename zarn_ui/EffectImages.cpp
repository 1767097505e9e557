#include "EffectImages.h"


#include <algorithm>
#include <cmath>
#include <vector>

namespace zarn::qt {

namespace {

constexpr double kPi = 3.14159265358979323846;

// One channel of a picture, a value from 0 to 1 per pixel.
struct Plane
{
    Plane(int w, int h) : width(std::max(0, w)), height(std::max(0, h)), values(size_t(width) * size_t(height), 0.0) {}

    double& at(int x, int y) { return values[size_t(y) * size_t(width) + size_t(x)]; }
    double at(int x, int y) const { return values[size_t(y) * size_t(width) + size_t(x)]; }

    int width;
    int height;
    std::vector<double> values;
};

struct Tap
{
    double offset; // in pixels
    double weight; // the weights of one blur add up to 1
};

double Gaussian(double x, double deviation)
{
    return std::exp(-x * x / (2 * deviation * deviation));
}

// The drop shadow's blur: 2K + 1 taps (K = samples / 2) spread evenly over `radius` pixels on
// each side, weighted by a Gaussian over the tap's index of deviation (radius + 1) / 3.3333.
std::vector<Tap> ShadowTaps(double radius, int samples)
{
    const int k = std::max(0, samples / 2);
    const double deviation = std::max(0.00001, (radius + 1) / 3.3333);
    const double spread = k > 0 ? radius / k : 0.0;
    std::vector<Tap> taps;
    double sum = 0;
    for (int r = -k; r <= k; ++r) {
        taps.push_back({r * spread, Gaussian(r, deviation)});
        sum += taps.back().weight;
    }
    for (Tap& tap : taps)
        tap.weight /= sum;
    return taps;
}

// The inner shadow's blur: 2M taps (M = samples / 2) from -radius + 0.5 to radius - 0.5 pixels,
// weighted by a Gaussian over their distance of deviation (radius + 1) / 3.3333.
std::vector<Tap> GlowTaps(double radius, int samples)
{
    const int count = 2 * std::max(0, samples / 2);
    std::vector<Tap> taps;
    if (count == 0)
        return {{0.0, 1.0}};
    const double deviation = std::max(0.1, (radius + 1) / 3.3333);
    const double step = count > 1 ? (2 * radius - 1) / (count - 1) : 0.0;
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        const double position = -radius + 0.5 + i * step;
        taps.push_back({position, Gaussian(position, deviation)});
        sum += taps.back().weight;
    }
    for (Tap& tap : taps)
        tap.weight /= sum;
    return taps;
}

// The value at `u` pixels from the start of a line, as a GPU reads a texture there with linear
// filtering: between the two nearest pixel centres, the end pixels repeated past the ends.
template <typename At>
double SampleLinear(At at, int count, double u)
{
    const double t = u - 0.5;
    const double below = std::floor(t);
    const double fraction = t - below;
    const int i = int(below);
    const auto clamped = [count, &at](int index) { return at(std::clamp(index, 0, count - 1)); };
    return clamped(i) * (1 - fraction) + clamped(i + 1) * fraction;
}

// A pass is drawn into an 8-bit texture before the next one reads it.
double EightBit(double value)
{
    return std::round(std::clamp(value, 0.0, 1.0) * 255.0) / 255.0;
}

// The blur of a plane along its rows (or columns), each tap scaled by `scale` pixels, then
// divided by `thickness` and held within 0 to 1.
Plane Blur(const Plane& in, const std::vector<Tap>& taps, bool alongRows, double scale, double thickness)
{
    Plane out(in.width, in.height);
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < in.width; ++x) {
            double sum = 0;
            for (const Tap& tap : taps) {
                if (alongRows)
                    sum += tap.weight * SampleLinear([&](int i) { return in.at(i, y); }, in.width, x + 0.5 + tap.offset * scale);
                else
                    sum += tap.weight * SampleLinear([&](int i) { return in.at(x, i); }, in.height, y + 0.5 + tap.offset * scale);
            }
            out.at(x, y) = std::clamp(sum / thickness, 0.0, 1.0);
        }
    }
    return out;
}

// The coverage of an opaque box drawn at `rect` into a plane of the given size, as Qt Quick
// draws a Rectangle: with square corners not antialiased (a pixel is in where its centre is);
// with rounded ones antialiased, each corner's arc a polygon of qBound(3, ceil(r * pi / 6), 18)
// segments and every edge ramped over half a pixel each way along both axes (so a slanted edge
// ramps over more than a pixel).
Plane BoxCoverage(int width, int height, const QRectF& rect, qreal cornerRadius)
{
    Plane plane(width, height);
    const double r = std::min({double(cornerRadius), rect.width() / 2, rect.height() / 2});
    if (r <= 0) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                plane.at(x, y) = rect.contains(QPointF(x + 0.5, y + 0.5)) ? 1.0 : 0.0;
        return plane;
    }
    // The outline's edges as inward unit normals and offsets: inside where n.p - c >= 0.
    struct Edge
    {
        double nx, ny, c, ramp;
    };
    std::vector<Edge> edges = {{1, 0, rect.left(), 1}, {-1, 0, -rect.right(), 1}, {0, 1, rect.top(), 1},
                               {0, -1, -rect.bottom(), 1}};
    const int segments = std::clamp(int(std::ceil(r * kPi / 6)), 3, 18);
    const QPointF centres[] = {{rect.left() + r, rect.top() + r}, {rect.right() - r, rect.top() + r},
                               {rect.right() - r, rect.bottom() - r}, {rect.left() + r, rect.bottom() - r}};
    const double startAngles[] = {kPi, 1.5 * kPi, 0, 0.5 * kPi};
    for (int corner = 0; corner < 4; ++corner) {
        for (int i = 0; i < segments; ++i) {
            const double a0 = startAngles[corner] + 0.5 * kPi * i / segments;
            const double a1 = startAngles[corner] + 0.5 * kPi * (i + 1) / segments;
            const QPointF p0 = centres[corner] + r * QPointF(std::cos(a0), std::sin(a0));
            const QPointF p1 = centres[corner] + r * QPointF(std::cos(a1), std::sin(a1));
            const double length = std::hypot(p1.x() - p0.x(), p1.y() - p0.y());
            // The chord's normal, pointing to the arc's centre.
            double nx = -(p1.y() - p0.y()) / length;
            double ny = (p1.x() - p0.x()) / length;
            if (nx * (centres[corner].x() - p0.x()) + ny * (centres[corner].y() - p0.y()) < 0) {
                nx = -nx;
                ny = -ny;
            }
            edges.push_back({nx, ny, nx * p0.x() + ny * p0.y(), std::abs(nx) + std::abs(ny)});
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double cover = 1.0;
            for (const Edge& edge : edges) {
                const double inside = edge.nx * (x + 0.5) + edge.ny * (y + 0.5) - edge.c;
                cover = std::min(cover, 0.5 + inside / edge.ramp);
            }
            plane.at(x, y) = std::clamp(cover, 0.0, 1.0);
        }
    }
    return plane;
}

// `color` at the strength of each value of the plane, as a premultiplied picture.
QImage Colored(const Plane& strength, const QColor& color)
{
    QImage image(strength.width, strength.height, QImage::Format_ARGB32_Premultiplied);
    const double r = color.redF();
    const double g = color.greenF();
    const double b = color.blueF();
    const double a = color.alphaF();
    for (int y = 0; y < strength.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < strength.width; ++x) {
            const double alpha = a * strength.at(x, y);
            line[x] = qRgba(int(std::lround(r * alpha * 255)), int(std::lround(g * alpha * 255)),
                            int(std::lround(b * alpha * 255)), int(std::lround(alpha * 255)));
        }
    }
    return image;
}

double HueToIntensity(double v1, double v2, double h)
{
    h -= std::floor(h);
    if (h < 1.0 / 6.0)
        return v1 + (v2 - v1) * 6.0 * h;
    if (h < 1.0 / 2.0)
        return v2;
    if (h < 2.0 / 3.0)
        return v1 + (v2 - v1) * 6.0 * (2.0 / 3.0 - h);
    return v1;
}

void ColorizeRgb(double& r, double& g, double& b, double hue, double saturation, double lightness)
{
    const double own = (std::min({r, g, b}) + std::max({r, g, b})) / 2;
    const double target = lightness >= 0 ? 1.0 : 0.0;
    const double l = own + (target - own) * std::abs(lightness);
    if (saturation < 1.0 / 256.0) {
        r = g = b = l;
        return;
    }
    const double v2 = l < 0.5 ? l * (1.0 + saturation) : (l + saturation) - saturation * l;
    const double v1 = 2.0 * l - v2;
    r = HueToIntensity(v1, v2, hue + 1.0 / 3.0);
    g = HueToIntensity(v1, v2, hue);
    b = HueToIntensity(v1, v2, hue - 1.0 / 3.0);
}

int Channel(double value)
{
    return int(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

} // namespace

QImage EffectImages::Tint(const QImage& source, const QColor& color)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const double mix = color.alphaF();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const auto toward = [mix](int own, int target) { return int(std::lround(own + (target - own) * mix)); };
            line[x] = qRgba(toward(qRed(pixel), color.red()), toward(qGreen(pixel), color.green()),
                            toward(qBlue(pixel), color.blue()), qAlpha(pixel));
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage EffectImages::Colorize(const QImage& source, qreal hue, qreal saturation, qreal lightness)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            double r = qRed(pixel) / 255.0;
            double g = qGreen(pixel) / 255.0;
            double b = qBlue(pixel) / 255.0;
            ColorizeRgb(r, g, b, hue, saturation, lightness);
            line[x] = qRgba(Channel(r), Channel(g), Channel(b), qAlpha(pixel));
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QColor EffectImages::Colorize(const QColor& color, qreal hue, qreal saturation, qreal lightness)
{
    double r = color.redF();
    double g = color.greenF();
    double b = color.blueF();
    ColorizeRgb(r, g, b, hue, saturation, lightness);
    return QColor::fromRgbF(float(r), float(g), float(b), color.alphaF());
}

int EffectImages::Margin(qreal radius)
{
    return int(std::ceil(std::max<qreal>(0, radius)));
}

QImage EffectImages::DropShadow(const Shadow& shadow)
{
    const int margin = Margin(shadow.radius);
    const int w = std::max(0, shadow.box.width());
    const int h = std::max(0, shadow.box.height());
    if (w == 0 || h == 0)
        return {};
    const std::vector<Tap> taps = ShadowTaps(shadow.radius, shadow.samples);
    // A spread of 0 still strengthens the shadow a little: each pass divides by 0.98.
    const double thickness = 0.98;

    // The box in a texture padded by the margin on both sides, blurred along its rows; then
    // padded above and below and blurred along its columns.
    const Plane box = BoxCoverage(w + 2 * margin, h, QRectF(margin, 0, w, h), shadow.cornerRadius);
    const Plane rows = Blur(box, taps, true, 1.0, thickness);
    Plane padded(rows.width, h + 2 * margin);
    for (int y = 0; y < rows.height; ++y)
        for (int x = 0; x < rows.width; ++x)
            padded.at(x, y + margin) = EightBit(rows.at(x, y));
    Plane strength = Blur(padded, taps, false, 1.0, thickness);

    if (!shadow.knockout)
        return Colored(strength, shadow.color);
    const QRectF own(margin - shadow.offset.x(), margin - shadow.offset.y(), w, h);
    const Plane cover = BoxCoverage(strength.width, strength.height, own, shadow.cornerRadius);
    QImage image = Colored(strength, shadow.color);
    // The box's own colour on its rim: the pixels it covers in part, and the whole ones beside
    // them, which a picture drawn between pixels blends with its neighbours.
    const auto onRim = [&cover](int x, int y) {
        if (cover.at(x, y) < 1)
            return true;
        return (x > 0 && cover.at(x - 1, y) < 1) || (x + 1 < cover.width && cover.at(x + 1, y) < 1);
    };
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double box = cover.at(x, y);
            if (box <= 0)
                continue;
            const double rim = onRim(x, y) ? box * shadow.boxColor.alphaF() : 0.0;
            const double rest = 1 - box;
            const QRgb under = line[x];
            line[x] = qRgba(Channel(shadow.boxColor.redF() * rim + qRed(under) / 255.0 * rest),
                            Channel(shadow.boxColor.greenF() * rim + qGreen(under) / 255.0 * rest),
                            Channel(shadow.boxColor.blueF() * rim + qBlue(under) / 255.0 * rest),
                            Channel(rim + qAlpha(under) / 255.0 * rest));
        }
    }
    return image;
}

QImage EffectImages::InnerShadow(const Glow& glow)
{
    const int w = int(std::ceil(glow.box.width()));
    const int h = int(std::ceil(glow.box.height()));
    if (w <= 0 || h <= 0)
        return {};
    const std::vector<Tap> taps = GlowTaps(glow.radius, glow.samples);

    // What lies outside the box, blurred into it: first along the rows, then the columns. The
    // box is drawn stretched over a texture of its size in whole pixels, whose edge pixels
    // repeat past its ends (so only rounded corners let the outside in); a step of the blur is
    // a pixel of the box, not of the texture.
    const Plane inside = BoxCoverage(w, h, QRectF(0, 0, w, h), glow.cornerRadius);
    Plane outside = inside;
    for (double& value : outside.values)
        value = EightBit((1.0 - value) * glow.color.alphaF());
    Plane rows = Blur(outside, taps, true, w / glow.box.width(), 1.0);
    for (double& value : rows.values)
        value = EightBit(value);
    const Plane strength = Blur(rows, taps, false, h / glow.box.height(), 1.0);

    // The box's own colour with the shadow mixed in; where a rounded corner leaves the box
    // partly clear, the colour is weighed by the cover twice, as the shadow was composed.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double s = strength.at(x, y);
            const double cover = inside.at(x, y) * inside.at(x, y) * glow.fill.alphaF();
            const auto mixed = [s, cover](double own, double shadow) { return Channel((own + (shadow - own) * s) * cover); };
            line[x] = qRgba(mixed(glow.fill.redF(), glow.color.redF()), mixed(glow.fill.greenF(), glow.color.greenF()),
                            mixed(glow.fill.blueF(), glow.color.blueF()), Channel(cover));
        }
    }
    return image;
}

} // namespace zarn::qt
