/*
 * Drives the timeline's QML rows and their event items. Construction connects scale, click and
 * view-start signals, fetches the row objects by property and makes the bar-and-beat controller.
 * Rebuild turns the song log's events and the player's key, tempo and meter changes into item
 * controllers, one list per kind. It reuses each unchanged, undragged item whose Look matches
 * exactly and releases the others, then restacks new items and connects the selectable ones. Ticks
 * and view units differ by a factor of 25 and are truncated. Item selections, double clicks and
 * drags are re-emitted as Edit signals, and a drag pauses auto-scroll briefly.
 */
#include "TimelineController.h"

#include "MarkerListSelection.h"
#include "TimelineMetaTypes.h"
#include "zarn_core/CallbackDispatcher.h"
#include "zarn_core/Keys.h"
#include "zarn_core/Marker.h"
#include "zarn_core/NotifyNames.h"
#include "zarn_core/SongLog.h"
#include "zarn_core/Timeline.h"

#include <QJSValue>
#include <QTimer>
#include <QVariant>

#include <QQuickItem>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <iostream>
#include <tuple>

namespace zarn::qt {

namespace {

// This is the deleter of every owned item controller, so a controller goes through Qt's deferred
// deletion instead of being deleted at once.
void DeleteLater(QObject* object)
{
    if (object)
        object->deleteLater();
}

// The view's properties that are QML ints take a truncated value: Qt would round a double.
int Trunc(double value)
{
    // Truncates toward zero: 12.9 gives 12 and -0.32 gives 0.
    return static_cast<int>(std::trunc(value));
}

int Units(std::uint32_t ticks)
{
    return Trunc(ticks / 25.0);
}

QObject* ObjectProperty(QObject* object, const char* name)
{
    const QVariant value = object->property(name);
    // A QML property may come through as a JSValue or as a plain QObject pointer. The JSValue form
    // is tried first, and the result is null when neither form yields an object.
    if (value.canConvert<QJSValue>()) {
        if (QObject* result = value.value<QJSValue>().toQObject())
            return result;
    }
    return value.value<QObject*>();
}

void ReleaseOne(ZarnEventController& item)
{
    // Nothing a dying item still emits may reach the timeline.
    item.disconnect();
    item.DeleteQmlObject();
}

template <class List>
void Release(List& list)
{
    for (auto& item : list)
        ReleaseOne(*item);
    // Clearing drops the owning pointers, whose deleter schedules each controller for deletion.
    list.clear();
}

template <class List>
void Detach(List& list)
{
    // Items stay in their lists; the next Rebuild decides whether they are kept.
    for (auto& item : list)
        item->Detach();
}

} // namespace

TimelineController::TimelineController(QObject* timeline, QQmlEngine* engine,
                                       std::shared_ptr<Interface> player,
                                       std::shared_ptr<zarn::ShowManager> showManager,
                                       std::shared_ptr<EditModel> editModel, bool audioTailAsFade,
                                       bool enableOsc)
    : QmlController(timeline, engine), player(std::move(player)), enableOsc(enableOsc),
      showManager(std::move(showManager)), editModel(std::move(editModel))
{
    RegisterTimelineMetaTypes();
    viewScale = 1.0;
    Connect_(audioTailAsFade);
}

TimelineController::~TimelineController()
{
    // Dispatcher callbacks are removed before the members go, so the callback that captures this
    // cannot run on a half-destroyed controller. barsBeatsView is reset before editModel because
    // it holds a raw pointer to it. The view-start connection is cut before the items are
    // released.
    playheadItem = nullptr;
    notify::callbackDispatcher.RemoveCallbacksForTarget(this);
    barsBeatsView.reset();
    editModel.reset();
    showManager.reset();
    QObject::disconnect(viewStartConnection);
    ReleaseItems();
    player.reset();
}

void TimelineController::Connect_(bool audioTailAsFade)
{
    // These string-based connections are resolved at run time by signature.
    connect(qmlObject_, SIGNAL(timelineScaleChanged(double, bool)), this,
            SLOT(ViewScaleChanged_(double, bool)));
    connect(qmlObject_, SIGNAL(timelineClicked(int)), this, SLOT(TimelineClicked_(int)));
    // The handle is kept so that SuspendAutoScroll can cut this connection and make it again.
    viewStartConnection = connect(this, SIGNAL(SetViewStart_(int)), qmlObject_, SIGNAL(setViewStart(int)));

    // The rows are read once here. A missing property gives a null row, and new items are parented
    // to these rows.
    barsRegion = ObjectProperty(qmlObject_, "barsRegion");
    keyMarkersBar = ObjectProperty(qmlObject_, "keyMarkersBar");
    tempoMarkersBar = ObjectProperty(qmlObject_, "tempoMarkersBar");
    meterMarkersBar = ObjectProperty(qmlObject_, "meterMarkersBar");
    markersBar = ObjectProperty(qmlObject_, "markersBar");
    editsBar = ObjectProperty(qmlObject_, "editsBar");
    effectBar = ObjectProperty(qmlObject_, "effectBar");
    playheadItem = ObjectProperty(qmlObject_, "playheadItem");

    barsBeatsView = std::make_unique<BarsBeatsViewController>(barsRegion, 25.0, engine_,
                                                              editModel.get(), audioTailAsFade);

    // A null payload is ignored.
    notify::callbackDispatcher.AddCallback(
        this, notify::names::editControllerMarkerListSelected, [this](void* payload) {
            if (const auto* selection = static_cast<const MarkerListSelection*>(payload))
                OnMarkerListSelected(selection->tick, selection->playing);
        });
}

void TimelineController::ReleaseItems()
{
    Release(regionItems);
    Release(caesuraItems);
    Release(markerItems);
    Release(keyItems);
    Release(tempoItems);
    Release(meterItems);
    Release(glyphItems);
    // looks is keyed by controller pointers, so it is cleared together with the items.
    looks.clear();
}

void TimelineController::DetachItems()
{
    Detach(regionItems);
    Detach(caesuraItems);
    Detach(markerItems);
    Detach(keyItems);
    Detach(tempoItems);
    Detach(meterItems);
    Detach(glyphItems);
}

void TimelineController::ResetItems()
{
    DetachItems();
    barsBeatsView->Rebuild();
}

bool TimelineController::Look::operator<(const Look& other) const
{
    // Looks compare by row pointer first, with std::less for a total order, then position, width,
    // kind, editable and text. Reuse therefore needs all six to be equal.
    const auto key = [](const Look& look) {
        return std::tie(look.position, look.width, look.kind, look.editable, look.text);
    };
    if (row != other.row)
        return std::less<QObject*>()(row, other.row);
    return key(*this) < key(other);
}

template <class T>
TimelineController::Spares<T> TimelineController::TakeSpares(std::vector<Owned<T>>& list)
{
    Spares<T> spares;
    for (auto& item : list) {
        const auto look = looks.find(item.get());
        // A dragged item, or one whose QML is missing, is not kept.
        if (look == looks.end() || item->WasDragged() || !item->GetQmlObject()) {
            looks.erase(item.get());
            ReleaseOne(*item);
            continue;
        }
        // The Look is copied; its entry in looks stays until the item is reused or released.
        const Look key = look->second;
        spares.emplace(key, std::move(item));
    }
    list.clear();
    return spares;
}

template <class T>
void TimelineController::ReleaseSpares(Spares<T>& spares)
{
    for (auto& [look, item] : spares) {
        looks.erase(item.get());
        ReleaseOne(*item);
    }
    spares.clear();
}

template <class T>
T* TimelineController::Reuse(Spares<T>& spares, const Look& look, const cmn::ZarnEvent* event)
{
    // With no spare of the same Look, the caller makes a new item.
    const auto found = spares.find(look);
    if (found == spares.end())
        return nullptr;
    Owned<T> item = std::move(found->second);
    spares.erase(found);
    // The kept item is reattached to the new event and its selection is cleared.
    item->Attach(event);
    if (item->IsSelected())
        item->SetSelected(false);
    T* kept = item.get();
    // Handed back to the caller's list by its own emplace of a released pointer.
    item.release();
    return kept;
}

void TimelineController::Restack(const std::vector<std::pair<QObject*, ZarnEventController*>>& order,
                                 const std::unordered_set<ZarnEventController*>& made)
{
    // Rows whose items were all made anew have them in order already.
    std::unordered_set<QObject*> mixedRows;
    // A row counts as mixed once it holds at least one kept item; rows made only of new items are
    // left alone.
    for (const auto& [row, item] : order) {
        if (!made.count(item))
            mixedRows.insert(row);
    }
    std::unordered_map<QObject*, QQuickItem*> previous;
    for (const auto& [row, item] : order) {
        auto* quick = qobject_cast<QQuickItem*>(item->GetQmlObject());
        if (!quick || !mixedRows.count(row))
            continue;
        QQuickItem*& before = previous[row];
        // Each new item goes just above the previous item of its row in order. A new first item
        // goes below the first child of its parent. For example, kept A, new B, kept C puts B
        // above A.
        if (made.count(item)) {
            if (before) {
                quick->stackAfter(before);
            } else {
                const QList<QQuickItem*> siblings = quick->parentItem()->childItems();
                if (!siblings.isEmpty() && siblings.first() != quick)
                    quick->stackBefore(siblings.first());
            }
        }
        before = quick;
    }
}

void TimelineController::Refresh()
{
    // Rebuild(false).
    Rebuild(false);
}

void TimelineController::Rebuild(bool initializing)
{
    // Items are detached and the bar lines rebuilt before any spares are taken. The stored scale
    // is written back to the QML view.
    ResetItems();
    SetTimelineViewScale(viewScale);

    // Each list is emptied into its own spares, so an item can only be reused by the list it came
    // from.
    auto regionSpares = TakeSpares(regionItems);
    auto caesuraSpares = TakeSpares(caesuraItems);
    auto markerSpares = TakeSpares(markerItems);
    auto keySpares = TakeSpares(keyItems);
    auto tempoSpares = TakeSpares(tempoItems);
    auto meterSpares = TakeSpares(meterItems);
    auto glyphSpares = TakeSpares(glyphItems);

    // Every item in the order a new set is made in, and those made now.
    std::vector<std::pair<QObject*, ZarnEventController*>> order;
    std::unordered_set<ZarnEventController*> made;
    // A new item takes the scale here, a kept one has it.
    auto place = [&](ZarnEventController* item, QObject* row, const Look& look, bool isNew) {
        order.emplace_back(row, item);
        looks[item] = look;
        if (isNew)
            made.insert(item);
    };

    // Without a song log, only key, tempo and meter markers are built.
    const CL::SongLog* log = player->GetSongLog();
    auto region = [&](const cmn::ZarnEvent& event, const char* name, int kind, QObject* row) {
        // An event at 4800 ticks that is 960 ticks long gets position 192 and width 38, since 38.4
        // is truncated.
        const Look look{row, QString::fromUtf8(name), Units(event.abs_time()), Units(event.GetLengthTicks()), kind, true};
        TimeRegionController* item = Reuse(regionSpares, look, &event);
        const bool isNew = !item;
        if (isNew)
            item = new TimeRegionController(&event, true, look.text, look.position, look.width, kind, engine_, row);
        // The list takes ownership with the DeleteLater deleter, and this covers reused items too.
        regionItems.emplace_back(item, &DeleteLater);
        place(item, row, look, isNew);
        if (isNew)
            item->SetRegionViewScale(viewScale);
    };
    auto marker = [&](auto& list, auto& spares, const cmn::ZarnEvent* event, const QString& label,
                      std::uint32_t tick, QObject* row) {
        // Marker Looks have width and kind 0. Markers without an event, which are keys, tempos and
        // meters, are not editable.
        const Look look{row, label, Units(tick), 0, 0, event != nullptr};
        TimeLineMarkerController* item = Reuse(spares, look, event);
        const bool isNew = !item;
        if (isNew)
            item = new TimeLineMarkerController(event, event != nullptr, label, look.position, engine_, row);
        list.emplace_back(item, &DeleteLater);
        place(item, row, look, isNew);
        if (isNew)
            item->SetItemViewScale(viewScale);
    };

    if (log) {
        // Items are made, and recorded in order, in this sequence: Skip, Vamp, Cut, Repeat,
        // caesuras, then change-log markers. Restack relies on this order.
        for (const auto& e : log->GetFermatas())
            region(e, "Skip", 1, editsBar);
        for (const auto& e : log->GetVamps())
            region(e, "Vamp", 3, editsBar);
        for (const auto& e : log->GetCuts())
            region(e, "Cut", 0, editsBar);
        for (const auto& e : log->GetRepeats())
            region(e, "Repeat", 2, editsBar);
        for (const auto& e : log->GetDisplayCaesurasRef()) {
            const Look look{editsBar, QString(), Units(e.abs_time()), 0, 0, true};
            TimeLineCaesuraController* item = Reuse(caesuraSpares, look, &e);
            const bool isNew = !item;
            if (isNew)
                item = new TimeLineCaesuraController(&e, true, look.position, engine_, editsBar);
            caesuraItems.emplace_back(item, &DeleteLater);
            place(item, editsBar, look, isNew);
            if (isNew)
                item->SetItemViewScale(viewScale);
        }
        for (const auto& e : log->GetMarkers())
            marker(markerItems, markerSpares, &e, QStringLiteral(" ") + QString::fromStdString(e.value()),
                   e.abs_time(), markersBar);
    }

    // The timeline is held by value for the loops below.
    const TL::Timeline timeline = player->GetTimeline();
    for (const auto& key : timeline.GetKeys())
        marker(keyItems, keySpares, nullptr,
               QStringLiteral(" ") + QString::fromStdString(TL::Keys::keyNameFromSig(key.sf, key.mi)),
               key.tick, keyMarkersBar);
    if (log) {
        for (const auto& e : log->GetTranspositions())
            region(e, "Transpose", 5, keyMarkersBar);
    }
    for (const auto& tempo : timeline.GetTempos())
        marker(tempoItems, tempoSpares, nullptr,
               QStringLiteral(" ") + QString::number(tempo.tempo.bpm(24), 'f', 2), tempo.tick,
               tempoMarkersBar);
    for (const auto& meter : timeline.GetMeters())
        marker(meterItems, meterSpares, nullptr,
               QStringLiteral(" %1/%2").arg(meter.numerator).arg(meter.denominator), meter.tick,
               meterMarkersBar);
    if (log) {
        for (const auto& e : log->GetClicks())
            region(e, "Click", 6, meterMarkersBar);
        for (const auto& e : log->GetTempoScales())
            region(e, "Tempo Scale", 4, tempoMarkersBar);
        const QString lan = QStringLiteral("qrc:/images/lan.svg");
        for (const auto& e : log->GetOscs()) {
            // The Look's text is the image path, so OSC cues match on position alone.
            const Look look{effectBar, lan, Units(e.abs_time()), 0, 0, true};
            TimeLineGlyphController* item = Reuse(glyphSpares, look, &e);
            const bool isNew = !item;
            if (isNew)
                item = new TimeLineGlyphController(&e, true, look.position, engine_, effectBar, lan, enableOsc);
            glyphItems.emplace_back(item, &DeleteLater);
            place(item, effectBar, look, isNew);
            if (isNew)
                item->SetItemViewScale(viewScale);
        }
    }

    // Spares that no event claimed are released only after every list is rebuilt.
    ReleaseSpares(regionSpares);
    ReleaseSpares(caesuraSpares);
    ReleaseSpares(markerSpares);
    ReleaseSpares(keySpares);
    ReleaseSpares(tempoSpares);
    ReleaseSpares(meterSpares);
    ReleaseSpares(glyphSpares);
    // Restack runs after the releases, so released items are never used as stacking references.
    Restack(order, made);

    // Kept items are connected already; keys, tempos and meters report to nobody.
    for (ZarnEventController* item : SelectableItems()) {
        if (made.count(item))
            ConnectItem(item);
    }

    // Labels are measured only now, after every item has its scale.
    FollowViewScale(viewScale);
    Q_UNUSED(initializing);
}

void TimelineController::ConnectItem(ZarnEventController* item)
{
    connect(item, SIGNAL(SelectedSignal(const cmn::ZarnEvent*)), this,
            SLOT(onEditRegionSelected(const cmn::ZarnEvent*)));
    connect(item, SIGNAL(DoubleClickedSignal()), this, SLOT(onEditRegionDoubleClicked()));
    connect(item, SIGNAL(DraggedSignal(const cmn::ZarnEvent*, int, int, bool, bool)), this,
            SLOT(onEditRegionDragged(const cmn::ZarnEvent*, int, int, bool, bool)));
}

// Key, tempo and meter items are left out, so selection and dragging never reach them.
std::vector<ZarnEventController*> TimelineController::SelectableItems() const
{
    std::vector<ZarnEventController*> items;
    for (const auto& item : regionItems)
        items.push_back(item.get());
    for (const auto& item : caesuraItems)
        items.push_back(item.get());
    for (const auto& item : markerItems)
        items.push_back(item.get());
    for (const auto& item : glyphItems)
        items.push_back(item.get());
    return items;
}

void TimelineController::SetTimelineViewScale(double val)
{
    viewScale = val;
    qmlObject_->setProperty("viewScale", val);
}

void TimelineController::SetBaseWidth(std::uint32_t ticks)
{
    // For example, 96000 ticks gives 3840 + 200 = 4040 units.
    qmlObject_->setProperty("baseWidth", Trunc(ticks / 25.0 + 200));
}

int TimelineController::GetViewStartTick() const
{
    // viewStart is in units: 40 gives tick 1000.
    return Trunc(qmlObject_->property("viewStart").toInt() * 25.0);
}

int TimelineController::GetViewEndTick() const
{
    return Trunc(qmlObject_->property("viewEnd").toInt() * 25.0);
}

void TimelineController::UpdateMarkerLabels()
{
    auto pass = [](const auto& list) {
        // Items whose QML is missing take no part: they have no place to measure.
        std::vector<TimeLineMarkerController*> present;
        for (const auto& item : list) {
            if (item->GetQmlObject())
                present.push_back(item.get());
        }
        // Within each row, a label is shown only when its right edge plus 10 lies left of the next
        // item's x. Right edge 100 with next x 115 shows it; with next x 108 it is hidden. The
        // last label is never changed.
        for (std::size_t i = 0; i + 1 < present.size(); ++i)
            present[i]->SetLabelVisible(present[i]->GetRightEdge() + 10 < present[i + 1]->GetX());
    };
    pass(markerItems);
    pass(keyItems);
    pass(tempoItems);
    pass(meterItems);
}

void TimelineController::ViewScaleChanged_(double val, bool /*initializing*/)
{
    // This is called from QML when its scale changes, and it pushes the new scale to every item
    // list.
    viewScale = val;
    for (const auto& item : regionItems)
        item->SetRegionViewScale(val);
    for (const auto& item : caesuraItems)
        item->SetItemViewScale(val);
    for (const auto& item : markerItems)
        item->SetItemViewScale(val);
    for (const auto& item : keyItems)
        item->SetItemViewScale(val);
    for (const auto& item : tempoItems)
        item->SetItemViewScale(val);
    for (const auto& item : meterItems)
        item->SetItemViewScale(val);
    for (const auto& item : glyphItems)
        item->SetItemViewScale(val);
    FollowViewScale(val);
}

// What follows a scale besides the items: labels, playhead, bar lines and the view's start.
void TimelineController::FollowViewScale(double val)
{
    UpdateMarkerLabels();
    if (playheadItem)
        playheadItem->setProperty("viewScale", val);
    barsBeatsView->SetViewScale(val, false);
    // Units go to ticks and back exactly (40 → 1000 → 40), so this re-sends the current view
    // start. While auto-scroll is suspended, nothing carries it.
    emit SetViewStart_(Trunc(GetViewStartTick() / 25.0));
}

void TimelineController::SetPlayhead(int tick)
{
    PlacePlayhead(tick, false);
}

void TimelineController::PlacePlayhead(int tick, bool explicitMove)
{
    if (!playheadItem)
        return;
    // The playhead sits 8 ticks early: tick 1000 gives 39.68, written as 39.
    playheadItem->setProperty("basePos", Trunc((tick - 8) / 25.0));
    // The view scrolls only when the tick lies outside the visible range. An explicit move scrolls
    // even while auto-scroll is suspended.
    if (tick < GetViewStartTick() || tick > GetViewEndTick()) {
        if (explicitMove)
            ScrollExplicitly(Trunc(tick / 25.0));
        else
            emit SetViewStart_(Trunc(tick / 25.0));
    }
}

void TimelineController::ScrollExplicitly(int val)
{
    // When the connection is cut, setViewStart is called on the QML object directly.
    if (viewStartConnection)
        emit SetViewStart_(val);
    else
        QMetaObject::invokeMethod(qmlObject_, "setViewStart", Q_ARG(int, val));
}

void TimelineController::TimelineClicked_(int pos)
{
    // This is emitted even when there is no index to snap to.
    emit timelineClicked();
    const std::shared_ptr<BarsBeatsEventSequence> index = editModel->barsBeats;
    // Before any song is loaded there is nothing to snap to and nowhere to seek.
    if (!index)
        return;
    const std::uint32_t length = player->GetSongLength(player->GetCurrentSongNumber());
    // Negative positions clamp to 0 and positions at or past the end clamp to the length. For
    // example, pos 100 gives tick 2500, which a 2000-tick song clamps to 2000, before snapping to
    // the nearest tick.
    const double at = std::max(0.0, pos * 25.0);
    std::uint32_t t = static_cast<std::uint32_t>(std::trunc(at));
    if (at >= static_cast<double>(length) || t >= length)
        t = length;
    player->Seek(index->GetNearestTick(t));
}

void TimelineController::SuspendAutoScroll(int milliseconds)
{
    // A failed disconnect means a suspension is already running, so this call is ignored and the
    // earlier timer restores the connection.
    if (!QObject::disconnect(viewStartConnection))
        return;
    viewStartConnection = {};
    // A child of the controller: it goes with it and never fires after it.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        viewStartConnection =
            connect(this, SIGNAL(SetViewStart_(int)), qmlObject_, SIGNAL(setViewStart(int)));
        timer->stop();
        timer->deleteLater();
    });
    timer->start(milliseconds);
}

