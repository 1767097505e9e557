// The main window's event tools and relays on the real window over the real engine and the
// demo show: the window's tool buttons, the edit panel's Edit and the timeline's double
// click opening tools by kind, one tool per kind, a tool closed from its own window, the
// click tool's notice, the drag clamp, the selection relays between the timeline and the
// lists, select-all and the attacca states.
//
// Where only the controller's wiring and rules per kind matter, a kind is given a stand-in row
// that opens the marker tool's window under the kind's letter.

#include "DialogController.h"
#include "DragClamp.h"
#include "EditController.h"
#include "EditModel.h"
#include "EventListController.h"
#include "EventToolSet.h"
#include "MainWindowFixture.h"
#include "MarkerListController.h"
#include "MarkerToolController.h"
#include "SongListController.h"
#include "SongListModel.h"
#include "TimelineController.h"
#include "zarn_core/ZarnEvent.h"
#include "zarn_core/ZarnEventCode.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include "TestRegistry.h"
#include <QWindow>

#include <algorithm>
#include <climits>

using zarn::qt::EditToolController;
using zarn::qt::MarkerToolController;
using zarn::qt::MusicalMainController;

namespace {

// The kind letters that StandInsForEveryKind and OpenToolCount walk, one char per kind. The loops
// stop at the terminating null, so each letter is visited once, in order. The tests never depend
// on what a letter means, only on it matching a codes:: constant.
const char* const kAllKinds = "@ABCDELMNS";

// Builds an EventToolKind for the given letter whose tool is a MarkerToolController. The tool
// reports closing through markerToolClosing. A new event opens the marker form at the start tick's
// bar and beat, and an edit hands the event to onMarkerEdit. This lets button, Edit and
// coexistence tests reach any letter through one known window.
zarn::qt::EventToolKind StandIn(char kind)
{
    return zarn::qt::MakeEventToolKind<MarkerToolController>(
        kind, &MarkerToolController::markerToolClosing,
        [](MarkerToolController& tool, Interface& player, int startTick, int) {
            // Only the start tick is used; the end tick is dropped. For tick 3840 in 4/4 at 480
            // ticks a beat (1920 a bar), the engine gives bar 3. That is why even range buttons
            // show "3" in inBarInput.
            tool.onMarkerButtonClicked(player.GetBarBeatByTick(static_cast<std::uint32_t>(startTick)));
        },
        [](MarkerToolController& tool, Interface&, cmn::ZarnEvent* event) { tool.onMarkerEdit(event); });
}

// Null for a null tool, so the result of GetEventTool can be passed straight in. A non-null tool
// whose QML object is not a QWindow also gives null through qobject_cast.
QWindow* WindowOf(const EditToolController* tool)
{
    return tool ? qobject_cast<QWindow*>(tool->GetQmlObject()) : nullptr;
}

// findChild searches recursively by objectName, so the field may sit at any depth inside the
// tool's window. A null parent gives null instead of a lookup.
QObject* Child(QObject* parent, const char* name)
{
    return parent ? parent->findChild<QObject*>(QLatin1String(name)) : nullptr;
}

// Reads the QML list view's currentIndex as an int. The selection tests expect -1 when the relays
// have cleared a list's row.
int CurrentRow(const zarn::qt::QmlController* list)
{
    return list->GetQmlObject()->property("currentIndex").toInt();
}

// True as soon as any visible dialog carries the click notice's title. The check ignores other
// dialogs, such as the error dialog that clickNoticeTickedAwayStaysAway opens.
bool ClickNoticeShown()
{
    const QList<QWindow*> dialogs = MainWindowFixture::VisibleDialogs();
    return std::any_of(dialogs.begin(), dialogs.end(), [](QWindow* dialog) {
        return dialog->property("title").toString() == QLatin1String("About Click in Corvane");
    });
}

} // namespace

// Qt Test runs each private slot between init and cleanup. Each *_data slot feeds rows to the test
// slot of the same name, which reads them with QFETCH.
class TestMusicalMainTools : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowToolButtonsReachTheirKind_data();
    void windowToolButtonsReachTheirKind();
    void oscButtonFollowsTheProfile_data();
    void oscButtonFollowsTheProfile();
    void markerButtonMakesAMarkerAndTheToolGoes();
    void toolClosedFromItsOwnWindow();
    void theSameKindIsReplaced();
    void kindsCoexist();
    void editButtonOpensTheKindsTool_data();
    void editButtonOpensTheKindsTool();
    void doubleClickOpensTheSelectedEvent();
    void clickNotice_data();
    void clickNotice();
    void clickNoticeTickedAwayStaysAway();
    void showLoadAndDestructionTakeTheTools();

    void dragClamp_data();
    void dragClamp();
    void dragOnTheTimelineIsClampedToTheSong();

    void timelineSelectionReachesTheLists_data();
    void timelineSelectionReachesTheLists();
    void listRowsReachTheTimeline_data();
    void listRowsReachTheTimeline();
    void selectAllSpansTheSongsAudio();
    void attaccaChangeMarksTheLogModified();
    void attaccaUpdateRefreshesTheSongList();

