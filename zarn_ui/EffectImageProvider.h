#pragma once

#include <QQuickImageProvider>

namespace zarn::qt {

// Serves EffectImages to QML as "image://effects/<id>", one picture per id, made when first
// shown and then kept by Qt Quick's image cache like any file:
//   tint/<rrggbb or aarrggbb>/<picture url>                    EffectImages::Tint
//   colorize/<hue>,<saturation>,<lightness>/<picture url>      EffectImages::Colorize
//   shadow/<w>x<h>/<radius>/<samples>/<rrggbb or aarrggbb>/<corner radius>/<dx>,<dy>[/knockout[/<box colour>]]
//                                                              EffectImages::DropShadow
//   innershadow/<w>x<h>/<radius>/<samples>/<shadow colour>/<corner radius>/<box colour>
//                                                              EffectImages::InnerShadow
// (colours as rrggbb or aarrggbb, sizes and radii in pixels).
// A picture url is what an Image's source takes ("qrc:/images/x.svg", "file:///..."); it is read
// at the Image's sourceSize, its aspect kept, as Qt Quick reads the file itself. An id that does
// not parse, or a picture that does not read, gives an empty picture and a warning.
class EffectImageProvider : public QQuickImageProvider
{
public:
    static const QString kName;

    EffectImageProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The size a picture of `natural` size is read at for an Image's `requested` sourceSize.
    static QSize ReadSize(const QSize& natural, const QSize& requested, bool scalable);
};

} // namespace zarn::qt
