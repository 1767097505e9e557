// The event tools' base (pickers, suggested ids, the shared change steps) on a plain stand-in
// window, and the marker tool on its real window over the editing page, the real engine and
// the edit controller.
#include "EditController.h"
#include "EditToolController.h"
#include "MarkerToolController.h"
#include "QmlModuleLoader.h"
#include "ShowFakeEngine.h"
#include "TimelineFixture.h"
#include "TimelineMetaTypes.h"
#include "ToolTestHelpers.h"
#include "zarn_core/Cut.h"
#include "zarn_core/Editor.h"
#include "zarn_core/Marker.h"
#include "zarn_core/Vamp.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <memory>
#include <string>
#include <vector>

using zarn::qt::EditController;
using zarn::qt::EditToolController;
using zarn::qt::MarkerToolController;

namespace {

using Sequence = TL::TimelineSequence<TL::BarsBeats>;

} // namespace

// Registering the alias lets QVariant and the QTest data columns carry a whole bar sequence, which
// addColumn<Sequence> and QFETCH in beatPickersFollowThePositions need.
Q_DECLARE_METATYPE(Sequence)
Q_DECLARE_METATYPE(TL::BarsBeats)

namespace {

// Half notes, two beats a bar: beat 2 of a bar lies where a 4/4 reading of the ticks finds
// beat 3, so a suggested id tells which tick it was made for.
Sequence TwoTwoBars()
{
    // Six entries make three bars, 960 ticks a beat; for example tick 2880 is bar "2", beat 2
    // here, while the 4/4 lists of FourFourBars put 2880 at bar 2, beat 3.
    return Sequence({TL::BarsBeats(0, 1, "1"), TL::BarsBeats(960, 2, "1"), TL::BarsBeats(1920, 1, "2"),
                     TL::BarsBeats(2880, 2, "2"), TL::BarsBeats(3840, 1, "3"), TL::BarsBeats(4800, 2, "3")});
}

// Four beats a bar, bars 1 to `count`.
Sequence FourFourBars(int count = 3)
{
    // Each entry's tick is bar * 1920 + beat * 480, with beats numbered from 1 and the bar label
    // bar + 1 as text. For example, bar index 2, beat index 1 gives tick 4320, beat 2, bar "3". A
    // count of 0 gives an empty sequence.
    Sequence bars;
    for (int bar = 0; bar < count; ++bar) {
        for (int beat = 0; beat < 4; ++beat)
            bars.push_back(TL::BarsBeats(static_cast<std::uint32_t>(bar * 1920 + beat * 480), beat + 1,
                                         std::to_string(bar + 1)));
    }
    // Entries come out in tick order, bar by bar, which is the order the bar pickers list them in.
    return bars;
}

// A range tool's window reduced to what the base reads and writes.
const char* const kStandIn = R"(import QtQuick
import QtQuick.Controls

Window {
    id: root
    property bool isEdit: false
    property string eventId: ""
    property int intValue: 0
    property string value: ""
    property string strValue: ""
    property int inShiftMin: 0
    signal inBarChanged()
    signal inBeatChanged()
    signal changeRequest(string startBar, int startBeat, string endBar, int endBeat, int value)
    width: 300
    height: 200

    Column {
        ComboBox { objectName: "inBarInput"; textRole: "bar"; onCurrentIndexChanged: root.inBarChanged() }
        ComboBox { objectName: "inBeatInput"; onCurrentIndexChanged: root.inBeatChanged() }
        ComboBox { objectName: "outBarInput"; textRole: "bar" }
        ComboBox { objectName: "outBeatInput" }
    }
}
)";

// The fake, failing on demand where the tools ask the engine for positions and ticks.
class FailingEngine : public ShowFakeEngine
{
public:
    // Off at first so the tool can load its window and open; a test sets it only after that setup,
    // so only later engine calls throw.
    bool failing = false;

    using ShowFakeEngine::GetBarBeatByTick;
    // Fail runs before the call reaches the fake, so with the flag set the base is never asked and
    // the exception leaves through the tool.
    std::uint32_t GetCurrentStartTickIndex() override
    {
        Fail();
        return ShowFakeEngine::GetCurrentStartTickIndex();
    }
    // The using declaration above keeps the fake's other GetBarBeatByTick overloads visible beside
    // this override; only this one fails.
    TL::BarsBeats GetBarBeatByTick(std::uint32_t tick) override
    {
        Fail();
        return ShowFakeEngine::GetBarBeatByTick(tick);
    }

private:
    // The message "engine gone" is what the ignoreMessage patterns in engineFailureStaysInTheTool
    // expect to see in the tool's logged text.
    void Fail() const
    {
        if (failing)
            throw std::runtime_error("engine gone");
    }
};