private:
    // Helpers shared by the tests. CreateWithSong must run before Model, PanelEvent or PanelRow,
    // because they read the edit model that the loaded song fills.
    void CreateWithSong();
    zarn::qt::EditModel& Model() const { return *f->controller->GetEditController()->GetEditModel(); }
    cmn::ZarnEvent* PanelEvent(char code) const;
    int PanelRow(const cmn::ZarnEvent* event) const;
    void StandInsForEveryKind();
    std::size_t OpenToolCount() const;

    std::unique_ptr<MainWindowFixture> f;
};

void TestMusicalMainTools::init()
{
    // Every connection by signature must find both ends.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect")));
    // A fresh fixture per test, so no tool, setting or model state carries from one row to the
    // next. Create is left to each test so it can set the profile or general settings first.
    f = std::make_unique<MainWindowFixture>();
}

void TestMusicalMainTools::cleanup()
{
    // Destroying the fixture takes the controller, its tools and their windows before the next
    // init builds new ones.
    f.reset();
}

void TestMusicalMainTools::CreateWithSong()
{
    // Create brings up the window. The song arrives through the engine's notice, so the following
    // check has to wait for it.
    f->Create();
    // The engine's song-loaded notice has reached the timeline and the edit panel.
    QTRY_VERIFY(!f->controller->GetTimelineController()->GetMarkerItems().empty());
    QVERIFY(!Model().markers.empty());
}

// Returns the first panel event with the given code, or null if the loaded song has none. The
// pointer belongs to the model, which is why the drag test looks the vamp up again after each
// drag.
cmn::ZarnEvent* TestMusicalMainTools::PanelEvent(char code) const
{
    for (const auto& event : Model().panelEvents) {
        if (event->code() == code)
            return event.get();
    }
    return nullptr;
}

// Finds the event's row by pointer identity in panelEvents, or -1 if absent. The tests compare
// this row with the event list's currentIndex.
int TestMusicalMainTools::PanelRow(const cmn::ZarnEvent* event) const
{
    const auto& events = Model().panelEvents;
    for (std::size_t row = 0; row < events.size(); ++row) {
        if (events[row].get() == event)
            return static_cast<int>(row);
    }
    return -1;
}

void TestMusicalMainTools::StandInsForEveryKind()
{
    // Skips the marker letter, so the marker kind keeps its real MarkerToolController wiring.
    // Every other letter gets StandIn.
    for (const char* kind = kAllKinds; *kind; ++kind) {
        if (*kind != codes::Marker)
            f->controller->GetEventTools().SetKind(StandIn(*kind));
    }
}

std::size_t TestMusicalMainTools::OpenToolCount() const
{
    std::size_t count = 0;
    // Each letter counts at most once. The one-tool-per-kind checks can therefore compare the
    // total with 0 or 1.
    for (const char* kind = kAllKinds; *kind; ++kind)
        count += f->controller->GetEventTool(*kind) ? 1 : 0;
    return count;
}

// --- opening and closing ---

void TestMusicalMainTools::windowToolButtonsReachTheirKind_data()
{
    // The signal is invoked on the window by name. range says whether it also takes an end tick.
    // kind is the letter the opened tool is registered under.
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<bool>("range");
    QTest::addColumn<char>("kind");
    QTest::newRow("caesura") << QByteArray("caesuraButtonPressed") << false << codes::Caesura;
    QTest::newRow("marker") << QByteArray("markerButtonPressed") << false << codes::Marker;
    QTest::newRow("osc") << QByteArray("oscButtonPressed") << false << codes::Osc;
    // The skip button's tool is registered under codes::Fermata, not under a skip letter.
    QTest::newRow("skip") << QByteArray("skipButtonPressed") << true << codes::Fermata;
    QTest::newRow("vamp") << QByteArray("vampButtonPressed") << true << codes::Vamp;
    QTest::newRow("cut") << QByteArray("cutButtonPressed") << true << codes::Cut;
    QTest::newRow("transpose") << QByteArray("transposeButtonPressed") << true << codes::Transpose;
    QTest::newRow("tempo") << QByteArray("tempoButtonPressed") << true << codes::TempoScale;
    QTest::newRow("repeat") << QByteArray("repeatButtonPressed") << true << codes::Repeat;
    QTest::newRow("click") << QByteArray("clickButtonPressed") << true << codes::Click;
}

