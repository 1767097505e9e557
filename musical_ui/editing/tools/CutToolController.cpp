/*
 * Controller of the cut tool's window, which hands nearly all of its work to the base's shared
 * range steps. The button slots open the pickers on a new range. A creation request builds a cut
 * from the picked ticks and the window's event id. An edit opens on a copy of the engine's event,
 * and a change request moves that copy's two ends. No value is shown or sent at any point.
 */
#include "CutToolController.h"

#include "zarn_core/Cut.h"

namespace zarn::qt {

namespace {

const char* const kCutWindow = "CutTool.qml";

} // namespace

CutToolController::CutToolController(QQmlEngine* engine, std::shared_ptr<Interface> engineHandle,
                                     EditController* editController, QObject* parent)
    : EditToolController(engine, ToolWindowUrl(kCutWindow), editController, std::move(engineHandle), codes::Cut,
                         parent, true)
{
}

CutToolController::CutToolController(const CutToolController& other)
    : EditToolController(other, ToolWindowUrl(kCutWindow), true)
{
}

CutToolController::CutToolController(CutToolController&& other)
    : EditToolController(std::move(other), ToolWindowUrl(kCutWindow), true)
{
}

void CutToolController::ConnectToolSignals()
{
    if (!qmlObject_)
        return;
    connect(qmlObject_, SIGNAL(changeCutRequest(QVariant,QVariant,QVariant,QVariant)), this,
            SLOT(onCutChangeRequest(QVariant,QVariant,QVariant,QVariant)));
    connect(qmlObject_, SIGNAL(createCutRequest(QVariant,QVariant,QVariant,QVariant)), this,
            SLOT(onCutCreationRequest(QVariant,QVariant,QVariant,QVariant)));
    // True: a cut has an out side, so the out beat picker also reloads its beats when its bar
    // changes.
    ConnectBeatListRequests(true);
    connect(qmlObject_, SIGNAL(cutToolClosing()), this, SLOT(onCutToolClosing()));
}

void CutToolController::ShowOpeningValue(const cmn::ZarnEvent*)
{
}

void CutToolController::onCutButtonClicked(TL::BarsBeats startBarsBeats, TL::BarsBeats endBarsBeats)
{
    OpenRangeForCreate(startBarsBeats, endBarsBeats);
}

void CutToolController::onCutButtonClicked(TL::BarsBeats startBarsBeats)
{
    // Default-constructed positions land the pickers on the first row whenever no row shows their
    // bar, since the bar pickers fall back to row 0.
    onCutButtonClicked(startBarsBeats, TL::BarsBeats());
}

void CutToolController::onCutButtonClicked()
{
    onCutButtonClicked(TL::BarsBeats(), TL::BarsBeats());
}

void CutToolController::onCutCreationRequest(QVariant startBar, QVariant startBeat, QVariant endBar,
                                             QVariant endBeat)
{
    // CreateRange first checks that the song is unchanged, then raises only the start to the
    // song's start tick, and adds the cut that this lambda builds from the two ticks and the shown
    // id.
    CreateRange(startBar.toString(), startBeat.toInt(), endBar.toString(), endBeat.toInt(),
                [](std::uint32_t start, std::uint32_t end, const std::string& id) {
                    return CL::Cut(start, end, id, 0);
                });
}

void CutToolController::onCutEdit(cmn::ZarnEvent* zarnEvent)
{
    OpenRangeForEdit(zarnEvent);
}

void CutToolController::onCutChangeRequest(QVariant startBar, QVariant startBeat, QVariant endBar,
                                           QVariant endBeat)
{
    // No value is passed, so only the remembered cut's two ends change.
    ChangeRange(startBar, startBeat, endBar, endBeat);
}

void CutToolController::onCutToolClosing()
{
    EmitClosing(&CutToolController::cutToolClosing);
}

} // namespace zarn::qt