// A range tool as the vamp and repeat tools are built, on the stand-in window.
class RangeTool : public EditToolController
{
    Q_OBJECT

public:
    // The '@' passed to the base is the event letter the tool asks for suggested ids with;
    // pickerChangeSuggestsTheIdOfThePickedTick compares against GetSuggestedEventIdAtTick with
    // that same letter.
    RangeTool(QQmlEngine* engine, const QUrl& url, EditController* editController,
              std::shared_ptr<Interface> engineHandle, QObject* parent)
        : EditToolController(engine, url, editController, std::move(engineHandle), '@', parent, true)
    {
    }

    void ConnectToolSignals() override
    {
        connect(qmlObject_, SIGNAL(changeRequest(QString,int,QString,int,int)), this,
                SLOT(onChangeRequest(QString,int,QString,int,int)));
    }
    // It only counts, so a test can tell whether a picker change reached the base's update step.
    void UpdateToolValues() override { ++updates; }

    // Exposes the base's create-time range opening to the tests.
    void Open(const TL::BarsBeats& start, const TL::BarsBeats& end) { OpenRangeForCreate(start, end); }
    // Exposes the base's edit-time opening, handing over the address of the caller's event.
    void Edit(const cmn::ZarnEvent& event) { OpenRangeForEdit(&event); }

    // Tests reset it to 0 right before the step they measure.
    int updates = 0;

public slots:
    // Hands all five values of the window's changeRequest to the base's shared step, which moves
    // the range and sets the value.
    void onChangeRequest(QString startBar, int startBeat, QString endBar, int endBeat, int value)
    {
        ChangeRangeAndValue(startBar, startBeat, endBar, endBeat, value);
    }
};

// Stores each beat as uint, the same type AsBeats produces, so QCOMPARE of the two lists matches
// element for element.
QVariantList Beats(std::initializer_list<uint> beats)
{
    QVariantList list;
    for (uint beat : beats)
        list.append(beat);
    return list;
}

// Recasts every entry of a combo box model to uint, so a model of ints still equals a list from
// Beats. A null or non-list model gives an empty list.
QVariantList AsBeats(const QVariant& model)
{
    QVariantList list;
    for (const QVariant& beat : model.toList())
        list.append(beat.toUInt());
    return list;
}

