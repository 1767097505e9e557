#include "TimeLineGlyphController.h"

namespace zarn::qt {

namespace {

QVariantMap GlyphProperties(int position, const QString& glyph, bool enableOsc)
{
    QVariantMap properties{{QStringLiteral("basePosition"), position},
                           {QStringLiteral("enableOsc"), enableOsc}};
    // An empty path keeps the image the item declares.
    if (!glyph.isEmpty())
        properties.insert(QStringLiteral("glyphPath"), glyph);
    return properties;
}

} // namespace

TimeLineGlyphController::TimeLineGlyphController(const cmn::ZarnEvent* event, bool editable,
                                                 int position, QQmlEngine* engine, QObject* parent,
                                                 const QString& glyph, bool enableOsc,
                                                 double viewScale, Creation creation)
    : ZarnEventController(event, editable, engine,
                          QStringLiteral("qrc:/qt/qml/com/lanternhillstudios/musical_ui/qml/TimeLineGlyph.qml"),
                          parent, GlyphProperties(position, glyph, enableOsc), viewScale, Creation::WhenShown)
{
    MakeUnless(creation);
}

void TimeLineGlyphController::SetGlyphPath(const QString& path)
{
    if (qmlObject_)
        qmlObject_->setProperty("glyphPath", path);
}

} // namespace zarn::qt
