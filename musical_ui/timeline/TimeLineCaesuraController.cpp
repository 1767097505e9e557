/*
 * Makes a caesura item from TimeLineCaesura.qml through the base controller. When the QML object
 * exists, it connects the point item and then sets the base position.
 */
#include "TimeLineCaesuraController.h"

namespace zarn::qt {

TimeLineCaesuraController::TimeLineCaesuraController(const cmn::ZarnEvent* event, bool editable,
                                                     int position, QQmlEngine* engine,
                                                     QObject* parent)
    : ZarnEventController(event, editable, engine,
                          QStringLiteral("qrc:/qt/qml/com/lanternhillstudios/musical_ui/qml/TimeLineCaesura.qml"),
                          parent)
{
    // If the QML object was not made, the controller is left without an item.
    if (!qmlObject_)
        return;
    ConnectPointItem();
    qmlObject_->setProperty("basePosition", position);
}

} // namespace zarn::qt
