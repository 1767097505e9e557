/*
 * Makes an OSC cue item from TimeLineGlyph.qml, sets its base position and its OSC flag, and swaps
 * in a glyph image only when one is given. SetGlyphPath writes the path straight to the QML object
 * and does nothing when there is none.
 */
#include "TimeLineGlyphController.h"

namespace zarn::qt {

TimeLineGlyphController::TimeLineGlyphController(const cmn::ZarnEvent* event, bool editable,
                                                 int position, QQmlEngine* engine, QObject* parent,
                                                 const QString& glyph, bool enableOsc)
    : ZarnEventController(event, editable, engine,
                          QStringLiteral("qrc:/qt/qml/com/lanternhillstudios/musical_ui/qml/TimeLineGlyph.qml"),
                          parent)
{
    if (!qmlObject_)
        return;
    ConnectPointItem();
    qmlObject_->setProperty("basePosition", position);
    // The flag goes to the item as given; this controller keeps no copy of it.
    qmlObject_->setProperty("enableOsc", enableOsc);
    // An empty path keeps the image the item declares.
    if (!glyph.isEmpty())
        SetGlyphPath(glyph);
}

void TimeLineGlyphController::SetGlyphPath(const QString& path)
{
    if (qmlObject_)
        qmlObject_->setProperty("glyphPath", path);
}

} // namespace zarn::qt
