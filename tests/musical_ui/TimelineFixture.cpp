/*
 * Assembles the editing page for tests: a harness window loaded from QML on the process-wide
 * engine, a timeline controller on its strip and an edit controller on its panel, over a real demo
 * engine or one a test supplies. Build wires it in a fixed order: show manager and edit model, the
 * window shown and exposed, the timeline controller, then the edit controller that takes it by
 * reference. Teardown runs the other way: tools, edit controller, timeline controller, window,
 * then the deferred deletions.
 */
#include "TimelineFixture.h"

#include "DemoShowEngine.h"
#include "ProcessQmlEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <stdexcept>

TimelineFixture::TimelineFixture()
{
    // A copy of the demo show in the fixture's own folder, driven by a manual clock; audio keeps a
    // plain pointer to the real engine while engine shares its ownership.
    CopyDemoShow(dir);
    clock = std::make_shared<zarn::player::ManualClock>();
    auto real = StartDemoEngine(dir, clock);
    audio = real.get();
    engine = real;
    Build(true, true);
}

// A supplied engine leaves clock and audio null and the temporary folder unused.
TimelineFixture::TimelineFixture(std::shared_ptr<Interface> e, bool audioTailAsFade, bool enableOsc)
    : engine(std::move(e))
{
    Build(audioTailAsFade, enableOsc);
}

void TimelineFixture::Build(bool audioTailAsFade, bool enableOsc)
{
    showManager = std::make_shared<zarn::ShowManager>(engine);
    editModel = std::make_shared<zarn::qt::EditModel>(showManager, enableOsc);
    qmlEngine = ProcessQmlEngine<QQmlEngine>();
    QQmlComponent component(qmlEngine, QUrl::fromLocalFile(QStringLiteral(CORVANE_TIMELINE_HARNESS)));
    QObject* root = component.create();
    if (!root)
        throw std::runtime_error(component.errorString().toStdString());
    // The window takes the created root; a root that is not a QQuickWindow casts to null and
    // construction throws.
    window.reset(qobject_cast<QQuickWindow*>(root));
    if (!window)
        throw std::runtime_error("the harness is not a window");
    timeline = window->property("timelineControl").value<QQuickItem*>();
    if (!timeline)
        throw std::runtime_error("the harness has no timelineControl");
    window->show();
    // The strip is laid out only once the window has its size: the view's extent depends on it.
    if (!QTest::qWaitForWindowExposed(window.get()))
        throw std::runtime_error("the harness window was not shown");
    // Made after the wait above, so the controller sees the strip at its laid-out size.
    controller = std::make_unique<zarn::qt::TimelineController>(timeline, qmlEngine, engine,
                                                                showManager, editModel,
                                                                audioTailAsFade, enableOsc);
    editPanel = window->property("editPanelControl").value<QQuickItem*>();
    if (!editPanel)
        throw std::runtime_error("the harness has no editPanelControl");
    window->setProperty("oscEnable", enableOsc);
    // Takes the timeline controller by reference, which is why it must be destroyed first.
    editController = std::make_unique<zarn::qt::EditController>(
        qmlEngine, showManager, editModel, engine, editPanel, *controller, enableOsc);
    songList = editController->GetSongListController();
    markerList = editController->GetMarkerListController();
    eventList = editController->GetEventListController();
    editBar = editController->GetEditBarController();
    // The edit controller is the connection's context, so the edit button stops opening tools once
    // it is gone.
    QObject::connect(editController.get(), &zarn::qt::EditController::EditButtonSignal, editController.get(),
                     [this](cmn::ZarnEvent* event) { OpenEditTool(event); });
}

