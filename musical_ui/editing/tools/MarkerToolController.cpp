/*
 * Drives the marker tool window, which places or edits a named point marker. The window's QML
 * signals are wired to the slots: a button click fills both pickers with one position and shows
 * the window, and an edit copies the event and fills the window from it. A creation request adds a
 * new marker at the picked tick. A change request moves and renames the remembered marker as one
 * undo step. Both requests are dropped when SongUnchanged reports false, and failures are logged
 * rather than thrown to Qt.
 */
#include "MarkerToolController.h"

#include "EditController.h"
#include "zarn_core/Marker.h"

namespace zarn::qt {

namespace {

const char* const kMarkerWindow = "MarkerTool.qml";

} // namespace

MarkerToolController::MarkerToolController(QQmlEngine* engine, std::shared_ptr<Interface> engineHandle,
                                           EditController* editController, QObject* parent)
    : EditToolController(engine, ToolWindowUrl(kMarkerWindow), editController, std::move(engineHandle), 'E', parent,
                         true)
{
}

MarkerToolController::MarkerToolController(const MarkerToolController& other)
    : EditToolController(other, ToolWindowUrl(kMarkerWindow), true)
{
}

MarkerToolController::MarkerToolController(MarkerToolController&& other)
    : EditToolController(std::move(other), ToolWindowUrl(kMarkerWindow), true)
{
}

void MarkerToolController::ConnectToolSignals()
{
    // Without a loaded window there is nothing to connect, and every later slot that needs the
    // window returns early as well.
    if (!qmlObject_)
        return;
    connect(qmlObject_, SIGNAL(changeMarkerRequest(QString,int,QString)), this,
            SLOT(onMarkerChangeRequest(QString,int,QString)));
    connect(qmlObject_, SIGNAL(createMarkerRequest(QString,int,QString)), this,
            SLOT(onMarkerCreationRequest(QString,int,QString)));
    ConnectBeatListRequests(false);
    // The window's close goes through onMarkerToolClosing, which re-emits it through EmitClosing.
    connect(qmlObject_, SIGNAL(markerToolClosing()), this, SLOT(onMarkerToolClosing()));
}

void MarkerToolController::onMarkerButtonClicked(TL::BarsBeats position)
{
    if (!qmlObject_)
        return;
    try {
        // A marker is a point, so the start and end pickers both get the same position.
        SetPickers(position, position);
        qmlObject_->setProperty("visible", true);
    } catch (const std::exception& e) {
        LogFailure("Error:", e);
    }
}

void MarkerToolController::onMarkerButtonClicked()
{
    // The no-argument overload opens with a default-constructed position.
    onMarkerButtonClicked(TL::BarsBeats());
}

void MarkerToolController::onMarkerCreationRequest(QString bar, int beat, QString value)
{
    try {
        // If SongUnchanged reports false, the request does nothing: no event is added and nothing
        // is logged.
        if (!SongUnchanged())
            return;
        // The tick comes from the picked bar and beat and is passed through RaisedToStart before
        // the marker is built.
        const std::uint32_t tick = RaisedToStart(PickedTick(bar, beat));
        const CL::Marker marker(tick, value.toStdString(), ShownEventId());
        AddEvent(marker);
    } catch (const std::exception& e) {
        LogFailure("Error adding event:", e);
    }
}

void MarkerToolController::onMarkerEdit(cmn::ZarnEvent* zarnEvent)
{
    if (!qmlObject_ || !zarnEvent)
        return;
    try {
        // Copied first: the engine's object may move within its log before OK, or go.
        RememberEvent(*zarnEvent);
        qmlObject_->setProperty("isEdit", true);
        // Without an engine handle, the pickers get a default position instead of the event's own.
        const TL::BarsBeats position = engineHandle_ ? engineHandle_->GetBarBeatByTick(zarnEvent->start())
                                                     : TL::BarsBeats();
        SetPickers(position, position);
        // The marker's text is shown through SetStrValue, and its id through the eventId property.
        SetStrValue(zarnEvent->value());
        qmlObject_->setProperty("eventId", QString::fromStdString(zarnEvent->EventId()));
        qmlObject_->setProperty("visible", true);
    } catch (const std::exception& e) {
        LogFailure("Error editing event:", e);
    }
}

void MarkerToolController::onMarkerChangeRequest(QString bar, int beat, QString value)
{
    try {
        // A change request with no remembered event, meaning no edit was opened, does nothing.
        if (!rememberedEvent_ || !SongUnchanged())
            return;
        const std::uint32_t tick = RaisedToStart(PickedTick(bar, beat));
        {
            // Two edits, the rename made whatever became of the move (the editor finds the
            // marker by its id either way), and one step to undo.
            const EditController::OneStep step(editController_);
            // Start and end both get the one tick, since a marker has no length.
            EditStartEndValues(*rememberedEvent_, tick, tick);
            EditStringValue(*rememberedEvent_, value.toStdString());
        }
        // valuesUpdated is emitted only when both edits returned; an exception skips it and is
        // logged.
        emit valuesUpdated();
    } catch (const std::exception& e) {
        LogFailure("Error editing event:", e);
    }
}

void MarkerToolController::onMarkerToolClosing()
{
    EmitClosing(&MarkerToolController::markerToolClosing);
}

} // namespace zarn::qt