void TimelineController::OnSongLoaded(const std::string& songNumber)
{
    try {
        // The song number is set before the song log is selected and the bars are reloaded, since
        // both read it. An exception from any step leaves whatever state was reached and is
        // reported through stderr and the error signal.
        SetTimelineViewScale(1.0);
        editModel->songNumber = songNumber;
        editModel->showManager->SelectSongLogForEditing(songNumber);
        editModel->ReloadBarsBeats();
        // The base width covers whichever ends later, the song or its audio.
        SetBaseWidth(std::max(editModel->showManager->GetSongLength(songNumber),
                              editModel->GetSongAudioEndTick()));
        Rebuild(true);
    } catch (const std::exception& e) {
        const std::string message =
            "The timeline could not be drawn for song " + songNumber + ": " + e.what();
        std::cerr << message << std::endl;
        emit error(message, "Display Error");
    }
}

void TimelineController::SelectEventItem(const EventInfoItem& row)
{
    for (ZarnEventController* item : SelectableItems()) {
        // Every selectable item is set either selected or not. Each match scrolls to its event's
        // start, so with several matches the last one wins.
        const bool match = item->GetEvent() && MakeEventInfoItem(*item->GetEvent()) == row;
        item->SetSelected(match);
        if (match)
            ScrollExplicitly(Trunc(item->GetEvent()->start() / 25.0));
    }
}

