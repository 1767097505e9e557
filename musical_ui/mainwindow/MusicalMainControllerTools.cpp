// The main window controller's event tools and the relays between the timeline, the edit
// panel's lists and the edit controller.

#include "MusicalMainController.h"

#include "AppSettings.h"
#include "DialogController.h"
#include "DragClamp.h"
#include "EditController.h"
#include "EditModel.h"
#include "FatalError.h"
#include "Interface.h"
#include "PlayerFactory.h"
#include "ShowManager.h"
#include "TimelineController.h"
#include "zarn_core/ZarnEvent.h"
#include "zarn_core/ZarnEventCode.h"

#include <QString>
#include <QVariant>

#include <algorithm>
#include <iterator>

namespace zarn::qt {

namespace {

// The controller's edit and closing slot of each tool kind.
struct ToolSlots
{
    // The tool kind that keys this row. SlotsOf compares it with a tool code or with
    // ZarnEvent::code(), and the same code is used to look the kind up in tools_.
    char kind;
    // Member pointer that onEditButton calls to open the tool on an existing event of this kind.
    void (MusicalMainController::*edit)(cmn::ZarnEvent*);
    // Member pointer that OpenToolForCreate and OpenToolForEdit wrap in a closure for the kind's
    // connectClosing. Each target only calls tools_.Release for its kind.
    void (MusicalMainController::*closing)();
};

// One row per kind, ten in all. The Fermata code pairs with the Skip slots, so the skip button and
// skip edits open the Fermata tool. A new kind needs a row here and a kind that tools_.Find knows.
// Without either, opening its tool does nothing and says nothing.
const ToolSlots kToolSlots[] = {
    {codes::Vamp, &MusicalMainController::onVampEdit, &MusicalMainController::onVampToolClosing},
    {codes::Repeat, &MusicalMainController::onRepeatEdit, &MusicalMainController::onRepeatToolClosing},
    {codes::Cut, &MusicalMainController::onCutEdit, &MusicalMainController::onCutToolClosing},
    {codes::Transpose, &MusicalMainController::onTransposeEdit, &MusicalMainController::onTransposeToolClosing},
    {codes::TempoScale, &MusicalMainController::onTempoEdit, &MusicalMainController::onTempoToolClosing},
    {codes::Marker, &MusicalMainController::onMarkerEdit, &MusicalMainController::onMarkerToolClosing},
    {codes::Click, &MusicalMainController::onClickEdit, &MusicalMainController::onClickToolClosing},
    {codes::Fermata, &MusicalMainController::onSkipEdit, &MusicalMainController::onSkipToolClosing},
    {codes::Caesura, &MusicalMainController::onCaesuraEdit, &MusicalMainController::onCaesuraToolClosing},
    {codes::Osc, &MusicalMainController::onOscEdit, &MusicalMainController::onOscToolClosing},
};

// Linear search over the table, where the first row with a matching kind wins. An unknown kind
// gives nullptr, and every caller treats that as nothing to do.
const ToolSlots* SlotsOf(char kind)
{
    const auto found = std::find_if(std::begin(kToolSlots), std::end(kToolSlots),
                                    [kind](const ToolSlots& entry) { return entry.kind == kind; });
    // The pointer is into the static table, so it stays valid for the whole program and callers
    // never free it.
    return found == std::end(kToolSlots) ? nullptr : found;
}

const char* const kClickToolNoticeText =
    "While there is no audible click track present in Corvane, this feature changes the resolution of where "
    "you can place events in the timeline to allow for more precise editing. Be aware any edits made to the "
    "click in Corvane will affect the click track in Halvard.";

} // namespace

// --- wiring ---

void MusicalMainController::ConnectEditRelays()
{
    // These connections are not unique. A second call would deliver every timeline and edit-panel
    // signal twice, so this is meant to run once per controller pair.
    TimelineController* timeline = timelineController_.get();
    EditController* edit = editController_.get();
    connect(timeline, &TimelineController::EditSelectedSignal, this,
            &MusicalMainController::onZarnEditSelectedExternally);
    connect(timeline, &TimelineController::EditDoubleClickedSignal, this,
            &MusicalMainController::onEditDoubleClicked);
    connect(timeline, &TimelineController::EditDraggedSignal, this, &MusicalMainController::onZarnEditDragged);
    connect(edit, &EditController::EventItemChangedSignal, this, &MusicalMainController::onEventItemChanged);
    connect(edit, &EditController::MarkerItemChangedSignal, this, &MusicalMainController::onMarkerItemChanged);
    connect(edit, &EditController::EditButtonSignal, this, &MusicalMainController::onEditButton);
}

void MusicalMainController::ConnectToolSignals(QObject* window)
{
    // Unique connections let this run again for the same window without doubling any slot call.
    // This only works because every connection here is to a member slot and never to a lambda.
    const auto unique = Qt::UniqueConnection;
    if (editController_) {
        connect(this, &MusicalMainController::SignalAttaccaUpdate, editController_.get(),
                &EditController::TriggerAttaccaUpdate, unique);
        connect(editController_.get(), &EditController::AttaccaStateChanged, this,
                &MusicalMainController::onAttaccaStageChanged, unique);
    }
    // The window is a plain QObject whose signals are declared in QML, so the string form is used.
    // A signature that differs from the QML signal fails at run time with a Qt warning, not at
    // compile time.
    connect(window, SIGNAL(caesuraButtonPressed(int)), this, SLOT(onCaesuraButton(int)), unique);
    connect(window, SIGNAL(markerButtonPressed(int)), this, SLOT(onMarkerButton(int)), unique);
    connect(window, SIGNAL(skipButtonPressed(int,int)), this, SLOT(onSkipButton(int,int)), unique);
    connect(window, SIGNAL(vampButtonPressed(int,int)), this, SLOT(onVampButton(int,int)), unique);
    connect(window, SIGNAL(cutButtonPressed(int,int)), this, SLOT(onCutButton(int,int)), unique);
    connect(window, SIGNAL(transposeButtonPressed(int,int)), this, SLOT(onTransposeButton(int,int)), unique);
    connect(window, SIGNAL(tempoButtonPressed(int,int)), this, SLOT(onTempoButton(int,int)), unique);
    connect(window, SIGNAL(repeatButtonPressed(int,int)), this, SLOT(onRepeatButton(int,int)), unique);
    connect(window, SIGNAL(clickButtonPressed(int,int)), this, SLOT(onClickButton(int,int)), unique);
    // Without enableOsc the OSC button's signal reaches nothing. The Osc row in kToolSlots can
    // still be reached by editing an existing Osc event.
    if (profile_->enableOsc)
        connect(window, SIGNAL(oscButtonPressed(int)), this, SLOT(onOscButton(int)), unique);
}

// --- opening and closing tools ---

EventToolContext MusicalMainController::ToolContext() const
{
    // Every new tool gets the same engine, player, edit controller and QML root. The open
    // functions check that each of these is set before they ask for a context.
    return {engine_, player_, editController_.get(), qmlObject_.data()};
}

void MusicalMainController::OpenToolForCreate(char kind, int startTick, int endTick)
{
    // The lambda captures by reference because Guard runs it before OpenToolForCreate returns.
    FatalError::Guard([&] {
        const EventToolKind* row = tools_.Find(kind);
        const ToolSlots* entry = SlotsOf(kind);
        // Any missing piece ends the request quietly: no tool is opened and nothing is shown.
        if (!row || !entry || !player_ || !editController_ || !qmlObject_)
            return;
        // The set hands back the tool for this kind, and the row's own functions then open and
        // wire it, in this order.
        EditToolController* tool = tools_.Replace(*row, ToolContext());
        row->openForCreate(*tool, *player_, startTick, endTick);
        tool->ConnectToolSignals();
        // Only kinds whose row asks for it refresh the edit panel while a new event is being set
        // up. When an existing event is edited, the refresh is always connected.
        if (row->refreshesOnCreate)
            connect(tool, &EditToolController::valuesUpdated, this, &MusicalMainController::onEditValueUpdated);
        // The member pointer is copied into the closure, so the table entry is not read again when
        // the window closes.
        row->connectClosing(*tool, this, [this, closing = entry->closing] { (this->*closing)(); });
        // Only a click tool opened for a new click explains itself.
        if (kind == codes::Click)
            ShowClickToolNotice();
    });
}

// Same sequence as OpenToolForCreate, but it opens on an existing event and skips the click
// notice. A null event is ignored.
void MusicalMainController::OpenToolForEdit(char kind, cmn::ZarnEvent* zarnEvent)
{
    FatalError::Guard([&] {
        const EventToolKind* row = tools_.Find(kind);
        const ToolSlots* entry = SlotsOf(kind);
        if (!zarnEvent || !row || !entry || !player_ || !editController_ || !qmlObject_)
            return;
        EditToolController* tool = tools_.Replace(*row, ToolContext());
        row->openForEdit(*tool, *player_, zarnEvent);
        tool->ConnectToolSignals();
        connect(tool, &EditToolController::valuesUpdated, this, &MusicalMainController::onEditValueUpdated);
        row->connectClosing(*tool, this, [this, closing = entry->closing] { (this->*closing)(); });
    });
}

void MusicalMainController::ShowClickToolNotice()
{
    // The profile can turn the notice off entirely, before any per-user setting is looked at.
    if (profile_->hideClickToolNotice)
        return;
    // Asked here rather than left to the dialog: a notice that will not show must not wait in
    // line behind a message on screen and come to nothing later.
    if (generalSettings_ && !generalSettings_->GetShowDialog(QString::fromLatin1(kClickToolNoticeKey)))
        return;
    // The title uses the profile's display name, so the same notice reads correctly under each
    // product profile.
    const std::string title = "About Click in " + profile_->displayName.toStdString();
    // The factory is passed rather than a dialog, so the DialogController is built only when the
    // queue reaches it.
    dialogs_.Show([this, title] {
        return std::make_unique<DialogController>(kClickToolNoticeText, title, DialogController::Information,
                                                  qmlObject_.data(), engine_, generalSettings_, true,
                                                  kClickToolNoticeKey, false, false, false, "Acknowledge");
    });
}

// Caesura, marker and OSC tools mark a single point, so start and end are the same tick.
void MusicalMainController::onCaesuraButton(int tick)
{
    OpenToolForCreate(codes::Caesura, tick, tick);
}

void MusicalMainController::onMarkerButton(int tick)
{
    OpenToolForCreate(codes::Marker, tick, tick);
}

void MusicalMainController::onOscButton(int startTick)
{
    OpenToolForCreate(codes::Osc, startTick, startTick);
}

// The range buttons pass the timeline selection through unchanged. Any clamping is left to the
// tool.
void MusicalMainController::onClickButton(int startTick, int endTick)
{
    OpenToolForCreate(codes::Click, startTick, endTick);
}

void MusicalMainController::onCutButton(int startTick, int endTick)
{
    OpenToolForCreate(codes::Cut, startTick, endTick);
}

void MusicalMainController::onRepeatButton(int startTick, int endTick)
{
    OpenToolForCreate(codes::Repeat, startTick, endTick);
}

void MusicalMainController::onSkipButton(int startTick, int endTick)
{
    // The skip button opens the Fermata kind, which the table pairs with the Skip slots.
    OpenToolForCreate(codes::Fermata, startTick, endTick);
}

void MusicalMainController::onTempoButton(int startTick, int endTick)
{
    OpenToolForCreate(codes::TempoScale, startTick, endTick);
}

void MusicalMainController::onTransposeButton(int startTick, int endTick)
{
    OpenToolForCreate(codes::Transpose, startTick, endTick);
}

void MusicalMainController::onVampButton(int startTick, int endTick)
{
    OpenToolForCreate(codes::Vamp, startTick, endTick);
}

// The edit handlers below are reached through kToolSlots from onEditButton, and each one only
// names its kind.
void MusicalMainController::onCaesuraEdit(cmn::ZarnEvent* zarnEvent)
{
    OpenToolForEdit(codes::Caesura, zarnEvent);
}

void MusicalMainController::onClickEdit(cmn::ZarnEvent* zarnEvent)
{
    OpenToolForEdit(codes::Click, zarnEvent);
}

void MusicalMainController::onCutEdit(cmn::ZarnEvent* zarnEvent)
{
    OpenToolForEdit(codes::Cut, zarnEvent);
}

void MusicalMainController::onMarkerEdit(cmn::ZarnEvent* zarnEvent)
{
    OpenToolForEdit(codes::Marker, zarnEvent);
}

void MusicalMainController::onOscEdit(cmn::ZarnEvent* zarnEvent)
{
    OpenToolForEdit(codes::Osc, zarnEvent);
}

void MusicalMainController::onRepeatEdit(cmn::ZarnEvent* zarnEvent)
{
    OpenToolForEdit(codes::Repeat, zarnEvent);
}

void MusicalMainController::onSkipEdit(cmn::ZarnEvent* zarnEvent)
{
    // Skip edits open the Fermata tool, to match the skip button.
    OpenToolForEdit(codes::Fermata, zarnEvent);
}

void MusicalMainController::onTempoEdit(cmn::ZarnEvent* zarnEvent)
{
    OpenToolForEdit(codes::TempoScale, zarnEvent);
}

void MusicalMainController::onTransposeEdit(cmn::ZarnEvent* zarnEvent)
{
    OpenToolForEdit(codes::Transpose, zarnEvent);
}

void MusicalMainController::onVampEdit(cmn::ZarnEvent* zarnEvent)
{
    OpenToolForEdit(codes::Vamp, zarnEvent);
}

// A tool hears that its window closed while the window is still emitting: the set lets it go
// with deleteLater.
void MusicalMainController::onCaesuraToolClosing()
{
    // The release is by kind, so only that kind's current tool is let go.
    tools_.Release(codes::Caesura);
}

void MusicalMainController::onClickToolClosing()
{
    tools_.Release(codes::Click);
}

void MusicalMainController::onCutToolClosing()
{
    tools_.Release(codes::Cut);
}

void MusicalMainController::onMarkerToolClosing()
{
    tools_.Release(codes::Marker);
}

void MusicalMainController::onOscToolClosing()
{
    tools_.Release(codes::Osc);
}

void MusicalMainController::onRepeatToolClosing()
{
    tools_.Release(codes::Repeat);
}

void MusicalMainController::onSkipToolClosing()
{
    // Releases the Fermata kind, which the skip tool was opened under.
    tools_.Release(codes::Fermata);
}

void MusicalMainController::onTempoToolClosing()
{
    tools_.Release(codes::TempoScale);
}

void MusicalMainController::onTransposeToolClosing()
{
    tools_.Release(codes::Transpose);
}

void MusicalMainController::onVampToolClosing()
{
    tools_.Release(codes::Vamp);
}

void MusicalMainController::onEditButton(cmn::ZarnEvent* zarnEvent)
{
    // A null event, such as a double click with nothing selected, opens nothing.
    if (!zarnEvent)
        return;
    // The event's own code picks the edit slot. A code with no row in the table is ignored without
    // a message.
    if (const ToolSlots* entry = SlotsOf(zarnEvent->code()))
        (this->*entry->edit)(zarnEvent);
}

void MusicalMainController::onEditDoubleClicked()
{
    // The model's selected event may be null, and onEditButton handles that case.
    if (editController_ && editModel_)
        onEditButton(editModel_->selectedEvent);
}

void MusicalMainController::onEditValueUpdated()
{
    // Refreshing after a tool changes values goes through Guard, so an exception ends in
    // FatalError's handling and never escapes into the signal emit.
    FatalError::Guard([&] {
        if (editController_)
            editController_->RefreshAfterEdit({});
    });
}

// --- selection, drag, select-all, attacca ---

void MusicalMainController::onEventItemChanged(EventInfoItem item)
{
    FatalError::Guard([&] {
        if (!timelineController_ || !editController_)
            return;
        // Picking a row in one list selects the item on the timeline and clears the other list.
        // That way at most one list shows a selection.
        timelineController_->SelectEventItem(item);
        editController_->ClearMarkerListSelection();
    });
}

void MusicalMainController::onMarkerItemChanged(MarkerInfoItem item)
{
    FatalError::Guard([&] {
        if (!timelineController_ || !editController_)
            return;
        timelineController_->SelectMarkerItem(item);
        editController_->ClearEventListSelection();
    });
}

void MusicalMainController::onZarnEditSelectedExternally(const cmn::ZarnEvent* zarnEvent)
{
    FatalError::Guard([&] {
        if (!editController_)
            return;
        // There are three cases: nothing selected clears both lists, a marker goes to the marker
        // list, and any other code goes to the event list.
        if (!zarnEvent) {
            // Nothing selected on the timeline: no row is either.
            editController_->ClearEventListSelection();
            editController_->ClearMarkerListSelection();
        } else if (zarnEvent->code() == codes::Marker) {
            editController_->ClearEventListSelection();
            editController_->onZarnMarkerSelectedExternally(*zarnEvent);
        } else {
            editController_->ClearMarkerListSelection();
            editController_->onZarnEditSelectedExternally(*zarnEvent);
        }
    });
}

void MusicalMainController::onZarnEditDragged(const cmn::ZarnEvent* zarnEvent, int start, int end,
                                              bool adjustLeft, bool adjustRight)
{
    FatalError::Guard([&] {
        if (!zarnEvent || !player_ || !showManager_ || !editController_)
            return;
        // The drag is limited by the current song's start tick and length, looked up by the
        // player's current song number.
        const std::string song = player_->GetCurrentSongNumber();
        // Both values are narrowed to 32-bit signed integers, to match the tick arguments that
        // ClampDraggedSpan takes.
        const auto songStart = static_cast<std::int32_t>(showManager_->GetSongStartTickIndex(song));
        const auto songLength = static_cast<std::int32_t>(showManager_->GetSongLength(song));
        // Only the clamped start and end reach the edit controller. The adjustLeft and adjustRight
        // flags pass through unchanged.
        const DraggedSpan span = ClampDraggedSpan(start, end, adjustLeft, adjustRight, songStart, songLength);
        editController_->onZarnMoveEvent(*zarnEvent, span.start, span.end, adjustLeft, adjustRight);
        // The panel is refreshed the same way a tool's value change refreshes it.
        onEditValueUpdated();
    });
}

void MusicalMainController::onSelectAllRequested_()
{
    FatalError::Guard([&] {
        if (!player_ || !qmlObject_)
            return;
        // Select all spans the current song's audio, from its first to its last tick, not the
        // whole show.
        const uint first = player_->GetSongAudioStartTick(player_->GetCurrentSongNumber());
        const uint last = player_->GetSongAudioEndTick(player_->GetCurrentSongNumber());
        // The QML functions are called by name. If one is missing, Qt only logs a warning and the
        // selection stays as it was.
        QMetaObject::invokeMethod(qmlObject_, "setSelectionStart", Q_ARG(QVariant, QVariant(first)));
        QMetaObject::invokeMethod(qmlObject_, "setSelectionEnd", Q_ARG(QVariant, QVariant(last)));
    });
}

void MusicalMainController::onAttaccaStageChanged(std::string songNum, UInt8 state)
{
    FatalError::Guard([&] {
        if (!player_)
            return;
        // The player gets the new state before the log is marked modified, so the next save or
        // share writes the new attacca.
        player_->SetAttacca(songNum, state);
        // A changed attacca is an edit of the log like any other: it needs saving and sharing.
        if (editController_)
            editController_->MarkChangeLogModified();
    });
}

} // namespace zarn::qt
