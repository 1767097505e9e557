#include "TimeLineCaesuraController.h"

namespace zarn::qt {

TimeLineCaesuraController::TimeLineCaesuraController(const cmn::ZarnEvent* event, bool editable,
                                                     int position, QQmlEngine* engine,
                                                     QObject* parent, double viewScale)
    : ZarnEventController(event, editable, engine,
                          QStringLiteral("qrc:/qt/qml/com/lanternhillstudios/musical_ui/qml/TimeLineCaesura.qml"),
                          parent,
                          {{QStringLiteral("basePosition"), position},
                           {QStringLiteral("viewScale"), viewScale}})
{
    if (!qmlObject_)
        return;
    ConnectPointItem();
}

} // namespace zarn::qt