void TestMusicalMainTools::windowToolButtonsReachTheirKind()
{
    QFETCH(QByteArray, signal);
    QFETCH(bool, range);
    QFETCH(char, kind);
    CreateWithSong();
    // Every kind is given StandIn, so each button ends in a marker-form window that the bar check
    // below can read.
    StandInsForEveryKind();

    // Bar 3 of song 1 (4/4, 480 ticks a beat) to bar 5.
    if (range)
        QVERIFY(QMetaObject::invokeMethod(f->Window(), signal.constData(), Q_ARG(int, 3840), Q_ARG(int, 7680)));
    else
        QVERIFY(QMetaObject::invokeMethod(f->Window(), signal.constData(), Q_ARG(int, 3840)));

    EditToolController* tool = f->controller->GetEventTool(kind);
    QVERIFY(tool);
    // A single press opens exactly one tool, under the row's kind.
    QCOMPARE(OpenToolCount(), std::size_t(1));
    QVERIFY(WindowOf(tool)->isVisible());
    // isEdit false marks a window for a new event rather than an edit of an existing one.
    QCOMPARE(WindowOf(tool)->property("isEdit").toBool(), false);
    QCOMPARE(Child(WindowOf(tool), "inBarInput")->property("displayText").toString(), QStringLiteral("3"));
}

void TestMusicalMainTools::oscButtonFollowsTheProfile_data()
{
    QTest::addColumn<bool>("enableOsc");
    QTest::newRow("OSC on") << true;
    QTest::newRow("OSC off: the button reaches nothing") << false;
}

void TestMusicalMainTools::oscButtonFollowsTheProfile()
{
    QFETCH(bool, enableOsc);
    // Set before CreateWithSong, so the controller is built with this profile.
    f->profile.enableOsc = enableOsc;
    CreateWithSong();
    f->controller->GetEventTools().SetKind(StandIn(codes::Osc));
    // The call's result is not checked here. The test only compares whether an OSC tool exists
    // with the profile flag.
    QMetaObject::invokeMethod(f->Window(), "oscButtonPressed", Q_ARG(int, 0));
    QCOMPARE(f->controller->GetEventTool(codes::Osc) != nullptr, enableOsc);
}

void TestMusicalMainTools::markerButtonMakesAMarkerAndTheToolGoes()
{
    CreateWithSong();
    // Nothing is unsaved at the start, so the later HasUnsavedChanges check shows that the OK
    // press made the change.
    QVERIFY(!f->controller->HasUnsavedChanges());
    QMetaObject::invokeMethod(f->Window(), "markerButtonPressed", Q_ARG(int, 5760));
    // QPointer clears itself when the tool is deleted. This lets the test wait for deferred
    // deletion without keeping a dangling pointer.
    QPointer<EditToolController> tool = f->controller->GetEventTool(codes::Marker);
    QVERIFY(qobject_cast<MarkerToolController*>(tool.data()));
    QPointer<QWindow> window = WindowOf(tool);
    QVERIFY(window->isVisible());

    // OK makes the marker and closes the window; the tool goes once the window is done.
    window->setProperty("strValue", QStringLiteral("Verse"));
    // pressOk is invoked on the QML window as its OK button would. The marker must exist
    // immediately afterwards, with no waiting.
    QMetaObject::invokeMethod(window, "pressOk");
    const auto& markers = Model().markers;
    QVERIFY(std::any_of(markers.begin(), markers.end(), [](const cmn::ZarnEvent* marker) {
        return marker->value() == "Verse" && marker->start() == 5760;
    }));
    QVERIFY(f->controller->HasUnsavedChanges());
    // The controller forgets the tool synchronously. The tool and window objects disappear only
    // once the event loop runs, hence the QTRY checks.
    QVERIFY(!f->controller->GetEventTool(codes::Marker));
    QTRY_VERIFY(tool.isNull());
    QTRY_VERIFY(window.isNull());
}

void TestMusicalMainTools::toolClosedFromItsOwnWindow()
{
    CreateWithSong();
    // The marker count before the tool opens, to show that closing without OK adds nothing.
    const std::size_t markersBefore = Model().markers.size();
    QMetaObject::invokeMethod(f->Window(), "markerButtonPressed", Q_ARG(int, 3840));
    QPointer<EditToolController> tool = f->controller->GetEventTool(codes::Marker);
    QPointer<QWindow> window = WindowOf(tool);
    QVERIFY(window);

    // The title bar's close: the window is still emitting when the controller hears of it,
    // so the tool is let go at once but deleted only afterwards.
    window->close();
    QVERIFY(!f->controller->GetEventTool(codes::Marker));
    // The object still exists right after close. This proves the deletion is deferred rather than
    // done inside the window's own signal.
    QVERIFY(!tool.isNull());
    QTRY_VERIFY(tool.isNull());
    QTRY_VERIFY(window.isNull());
    // Closing from the window discards the form: no marker and no unsaved change.
    QCOMPARE(Model().markers.size(), markersBefore);
    QVERIFY(!f->controller->HasUnsavedChanges());

    // The kind opens again as before.
    QMetaObject::invokeMethod(f->Window(), "markerButtonPressed", Q_ARG(int, 3840));
    QVERIFY(WindowOf(f->controller->GetEventTool(codes::Marker))->isVisible());
}

