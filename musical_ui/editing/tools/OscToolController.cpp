/*
 * Drives the OSC cue tool window, which places a cue at a picked beat plus an in-shift slider
 * value. The constructor builds a list model of the engine's networks and hands it to the window
 * as its destination model; the controller owns the list, and the move constructor and destructor
 * detach it from any window. Opening for an edit remembers the cue and keeps the earliest start
 * tick. It then limits the slider at the song's front beat, shows the cue's offset after its beat,
 * and selects the destination row matching the cue's network id. A change request moves the cue
 * and rewrites its properties as one undo step.
 */
#include "OscToolController.h"

#include "EditController.h"
#include "InShift.h"
#include "zarn_core/Osc.h"
#include "zarn_core/OscProperties.h"

namespace zarn::qt {

namespace {

const char* const kOscWindow = "OscTool.qml";

} // namespace

OscToolController::OscToolController(QQmlEngine* engine, std::shared_ptr<Interface> engineHandle,
                                     EditController* editController, QObject* parent)
    : EditToolController(engine, ToolWindowUrl(kOscWindow), editController, std::move(engineHandle), 'S', parent,
                         true)
{
    try {
        // Without an engine handle, the list starts empty.
        networkList_ = std::make_unique<zarn::NetworkListModel>(engineHandle_ ? engineHandle_->GetNetworks()
                                                                              : CL::NetworkPathVectorT());
    } catch (const std::exception& e) {
        // The window opens without destinations; a cue made then names none.
        LogFailure("Error:", e);
        networkList_ = std::make_unique<zarn::NetworkListModel>(CL::NetworkPathVectorT());
    }
    if (qmlObject_)
        qmlObject_->setProperty("networkModel", QVariant::fromValue(static_cast<QObject*>(networkList_.get())));
}

OscToolController::OscToolController(const OscToolController& other)
    : EditToolController(other, ToolWindowUrl(kOscWindow), true)
{
}

OscToolController::OscToolController(OscToolController&& other)
    : EditToolController(std::move(other), ToolWindowUrl(kOscWindow), true),
      networkList_(std::move(other.networkList_))
{
    // The other window must not keep showing a list it no longer owns.
    if (other.qmlObject_)
        other.qmlObject_->setProperty("networkModel", QVariant());
}

OscToolController::~OscToolController()
{
    // The window goes later than the list: it must not be left holding it.
    if (qmlObject_ && networkList_)
        qmlObject_->setProperty("networkModel", QVariant());
    // The list is freed only after the window's property was cleared.
    networkList_.reset();
}

void OscToolController::ConnectToolSignals()
{
    if (!qmlObject_)
        return;
    connect(qmlObject_, SIGNAL(changeRequest(QString,int,QString,QString,qreal)), this,
            SLOT(onToolChangeRequest(QString,int,QString,QString,double)));
    connect(qmlObject_, SIGNAL(createRequest(QString,int,QString,QString,qreal)), this,
            SLOT(onToolCreationRequest(QString,int,QString,QString,double)));
    ConnectBeatListRequests(false);
    connect(qmlObject_, SIGNAL(toolClosing()), this, SLOT(onToolClosing()));
}

void OscToolController::UpdateToolValues()
{
    if (!qmlObject_ || !barListModel_)
        return;
    // The slider is set back to 0 before the picked beat's shift is shown, so no offset from an
    // earlier cue stays.
    qmlObject_->setProperty("inShift", 0);
    ShowShiftOfPickedBeat();
}

void OscToolController::SetShiftFloorOfPickedBeat()
{
    // Nothing changes unless the pickers show a fully picked beat; with a stale or missing pick
    // the previous slider floor stays.
    const PickedInBeat picked = ReadPickedInBeat(qmlObject_, *barListModel_);
    if (picked.state != PickedInBeat::State::Picked)
        return;
    // The stored earliest tick is cast back to unsigned for InShiftFloor.
    qmlObject_->setProperty("inShiftMin", InShiftFloor(*barListModel_, picked.bar, picked.beat,
                                                       static_cast<std::uint32_t>(minStartTick_)));
}

void OscToolController::onToolButtonClicked(TL::BarsBeats position, UInt32 minStartTick)
{
    OpenShiftForCreate(position, minStartTick);
}

void OscToolController::onToolButtonClicked(TL::BarsBeats position)
{
    // Callers without an earliest tick pass 0.
    onToolButtonClicked(position, 0);
}

void OscToolController::onToolButtonClicked()
{
    onToolButtonClicked(TL::BarsBeats(), 0);
}

void OscToolController::onToolCreationRequest(QString bar, int beat, QString value, QString networkId,
                                              double inShift)
{
    try {
        if (!SongUnchanged())
            return;
        const CL::OscProperties properties(value.toStdString(), networkId.toStdString());
        // The cue's tick is the picked beat's tick moved by the slider value, computed by
        // NewShiftedTick.
        AddEvent(CL::Osc(NewShiftedTick(bar, beat, inShift), ShownEventId(), properties));
    } catch (const std::exception& e) {
        LogFailure("Error adding event:", e);
    }
}

void OscToolController::onToolEdit(cmn::ZarnEvent* zarnEvent, UInt32 minStartTick)
{
    if (!qmlObject_ || !zarnEvent || !engineHandle_)
        return;
    try {
        RememberEvent(*zarnEvent);
        // The earliest tick is kept for SetShiftFloorOfPickedBeat, which reads it from the member.
        minStartTick_ = static_cast<std::int32_t>(minStartTick);
        qmlObject_->setProperty("isEdit", true);
        // PickBeatOf sets the pickers to the cue's beat and returns that beat's tick, from which
        // the shown shift is measured.
        const std::uint32_t beatTick = PickBeatOf(*zarnEvent);
        SetInShiftMin(minStartTick);
        // The front beat's lower end belongs to that beat only: a cue on a later beat keeps
        // its own offset, and OK without a change leaves it where it is.
        SetShiftFloorOfPickedBeat();
        ShowShiftAfterBeat(beatTick, zarnEvent->start());
        const CL::OscProperties& properties = zarnEvent->osc_properties();
        SetStrValue(properties.Message());
        qmlObject_->setProperty("eventId", QString::fromStdString(zarnEvent->EventId()));
        // An id the show no longer lists selects nothing; OK then stores no destination.
        int destination = -1;
        const QString id = QString::fromStdString(properties.NetworkId());
        // This is a linear search by id; the first matching row is selected.
        for (int row = 0; networkList_ && row < networkList_->rowCount(); ++row) {
            if (networkList_->data(networkList_->index(row), zarn::NetworkListModel::NetworkIdRole).toString()
                == id) {
                destination = row;
                break;
            }
        }
        // A value of -1 leaves the destination picker with no selection.
        qmlObject_->setProperty("networkCurrentIndex", destination);
        qmlObject_->setProperty("visible", true);
    } catch (const std::exception& e) {
        LogFailure("Error editing event:", e);
    }
}

void OscToolController::onToolChangeRequest(QString bar, int beat, QString value, QString networkId,
                                            double inShift)
{
    try {
        if (!rememberedEvent_ || !SongUnchanged())
            return;
        // The new tick is the picked beat's tick moved by the slider value, computed by
        // MovedShiftedTick.
        const std::uint32_t tick = MovedShiftedTick(bar, beat, inShift);
        {
            const EditController::OneStep step(editController_);
            EditStartEndValues(*rememberedEvent_, tick, tick);
            // The cue as the log now holds it, so the second edit finds it also without an id:
            // a point event keeps no end there.
            rememberedEvent_->start(tick);
            rememberedEvent_->end(0);
            EditOscPropertyValues(*rememberedEvent_,
                                  CL::OscProperties(value.toStdString(), networkId.toStdString()));
        }
        // Listeners are told only after both edits inside the undo step returned.
        emit valuesUpdated();
    } catch (const std::exception& e) {
        LogFailure("Error editing event:", e);
    }
}

void OscToolController::onToolClosing()
{
    EmitClosing(&OscToolController::toolClosing);
}

} // namespace zarn::qt
