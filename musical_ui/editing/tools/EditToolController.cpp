/*
 * Shared base of the event tools. Construction reads the current song number, its bars and beats,
 * and its start tick from the engine into a bar list model. The window's bar and beat pickers are
 * filled from that model, and each picker change updates the suggested event id before calling the
 * tool's UpdateToolValues hook. Create and move steps check with SongUnchanged that the engine is
 * still on that song, turn the picked bar and beat into ticks, and pass events to the edit
 * controller through wrappers that turn exceptions into debug lines and false. An edit works on
 * rememberedEvent_, a copy taken when the window opens.
 */
#include "EditToolController.h"

#include "EditController.h"
#include "InShift.h"
#include "zarn_core/CopyZarnEvent.h"

#include <QDebug>
#include <QUrl>
#include <QVariantList>

#include <algorithm>
#include <iostream>
#include <limits>

namespace zarn::qt {

namespace {

// ToolWindowUrl puts the window's file name after this qrc folder.
const char* const kToolWindowFolder = "qrc:/qt/qml/com/lanternhillstudios/musical_ui/qml/";

// SongUnchanged shows this when a create or move is refused.
const char* const kSongChangedText = "The song changed while this tool was open; nothing was changed.";
const char* const kEditFailedTitle = "Edit Failed";

QVariantList AsVariantList(const QVariant& beats)
{
    // The model hands out beats as a QVariant holding QList<uint>, while the QML pickers take a
    // QVariantList; a variant that holds no such list converts to an empty one.
    QVariantList list;
    for (uint beat : beats.value<QList<uint>>())
        list.append(beat);
    return list;
}

// The last position of `beat` in the list, 0 when the list does not hold it.
int LastPositionOf(const QVariantList& beats, std::int32_t beat)
{
    // Searching from the end picks the last match: in the list {3, 4, 3}, beat 3 gives position 2.
    // A miss gives 0, the same as a match at the front.
    for (int i = static_cast<int>(beats.size()) - 1; i >= 0; --i) {
        if (beats.at(i).toLongLong() == beat)
            return i;
    }
    return 0;
}

// Past the first row a row starts at its bar's first beat, so the position is the beat less one.
int PositionOfBeat(std::int32_t beat)
{
    // Beat 1 gives 0 and beat 3 gives 2; beat 0 or a negative beat is clamped to 0.
    return std::max(0, beat - 1);
}

int AsSliderEnd(std::uint32_t ticks)
{
    // Slider properties are int: 3,000,000,000 ticks clamp to 2147483647 instead of wrapping
    // negative.
    return static_cast<int>(std::min<std::uint32_t>(ticks, std::numeric_limits<int>::max()));
}

} // namespace

EditToolController::EditToolController(QQmlEngine* engine, const QUrl& url, EditController* editController,
                                       std::shared_ptr<Interface>&& engineHandle, char kind, QObject* parent,
                                       bool barsBeatsFlag)
    : QmlController(engine, url, parent, true, {}), kind_(kind), engineHandle_(std::move(engineHandle)),
      editController_(editController)
{
    // Stays 0 when there is no engine handle.
    std::uint32_t startTick = 0;
    if (engineHandle_) {
        try {
            // Recorded so that SongUnchanged can refuse edits after the engine has switched songs.
            songNumber_ = engineHandle_->GetCurrentSongNumber();
            const auto sequence = engineHandle_->GetBarsBeats(songNumber_, barsBeatsFlag);
            startTick = engineHandle_->GetCurrentStartTickIndex();
            barListModel_ = std::make_shared<BarListModel>(this, &sequence, startTick);
        } catch (const std::exception& e) {
            // The pickers stay empty; the window can still be closed.
            LogFailure("Error:", e);
        }
    }
    // With no engine, or after a failed query, the tool still gets a model, one with no rows, so
    // the pickers have an object to bind to.
    if (!barListModel_)
        barListModel_ = std::make_shared<BarListModel>(this);

    if (qmlObject_) {
        // A change to either in picker goes to the same handler.
        connect(qmlObject_, SIGNAL(inBarChanged()), this, SLOT(inBarBeatChanged_()));
        connect(qmlObject_, SIGNAL(inBeatChanged()), this, SLOT(inBarBeatChanged_()));
    }
}

EditToolController::EditToolController(const EditToolController& other, const QUrl& url, bool barsBeatsFlag)
    : EditToolController(other.engine_, url, other.editController_, std::shared_ptr<Interface>(other.engineHandle_),
                         other.kind_, nullptr, barsBeatsFlag)
{
}

EditToolController::EditToolController(EditToolController&& other, const QUrl& url, bool barsBeatsFlag)
    : EditToolController(other.engine_, url, other.editController_, std::move(other.engineHandle_), other.kind_,
                         nullptr, barsBeatsFlag)
{
}

EditToolController::~EditToolController()
{
    // The model goes before the Qt children would take it, and before the engine.
    barListModel_.reset();
    // The engine handle is released after the model.
    engineHandle_.reset();
}

// The default has no values that depend on position.
void EditToolController::UpdateToolValues()
{
}

bool EditToolController::AddEvent(const cmn::ZarnEvent& event)
{
    // Each wrapper below does nothing and returns false without an edit controller; otherwise it
    // forwards the call and catches std::exception.
    if (!editController_)
        return false;
    try {
        editController_->onZarnMakeEvent(event);
        return true;
    } catch (const std::exception& e) {
        qDebug() << "Error adding event:" << e.what();
        return false;
    }
}

bool EditToolController::EditStartEndValues(const cmn::ZarnEvent& event, const unsigned& start, const unsigned& end)
{
    if (!editController_)
        return false;
    try {
        editController_->onZarnEditEventStartEndValues(event, start, end);
        return true;
    } catch (const std::exception& e) {
        qDebug() << "Error editing event:" << e.what();
        return false;
    }
}

bool EditToolController::EditStringValue(const cmn::ZarnEvent& event, const std::string& value)
{
    if (!editController_)
        return false;
    try {
        editController_->onZarnEditEventStringValues(event, value);
        return true;
    } catch (const std::exception& e) {
        qDebug() << "Error editing event:" << e.what();
        return false;
    }
}

bool EditToolController::EditIntValue(const cmn::ZarnEvent& event, const int& value)
{
    if (!editController_)
        return false;
    try {
        editController_->onZarnEditEventIntValues(event, value);
        return true;
    } catch (const std::exception& e) {
        qDebug() << "Error editing event:" << e.what();
        return false;
    }
}

bool EditToolController::EditFloatValue(const cmn::ZarnEvent& event, const float& value)
{
    if (!editController_)
        return false;
    try {
        editController_->onZarnEditEventFloatValues(event, value);
        return true;
    } catch (const std::exception& e) {
        qDebug() << "Error editing event:" << e.what();
        return false;
    }
}

bool EditToolController::EditSfxPropertyValues(const cmn::ZarnEvent& event, const CL::SfxProperties& properties)
{
    if (!editController_)
        return false;
    try {
        editController_->EditEventSFXPropertyValues(event, properties);
        return true;
    } catch (const std::exception& e) {
        qDebug() << "Error editing event: " << e.what();
        return false;
    }
}

bool EditToolController::EditOscPropertyValues(const cmn::ZarnEvent& event, const CL::OscProperties& properties)
{
    if (!editController_)
        return false;
    try {
        editController_->EditEventOscPropertyValues(event, properties);
        return true;
    } catch (const std::exception& e) {
        qDebug() << "Error editing event: " << e.what();
        return false;
    }
}

// A linear scan that compares the bar text of each row; when a bar text repeats, the first row
// wins.
int EditToolController::FindBarRow(const TL::BarsBeats& position) const
{
    if (!barListModel_)
        return -1;
    const QString bar = QString::fromStdString(position.bar_number());
    const int rows = barListModel_->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (barListModel_->data(barListModel_->index(row), BarListModel::BarRole).toString() == bar)
            return row;
    }
    return -1;
}