void TestMusicalMainTools::theSameKindIsReplaced()
{
    CreateWithSong();
    QMetaObject::invokeMethod(f->Window(), "markerButtonPressed", Q_ARG(int, 3840));
    QPointer<EditToolController> first = f->controller->GetEventTool(codes::Marker);
    QPointer<QWindow> firstWindow = WindowOf(first);
    // A second press for the same kind, at tick 7680, while the first window is still open.
    QMetaObject::invokeMethod(f->Window(), "markerButtonPressed", Q_ARG(int, 7680));
    EditToolController* second = f->controller->GetEventTool(codes::Marker);

    QVERIFY(second && second != first);
    QVERIFY(WindowOf(second)->isVisible());
    // The first window disappears at once and goes with its tool.
    QVERIFY(!firstWindow || !firstWindow->isVisible());
    QTRY_VERIFY(first.isNull());
    QTRY_VERIFY(firstWindow.isNull());

    // The replaced tool's late closing reaches nothing: the second stays.
    QVERIFY(f->controller->GetEventTool(codes::Marker) == second);
    // Closing the replacement clears the kind's slot, so the slot answers to the current tool's
    // window alone.
    WindowOf(second)->close();
    QVERIFY(!f->controller->GetEventTool(codes::Marker));
}

void TestMusicalMainTools::kindsCoexist()
{
    CreateWithSong();
    // Only the cut letter gets StandIn. The marker kind keeps its own tool, so two different tool
    // classes are open together.
    f->controller->GetEventTools().SetKind(StandIn(codes::Cut));
    QMetaObject::invokeMethod(f->Window(), "markerButtonPressed", Q_ARG(int, 3840));
    QMetaObject::invokeMethod(f->Window(), "cutButtonPressed", Q_ARG(int, 3840), Q_ARG(int, 7680));
    QPointer<EditToolController> cut = f->controller->GetEventTool(codes::Cut);
    QVERIFY(cut && WindowOf(cut)->isVisible());
    QVERIFY(WindowOf(f->controller->GetEventTool(codes::Marker))->isVisible());

    // Replacing or closing one kind leaves the other alone.
    QMetaObject::invokeMethod(f->Window(), "markerButtonPressed", Q_ARG(int, 7680));
    WindowOf(f->controller->GetEventTool(codes::Marker))->close();
    // The cut tool is checked only after pending deletions have run, so the marker tools' teardown
    // has had its chance to reach it.
    MainWindowFixture::FlushDeletes();
    QVERIFY(!f->controller->GetEventTool(codes::Marker));
    QVERIFY(cut && f->controller->GetEventTool(codes::Cut) == cut);
    QVERIFY(WindowOf(cut)->isVisible());
}

void TestMusicalMainTools::editButtonOpensTheKindsTool_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<char>("opened"); // 0: nothing
    // The null, Q and R rows open nothing. Q and R are events built in the test, not taken from
    // the model.
    QTest::newRow("null") << QStringLiteral("null") << char(0);
    QTest::newRow("sound effect") << QStringLiteral("Q") << char(0);
    QTest::newRow("ambient sound effect") << QStringLiteral("R") << char(0);
    QTest::newRow("marker") << QStringLiteral("marker") << codes::Marker;
    QTest::newRow("vamp") << QStringLiteral("vamp") << codes::Vamp;
}

void TestMusicalMainTools::editButtonOpensTheKindsTool()
{
    QFETCH(QString, event);
    QFETCH(char, opened);
    CreateWithSong();
    // Both events live to the end of the test, so the pointer emitted below stays valid while the
    // controller handles it.
    cmn::ZarnEvent sfx(codes::Sfx, 1920, 0, "Q2.1");
    cmn::ZarnEvent ambient(codes::AmbientSfx, 1920, 0, "R2.1");
    cmn::ZarnEvent* chosen = nullptr;
    if (event == QLatin1String("Q"))
        chosen = &sfx;
    else if (event == QLatin1String("R"))
        chosen = &ambient;
    else if (event == QLatin1String("marker"))
        chosen = Model().markers.front();
    else if (event == QLatin1String("vamp"))
        chosen = PanelEvent(codes::Vamp);
    // Every row but null must resolve to an event. A song without a vamp fails here rather than at
    // the EventId comparison.
    QVERIFY(event == QLatin1String("null") || chosen);

    // As the edit bar's Edit and the event list's double click announce it.
    emit f->controller->GetEditController()->EditButtonSignal(chosen);

    // No tool of any kind may appear for the rows that open nothing.
    if (!opened) {
        QCOMPARE(OpenToolCount(), std::size_t(0));
        return;
    }
    EditToolController* tool = f->controller->GetEventTool(opened);
    QCOMPARE(OpenToolCount(), std::size_t(1));
    QVERIFY(WindowOf(tool)->isVisible());
    // isEdit true marks an edit. The remembered event must be the chosen one, compared by EventId.
    QCOMPARE(WindowOf(tool)->property("isEdit").toBool(), true);
    QCOMPARE(tool->GetRememberedEvent()->EventId(), chosen->EventId());
}

