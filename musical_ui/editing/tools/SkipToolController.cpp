/*
 * Links the skip window's QML signals to slots that hand each step to the shared
 * EditToolController methods. A new range becomes a CL::Fermata with a value of 0, and an existing
 * one only has its ends moved. Unlike the other range tools, this window's signals carry QVariant
 * arguments, so the create slot converts bars to text and beats to int before calling CreateRange.
 */
#include "SkipToolController.h"

#include "zarn_core/Fermata.h"

namespace zarn::qt {

namespace {

const char* const kSkipWindow = "SkipTool.qml";

} // namespace

SkipToolController::SkipToolController(QQmlEngine* engine, std::shared_ptr<Interface> engineHandle,
                                       EditController* editController, QObject* parent)
    : EditToolController(engine, ToolWindowUrl(kSkipWindow), editController, std::move(engineHandle),
                         codes::Fermata, parent, true)
{
}

SkipToolController::SkipToolController(const SkipToolController& other)
    : EditToolController(other, ToolWindowUrl(kSkipWindow), true)
{
}

SkipToolController::SkipToolController(SkipToolController&& other)
    : EditToolController(std::move(other), ToolWindowUrl(kSkipWindow), true)
{
}

void SkipToolController::ConnectToolSignals()
{
    if (!qmlObject_)
        return;
    // These QVariant signatures must match the QML signals exactly, since string-based connections
    // are checked only at run time.
    connect(qmlObject_, SIGNAL(changeSkipRequest(QVariant,QVariant,QVariant,QVariant)), this,
            SLOT(onSkipChangeRequest(QVariant,QVariant,QVariant,QVariant)));
    connect(qmlObject_, SIGNAL(createSkipRequest(QVariant,QVariant,QVariant,QVariant)), this,
            SLOT(onSkipCreationRequest(QVariant,QVariant,QVariant,QVariant)));
    ConnectBeatListRequests(true);
    connect(qmlObject_, SIGNAL(skipToolClosing()), this, SLOT(onSkipToolClosing()));
}

void SkipToolController::ShowOpeningValue(const cmn::ZarnEvent*)
{
}

void SkipToolController::onSkipButtonClicked(TL::BarsBeats startBarsBeats, TL::BarsBeats endBarsBeats)
{
    OpenRangeForCreate(startBarsBeats, endBarsBeats);
}

void SkipToolController::onSkipButtonClicked(TL::BarsBeats startBarsBeats)
{
    onSkipButtonClicked(startBarsBeats, TL::BarsBeats());
}

void SkipToolController::onSkipButtonClicked()
{
    onSkipButtonClicked(TL::BarsBeats(), TL::BarsBeats());
}

void SkipToolController::onSkipCreationRequest(QVariant startBar, QVariant startBeat, QVariant endBar,
                                               QVariant endBeat)
{
    // toString and toInt turn an empty or unconvertible variant into an empty string and 0, and
    // CreateRange receives those values as given.
    CreateRange(startBar.toString(), startBeat.toInt(), endBar.toString(), endBeat.toInt(),
                [](std::uint32_t start, std::uint32_t end, const std::string& id) {
                    // The fourth argument is a constant 0, so every skip is stored with the same
                    // value.
                    return CL::Fermata(start, end, id, 0);
                });
}

void SkipToolController::onSkipEdit(cmn::ZarnEvent* zarnEvent)
{
    OpenRangeForEdit(zarnEvent);
}

void SkipToolController::onSkipChangeRequest(QVariant startBar, QVariant startBeat, QVariant endBar,
                                             QVariant endBeat)
{
    // This calls ChangeRange, not ChangeRangeAndValue: with no value to change, only the two ends
    // go on, still as QVariants.
    ChangeRange(startBar, startBeat, endBar, endBeat);
}

void SkipToolController::onSkipToolClosing()
{
    EmitClosing(&SkipToolController::skipToolClosing);
}

} // namespace zarn::qt
