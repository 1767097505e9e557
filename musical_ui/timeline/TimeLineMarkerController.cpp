/*
 * Makes a labelled marker item from TimeLineMarker.qml. It writes the label and base position
 * before connecting the point item. SetLabelVisible lets the timeline show or hide the label
 * later.
 */
#include "TimeLineMarkerController.h"

namespace zarn::qt {

TimeLineMarkerController::TimeLineMarkerController(const cmn::ZarnEvent* event, bool editable,
                                                   const QString& label, int position,
                                                   QQmlEngine* engine, QObject* parent)
    : ZarnEventController(event, editable, engine,
                          QStringLiteral("qrc:/qt/qml/com/lanternhillstudios/musical_ui/qml/TimeLineMarker.qml"),
                          parent)
{
    if (!qmlObject_)
        return;
    qmlObject_->setProperty("labelText", label);
    qmlObject_->setProperty("basePosition", position);
    ConnectPointItem();
}

void TimeLineMarkerController::SetLabelVisible(bool visible)
{
    // Does nothing when the QML object was never made.
    if (qmlObject_)
        qmlObject_->setProperty("visibleLabel", visible);
}

} // namespace zarn::qt