void TestMusicalMainTools::doubleClickOpensTheSelectedEvent()
{
    CreateWithSong();
    zarn::qt::TimelineController* timeline = f->controller->GetTimelineController();
    // With no event selected, a double click on the edit region opens nothing.
    Model().SelectEvent(nullptr);
    timeline->onEditRegionDoubleClicked();
    QCOMPARE(OpenToolCount(), std::size_t(0));

    // markers.back() is the song's last marker, which other tests know as "Letter B".
    cmn::ZarnEvent* marker = Model().markers.back();
    Model().SelectEvent(marker);
    timeline->onEditRegionDoubleClicked();
    EditToolController* tool = f->controller->GetEventTool(codes::Marker);
    QVERIFY(tool);
    QCOMPARE(WindowOf(tool)->property("isEdit").toBool(), true);
    QCOMPARE(tool->GetRememberedEvent()->EventId(), marker->EventId());
}

void TestMusicalMainTools::clickNotice_data()
{
    QTest::addColumn<bool>("fromButton");  // the click button, or Edit on a click
    QTest::addColumn<bool>("storedNever"); // "Do not show again" stored in the general settings
    QTest::addColumn<bool>("hidden");      // the profile's hideClickToolNotice
    QTest::addColumn<bool>("notice");
    // Only a button press, with no stored opt-out and no profile flag, shows the notice. Editing
    // an existing click never does.
    QTest::newRow("button") << true << false << false << true;
    QTest::newRow("edit of a click") << false << false << false << false;
    QTest::newRow("button, never again stored") << true << true << false << false;
    QTest::newRow("button, hidden by the edition") << true << false << true << false;
}

void TestMusicalMainTools::clickNotice()
{
    QFETCH(bool, fromButton);
    QFETCH(bool, storedNever);
    QFETCH(bool, hidden);
    QFETCH(bool, notice);
    if (storedNever)
        f->WriteGeneralSettings("[Dialogs]\nClickToolNotification=false\n");
    f->profile.hideClickToolNotice = hidden;
    CreateWithSong();
    // Pending deletions are run and no notice is on screen yet, so any notice seen later comes
    // from the click action.
    MainWindowFixture::FlushDeletes();
    QVERIFY(!ClickNoticeShown());

    cmn::ZarnEvent click(codes::Click, 3840, 5760, "L3.1");
    if (fromButton)
        QMetaObject::invokeMethod(f->Window(), "clickButtonPressed", Q_ARG(int, 3840), Q_ARG(int, 5760));
    else
        f->controller->onEditButton(&click);
    // The click tool opens in every row, whether or not the notice shows.
    QVERIFY(f->controller->GetEventTool(codes::Click));

    QCOMPARE(ClickNoticeShown(), notice);
    if (!notice)
        return;
    // When the notice shows, it is the controller's current dialog: an info dialog offering the
    // do-not-show-again checkbox.
    QObject* dialog = f->controller->GetCurrentDialog()->GetQmlObject();
    QCOMPARE(dialog->property("type").toString(), QStringLiteral("info"));
    QVERIFY(dialog->property("showCheckbox").toBool());
    QCOMPARE(dialog->property("text").toString(),
             QStringLiteral("While there is no audible click track present in Corvane, this feature changes the "
                            "resolution of where you can place events in the timeline to allow for more precise "
                            "editing. Be aware any edits made to the click in Corvane will affect the click track "
                            "in Halvard."));
}

void TestMusicalMainTools::clickNoticeTickedAwayStaysAway()
{
    CreateWithSong();
    QMetaObject::invokeMethod(f->Window(), "clickButtonPressed", Q_ARG(int, 3840), Q_ARG(int, 5760));
    QVERIFY(ClickNoticeShown());
    auto* dialog = qobject_cast<QWindow*>(f->controller->GetCurrentDialog()->GetQmlObject());
    // checkboxConfirmed ticks do-not-show-again. The dialog and the click tool are then closed,
    // and deletions flushed, so nothing is left open.
    QMetaObject::invokeMethod(dialog, "checkboxConfirmed");
    dialog->close();
    WindowOf(f->controller->GetEventTool(codes::Click))->close();
    MainWindowFixture::FlushDeletes();

    // A dialog on screen is not pushed aside by a notice that will not show.
    f->controller->onError("still here", "Other");
    QMetaObject::invokeMethod(f->Window(), "clickButtonPressed", Q_ARG(int, 3840), Q_ARG(int, 5760));
    QVERIFY(f->controller->GetEventTool(codes::Click));
    QVERIFY(!ClickNoticeShown());
    QCOMPARE(f->controller->GetCurrentDialog()->GetQmlObject()->property("title").toString(),
             QStringLiteral("Other"));
}