QUrl EditToolController::ToolWindowUrl(const char* fileName)
{
    return QUrl(QLatin1String(kToolWindowFolder) + QLatin1String(fileName));
}

QObject* EditToolController::ConnectBeatListRequests(bool withOut)
{
    // The panel is found by objectName anywhere under the window's root object.
    QObject* panel = FindInWindow("barAndBeatPanel");
    if (!panel)
        return nullptr;
    connect(panel, SIGNAL(inBeatInputUpdateRequest(QVariant)), this, SLOT(onInBeatInputUpdateRequest(QVariant)));
    if (withOut)
        connect(panel, SIGNAL(outBeatInputUpdateRequest(QVariant)), this, SLOT(onOutBeatInputUpdateRequest(QVariant)));
    return panel;
}

QObject* EditToolController::FindInWindow(const char* name) const
{
    // findChild searches recursively by default, so nested pickers are found.
    return qmlObject_ ? qmlObject_->findChild<QObject*>(QLatin1String(name)) : nullptr;
}

void EditToolController::SetBarPickers(const TL::BarsBeats& in, const TL::BarsBeats& out)
{
    // Both bar pickers share the one model object, wrapped as a QObject pointer for QML.
    const QVariant model = QVariant::fromValue(static_cast<QObject*>(barListModel_.get()));
    if (QObject* inBar = FindInWindow("inBarInput")) {
        inBar->setProperty("model", model);
        // A bar that no row shows puts the picker on row 0.
        inBar->setProperty("currentIndex", std::max(0, FindBarRow(in)));
    }
    if (QObject* outBar = FindInWindow("outBarInput")) {
        outBar->setProperty("model", model);
        outBar->setProperty("currentIndex", std::max(0, FindBarRow(out)));
    }
}