zarn::qt::EditToolController*
TimelineFixture::Open(char kind,
                      const std::function<void(const zarn::qt::EventToolKind&, zarn::qt::EditToolController&)>& open,
                      bool refresh)
{
    // A kind letter without a row in the tool table gives null and opens nothing.
    const zarn::qt::EventToolKind* row = tools.Find(kind);
    if (!row)
        return nullptr;
    zarn::qt::EditToolController* tool =
        tools.Replace(*row, {qmlEngine, engine, editController.get(), window.get()});
    open(*row, *tool);
    tool->ConnectToolSignals();
    // Each valuesUpdated then refreshes the page through the edit controller, which is the
    // connection's context.
    if (refresh) {
        zarn::qt::EditController* edit = editController.get();
        QObject::connect(tool, &zarn::qt::EditToolController::valuesUpdated, edit,
                         [edit] { edit->RefreshAfterEdit({}); });
    }
    // The window is still emitting its closing signal when the tool hears it, so the tool
    // goes later. Unlike the main window's release, its signals stay connected: the tests'
    // spies hear the closing signal after this.
    row->connectClosing(*tool, tool, [tool] { tool->deleteLater(); });
    return tool;
}

zarn::qt::EditToolController* TimelineFixture::OpenCreateTool(char kind, int startTick, int endTick)
{
    // Open runs the lambda before it returns, so capturing the ticks by reference is enough.
    return Open(
        kind,
        [&](const zarn::qt::EventToolKind& row, zarn::qt::EditToolController& tool) {
            row.openForCreate(tool, *engine, startTick, endTick);
        },
        tools.Find(kind) && tools.Find(kind)->refreshesOnCreate);
}

zarn::qt::MarkerToolController* TimelineFixture::OpenMarkerTool(std::uint32_t tick)
{
    // Start and end fall on the same tick; without an 'E' row the null passes through the cast.
    return static_cast<zarn::qt::MarkerToolController*>(
        OpenCreateTool('E', static_cast<int>(tick), static_cast<int>(tick)));
}

zarn::qt::EditToolController* TimelineFixture::OpenEditTool(cmn::ZarnEvent* event)
{
    if (!event)
        return nullptr;
    // The event's own code picks the row, and edits always refresh the page.
    return Open(
        event->code(),
        [&](const zarn::qt::EventToolKind& row, zarn::qt::EditToolController& tool) {
            row.openForEdit(tool, *engine, event);
        },
        true);
}

zarn::qt::EditToolController* TimelineFixture::Tool(char kind) const
{
    return tools.Tool(kind);
}

void TimelineFixture::DeleteTools()
{
    tools.DeleteAll();
}

QQuickItem* TimelineFixture::PanelPart(const char* alias) const
{
    auto* part = editPanel->property(alias).value<QQuickItem*>();
    if (!part)
        throw std::runtime_error(std::string("the edit panel has no ") + alias);
    return part;
}

TimelineFixture::~TimelineFixture()
{
    // The controllers hold items of the window, so they go before it; the last flush runs the
    // deletions teardown posted.
    DestroyController();
    window.reset();
    FlushDeletes();
}

void TimelineFixture::LoadSong(const std::string& number)
{
    engine->LoadSong(number);
    controller->OnSongLoaded(number);
    // Skipped once DestroyController has run.
    if (editController)
        editController->OnSongLoaded(number);
    // The released items go when the event loop next turns; a test may not turn it.
    FlushDeletes();
}

QQuickItem* TimelineFixture::Row(const char* property) const
{
    return qvariant_cast<QQuickItem*>(timeline->property(property));
}

QList<QQuickItem*> TimelineFixture::RowItems(const char* property) const
{
    QList<QQuickItem*> items;
    if (QQuickItem* row = Row(property)) {
        // Released items stay children until their deferred deletion runs.
        for (QQuickItem* child : row->childItems()) {
            // Only children carrying basePosition or basePos count as the controller's items.
            if (!child->property("basePosition").isValid() && !child->property("basePos").isValid())
                continue;
            items.append(child);
        }
    }
    return items;
}

void TimelineFixture::FlushDeletes()
{
    // Sends every pending deferred-delete event now, so deleteLater takes effect without returning
    // to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TimelineFixture::DestroyController()
{
    // The tools hand their edits to the edit controller.
    DeleteTools();
    // Goes before the timeline controller it refers to; its children's pointers are nulled with
    // it.
    editController.reset();
    songList = nullptr;
    markerList = nullptr;
    eventList = nullptr;
    editBar = nullptr;
    controller.reset();
    FlushDeletes();
}