void TestMusicalMainTools::showLoadAndDestructionTakeTheTools()
{
    CreateWithSong();
    f->controller->GetEventTools().SetKind(StandIn(codes::Cut));
    QMetaObject::invokeMethod(f->Window(), "markerButtonPressed", Q_ARG(int, 3840));
    QPointer<EditToolController> marker = f->controller->GetEventTool(codes::Marker);

    // A new show load takes the tools with the engine and edit controller they were made with.
    f->controller->LoadShow_();
    QVERIFY(marker.isNull());
    QTRY_VERIFY(!Model().markers.empty());

    // Destruction takes an open tool and one let go but not yet deleted.
    QMetaObject::invokeMethod(f->Window(), "markerButtonPressed", Q_ARG(int, 3840));
    marker = f->controller->GetEventTool(codes::Marker);
    QMetaObject::invokeMethod(f->Window(), "cutButtonPressed", Q_ARG(int, 3840), Q_ARG(int, 7680));
    QPointer<EditToolController> cut = f->controller->GetEventTool(codes::Cut);
    QVERIFY(marker && cut);
    WindowOf(marker)->close();
    // Closed from its window, the marker tool is let go but not yet deleted when the controller is
    // destroyed.
    QVERIFY(!marker.isNull());
    f->controller.reset();
    // Resetting the controller deletes both the released marker tool and the still-open cut tool
    // at once.
    QVERIFY(marker.isNull());
    QVERIFY(cut.isNull());
    // Leftover deferred deletions run before cleanup, so nothing from this test is still queued
    // for the next one.
    MainWindowFixture::FlushDeletes();
}

// --- drag ---

void TestMusicalMainTools::dragClamp_data()
{
    // Signed input ticks, the two edge flags, and the song's start and length, with the expected
    // unsigned start and end.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("adjustLeft");
    QTest::addColumn<bool>("adjustRight");
    QTest::addColumn<int>("songStart");
    QTest::addColumn<int>("songLength");
    QTest::addColumn<uint>("newStart");
    QTest::addColumn<uint>("newEnd");
    // Whole events keep their length and stay inside the song.
    QTest::newRow("whole, inside") << 3840 << 7680 << false << false << 960 << 15360 << 3840u << 7680u;
    // The span is 3840 long (-1000 to 2840). Its start is clamped to 960, and the length is kept,
    // so it ends at 4800.
    QTest::newRow("whole, before the start") << -1000 << 2840 << false << false << 960 << 15360 << 960u << 4800u;
    // The span is 3840 long (14000 to 17840). Its end stops at 15360 and its start moves to 11520.
    // The songLength value acts as the end tick here even though songStart is 960.
    QTest::newRow("whole, past the end") << 14000 << 17840 << false << false << 960 << 15360 << 11520u << 15360u;
    QTest::newRow("whole, longer than the song") << -100 << 20000 << false << false << 0 << 15360 << 0u << 15360u;
    // A left edge stops at the song's start and at the right edge.
    QTest::newRow("left, before the start") << -500 << 7680 << true << false << 960 << 15360 << 960u << 7680u;
    QTest::newRow("left, inside") << 5000 << 7680 << true << false << 960 << 15360 << 5000u << 7680u;
    // A left edge dragged to 9000 stops at the right edge, 7680, giving an empty span.
    QTest::newRow("left, past the right edge") << 9000 << 7680 << true << false << 960 << 15360 << 7680u << 7680u;
    // A right edge stops at the song's end and at the left edge.
    QTest::newRow("right, past the end") << 3840 << 20000 << false << true << 960 << 15360 << 3840u << 15360u;
    // A right edge dragged to 1000 stops at the left edge, 3840.
    QTest::newRow("right, before the left edge") << 3840 << 1000 << false << true << 960 << 15360 << 3840u << 3840u;
    // Start after end in a whole drag: never an inverted span, never below zero.
    QTest::newRow("whole, inverted") << 7680 << 3840 << false << false << 960 << 15360 << 3840u << 3840u;
    QTest::newRow("whole, inverted below zero") << 100 << -50 << false << false << 0 << 15360 << 0u << 0u;
    // The int limits check that the length arithmetic gives in-range unsigned ticks at both
    // extremes.
    QTest::newRow("extremes") << INT_MIN << INT_MAX << false << false << 960 << 15360 << 0u << 15360u;
    QTest::newRow("extremes, inverted") << INT_MAX << INT_MIN << false << false << 960 << 15360 << 0u << 0u;
}

