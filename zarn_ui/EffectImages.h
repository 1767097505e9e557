#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QSizeF>

namespace zarn::qt {

// The pictures behind the screens' tints, shadows and glows, made once on the CPU instead of by
// shaders every frame, so that every scene graph backend (the software one runs no shaders)
// draws them alike and a window at rest costs nothing to keep them. Each reproduces the GPU
// effect the screens were designed with, in the same arithmetic: the same blur taps and
// weights, linear sampling between pixel centres, 8-bit steps between the passes.
class EffectImages
{
public:
    // Every pixel's colour mixed towards `color` by `color`'s alpha; the picture's own alpha kept.
    static QImage Tint(const QImage& source, const QColor& color);

    // Every pixel's lightness (the mean of its largest and smallest channel) moved towards white
    // (lightness > 0) or black (< 0) by |lightness|, then given `hue` and `saturation` (0 to 1).
    static QImage Colorize(const QImage& source, qreal hue, qreal saturation, qreal lightness);
    static QColor Colorize(const QColor& color, qreal hue, qreal saturation, qreal lightness);

    struct Shadow
    {
        QSize box;                // the opaque box casting it, in pixels
        qreal cornerRadius = 0;   // of the box's corners
        qreal radius = 0;         // of the blur, in pixels
        int samples = 9;          // taps: samples / 2 on each side of the centre
        QColor color = Qt::black;
        QPoint offset;            // of the shadow from the box
        bool knockout = false;    // clear where the box itself is, for a shadow drawn over it
        QColor boxColor = Qt::transparent; // with knockout: the box's colour on its rim
    };
    // The soft shadow of an opaque box. The picture reaches Margin(radius) pixels past the
    // offset box on every side: its top left corner belongs at offset - (margin, margin) from
    // the box's top left corner. With knockout and a box colour, the box's rim (the pixels it
    // covers in part and the outermost ones it covers whole) gets that colour over the shadow,
    // as a drop shadow drawn over its box draws the box again: drawn over the box, even between
    // pixels, they come out alike, and the box's inside shows through.
    static QImage DropShadow(const Shadow& shadow);
    static int Margin(qreal radius);

    struct Glow
    {
        QSizeF box;               // the opaque box it lies in; any fraction of a pixel counts
        qreal cornerRadius = 0;
        qreal radius = 0;
        int samples = 0;          // taps: samples / 2 on each side
        QColor color = Qt::black; // of the shadow
        QColor fill = Qt::black;  // of the box
    };
    // An opaque box of colour `fill` with the shadow inside it: `color` mixed in at the strength
    // the blurred outside reaches into the box. The picture has the box's size rounded up to
    // whole pixels, the box stretched over it, to be drawn over the box at the box's size.
    static QImage InnerShadow(const Glow& glow);
};

} // namespace zarn::qt
