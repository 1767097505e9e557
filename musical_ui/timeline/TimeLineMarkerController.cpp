#include "TimeLineMarkerController.h"

namespace zarn::qt {

TimeLineMarkerController::TimeLineMarkerController(const cmn::ZarnEvent* event, bool editable,
                                                   const QString& label, int position,
                                                   QQmlEngine* engine, QObject* parent, double viewScale)
    : ZarnEventController(event, editable, engine,
                          QStringLiteral("qrc:/qt/qml/com/lanternhillstudios/musical_ui/qml/TimeLineMarker.qml"),
                          parent,
                          {{QStringLiteral("labelText"), label},
                           {QStringLiteral("basePosition"), position}},
                          viewScale, Creation::WhenShown)
{
    // The labels are laid out against their neighbours' widths: markers are made at once.
    MakeUnless(Creation::Now);
}

void TimeLineMarkerController::SetLabelVisible(bool visible)
{
    if (qmlObject_)
        qmlObject_->setProperty("visibleLabel", visible);
}

} // namespace zarn::qt