void TestMusicalMainTools::dragClamp()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(bool, adjustLeft);
    QFETCH(bool, adjustRight);
    QFETCH(int, songStart);
    QFETCH(int, songLength);
    QFETCH(uint, newStart);
    QFETCH(uint, newEnd);
    const zarn::qt::DraggedSpan span =
        zarn::qt::ClampDraggedSpan(start, end, adjustLeft, adjustRight, songStart, songLength);
    QCOMPARE(span.start, newStart);
    QCOMPARE(span.end, newEnd);
}

void TestMusicalMainTools::dragOnTheTimelineIsClampedToTheSong()
{
    CreateWithSong();
    zarn::qt::TimelineController* timeline = f->controller->GetTimelineController();
    const cmn::ZarnEvent* vamp = PanelEvent(codes::Vamp);
    QVERIFY(vamp);
    // The demo's vamp runs from bar 3 to bar 5: ticks 3840 to 7680.
    QCOMPARE(vamp->start(), 3840u);
    QCOMPARE(vamp->end(), 7680u);

    // Dragged before the song's start: it starts there, as long as before.
    emit timeline->EditDraggedSignal(vamp, -1000, 2840, false, false);
    // Looked up again after each drag instead of reusing the old pointer.
    vamp = PanelEvent(codes::Vamp);
    QCOMPARE(vamp->start(), 0u);
    QCOMPARE(vamp->end(), 3840u);
    QVERIFY(f->controller->HasUnsavedChanges());

    // Its right edge dragged past the song's end (15360 ticks): it ends there.
    emit timeline->EditDraggedSignal(vamp, 0, 40000, false, true);
    vamp = PanelEvent(codes::Vamp);
    QCOMPARE(vamp->start(), 0u);
    QCOMPARE(vamp->end(), 15360u);
    MainWindowFixture::FlushDeletes();
    // The clamped drags raise no dialog.
    QVERIFY(MainWindowFixture::VisibleDialogs().isEmpty());

    // A drag of nothing changes nothing.
    emit timeline->EditDraggedSignal(nullptr, 0, 100, false, false);
    QCOMPARE(PanelEvent(codes::Vamp)->end(), 15360u);
}

// --- selection, select-all, attacca ---

void TestMusicalMainTools::timelineSelectionReachesTheLists_data()
{
    QTest::addColumn<char>("kind"); // 0: nothing selected
    QTest::newRow("marker") << codes::Marker;
    QTest::newRow("vamp") << codes::Vamp;
    QTest::newRow("nothing") << char(0);
}

void TestMusicalMainTools::timelineSelectionReachesTheLists()
{
    QFETCH(char, kind);
    CreateWithSong();
    zarn::qt::EditController* edit = f->controller->GetEditController();
    zarn::qt::MarkerListController* markers = edit->GetMarkerListController();
    zarn::qt::EventListController* events = edit->GetEventListController();
    const cmn::ZarnEvent* vamp = PanelEvent(codes::Vamp);
    // Letter B is the last marker and sits in row 1 of the marker list, which the row check below
    // relies on.
    const cmn::ZarnEvent* letterB = Model().markers.back();
    QCOMPARE(letterB->value(), std::string("Letter B"));

    // Rows chosen in both lists beforehand (quietly, as a refresh would leave them).
    markers->SelectMarker(Model().markers.front());
    events->SelectEvent(vamp);
    const cmn::ZarnEvent* chosen = kind == codes::Marker ? letterB : kind == codes::Vamp ? vamp : nullptr;
    // The timeline selection makes the matching list's row current and clears the other list. Null
    // clears both.
    f->controller->GetTimelineController()->onEditRegionSelected(chosen);

    // Rows left from the quiet selections above must not survive, so unselected lists read -1.
    QCOMPARE(CurrentRow(markers), kind == codes::Marker ? 1 : -1);
    QCOMPARE(CurrentRow(events), kind == codes::Vamp ? PanelRow(vamp) : -1);
}

void TestMusicalMainTools::listRowsReachTheTimeline_data()
{
    QTest::addColumn<bool>("markerRow");
    QTest::newRow("marker list") << true;
    QTest::newRow("event list") << false;
}