void EditToolController::SetBeatPickers(const TL::BarsBeats& in, const TL::BarsBeats& out)
{
    QObject* inBeat = FindInWindow("inBeatInput");
    QObject* outBeat = FindInWindow("outBeatInput");
    // A picker that is missing from the window is skipped.
    auto place = [](QObject* picker, const QVariantList& beats, int position) {
        if (!picker)
            return;
        picker->setProperty("model", beats);
        picker->setProperty("currentIndex", position);
    };

    // Without rows there are no beats to offer, not even those of a first row.
    if (!barListModel_ || barListModel_->rowCount() == 0) {
        // Index -1 leaves an empty picker with nothing selected.
        place(inBeat, {}, -1);
        place(outBeat, {}, -1);
        return;
    }

    const int a = FindBarRow(in);
    const int b = FindBarRow(out);
    const auto beatsOf = [this](int row) { return AsVariantList(barListModel_->getBeats(row)); };

    // If the in bar is not found, both beat pickers show the first row's beats at index 0,
    // whatever the out position is.
    if (a < 0) {
        const QVariantList first = beatsOf(0);
        place(inBeat, first, 0);
        place(outBeat, first, 0);
        return;
    }
    // For example, if the first row offers beats {3, 4} and the in beat is 4, the lookup gives
    // position 1, where counting would give 3.
    if (a == 0) {
        // The first row may begin inside its bar: look the beat number up instead of counting.
        const QVariantList first = beatsOf(0);
        place(inBeat, first, LastPositionOf(first, in.beat()));
        // An out bar on a later row starts at beat 1, so counting works for it.
        if (b > 0)
            place(outBeat, beatsOf(b), PositionOfBeat(out.beat()));
        else
            place(outBeat, first, LastPositionOf(first, out.beat()));
        return;
    }
    place(inBeat, beatsOf(a), PositionOfBeat(in.beat()));
    // This also covers b == -1: an out bar that is missing or earlier copies the in picker's list
    // and index.
    if (b < a) {
        if (inBeat && outBeat) {
            outBeat->setProperty("model", inBeat->property("model"));
            outBeat->setProperty("currentIndex", inBeat->property("currentIndex"));
        }
    } else {
        place(outBeat, beatsOf(b), PositionOfBeat(out.beat()));
    }
}

void EditToolController::SetPickers(const TL::BarsBeats& in, const TL::BarsBeats& out)
{
    // Bars go first: the beat lists are chosen by the row of each bar, and a beat index set
    // against an old list could fall outside it.
    SetBarPickers(in, out);
    SetBeatPickers(in, out);
}

void EditToolController::SetIntValue(int value)
{
    if (!qmlObject_)
        return;
    qmlObject_->setProperty("intValue", value);
    // The same number is written to both properties the window reads.
    qmlObject_->setProperty("value", value);
}