void TimelineController::SelectMarkerItem(const MarkerInfoItem& row)
{
    for (const auto& item : markerItems) {
        bool match = false;
        if (item->GetEvent()) {
            const MarkerInfoItem record = MakeMarkerInfoItem(CL::Marker(*item->GetEvent()));
            // Markers match on name and tick alone.
            match = record.name == row.name && record.tick == row.tick;
        }
        item->SetSelected(match);
    }
}

void TimelineController::OnMarkerListSelected(int tick, bool playing)
{
    // During playback the playhead is left alone.
    if (!playing)
        PlacePlayhead(tick, true);
}

void TimelineController::onEditRegionSelected(const cmn::ZarnEvent* event)
{
    // Items match by event pointer identity.
    for (ZarnEventController* item : SelectableItems())
        item->SetSelected(item->GetEvent() == event);
    emit EditSelectedSignal(event);
}

void TimelineController::onEditRegionDoubleClicked()
{
    emit EditDoubleClickedSignal();
}

void TimelineController::onEditRegionDragged(const cmn::ZarnEvent* event, int start, int end,
                                             bool adjustLeft, bool adjustRight)
{
    // Units go to ticks, so 40 becomes 1000. For the next 100 ms, view-start signals are not
    // passed to QML.
    emit EditDraggedSignal(event, Trunc(start * 25.0), Trunc(end * 25.0), adjustLeft, adjustRight);
    SuspendAutoScroll(100);
}

} // namespace zarn::qt