// Typed key by key, as QTest offers no text typing into a window.
void Type(QWindow* window, const QString& text)
{
    // Each character is sent as its Latin-1 key, which covers the plain names the tests type.
    for (QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// One logged marker's place, id and text. The defaulted == lets whole vectors go through QCOMPARE.
struct MarkerState
{
    std::uint32_t tick;
    std::string id;
    std::string text;
    bool operator==(const MarkerState&) const = default;
};

// QtTest finds this overload to print both vectors when a QCOMPARE of them fails. For example, one
// marker prints as [2880 E2.3 "Verse"].
char* toString(const std::vector<MarkerState>& markers)
{
    QString text;
    for (const MarkerState& m : markers)
        text += QStringLiteral("[%1 %2 \"%3\"] ").arg(m.tick).arg(QString::fromStdString(m.id),
                                                         QString::fromStdString(m.text));
    // qstrdup because QtTest frees the returned text with delete[] after printing.
    return qstrdup(text.toUtf8().constData());
}

// The editing page on song 1 with the marker tool the harness last opened, at a tick or on a
// marker; the tool is released when its window closes.
struct Page
{
    // edit reads the fixture's controller; this works because f is declared before edit and so is
    // constructed first. Song 1 is loaded before any tool is opened.
    Page()
        : edit(f.editController.get())
    {
        f.LoadSong("1");
    }
    // If closing the window already released the tool, the QPointer is null and the delete does
    // nothing. The flush runs while f is still alive, since members are destroyed only after this
    // body.
    ~Page()
    {
        delete tool.data();
        TimelineFixture::FlushDeletes();
    }

    // Every log read and edit in the tests goes through this engine's change-log editor.
    CL::Editor& Editor() const { return *f.engine->GetChangeLogEditor(); }

    // Markers come back in the log's own order, so the comparisons also check where a moved or
    // added marker sits.
    std::vector<MarkerState> Markers(const std::string& song) const
    {
        std::vector<MarkerState> markers;
        for (const CL::Marker& m : Editor().GetSongLog(song)->GetMarkers())
            markers.push_back({m.start(), m.EventId(), m.value()});
        return markers;
    }

    // The harness's steps, as the main window takes them.
    MarkerToolController* OpenAt(std::uint32_t tick)
    {
        // Held in a QPointer, so page.tool turns null once the tool is released after its window
        // closes.
        tool = f.OpenMarkerTool(tick);
        return tool;
    }

    MarkerToolController* OpenOn(cmn::ZarnEvent* marker)
    {
        // The cast gives null if the tool opened for that event is not a marker tool.
        tool = qobject_cast<MarkerToolController*>(f.OpenEditTool(marker));
        return tool;
    }

    // The engine's marker object of the current song with that text.
    cmn::ZarnEvent* EngineMarker(const std::string& text) const
    {
        // The first marker of the current song with that text is returned; if none matches, the
        // run stops in qFatal.
        for (cmn::ZarnEvent* marker : f.engine->GetMarkers()) {
            if (marker->value() == text)
                return marker;
        }
        qFatal("no marker %s", text.c_str());
    }

    // Needs a live tool; the cast gives null if the tool's QML object is not a QQuickWindow.
    QQuickWindow* Window() const { return qobject_cast<QQuickWindow*>(tool->GetQmlObject()); }

    // What the user does to choose a bar in the picker: the row, then its beats, then a beat.
    void Pick(int barRow, int beatPosition) const { Choose(Window(), "in", barRow, beatPosition); }

    // Key clicks go to the active window's focus item, so typing waits until the tool's window is
    // active.
    void Activate() const
    {
        QQuickWindow* window = Window();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    // Select-all before typing replaces whatever the field already holds, such as "Letter A" when
    // editing. For empty text, Backspace clears that selection so the field is submitted empty.
    void TypeAndPressReturn(const QString& text) const
    {
        QQuickWindow* window = Window();
        Activate();
        QKeySequence selectAll(QKeySequence::SelectAll);
        QTest::keySequence(window, selectAll);
        if (text.isEmpty())
            QTest::keyClick(window, Qt::Key_Backspace);
        else
            Type(window, text);
        QTest::keyClick(window, Qt::Key_Return);
    }

    // Declared first: it must exist before edit is read from it, and it must outlive the
    // destructor body that deletes the tool.
    TimelineFixture f;
    EditController* edit;
    // Only a weak handle: the tool owns itself until its window closes or ~Page deletes it.
    QPointer<MarkerToolController> tool;
};

// 4/4 at 480 ticks a beat, so bar 2, beat 3 is 1920 + 2 * 480 = 2880, and bar 8 starts at 7 * 1920
// = 13440.
constexpr std::uint32_t kBar = 1920;
constexpr std::uint32_t kBeat = 480;

} // namespace

class TestEditTool : public QObject
{
    Q_OBJECT

private:
    // Holds StandIn.qml for the whole run, written once in initTestCase.
    QTemporaryDir dir_;
    QUrl standIn_;
    std::unique_ptr<QQmlEngine> qml_;
    std::unique_ptr<QQuickWindow> mainWindow_;
    std::shared_ptr<ShowFakeEngine> fake_;

    // The fake's bars for song "1" and its start tick are set before the tool exists. The tool
    // gets no edit controller and hangs from the shown main window. A window that fails to load
    // stops the run.
    std::unique_ptr<RangeTool> StandInTool(const Sequence& bars, std::uint32_t startTick)
    {
        fake_->barsBeats["1"] = bars;
        fake_->currentStartTick = startTick;
        auto tool = std::make_unique<RangeTool>(qml_.get(), standIn_, nullptr, fake_, mainWindow_.get());
        if (!tool->GetQmlObject())
            qFatal("the stand-in window did not load");
        return tool;
    }

private slots:
    void initTestCase()
    {
        zarn::qt::RegisterTimelineMetaTypes();
        QFile file(dir_.filePath("StandIn.qml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kStandIn);
        file.close();
        standIn_ = QUrl::fromLocalFile(file.fileName());
    }

    // Each test gets a new QML engine, main window and fake, so nothing carries over between
    // tests.
    void init()
    {
        // A wrong signature string must fail, not only warn.
        QTest::failOnWarning(QRegularExpression("QObject::connect"));
        qml_ = std::make_unique<QQmlEngine>();
        zarn::qt::QmlModuleLoader::PrepareEngine(*qml_);
        // Shown: a tool window shows only while the window it is transient for does.
        mainWindow_ = std::make_unique<QQuickWindow>();
        // Shown at once, because a tool window can only show while its transient parent does.
        mainWindow_->show();
        fake_ = std::make_shared<ShowFakeEngine>();
    }

    // The main window goes first, then the QML engine and the fake. Deferred deletes are flushed
    // last, so tools released during the test are gone before the next one starts.
    void cleanup()
    {
        mainWindow_.reset();
        qml_.reset();
        fake_.reset();
        TimelineFixture::FlushDeletes();
    }

    // ---- the base, on the stand-in window ----

    void windowHangsFromTheMainWindow()
    {
        auto tool = StandInTool(TwoTwoBars(), 0);
        auto* window = qobject_cast<QWindow*>(tool->GetQmlObject());
        QCOMPARE(window->transientParent(), static_cast<QWindow*>(mainWindow_.get()));
        // The window exists but stays hidden until the tool is opened.
        QVERIFY(!window->isVisible());

        // The main window going first takes the tool's window; the tool then lets it be.
        mainWindow_.reset();
        // Destroying the main window took the tool's window with it, and the tool now reports no
        // QML object.
        QVERIFY(tool->GetQmlObject() == nullptr);
        // Each setter is then called with no window behind it; the test only needs them to return.
        tool->SetIntValue(4);
        tool->SetBarPickers(TL::BarsBeats(), TL::BarsBeats());
        tool->SetBeatPickers(TL::BarsBeats(), TL::BarsBeats());
        tool.reset();
        // Flushed so the tool's deferred deletion happens inside this test.
        TimelineFixture::FlushDeletes();
    }

    void pickerChangeIgnoresIncompleteStates_data()
    {
        // How many 4/4 bars the bar picker shows. 3 means the tool's own model.
        QTest::addColumn<int>("barsShown");
        QTest::addColumn<int>("barRow");
        QTest::addColumn<QVariant>("beatModel");
        QTest::addColumn<int>("beatPosition");

        // The tool's model has 3 bars; a bar picker showing more stands for a stale list.
        QTest::newRow("no beat list yet") << 3 << 1 << QVariant() << -1;
        // Row 4 exists in the shown five-bar list but not in the tool's three-bar model.
        QTest::newRow("bar row beyond the model") << 5 << 4 << QVariant(Beats({1, 2})) << 0;
        // Position 3 lies in the given four-beat list, but bar 1 of TwoTwoBars has only two beats.
        QTest::newRow("beat beyond the bar's beats") << 3 << 1 << QVariant(Beats({1, 2, 3, 4})) << 3;
        // currentIndex -1: the bar picker shows nothing.
        QTest::newRow("no bar shown") << 3 << -1 << QVariant(Beats({1, 2})) << 0;
    }

    void pickerChangeIgnoresIncompleteStates()
    {
        QFETCH(int, barsShown);
        QFETCH(int, barRow);
        QFETCH(QVariant, beatModel);
        QFETCH(int, beatPosition);

        auto tool = StandInTool(TwoTwoBars(), 0);
        QObject* window = tool->GetQmlObject();
        QObject* bar = Child(window, "inBarInput");
        QObject* beat = Child(window, "inBeatInput");
        const Sequence shown = FourFourBars(barsShown);
        // With 3 shown, the tool's own model is used. Otherwise a separate model over 4/4 bars is
        // parented to the window, so it is freed with the window.
        auto* shownBars = barsShown == 3 ? tool->GetBarListModel()
                                         : new zarn::qt::BarListModel(window, &shown, 0);
        bar->setProperty("model", QVariant::fromValue<QObject*>(shownBars));
        bar->setProperty("currentIndex", barRow);
        beat->setProperty("model", beatModel);
        beat->setProperty("currentIndex", beatPosition);
        QCOMPARE(bar->property("currentIndex").toInt(), barRow);
        QCOMPARE(beat->property("currentIndex").toInt(), beatPosition);
        // displayText is empty exactly when no bar row is chosen, which confirms each state was
        // set up as meant.
        QCOMPARE(bar->property("displayText").toString().isEmpty(), barRow < 0);

        // Cleared first, so any id the tool wrote would show up in the check below.
        window->setProperty("eventId", QString());
        tool->updates = 0;
        // Both signals are raised by hand, as the combo boxes raise them. Every row must leave the
        // id empty and updates at 0.
        QMetaObject::invokeMethod(window, "inBarChanged");
        QMetaObject::invokeMethod(window, "inBeatChanged");
        QCOMPARE(window->property("eventId").toString(), QString());
        QCOMPARE(tool->updates, 0);
    }

    void pickerChangeSuggestsTheIdOfThePickedTick()
    {
        // The song now starts inside bar 1's second beat (960): that beat heads the pickers.
        auto tool = StandInTool(TwoTwoBars(), 1700);
        // Connected by hand: the base tests build the tool without opening it through a page.
        tool->ConnectToolSignals();
        QObject* window = tool->GetQmlObject();
        // The range runs from tick 960 (bar 1, beat 2) to 2880 (bar 2, beat 2), while the song
        // starts at 1700, later than the range's start.
        tool->Open(TL::BarsBeats(960, 2, "1"), TL::BarsBeats(2880, 2, "2"));
        QVERIFY(window->property("visible").toBool());
        QCOMPARE(Child(window, "inBarInput")->property("displayText").toString(), QStringLiteral("1"));
        QCOMPARE(Child(window, "inBeatInput")->property("displayText").toString(), QStringLiteral("2"));

        // The id is made for the picked tick, not for the start the edit would raise it to.
        const std::string picked = fake_->editor->GetSuggestedEventIdAtTick(960, '@');
        // The ids for 960 and 1700 differ, so the next check can tell which tick the shown id was
        // made for.
        QVERIFY(picked != fake_->editor->GetSuggestedEventIdAtTick(1700, '@'));
        QCOMPARE(window->property("eventId").toString(), QString::fromStdString(picked));
        QVERIFY(tool->updates > 0);

        // Once the window edits an event, a picker change keeps the event's id.
        window->setProperty("isEdit", true);
        // A made-up id that no tick would suggest, so any rewrite of it would be seen.
        window->setProperty("eventId", QStringLiteral("V9.9"));
        tool->updates = 0;
        // Setting currentIndex fires onCurrentIndexChanged, which raises inBarChanged on the
        // window.
        Child(window, "inBarInput")->setProperty("currentIndex", 2);
        QCOMPARE(window->property("eventId").toString(), QStringLiteral("V9.9"));
        // The values are still updated exactly once, even though the id stays.
        QCOMPARE(tool->updates, 1);
    }

    void beatPickersFollowThePositions_data()
    {
        QTest::addColumn<Sequence>("bars");
        QTest::addColumn<TL::BarsBeats>("in");
        QTest::addColumn<TL::BarsBeats>("out");
        QTest::addColumn<int>("inBarRow");
        QTest::addColumn<int>("outBarRow");
        QTest::addColumn<QVariantList>("inBeats");
        QTest::addColumn<int>("inPosition");
        QTest::addColumn<QVariantList>("outBeats");
        QTest::addColumn<int>("outPosition");

        // The song starts at beat 2 of bar 1 (600 lies in it), so row 0 holds beats 2, 3, 4.
        Sequence bars = FourFourBars();
        // In at 960 is bar 1, beat 3: row 0, position 1 of beats 2, 3, 4. Out at 4320 is bar 3,
        // beat 2: row 2, position 1 of all four beats.
        QTest::newRow("start in the first row, end later")
            << bars << TL::BarsBeats(960, 3, "1") << TL::BarsBeats(4320, 2, "3") << 0 << 2
            << Beats({2, 3, 4}) << 1 << Beats({1, 2, 3, 4}) << 1;
        // Both in bar 1, so both pickers offer beats 2, 3, 4; beat 4 sits at position 2.
        QTest::newRow("both in the first row")
            << bars << TL::BarsBeats(960, 3, "1") << TL::BarsBeats(1440, 4, "1") << 0 << 0
            << Beats({2, 3, 4}) << 1 << Beats({2, 3, 4}) << 2;
        // The pickers take each position as given and do not swap an end that comes before the
        // start.
        QTest::newRow("end row before the start row")
            << bars << TL::BarsBeats(4320, 2, "3") << TL::BarsBeats(3360, 4, "2") << 2 << 1
            << Beats({1, 2, 3, 4}) << 1 << Beats({1, 2, 3, 4}) << 1;
        // Bars "9" and "12" are not in the model, so both pickers fall back to row 0 and its first
        // beat.
        QTest::newRow("bars the model does not hold")
            << bars << TL::BarsBeats(0, 3, "9") << TL::BarsBeats(0, 4, "12") << 0 << 0
            << Beats({2, 3, 4}) << 0 << Beats({2, 3, 4}) << 0;
        // With an empty sequence the beat models are empty and both positions are -1.
        QTest::newRow("no bars at all")
            << Sequence() << TL::BarsBeats(960, 3, "1") << TL::BarsBeats(4320, 2, "3") << 0 << 0
            << QVariantList() << -1 << QVariantList() << -1;
    }

    void beatPickersFollowThePositions()
    {
        QFETCH(Sequence, bars);
        QFETCH(TL::BarsBeats, in);
        QFETCH(TL::BarsBeats, out);
        QFETCH(int, inBarRow);
        QFETCH(int, outBarRow);
        QFETCH(QVariantList, inBeats);
        QFETCH(int, inPosition);
        QFETCH(QVariantList, outBeats);
        QFETCH(int, outPosition);

        // Start 600 lies inside beat 2 of bar 1 (ticks 480 to 959), so row 0 leaves out beat 1.
        auto tool = StandInTool(bars, 600);
        QObject* window = tool->GetQmlObject();
        tool->Open(in, out);
        QCOMPARE(Child(window, "inBarInput")->property("currentIndex").toInt(), inBarRow);
        QCOMPARE(Child(window, "outBarInput")->property("currentIndex").toInt(), outBarRow);
        QCOMPARE(AsBeats(Child(window, "inBeatInput")->property("model")), inBeats);
        QCOMPARE(Child(window, "inBeatInput")->property("currentIndex").toInt(), inPosition);
        QCOMPARE(AsBeats(Child(window, "outBeatInput")->property("model")), outBeats);
        QCOMPARE(Child(window, "outBeatInput")->property("currentIndex").toInt(), outPosition);
    }

    void inShiftMinimum_data()
    {
        QTest::addColumn<uint>("startTick");
        QTest::addColumn<uint>("minimum");
        QTest::addColumn<int>("shiftMin");

        // A start of 480 falls exactly on a beat, and there the window gets 0 whatever the
        // minimum.
        QTest::newRow("start inside a beat") << 600u << 700u << 220;
        QTest::newRow("start on a beat: nothing in front") << 480u << 700u << 0;
    }

    void inShiftMinimum()
    {
        QFETCH(uint, startTick);
        QFETCH(uint, minimum);
        QFETCH(int, shiftMin);

        auto tool = StandInTool(FourFourBars(), startTick);
        // Preset to -1, so a write of 0 can be told from no write at all.
        tool->GetQmlObject()->setProperty("inShiftMin", -1);
        tool->SetInShiftMin(minimum);
        QCOMPARE(tool->GetQmlObject()->property("inShiftMin").toInt(), shiftMin);
    }

    void intValueKeepsItsSign()
    {
        auto tool = StandInTool(FourFourBars(), 0);
        // -3 must reach both the text and the int property with its sign.
        tool->SetIntValue(-3);
        QCOMPARE(tool->GetQmlObject()->property("value").toString(), QStringLiteral("-3"));
        QCOMPARE(tool->GetQmlObject()->property("intValue").toInt(), -3);
    }

    // A failure of the engine inside a slot the window calls would end the program.
    void engineFailureStaysInTheTool()
    {
        auto engine = std::make_shared<FailingEngine>();
        engine->barsBeats["1"] = FourFourBars();
        // The real marker window is loaded through qml_, with no edit controller behind it.
        MarkerToolController tool(qml_.get(), engine, nullptr, mainWindow_.get());
        // Opened while the engine still answers, so the window exists before failures start.
        tool.onMarkerButtonClicked(TL::BarsBeats(0, 1, "1"));
        tool.ConnectToolSignals();
        QObject* window = tool.GetQmlObject();
        QVERIFY(window);
        // A local marker for the edit path; the tool is expected to keep its text even when the
        // edit fails.
        CL::Marker marker(480, "Intro", "E1.2");

        // From here on, every start-tick or position lookup throws.
        engine->failing = true;
        // Each ignoreMessage also requires that message to appear, so the test fails if the
        // exception is not caught and logged.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Error editing event:.*engine gone"));
        tool.onMarkerEdit(&marker);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Error adding event:.*engine gone"));
        QMetaObject::invokeMethod(window, "createMarkerRequest", Q_ARG(QString, "1"), Q_ARG(int, 2),
                                  Q_ARG(QString, "Intro"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Error editing event:.*engine gone"));
        QMetaObject::invokeMethod(window, "changeMarkerRequest", Q_ARG(QString, "1"), Q_ARG(int, 2),
                                  Q_ARG(QString, "Intro"));
        // After all three failures, the remembered event is still the marker handed to
        // onMarkerEdit.
        QCOMPARE(tool.GetRememberedEvent()->value(), std::string("Intro"));
    }

    // ---- the base's change steps, on the real engine and edit controller ----

    void refusedMoveStillSetsTheValue()
    {
        Page page;
        // Song 1's first vamp spans bars 3 to 5 and is edited in place below.
        const CL::Vamp vamp = page.Editor().GetSongLog("1")->GetVamps().at(0);
        QCOMPARE(vamp.EventId(), std::string("V3.1"));

        RangeTool tool(page.f.qmlEngine, standIn_, page.edit, page.f.engine, page.f.window.get());
        // Opened on the vamp first, so the window holds its id and value before the signal is
        // connected.
        tool.Edit(vamp);
        tool.ConnectToolSignals();
        QCOMPARE(tool.GetQmlObject()->property("eventId").toString(), QStringLiteral("V3.1"));
        QCOMPARE(tool.GetQmlObject()->property("value").toString(), QStringLiteral("2"));
        QSignalSpy errors(page.edit, &EditController::error);
        QSignalSpy updated(&tool, &EditToolController::valuesUpdated);

        // An end before the start: the move is refused, the count still changes.
        QMetaObject::invokeMethod(tool.GetQmlObject(), "changeRequest", Q_ARG(QString, "4"), Q_ARG(int, 1),
                                  Q_ARG(QString, "2"), Q_ARG(int, 1), Q_ARG(int, 5));
        // Only the start of the message is fixed; the whole error text is printed if it does not
        // match.
        QVERIFY2(OnlyError(errors).startsWith(
                     QStringLiteral("Edit Failed: A change to the start or end time could not be completed: ")),
                 qPrintable(OnlyError(errors)));
        // The refused move does not stop the values being reported as updated, once.
        QCOMPARE(updated.size(), 1);
        const CL::Vamp& after = page.Editor().GetSongLog("1")->GetVamps().at(0);
        // The start stays at 3840 (bar 3) and the end at 7680 (bar 5), while the count becomes 5.
        QCOMPARE(after.start(), 3840u);
        QCOMPARE(after.end(), 7680u);
        QCOMPARE(after.int_value(), 5);
    }

    // ---- the marker tool ----

    void createsAMarkerWithTheHiddenId()
    {
        Page page;
        // Opened at 2880, bar 2, beat 3.
        MarkerToolController* tool = page.OpenAt(kBar + 2 * kBeat); // bar 2, beat 3
        QQuickWindow* window = page.Window();
        QCOMPARE(window->property("title").toString(), QStringLiteral("Create Marker"));
        QCOMPARE(window->transientParent(), static_cast<QWindow*>(page.f.window.get()));
        QCOMPARE(window->property("modality").toInt(), static_cast<int>(Qt::ApplicationModal));
        const auto flags = Qt::WindowFlags(window->property("flags").toInt());
        QVERIFY(flags.testFlag(Qt::Dialog) && flags.testFlag(Qt::WindowCloseButtonHint));
        // The id is set on the window but not shown to the user.
        QVERIFY(!Child(window, "eventIdLabel")->property("visible").toBool());
        QCOMPARE(window->property("eventId").toString(), QStringLiteral("E2.3"));
        QCOMPARE(Child(window, "barAndBeatPanel")->property("inBar").toString(), QStringLiteral("2"));
        QCOMPARE(Child(window, "barAndBeatPanel")->property("inBeat").toString(), QStringLiteral("3"));

        // Another bar chosen by the user brings its beats, and the id follows.
        page.Pick(3, 1); // bar 4, beat 2
        QCOMPARE(window->property("eventId").toString(), QStringLiteral("E4.2"));
        // Picked back, so the marker is created where the tool was opened.
        page.Pick(1, 2); // back to bar 2, beat 3

        // Both spies are attached before Return, so they catch the close and the undo state change
        // it causes.
        QSignalSpy closing(tool, &MarkerToolController::markerToolClosing);
        QSignalSpy state(page.edit, &EditController::UpdateUndoRedoState);
        page.TypeAndPressReturn(QStringLiteral("Verse"));
        QCOMPARE(closing.size(), 1);
        // The log is in tick order: Verse at 2880 comes before Letter A at 3840 and Letter B at
        // 11520.
        QCOMPARE(page.Markers("1"), (std::vector<MarkerState>{{kBar + 2 * kBeat, "E2.3", "Verse"},
                                                                {3840, "E3.1", "Letter A"},
                                                                {11520, "E7.1", "Letter B"}}));
        QVERIFY(!state.isEmpty());
        // Once deferred deletes are flushed, the closed window's tool is gone and the QPointer is
        // null.
        TimelineFixture::FlushDeletes();
        QVERIFY(page.tool.isNull());
    }

    void emptyText_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::newRow("create") << false;
        QTest::newRow("edit") << true;
    }

    void emptyText()
    {
        QFETCH(bool, editing);
        Page page;
        // When editing, the text field opens prefilled with the marker's text, and that text is
        // then cleared.
        if (editing) {
            page.OpenOn(page.EngineMarker("Letter A"));
            QCOMPARE(page.Window()->property("strValue").toString(), QStringLiteral("Letter A"));
        } else {
            page.OpenAt(kBar);
        }
        page.TypeAndPressReturn(QString());

        const std::vector<MarkerState> markers = page.Markers("1");
        // An edit keeps song 1's two markers, while a create adds a third.
        QCOMPARE(markers.size(), editing ? 2u : 3u);
        // The first entry is the typed one either way: a create at 1920 comes before 3840, and an
        // edit leaves Letter A first.
        const MarkerState& typed = markers.front();
        QCOMPARE(typed.id, std::string(editing ? "E3.1" : "E2.1"));
        QCOMPARE(typed.text, std::string());
    }

    void closingSendsNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("editing");
        // Six rows: each way of closing, once for a new marker and once for an edit.
        for (bool editing : {false, true}) {
            for (const char* how : {"cancel", "escape", "close"})
                QTest::addRow("%s, %s", how, editing ? "edit" : "create") << QString::fromLatin1(how) << editing;
        }
    }

    void closingSendsNothing()
    {
        QFETCH(QString, how);
        QFETCH(bool, editing);
        Page page;
        const std::vector<MarkerState> before = page.Markers("1");
        MarkerToolController* tool = editing ? page.OpenOn(page.EngineMarker("Letter B")) : page.OpenAt(kBar);
        QQuickWindow* window = page.Window();
        QSignalSpy closing(tool, &MarkerToolController::markerToolClosing);
        QSignalSpy updated(tool, &EditToolController::valuesUpdated);
        page.Activate();
        // The text is typed but never submitted.
        Type(window, QStringLiteral("Chorus"));

        if (how == "cancel") {
            auto* cancel = qobject_cast<QQuickItem*>(Child(window, "cancelButton"));
            // The click lands at the cancel button's center, mapped into window coordinates.
            QTest::mouseClick(window, Qt::LeftButton, {}, cancel->mapToScene(cancel->boundingRect().center()).toPoint());
        } else if (how == "escape") {
            QTest::keyClick(window, Qt::Key_Escape);
        } else {
            // Closed the way the window manager's close button would close it.
            window->close();
        }
        QCOMPARE(closing.size(), 1);
        QCOMPARE(updated.size(), 0);
        // Nothing entered the undo history, and the log is unchanged.
        QVERIFY(!page.Editor().CanUndo());
        QCOMPARE(page.Markers("1"), before);
        TimelineFixture::FlushDeletes();
        QVERIFY(page.tool.isNull());
    }

    void positionBeforeTheStartIsRaised_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::newRow("create") << false;
        QTest::newRow("edit") << true;
    }

    void positionBeforeTheStartIsRaised()
    {
        QFETCH(bool, editing);
        Page page;
        // A cut over the song's first 2000 ticks: playback starts inside bar 2's first beat.
        page.Editor().AddEvent(CL::Cut(0, 2000, "B1.1", 0));
        // The log is reloaded so the engine sees the cut; playback then starts at 2000, inside bar
        // 2, beat 1 (1920 to 2399).
        page.f.engine->LoadNewChangeLog();
        QCOMPARE(page.f.engine->GetCurrentStartTickIndex(), 2000u);

        if (editing) {
            page.OpenOn(page.EngineMarker("Letter A"));
            // Row 0 and position 0 are the first bar and beat the pickers offer, which is bar 2,
            // beat 1 once the song starts at 2000.
            page.Pick(0, 0);
            QCOMPARE(page.Window()->property("eventId").toString(), QStringLiteral("E3.1"));
        } else {
            page.OpenAt(kBar);
            // The id names the beat picked, where the marker would have been.
            QCOMPARE(page.Window()->property("eventId").toString(), QStringLiteral("E2.1"));
        }
        // The pickers show bar 2, beat 1 even though the marker will not be placed at that beat's
        // first tick.
        QCOMPARE(Child(page.Window(), "barAndBeatPanel")->property("inBar").toString(), QStringLiteral("2"));
        QCOMPARE(Child(page.Window(), "barAndBeatPanel")->property("inBeat").toString(), QStringLiteral("1"));
        page.TypeAndPressReturn(QStringLiteral("Top"));

        const MarkerState first = page.Markers("1").front();
        // The stored tick is raised from 1920 to the start at 2000, while the id keeps the beat
        // that was picked.
        QCOMPARE(first, (MarkerState{2000, editing ? "E3.1" : "E2.1", "Top"}));
    }

    // The object the tool was opened on moves within the log before the rename.
    void moveAndRenameReachTheEditedMarker()
    {
        Page page;
        // Letter A sits at 3840, bar 3, beat 1.
        page.OpenOn(page.EngineMarker("Letter A"));
        QQuickWindow* window = page.Window();
        QCOMPARE(window->property("title").toString(), QStringLiteral("Edit Marker"));
        QCOMPARE(Child(window, "barAndBeatPanel")->property("inBar").toString(), QStringLiteral("3"));
        QCOMPARE(Child(window, "barAndBeatPanel")->property("inBeat").toString(), QStringLiteral("1"));
        QSignalSpy updated(page.tool.data(), &EditToolController::valuesUpdated);

        // Row 7 is bar 8, at 13440, past Letter B at 11520.
        page.Pick(7, 0); // bar 8, after Letter B
        // Moving the marker keeps its id.
        QCOMPARE(window->property("eventId").toString(), QStringLiteral("E3.1"));
        page.TypeAndPressReturn(QStringLiteral("Letter A, later"));

        // The move and the rename arrive as a single update.
        QCOMPARE(updated.size(), 1);
        // The renamed marker now follows Letter B in the log, at 13440.
        QCOMPARE(page.Markers("1"), (std::vector<MarkerState>{{11520, "E7.1", "Letter B"},
                                                                {7 * kBar, "E3.1", "Letter A, later"}}));
    }

    void songSwitchWithAnOpenTool_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::newRow("create") << false;
        QTest::newRow("edit") << true;
    }

    void songSwitchWithAnOpenTool()
    {
        QFETCH(bool, editing);
        Page page;
        // Both songs are read before the switch, so each can be checked for being left untouched.
        const std::vector<MarkerState> song1 = page.Markers("1");
        const std::vector<MarkerState> song2 = page.Markers("2");
        if (editing)
            page.OpenOn(page.EngineMarker("Letter A"));
        else
            page.OpenAt(kBar + 2 * kBeat);
        QSignalSpy errors(page.edit, &EditController::error);
        QSignalSpy updated(page.tool.data(), &EditToolController::valuesUpdated);

        // Attacca or a remote command moves the engine on while the window is open.
        page.f.LoadSong("2");
        // Submitted only after the engine has moved to song 2.
        page.TypeAndPressReturn(QStringLiteral("Verse"));

        QCOMPARE(OnlyError(errors),
                 QStringLiteral("Edit Failed: The song changed while this tool was open; nothing was changed."));
        QCOMPARE(updated.size(), 0);
        // The refusal leaves no undo step, and neither song's markers change.
        QVERIFY(!page.Editor().CanUndo());
        QCOMPARE(page.Markers("1"), song1);
        QCOMPARE(page.Markers("2"), song2);
    }
};

CORVANE_TEST_CLASS(TestEditTool)
#include "tst_edit_tool.moc"