void EditToolController::SetStrValue(const std::string& text)
{
    if (qmlObject_)
        qmlObject_->setProperty("strValue", QString::fromStdString(text));
}

void EditToolController::SetInShiftMin(unsigned minStartTick)
{
    if (!qmlObject_)
        return;
    std::int32_t shiftMin = 0;
    if (barListModel_) {
        // The front bar's row in the model, used to check that the front beat is really one of
        // that bar's beats.
        const qsizetype row = barListModel_->bars.indexOf(barListModel_->frontBar);
        // An earliest tick before the front beat leaves the whole beat open: 0, not negative.
        if (!barListModel_->frontBar.isEmpty() && row >= 0 && row < barListModel_->barBeats.size()
            && barListModel_->barBeats.at(row).contains(static_cast<uint>(barListModel_->frontBeat))
            && minStartTick > barListModel_->frontTick) {
            // For example, a front tick of 960 and a minStartTick of 1200 give a lower end of 240.
            shiftMin = static_cast<std::int32_t>(static_cast<std::uint32_t>(minStartTick) - barListModel_->frontTick);
        }
    }
    // This is 0 when there is no model, no front bar, or no earliest tick past the front beat.
    qmlObject_->setProperty("inShiftMin", shiftMin);
}

std::uint32_t EditToolController::PickedTick(const QString& bar, int beat) const
{
    if (!barListModel_)
        return 0;
    // A bar and beat the model cannot convert give 0 through QVariant::toUInt.
    return barListModel_->getTime(bar.toStdString(), beat).toUInt();
}

std::uint32_t EditToolController::RaisedToStart(std::uint32_t tick) const
{
    if (!engineHandle_)
        return tick;
    // For example, with a start tick of 480, a pick at tick 0 becomes 480; without an engine the
    // tick passes through unchanged.
    return std::max(tick, engineHandle_->GetCurrentStartTickIndex());
}

std::string EditToolController::ShownEventId() const
{
    // Empty without a window.
    return qmlObject_ ? qmlObject_->property("eventId").toString().toStdString() : std::string();
}

void EditToolController::RememberEvent(const cmn::ZarnEvent& event)
{
    // Replaces any earlier copy, so later edits work on the copy rather than on the engine's
    // object.
    rememberedEvent_ = CL::CopyZarnEvent(event);
}

bool EditToolController::SongUnchanged()
{
    // With no engine handle there is nothing to compare against, so the song counts as unchanged.
    if (!engineHandle_ || engineHandle_->GetCurrentSongNumber() == songNumber_)
        return true;
    // The error is raised through the edit controller's signal when there is one, otherwise
    // through the tool's own.
    if (editController_)
        emit editController_->error(kSongChangedText, kEditFailedTitle);
    else
        emit error(kSongChangedText, kEditFailedTitle);
    return false;
}

void EditToolController::LogFailure(const char* what, const std::exception& e)
{
    qDebug() << what << e.what();
}

void EditToolController::onInBeatInputUpdateRequest(QVariant index)
{
    try {
        // The index is a bar row sent by the panel; that row's beats become the in beat picker's
        // list. Exceptions end in the log because the call comes from QML.
        if (QObject* picker = FindInWindow("inBeatInput"))
            picker->setProperty("model", AsVariantList(barListModel_->getBeats(index.toInt())));
    } catch (const std::exception& e) {
        LogFailure("Error:", e);
    }
}

void EditToolController::onOutBeatInputUpdateRequest(QVariant index)
{
    try {
        // The same as the in side, for the out beat picker.
        if (QObject* picker = FindInWindow("outBeatInput"))
            picker->setProperty("model", AsVariantList(barListModel_->getBeats(index.toInt())));
    } catch (const std::exception& e) {
        LogFailure("Error:", e);
    }
}

