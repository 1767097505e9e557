#pragma once

#include "ZarnEventController.h"

#include <QString>

namespace zarn::qt {

// An OSC cue of the timeline (TimeLineGlyph.qml), faded when the edition sends no OSC.
class TimeLineGlyphController : public ZarnEventController
{
public:
    TimeLineGlyphController(const cmn::ZarnEvent* event, bool editable, int position,
                            QQmlEngine* engine, QObject* parent, const QString& glyph,
                            bool enableOsc, double viewScale = 1.0,
                            Creation creation = Creation::Now);

    void SetGlyphPath(const QString& path);

protected:
    void ConnectQml() override { ConnectPointItem(); }
};

} // namespace zarn::qt
