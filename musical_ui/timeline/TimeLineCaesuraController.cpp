#include "TimeLineCaesuraController.h"

namespace zarn::qt {

TimeLineCaesuraController::TimeLineCaesuraController(const cmn::ZarnEvent* event, bool editable,
                                                     int position, QQmlEngine* engine,
                                                     QObject* parent, double viewScale,
                                                     Creation creation)
    : ZarnEventController(event, editable, engine,
                          QStringLiteral("qrc:/qt/qml/com/lanternhillstudios/musical_ui/qml/TimeLineCaesura.qml"),
                          parent,
                          {{QStringLiteral("basePosition"), position}}, viewScale, Creation::WhenShown)
{
    MakeUnless(creation);
}

} // namespace zarn::qt