void EditToolController::inBarBeatChanged_()
{
    try {
        QObject* barPicker = FindInWindow("inBarInput");
        QObject* beatPicker = FindInWindow("inBeatInput");
        if (!barPicker || !beatPicker || !barListModel_)
            return;
        // The pickers pass through incomplete states while they are set up: ignore those.
        if (barPicker->property("displayText").toString().isEmpty())
            return;
        // The bar picker's index is a model row, and the beat picker's index is a position within
        // that row's beat list.
        const int row = barPicker->property("currentIndex").toInt();
        const int position = beatPicker->property("currentIndex").toInt();
        if (row < 0 || position < 0 || row >= barListModel_->rowCount())
            return;
        // The beat number is read from the row's list at the picked position, not taken from the
        // index itself.
        const QString bar = barListModel_->bars.at(row);
        const auto beats = barListModel_->getBeats(row).value<QList<uint>>();
        if (position >= beats.size())
            return;
        const std::uint32_t tick = PickedTick(bar, static_cast<int>(beats.at(position)));

        // Only while creating: in an edit, isEdit is already true, so the event keeps its own id.
        if (!qmlObject_->property("isEdit").toBool() && engineHandle_) {
            // The id names the picked position, even where the event will be raised to the start.
            if (CL::Editor* editor = engineHandle_->GetChangeLogEditor()) {
                qmlObject_->setProperty("eventId",
                                        QString::fromStdString(editor->GetSuggestedEventIdAtTick(tick, kind_)));
            }
        }
        // Runs after every accepted picker change, for both create and edit.
        UpdateToolValues();
    } catch (const std::exception& e) {
        std::cout << "Error: " << e.what() << "\n";
    }
}

// The shared steps run inside the tools' slots, called from the window: nothing may leave them.

void EditToolController::OpenRangeForCreate(const TL::BarsBeats& start, const TL::BarsBeats& end)
{
    if (!qmlObject_)
        return;
    try {
        // Pickers first, then the value hook, then the window is shown, so it opens on a full
        // range.
        SetPickers(start, end);
        // Null marks a new event, so the default hook leaves the window's own value in place.
        ShowOpeningValue(nullptr);
        qmlObject_->setProperty("visible", true);
    } catch (const std::exception& e) {
        LogFailure("Error:", e);
    }
}

void EditToolController::ChangeRange(const QVariant& startBar, const QVariant& startBeat, const QVariant& endBar,
                                     const QVariant& endBeat)
{
    // A null value means that only the two ends change.
    MoveRange(startBar.toString(), startBeat.toInt(), endBar.toString(), endBeat.toInt(), nullptr);
}

void EditToolController::ChangeRangeAndValue(const QString& startBar, int startBeat, const QString& endBar,
                                             int endBeat, int value)
{
    // The pointer to the local value is used only during this call.
    MoveRange(startBar, startBeat, endBar, endBeat, &value);
}

void EditToolController::MoveRange(const QString& startBar, int startBeat, const QString& endBar, int endBeat,
                                   const int* value)
{
    try {
        // Only edits move: a tool opened for create has no remembered event.
        if (!rememberedEvent_ || !SongUnchanged())
            return;
        // Only the start is raised to the song's start tick; the end is passed as picked.
        const std::uint32_t start = RaisedToStart(PickedTick(startBar, startBeat));
        const std::uint32_t end = PickedTick(endBar, endBeat);
        {
            // The value is set whatever became of the move: the window showed both as one
            // change, and they undo as one.
            const EditController::OneStep step(editController_);
            EditStartEndValues(*rememberedEvent_, start, end);
            if (value)
                EditRangeValue(*rememberedEvent_, *value);
        }
        // This is emitted once the step's scope has closed, even when the wrappers returned false.
        emit valuesUpdated();
    } catch (const std::exception& e) {
        LogFailure("Error editing event:", e);
    }
}

void EditToolController::OpenRangeForEdit(const cmn::ZarnEvent* event)
{
    // The engine is needed to turn the event's ticks into positions.
    if (!qmlObject_ || !event || !engineHandle_)
        return;
    try {
        // Copied first: the engine's object may move within its log before OK, or go.
        RememberEvent(*event);
        // Before the pickers move, so their changes leave the event's id alone.
        qmlObject_->setProperty("isEdit", true);
        // A virtual hook: the click tool places these on the song's own beats.
        const TL::BarsBeats start = PositionOfTick(event->start());
        const TL::BarsBeats end = PositionOfTick(event->end());
        SetPickers(start, end);
        ShowOpeningValue(event);
        // Set after the pickers have moved, so the window shows the edited event's own id.
        qmlObject_->setProperty("eventId", QString::fromStdString(event->EventId()));
        qmlObject_->setProperty("visible", true);
    } catch (const std::exception& e) {
        LogFailure("Error editing event:", e);
    }
}