void TestMusicalMainTools::listRowsReachTheTimeline()
{
    QFETCH(bool, markerRow);
    CreateWithSong();
    zarn::qt::EditController* edit = f->controller->GetEditController();
    zarn::qt::MarkerListController* markers = edit->GetMarkerListController();
    zarn::qt::EventListController* events = edit->GetEventListController();
    zarn::qt::TimelineController* timeline = f->controller->GetTimelineController();
    const cmn::ZarnEvent* vamp = PanelEvent(codes::Vamp);
    const cmn::ZarnEvent* letterB = Model().markers.back();
    // The other list's row, chosen quietly beforehand, is cleared by the choice.
    if (markerRow)
        events->SelectEvent(vamp);
    else
        markers->SelectMarker(letterB);

    // SetCurrentIndex acts as the user's choice of a row, unlike the quiet SelectEvent and
    // SelectMarker calls above.
    if (markerRow)
        markers->SetCurrentIndex(1);
    else
        events->SetCurrentIndex(PanelRow(vamp));

    const cmn::ZarnEvent* expected = markerRow ? letterB : vamp;
    // Selected items are gathered from both marker and region items. Exactly one must be selected
    // in total, and it must be the chosen event.
    std::vector<const cmn::ZarnEvent*> selected;
    for (const auto& item : timeline->GetMarkerItems())
        if (item->IsSelected())
            selected.push_back(item->GetEvent());
    for (const auto& item : timeline->GetRegionItems())
        if (item->IsSelected())
            selected.push_back(item->GetEvent());
    QCOMPARE(selected.size(), std::size_t(1));
    QCOMPARE(selected.front()->EventId(), expected->EventId());
    // The other list's quietly chosen row is cleared by the choice.
    QCOMPARE(CurrentRow(markerRow ? static_cast<zarn::qt::QmlController*>(events)
                                  : static_cast<zarn::qt::QmlController*>(markers)),
             -1);
}

void TestMusicalMainTools::selectAllSpansTheSongsAudio()
{
    CreateWithSong();
    // The timeline's QML control. Its selection is preset to small, inactive values, so select-all
    // must overwrite all three properties.
    QObject* timeline = f->Window()->property("timelineControl").value<QObject*>();
    timeline->setProperty("selectionStart", 100);
    timeline->setProperty("selectionEnd", 120);
    timeline->setProperty("selectionActive", false);

    f->controller->onSelectAllRequested_();
    // Song 1's audio runs to tick 17280, past its 15360 ticks of bars; units of 25 ticks.
    QCOMPARE(timeline->property("selectionStart").toInt(), 0);
    // With integer division, 17280 / 25 = 691 units (691.2 truncated).
    QCOMPARE(timeline->property("selectionEnd").toInt(), 17280 / 25);
    QVERIFY(timeline->property("selectionActive").toBool());
}

void TestMusicalMainTools::attaccaChangeMarksTheLogModified()
{
    CreateWithSong();
    const std::shared_ptr<Interface>& engine = f->controller->GetEngine();
    // The attacca state of song "1" before the click, to show that the click changes it.
    const std::uint8_t before = engine->GetAttacca("1");
    QVERIFY(!f->controller->HasUnsavedChanges());

    // The song list's attacca column clicked on song 1.
    QObject* songList = f->controller->GetEditController()->GetSongListController()->GetQmlObject();
    // The QML song list's attaccaStateChanged signal is invoked with the song's name, as the
    // column's click would.
    QVERIFY(QMetaObject::invokeMethod(songList, "attaccaStateChanged", Q_ARG(QString, QStringLiteral("1"))));

    QVERIFY(engine->GetAttacca("1") != before);
    auto* model = songList->property("model").value<QAbstractItemModel*>();
    // Song 1 is row 0. Its status text must follow the engine's new attacca state.
    QCOMPARE(model->data(model->index(0, 0), zarn::qt::SongListModel::StatusRole).toString(),
             zarn::qt::SongListModel::StatusText(engine->GetAttacca("1")));
    QVERIFY(f->controller->HasUnsavedChanges());
    // The change also flags the edit model as needing an upload.
    QVERIFY(Model().needsUpload);
}

void TestMusicalMainTools::attaccaUpdateRefreshesTheSongList()
{
    CreateWithSong();
    const std::shared_ptr<Interface>& engine = f->controller->GetEngine();
    QObject* songList = f->controller->GetEditController()->GetSongListController()->GetQmlObject();
    auto* model = songList->property("model").value<QAbstractItemModel*>();
    // Song 2 is row 1 of the song list model.
    const QModelIndex song2 = model->index(1, 0);
    const QString shown = model->data(song2, zarn::qt::SongListModel::StatusRole).toString();
    QVERIFY(!shown.isEmpty()); // the demo's song 2 follows attacca

    // A log loaded behind the list's back (a save's reload, a downloaded log).
    engine->SetAttacca("2", 0);
    // Changing the engine alone leaves the list's text as it was.
    QCOMPARE(model->data(song2, zarn::qt::SongListModel::StatusRole).toString(), shown);
    // Only SignalAttaccaUpdate makes the list re-read the engine. State 0 must then show
    // StatusText(0).
    emit f->controller->SignalAttaccaUpdate();
    QCOMPARE(model->data(song2, zarn::qt::SongListModel::StatusRole).toString(),
             zarn::qt::SongListModel::StatusText(0));
}

CORVANE_TEST_CLASS(TestMusicalMainTools)
#include "tst_musical_main_tools.moc"