TL::BarsBeats EditToolController::PositionOfTick(std::uint32_t tick)
{
    // By default the position is the one the engine gives for the tick.
    return engineHandle_->GetBarBeatByTick(tick);
}

void EditToolController::ShowOpeningValue(const cmn::ZarnEvent* edited)
{
    // For a new event nothing is set, so the window keeps its own value.
    if (edited)
        SetIntValue(edited->int_value());
}

bool EditToolController::EditRangeValue(const cmn::ZarnEvent& event, int value)
{
    // Tools with other kinds of value override this.
    return EditIntValue(event, value);
}

void EditToolController::ShowShiftOfPickedBeat()
{
    if (!qmlObject_ || !barListModel_)
        return;
    const PickedInBeat picked = ReadPickedInBeat(qmlObject_, *barListModel_);
    // Stale beats leave the slider as it is until the beat picker catches up.
    if (picked.state == PickedInBeat::State::StaleBeats)
        return;
    if (picked.state == PickedInBeat::State::None) {
        qmlObject_->setProperty("inShiftEnabled", false);
        return;
    }
    // Without an engine the upper end is 0, so the slider is turned off.
    const std::uint32_t max = engineHandle_ ? engineHandle_->GetAvailableShiftAfterBarBeat(picked.tick, true) : 0;
    qmlObject_->setProperty("inShiftMax", AsSliderEnd(max));
    qmlObject_->setProperty("inShiftEnabled", max != 0);
    // A new beat starts at its lowest shift; the slider's lower end first, since the slider
    // holds its value inside its range.
    const std::int32_t floor =
        InShiftFloor(*barListModel_, picked.bar, picked.beat, static_cast<std::uint32_t>(minStartTick_));
    qmlObject_->setProperty("inShiftMin", floor);
    qmlObject_->setProperty("inShift", floor);
}

void EditToolController::OpenShiftForCreate(const TL::BarsBeats& position, std::uint32_t minStartTick)
{
    // Stored before the window check so that later ShowShiftOfPickedBeat calls use it.
    minStartTick_ = static_cast<std::int32_t>(minStartTick);
    if (!qmlObject_)
        return;
    try {
        // A point event puts both sides on the same position.
        SetPickers(position, position);
        SetInShiftMin(minStartTick);
        // The tool's values are filled before the window is shown.
        UpdateToolValues();
        qmlObject_->setProperty("visible", true);
    } catch (const std::exception& e) {
        LogFailure("Error:", e);
    }
}

std::uint32_t EditToolController::PickBeatOf(const cmn::ZarnEvent& event)
{
    // The position of the beat at or before the event's start, as the engine gives it.
    const TL::BarsBeats position = engineHandle_->GetBarBeatLeftByTick(event.start());
    SetPickers(position, position);
    UpdateToolValues();
    // The beat's tick lets the caller pass it to ShowShiftAfterBeat.
    return position.tick();
}

void EditToolController::ShowShiftAfterBeat(std::uint32_t beatTick, std::uint32_t tick)
{
    const std::uint32_t max = engineHandle_->GetAvailableShiftAfterBarBeat(beatTick, true);
    qmlObject_->setProperty("inShiftMax", AsSliderEnd(max));
    // For example, a beat at 960 and an event at 1200 set the slider to 240.
    qmlObject_->setProperty("inShift", static_cast<float>(tick - beatTick));
}

std::uint32_t EditToolController::NewShiftedTick(const QString& bar, int beat, double shift) const
{
    std::uint32_t tick = PickedTick(bar, beat);
    if (barListModel_)
        tick = std::max(tick, barListModel_->frontTick);
    return ShiftedTick(tick, shift);
}

std::uint32_t EditToolController::MovedShiftedTick(const QString& bar, int beat, double shift) const
{
    // Here the raise comes after the shift, so a shift past the start tick is kept as it is.
    return RaisedToStart(ShiftedTick(PickedTick(bar, beat), shift));
}

} // namespace zarn::qt
