// The value tools on the editing page: the click resolution, transposition and tempo scale
// tools opened as the main window opens them (the kind table), driven through their windows
// and checked in the change log the real editor keeps. Real engine on a copy of the demo show:
// song 1 in 4/4, song 2 in 3/4 with a click of 8 over bars 5 to 7, song 3 with a 3/8 bar 0
// before 6/8, song 4 with a tempo scale of 1.1 over bars 5 to 7 (its bar 5 follows a "4A").
// Where the engine's click values must be seen or forced, the real engine is watched through a
// subclass that records its click value questions and can answer them with nothing.
#include "AudioInterface.h"
#include "DemoShowEngine.h"
#include "EditController.h"
#include "TimelineFixture.h"
#include "ToolTestHelpers.h"
#include "zarn_core/Cut.h"
#include "zarn_core/Editor.h"
#include "zarn_core/SongLog.h"
#include "zarn_core/Transpose.h"
#include "zarn_core/ZarnEventCode.h"

#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include "TestRegistry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using zarn::qt::EditController;
using zarn::qt::EditToolController;

namespace {

// Ticks per 4/4 bar, four beats of 480. Bar n starts at (n - 1) * 1920, so bar 3 starts at 3840.
constexpr std::uint32_t kValueBar = 1920; // 4/4
constexpr std::uint32_t kValueBeat = 480;
// Three beats of 480. Bar 6 of song 2 starts at 5 * 1440 = 7200.
constexpr std::uint32_t kWaltzBar = 1440; // 3/4, song 2

// The real engine, its click values watched: every question is recorded, and the answer can
// be forced empty.
class WatchedEngine : public AudioInterface
{
public:
    using AudioInterface::AudioInterface;

    // Each (start, end) asked, in order. Tests clear it right before the step they watch.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> clickQuestions;
    // When set, every question is answered with an empty list and the real engine is not asked.
    bool noClickValues = false;

    // Records the question first, so even a question answered with nothing is seen.
    std::vector<int> GetClickValues(std::uint32_t start, std::uint32_t end) override
    {
        clickQuestions.emplace_back(start, end);
        if (noClickValues)
            return {};
        return AudioInterface::GetClickValues(start, end);
    }
};

// A list property of a window, as plain numbers, whichever form QML keeps it in.
QList<int> Numbers(const QVariant& list)
{
    // QML may keep the list as a QJSValue, which is turned into a plain variant first. Anything
    // that is then not a list gives no numbers, and an item that is not a number counts as 0.
    QVariant plain = list;
    if (plain.userType() == qMetaTypeId<QJSValue>())
        plain = plain.value<QJSValue>().toVariant();
    QList<int> numbers;
    for (const QVariant& item : plain.toList())
        numbers << item.toInt();
    return numbers;
}

// The event's own value as the window edits it: the count or half steps, or the factor.
double ValueOf(const cmn::ZarnEvent& event)
{
    // Click and transposition keep an int, tempo scale a factor. Both are returned as double, so
    // the tables can give 16.0, -3.0 or 1.1 alike.
    return event.code() == codes::TempoScale ? event.double_value() : event.int_value();
}

// The spin box of a count tool's window.
QObject* CountBox(QQuickWindow* window, char kind)
{
    // Any kind other than transposition gets the tempo scale field. The click tool has no count
    // field and is never passed here.
    return Child(window, kind == codes::Transpose ? "transposeHalfStepsInput" : "tempoScaleInput");
}

// The user's way into a window: the window active, the focus where the window put it (the
// focus arrives a little after the activation).
void Activate(QQuickWindow* window)
{
    window->requestActivate();
    // A failed QVERIFY here returns from this helper only. The failure is recorded, and the
    // calling test goes on.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTRY_VERIFY(window->activeFocusItem());
}

// Replaces the count field's text key by key; the field holds the focus from the opening.
void Type(QQuickWindow* window, const QString& text)
{
    Activate(window);
    // Select all and then Backspace empty the field, so the typed text replaces what was there. An
    // empty text just leaves the field empty.
    QTest::keySequence(window, QKeySequence(QKeySequence::SelectAll));
    QTest::keyClick(window, Qt::Key_Backspace);
    // Each character goes as its own key click, so the field sees the keys a user's typing would
    // give.
    for (QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

void ChooseClickValue(QQuickWindow* window, int value)
{
    // Looks the value up among those offered and picks it by its index, as the picker itself does.
    // The window's value is set only through clickCountIndex.
    const int index = static_cast<int>(Numbers(window->property("clickCountModel")).indexOf(value));
    // A value that is not offered fails the test here, instead of a wrong row being chosen.
    QVERIFY2(index >= 0, qPrintable(QStringLiteral("no click value %1 offered").arg(value)));
    window->setProperty("clickCountIndex", index);
}

// Each test runs on a fresh page over a copy of the demo show. Errors the edit controller reports
// are gathered in errors_, and the change log is read back through Editor().
class TestValueTools : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> watchedDir_;
    // Set only by UseWatchedEngine; it stays null in the tests that keep the plain engine.
    std::shared_ptr<WatchedEngine> watched_;
    std::unique_ptr<TimelineFixture> f_;
    // Cleared in init. The tests expect it to be empty unless the editor refused the edit.
    QStringList errors_; // "title: text" of every error the edit controller reported

    TimelineFixture& f() { return *f_; }
    // The change log editor of the fixture's engine; revisions, undo and the song logs are read
    // here.
    CL::Editor& Editor() { return *f().engine->GetChangeLogEditor(); }

    void Watch()
    {
        // The controller itself is the connection's context, so the connection ends with that
        // controller. Each new fixture needs Watch again.
        QObject::connect(f().editController.get(), &EditController::error, f().editController.get(),
                         [this](const std::string& text, const std::string& title) {
                             // The title comes first, so refusals read "Edit Failed: ..." and the
                             // tests match that prefix.
                             errors_ << QString::fromStdString(title + ": " + text);
                         });
    }

    // The page on the watched engine instead of the plain one.
    void UseWatchedEngine()
    {
        // The page on the plain engine goes first; then the watched engine starts on its own copy
        // of the demo show.
        f_.reset();
        watchedDir_ = std::make_unique<QTemporaryDir>();
        CopyDemoShow(*watchedDir_);
        watched_ = StartDemoEngine<WatchedEngine>(*watchedDir_);
        f_ = std::make_unique<TimelineFixture>(watched_);
        // The connection made in init went away with the old controller.
        Watch();
    }

    // Song 1 with a cut from its beginning to tick 700: the song starts inside bar 1, beat 2.
    void CutTheFront()
    {
        f().LoadSong("1");
        // Cutting ticks 0 to 700 leaves the song starting at 700. Beat 2 of bar 1 spans 480 to
        // 959.
        f().editController->onZarnMakeEvent(CL::Cut(0, 700, "B1.1", 0));
        QVERIFY(errors_.isEmpty());
        // Callers check QTest::currentTestFailed after this, since a failure here returns only
        // from the helper.
        QCOMPARE(f().engine->GetCurrentStartTickIndex(), 700u);
    }

    std::vector<cmn::ZarnEvent> Events(const std::string& song, char kind)
    {
        std::vector<cmn::ZarnEvent> found;
        // The events are copied in the log's order, so the result does not change when later edits
        // change the log.
        for (const cmn::ZarnEvent* event : Editor().GetSongLog(song)->GetAllEvents()) {
            if (event->code() == kind)
                found.push_back(*event);
        }
        return found;
    }

    // The one event of the kind in the song; fails the test when there is not exactly one.
    cmn::ZarnEvent Only(const std::string& song, char kind)
    {
        const auto events = Events(song, kind);
        if (events.size() != 1)
            qFatal("song %s holds %zu events of kind %c", song.c_str(), events.size(), kind);
        return events.front();
    }

    void PressOk(QQuickWindow* window) { ClickItem(qobject_cast<QQuickItem*>(Child(window, "okButton"))); }

    static bool EventIdLineShown(QQuickWindow* window)
    {
        // True when the id line is visible. The create and edit windows tested here keep it
        // hidden.
        return qobject_cast<QQuickItem*>(Child(window, "eventIdLabel"))->isVisible();
    }

    // The row of the bar picker showing the bar of a tick, as the tool places its pickers.
    int BarRow(EditToolController* tool, char kind, std::uint32_t tick)
    {
        // The click tool places its pickers by the song's own beats. Its bar row is therefore
        // found with the other form of GetBarBeatByTick, the same form that tool uses.
        const TL::BarsBeats position = kind == codes::Click ? f().engine->GetBarBeatByTick(tick, false, true)
                                                            : f().engine->GetBarBeatByTick(tick);
        // The row index the tool would show for that bar, to be chosen with Choose.
        return tool->FindBarRow(position);
    }

private slots:
    void init()
    {
        // A connect warning fails the test instead of only being printed.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect")));
        errors_.clear();
        // Each test gets a fresh fixture on the plain engine, with an empty error list.
        f_ = std::make_unique<TimelineFixture>();
        Watch();
    }

    void cleanup()
    {
        // The page goes first, then the watched engine, so the copied show's directory is removed
        // last, after the page and engine that use it.
        f_.reset();
        watched_.reset();
        watchedDir_.reset();
    }

    // --- create ---

    void createMakesTheEventOverThePickedRange_data()
    {
        QTest::addColumn<char>("kind");
        QTest::addColumn<QString>("typed"); // a count typed, or a click value chosen; empty keeps the default
        QTest::addColumn<bool>("byReturn"); // Return where the focus is, else the OK button
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("eventId");
        QTest::addColumn<double>("value");
        // The ids read L, C or T with bar 3 beat 1, the start every row picks. The click default
        // is 1, the first value 4/4 offers.
        QTest::newRow("click, the first allowed value, Return in the picker")
            << codes::Click << QString() << true << "Change Click Resolution" << "L3.1" << 1.0;
        QTest::newRow("click, a value chosen, OK") << codes::Click << "16" << false << "Change Click Resolution"
                                                   << "L3.1" << 16.0;
        QTest::newRow("transposition, the default 0") << codes::Transpose << QString() << false << "Transpose Key"
                                                      << "C3.1" << 0.0;
        QTest::newRow("transposition of -3, Return in the field") << codes::Transpose << "-3" << true
                                                                  << "Transpose Key" << "C3.1" << -3.0;
        QTest::newRow("tempo scale, the default 100 %") << codes::TempoScale << QString() << false << "Scale Tempo"
                                                        << "T3.1" << 1.0;
        // 110 typed as a percent arrives as the factor 1.1.
        QTest::newRow("tempo scale of 110 %, Return in the field")
            << codes::TempoScale << "110" << true << "Scale Tempo" << "T3.1" << 1.1;
    }

    void createMakesTheEventOverThePickedRange()
    {
        QFETCH(char, kind);
        QFETCH(QString, typed);
        QFETCH(bool, byReturn);
        QFETCH(QString, title);
        QFETCH(QString, eventId);
        QFETCH(double, value);
        f().LoadSong("1");
        // start = 2 * 1920 = 3840 (bar 3); end = 4 * 1920 + 480 = 8160.
        const std::uint32_t start = 2 * kValueBar, end = 4 * kValueBar + kValueBeat; // bar 3 to bar 5, beat 2

        // Held as a QPointer so the test can see the tool delete itself after OK.
        QPointer<EditToolController> tool = f().OpenCreateTool(kind, int(start), int(end));
        QVERIFY(tool);
        QQuickWindow* window = WindowOf(tool);
        QTRY_VERIFY(window->isExposed());
        QCOMPARE(window->title(), title);
        QVERIFY(!window->property("isEdit").toBool());
        QCOMPARE(window->property("eventId").toString(), eventId);
        // The window's id is the editor's own suggestion at the start tick.
        QCOMPARE(window->property("eventId").toString().toStdString(), Editor().GetSuggestedEventIdAtTick(start, kind));
        QVERIFY(!EventIdLineShown(window));

        if (!typed.isEmpty()) {
            // The click value is chosen in the picker; the counts are typed.
            if (kind == codes::Click)
                ChooseClickValue(window, typed.toInt());
            else
                Type(window, typed);
        }
        if (byReturn) {
            // Return goes to wherever the focus is, so the window is activated first.
            Activate(window);
            QTest::keyClick(window, Qt::Key_Return);
        } else {
            PressOk(window);
        }

        // On failure, the joined errors are printed.
        QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
        const std::vector<cmn::ZarnEvent> made = Events("1", kind);
        QCOMPARE(made.size(), std::size_t(1));
        QCOMPARE(made.front().start(), start);
        QCOMPARE(made.front().end(), end);
        QCOMPARE(QString::fromStdString(made.front().EventId()), eventId);
        // An exact comparison. On failure, the value prints with 17 digits so that a near miss
        // shows.
        QVERIFY2(ValueOf(made.front()) == value, qPrintable(QString::number(ValueOf(made.front()), 'g', 17)));
        // The tool goes away once OK has made the event.
        QTRY_VERIFY(tool.isNull());
    }

    // The song starts at tick 700, inside beat 2 of bar 1: the pickers begin with that beat,
    // the suggested id names it, and the event starts at 700.
    void createRaisesTheStartToTheStartTick_data()
    {
        QTest::addColumn<char>("kind");
        QTest::newRow("click") << codes::Click;
        QTest::newRow("transposition") << codes::Transpose;
        QTest::newRow("tempo scale") << codes::TempoScale;
    }

    void createRaisesTheStartToTheStartTick()
    {
        QFETCH(char, kind);
        // The cut moves the song's start to 700.
        CutTheFront();
        if (QTest::currentTestFailed())
            return;
        // The range asked for starts at 700 and ends at bar 3, tick 3840.
        QPointer<EditToolController> tool = f().OpenCreateTool(kind, 700, int(2 * kValueBar));
        QQuickWindow* window = WindowOf(tool);
        QVERIFY(window);
        QCOMPARE(Child(window, "inBarInput")->property("displayText").toString(), QStringLiteral("1"));
        QCOMPARE(Child(window, "inBeatInput")->property("displayText").toString(), QStringLiteral("2"));
        // The suggestion is asked for at 480, the start of the beat that holds 700, not at 700
        // itself.
        QCOMPARE(window->property("eventId").toString().toStdString(), Editor().GetSuggestedEventIdAtTick(kValueBeat, kind));
        PressOk(window);
        QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
        const cmn::ZarnEvent made = Only("1", kind);
        // Only the event is raised to 700; the pickers and the id keep the start of beat 2.
        QCOMPARE(made.start(), 700u);
        QCOMPARE(made.end(), 2 * kValueBar);
    }

    void createWithTheEndBeforeTheStartIsRefused_data()
    {
        // The same three kinds.
        createRaisesTheStartToTheStartTick_data();
    }

    // No window checks the range: the editor refuses it and the page says so.
    void createWithTheEndBeforeTheStartIsRefused()
    {
        QFETCH(char, kind);
        f().LoadSong("1");
        // Read before the tool opens, to prove that the refusal made no step.
        const std::uint64_t revision = Editor().GetRevision();
        // The start is at bar 5 (7680) and the end at bar 2 (1920).
        QQuickWindow* window = WindowOf(f().OpenCreateTool(kind, int(4 * kValueBar), int(kValueBar)));
        QVERIFY(window);
        PressOk(window);
        // Exactly one error, and its text starts with the editor's reason.
        QCOMPARE(errors_.size(), 1);
        QVERIFY2(errors_.front().startsWith(QStringLiteral("Edit Failed: The edit could not be made on this song. ")),
                 qPrintable(errors_.front()));
        QVERIFY(Events("1", kind).empty());
        QCOMPARE(Editor().GetRevision(), revision);
    }

    void leavingWithoutOkSendsNothing_data()
    {
        QTest::addColumn<char>("kind");
        QTest::addColumn<QString>("how");
        // Three kinds times three ways out: nine rows.
        for (const auto& [kind, name] : {std::pair{codes::Click, "click"}, std::pair{codes::Transpose, "transposition"},
                                         std::pair{codes::TempoScale, "tempo scale"}}) {
            for (const char* how : {"Cancel", "Escape", "close"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(name, how))) << kind << QString(how);
        }
    }

    void leavingWithoutOkSendsNothing()
    {
        QFETCH(char, kind);
        QFETCH(QString, how);
        f().LoadSong("1");
        const std::uint64_t revision = Editor().GetRevision();
        QPointer<EditToolController> tool = f().OpenCreateTool(kind, int(2 * kValueBar), int(4 * kValueBar));
        QQuickWindow* window = WindowOf(tool);
        QVERIFY(window);
        // Any values sent would show here.
        QSignalSpy updated(tool.data(), &EditToolController::valuesUpdated);
        if (how == QLatin1String("Cancel")) {
            // Cancel through the window's own button.
            ClickItem(qobject_cast<QQuickItem*>(Child(window, "cancelButton")));
        } else if (how == QLatin1String("Escape")) {
            Activate(window);
            // Escape reaches the window only while it is active.
            QTest::keyClick(window, Qt::Key_Escape);
        } else {
            // Closes the window as its close button would.
            window->close();
        }
        // The tool deletes itself whichever way out was taken.
        QTRY_VERIFY(tool.isNull());
        QCOMPARE(updated.count(), 0);
        QCOMPARE(Editor().GetRevision(), revision);
        QVERIFY(errors_.isEmpty());
    }

    // Song 2's click of 8 over bars 5 to 7 makes eighth-note beats there: the click tool
    // shows the song's own three beats of bar 6, the other tools the six the click made.
    void clickToolShowsTheSongsOwnBeats_data()
    {
        // The click tool counts the song's quarter beats, three in a 3/4 bar. The other tools
        // count the click's eighths, six per bar.
        QTest::addColumn<char>("kind");
        QTest::addColumn<QStringList>("beats");
        QTest::addColumn<QString>("inBeat");
        QTest::newRow("click") << codes::Click << QStringList{"1", "2", "3"} << "2";
        QTest::newRow("transposition") << codes::Transpose << QStringList{"1", "2", "3", "4", "5", "6"} << "3";
    }

    void clickToolShowsTheSongsOwnBeats()
    {
        QFETCH(char, kind);
        QFETCH(QStringList, beats);
        QFETCH(QString, inBeat);
        f().LoadSong("2");
        // 5 * 1440 + 480 = 7680, 480 ticks into bar 6. That is beat 2 in quarters and beat 3 in
        // eighths of 240 (0, 240, 480).
        const std::uint32_t beat2OfBar6 = 5 * kWaltzBar + kValueBeat;
        // Ends at the start of bar 8, 7 * 1440 = 10080.
        QQuickWindow* window = WindowOf(f().OpenCreateTool(kind, int(beat2OfBar6), int(7 * kWaltzBar)));
        QVERIFY(window);
        QObject* beatPicker = Child(window, "inBeatInput");
        QCOMPARE(Child(window, "inBarInput")->property("displayText").toString(), QStringLiteral("6"));
        QCOMPARE(beatPicker->property("displayText").toString(), inBeat);
        QStringList shown;
        // The picker's model gives the beat numbers offered.
        for (int i : Numbers(beatPicker->property("model")))
            shown << QString::number(i);
        QCOMPARE(shown, beats);
    }

    // --- change ---

    // The range moves first, then the value changes, then the page is told once; a refused
    // move still lets the value change. One OK is one step to undo.
    void changeMovesTheRangeThenSetsTheValue_data()
    {
        QTest::addColumn<char>("kind");
        QTest::addColumn<QString>("song");
        QTest::addColumn<std::uint32_t>("newEnd"); // a bar's first beat
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("refused");
        // The ends are bar starts in each song's own bars: 7 * 1440 in song 2, 720 + 7 * 1440 =
        // 10800 in song 3 after its 3/8 bar 0, and 8 * 1920 in song 4. The refused rows put the
        // end before the event's start.
        QTest::newRow("click") << codes::Click << "2" << 7 * kWaltzBar << "16" << 16.0 << false;
        QTest::newRow("click, end before start") << codes::Click << "2" << kWaltzBar << "16" << 16.0 << true;
        QTest::newRow("transposition") << codes::Transpose << "3" << 10800u << "-3" << -3.0 << false;
        QTest::newRow("transposition, end before start") << codes::Transpose << "3" << 720u << "-3" << -3.0 << true;
        QTest::newRow("tempo scale") << codes::TempoScale << "4" << 8 * kValueBar << "150" << 1.5 << false;
        QTest::newRow("tempo scale, end before start") << codes::TempoScale << "4" << kValueBar << "150" << 1.5 << true;
    }

    void changeMovesTheRangeThenSetsTheValue()
    {
        QFETCH(char, kind);
        QFETCH(QString, song);
        QFETCH(std::uint32_t, newEnd);
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(bool, refused);
        f().LoadSong(song.toStdString());
        // A copy of the log's one event of the kind. The tool is opened on it, and the log is read
        // back afresh afterwards.
        cmn::ZarnEvent stored = Only(song.toStdString(), kind);
        const std::uint64_t revision = Editor().GetRevision();

        QPointer<EditToolController> tool = f().OpenEditTool(&stored);
        QQuickWindow* window = WindowOf(tool);
        QVERIFY(window);
        QSignalSpy updated(tool.data(), &EditToolController::valuesUpdated);
        // The row of the bar that holds newEnd, found as the tool would place it.
        const int row = BarRow(tool, kind, newEnd);
        QVERIFY(row > 0);
        // Picks that bar and its first beat in the out pickers.
        Choose(window, "out", row, 0);
        if (kind == codes::Click)
            ChooseClickValue(window, typed.toInt());
        else
            Type(window, typed);
        PressOk(window);

        // One report even when the move is refused.
        QCOMPARE(updated.count(), 1);
        const cmn::ZarnEvent changed = Only(song.toStdString(), kind);
        // The id and the start stay; only the end and the value may change.
        QCOMPARE(changed.EventId(), stored.EventId());
        QCOMPARE(changed.start(), stored.start());
        QVERIFY2(ValueOf(changed) == value, qPrintable(QString::number(ValueOf(changed), 'g', 17)));
        if (refused) {
            QCOMPARE(errors_.size(), 1);
            QVERIFY2(errors_.front().startsWith(QStringLiteral("Edit Failed: ")), qPrintable(errors_.front()));
            QCOMPARE(changed.end(), stored.end());
            // Only the value change made a step.
            QCOMPARE(Editor().GetRevision(), revision + 1);
        } else {
            QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
            QCOMPARE(changed.end(), newEnd);
            // The move and the value change are two revisions.
            QCOMPARE(Editor().GetRevision(), revision + 2);
            // One OK, one step: the move and then the value made on the moved event, both
            // taken back by one undo.
            const std::vector<CL::HistoryItem> last = Editor().Undo();
            QCOMPARE(last.size(), std::size_t(2));
            QCOMPARE(last.front().after.end(), newEnd);
            QCOMPARE(last.back().before.end(), newEnd);
            // The value step started from the stored value.
            QVERIFY(ValueOf(last.back().before) == ValueOf(stored));
            const cmn::ZarnEvent undone = Only(song.toStdString(), kind);
            // After the undo, the song holds the event as it was stored.
            QCOMPARE(undone.end(), stored.end());
            QVERIFY(ValueOf(undone) == ValueOf(stored));
        }
    }

    // An OK without a change keeps the event as it is, value and all, and makes no step.
    void unchangedOkKeepsTheEvent_data()
    {
        QTest::addColumn<char>("kind");
        QTest::addColumn<QString>("song");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown"); // the count field's text, or the click value chosen
        // For the click, the shown value is its int value. For the tempo scale, the factor 1.1
        // shows as the percent 110.
        QTest::newRow("the demo's click of 8") << codes::Click << "2" << "Edit Click Resolution" << "8";
        QTest::newRow("a transposition of -3") << codes::Transpose << "1" << "Edit Transposition" << "-3";
        QTest::newRow("the demo's tempo scale of 1.1") << codes::TempoScale << "4" << "Edit Tempo Scale" << "110";
    }

    void unchangedOkKeepsTheEvent()
    {
        QFETCH(char, kind);
        QFETCH(QString, song);
        QFETCH(QString, title);
        QFETCH(QString, shown);
        f().LoadSong(song.toStdString());
        // Song 1 has no transposition of its own, so one of -3 over bars 3 to 5 is made first.
        if (kind == codes::Transpose)
            f().editController->onZarnMakeEvent(CL::Transpose(2 * kValueBar, 4 * kValueBar, "C3.1", -3));
        const cmn::ZarnEvent stored = Only(song.toStdString(), kind);
        if (kind == codes::TempoScale)
            QVERIFY(stored.double_value() == 1.1);
        const std::uint64_t revision = Editor().GetRevision();

        // The tool is given a copy, so stored stays the reference.
        cmn::ZarnEvent opened = stored;
        QPointer<EditToolController> tool = f().OpenEditTool(&opened);
        QQuickWindow* window = WindowOf(tool);
        QVERIFY(window);
        QTRY_VERIFY(window->isExposed());
        QCOMPARE(window->title(), title);
        QCOMPARE(window->property("eventId").toString().toStdString(), stored.EventId());
        QVERIFY(!EventIdLineShown(window));
        if (kind == codes::Click)
            QCOMPARE(QString::number(window->property("intValue").toInt()), shown);
        else
            QCOMPARE(window->property("value").toString(), shown);
        QSignalSpy updated(tool.data(), &EditToolController::valuesUpdated);
        PressOk(window);

        // valuesUpdated is still sent once, but the editor makes no step.
        QCOMPARE(updated.count(), 1);
        QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
        const cmn::ZarnEvent kept = Only(song.toStdString(), kind);
        QCOMPARE(kept.start(), stored.start());
        QCOMPARE(kept.end(), stored.end());
        QVERIFY2(ValueOf(kept) == ValueOf(stored), qPrintable(QString::number(ValueOf(kept), 'g', 17)));
        QCOMPARE(Editor().GetRevision(), revision);
    }

    // --- counts ---

    void typedCounts_data()
    {
        QTest::addColumn<char>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("leave");       // the field left with Tab before OK, else Return in it
        QTest::addColumn<QString>("leftText"); // the field after leaving it
        QTest::addColumn<bool>("plus");        // the + and - buttons after leaving it
        QTest::addColumn<bool>("minus");
        QTest::addColumn<double>("sent");
        // C is transposition and D is tempo scale.
        const char C = codes::Transpose, D = codes::TempoScale;
        // Half steps are held between -6 and 6. At 6 the plus button is off and minus is on; at -6
        // it is the reverse.
        QTest::newRow("half steps 6") << C << "6" << true << "6" << false << true << 6.0;
        QTest::newRow("half steps -6") << C << "-6" << true << "-6" << true << false << -6.0;
        // 9 becomes 6 when the field is left, and Return without leaving the field still sends 6.
        QTest::newRow("half steps 9, left") << C << "9" << true << "6" << false << true << 6.0;
        QTest::newRow("half steps 9, OK at once") << C << "9" << false << "" << true << true << 6.0;
        QTest::newRow("half steps -10") << C << "-10" << false << "" << true << true << -6.0;
        QTest::newRow("half steps 2") << C << "2" << true << "2" << true << true << 2.0;
        // abc stays in the field as text, but 0 is sent, the count from before the typing.
        QTest::newRow("half steps abc: kept as typed, the last count sent")
            << C << "abc" << true << "abc" << true << true << 0.0;
        QTest::newRow("half steps emptied") << C << "" << true << "" << true << true << 0.0;
        // Percent is held between 50 and 200. 20 becomes 50, 250 becomes 200, an emptied field
        // gives 50, and abc puts back 100.
        QTest::newRow("percent 20") << D << "20" << true << "50" << true << false << 0.5;
        QTest::newRow("percent 250") << D << "250" << false << "" << true << true << 2.0;
        QTest::newRow("percent 250, left") << D << "250" << true << "200" << false << true << 2.0;
        QTest::newRow("percent 150") << D << "150" << true << "150" << true << true << 1.5;
        QTest::newRow("percent emptied") << D << "" << true << "50" << true << false << 0.5;
        QTest::newRow("percent abc: the last percent put back") << D << "abc" << true << "100" << true << true << 1.0;
    }

    void typedCounts()
    {
        QFETCH(char, kind);
        QFETCH(QString, typed);
        QFETCH(bool, leave);
        QFETCH(QString, leftText);
        QFETCH(bool, plus);
        QFETCH(bool, minus);
        QFETCH(double, sent);
        f().LoadSong("1");
        QQuickWindow* window = WindowOf(f().OpenCreateTool(kind, int(2 * kValueBar), int(4 * kValueBar)));
        QVERIFY(window);
        QObject* box = CountBox(window, kind);
        Type(window, typed);
        // Tab leaves the field, where the count is corrected. Otherwise Return in the field sends
        // the count at once.
        if (leave) {
            QTest::keyClick(window, Qt::Key_Tab);
            QCOMPARE(box->property("value").toString(), leftText);
            // The buttons are the spin box's own increment and decrement controls.
            QCOMPARE(box->property("incrementButton").value<QObject*>()->property("enabled").toBool(), plus);
            QCOMPARE(box->property("decrementButton").value<QObject*>()->property("enabled").toBool(), minus);
            PressOk(window);
        } else {
            QTest::keyClick(window, Qt::Key_Return);
        }
        QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
        const cmn::ZarnEvent made = Only("1", kind);
        QVERIFY2(ValueOf(made) == sent, qPrintable(QString::number(ValueOf(made), 'g', 17)));
    }

    void plusAndMinusStopAtTheEnds_data()
    {
        QTest::addColumn<char>("kind");
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QString>("shown");
        // Each press moves one step from the start, 0 half steps or 100 percent. So 6 presses
        // reach 6 and -6, 100 presses reach 200, and 50 presses reach 50.
        QTest::newRow("half steps up to 6") << codes::Transpose << true << 6 << "6";
        QTest::newRow("half steps down to -6") << codes::Transpose << false << 6 << "-6";
        QTest::newRow("percent up to 200") << codes::TempoScale << true << 100 << "200";
        QTest::newRow("percent down to 50") << codes::TempoScale << false << 50 << "50";
    }

    // The buttons step from the count and stop at the window's ends; OK sends what they show.
    void plusAndMinusStopAtTheEnds()
    {
        QFETCH(char, kind);
        QFETCH(bool, up);
        QFETCH(int, presses);
        QFETCH(QString, shown);
        f().LoadSong("1");
        QQuickWindow* window = WindowOf(f().OpenCreateTool(kind, int(2 * kValueBar), int(4 * kValueBar)));
        QVERIFY(window);
        QObject* box = CountBox(window, kind);
        auto* pressed = box->property(up ? "incrementButton" : "decrementButton").value<QObject*>();
        auto* other = box->property(up ? "decrementButton" : "incrementButton").value<QObject*>();
        for (int i = 0; i < presses; ++i) {
            // Each press needs the button to be on; the press index prints on failure.
            QVERIFY2(pressed->property("enabled").toBool(), qPrintable(QString::number(i)));
            QMetaObject::invokeMethod(pressed, "clicked");
        }
        QCOMPARE(box->property("value").toString(), shown);
        // At the end, the pressed button turns off and the other stays on.
        QVERIFY(!pressed->property("enabled").toBool());
        QVERIFY(other->property("enabled").toBool());
        PressOk(window);
        const cmn::ZarnEvent made = Only("1", kind);
        // The factor is compared as a percent: 2.0 * 100 = 200.
        QCOMPARE(kind == codes::TempoScale ? qRound(made.double_value() * 100) : made.int_value(), shown.toInt());
    }

    // --- click values ---

    void clickValuesOfTheRangeOnOpen_data()
    {
        QTest::addColumn<QString>("song");
        QTest::addColumn<std::uint32_t>("start");
        QTest::addColumn<std::uint32_t>("end");
        QTest::addColumn<QList<int>>("values");
        // The lists keep this order. 4/4 offers all ten values, 3/4 drops 1, 2, 3 and 6, and the
        // 3/8 bar offers only 8, 16, 32 and 24.
        QTest::newRow("4/4: every value") << "1" << 2 * kValueBar << 4 * kValueBar << QList<int>{1, 2, 4, 8, 16, 32, 3, 6, 12, 24};
        QTest::newRow("3/4") << "2" << kWaltzBar << 3 * kWaltzBar << QList<int>{4, 8, 16, 32, 12, 24};
        QTest::newRow("the 3/8 bar") << "3" << 0u << 720u << QList<int>{8, 16, 32, 24};
    }

    void clickValuesOfTheRangeOnOpen()
    {
        QFETCH(QString, song);
        QFETCH(std::uint32_t, start);
        QFETCH(std::uint32_t, end);
        QFETCH(QList<int>, values);
        f().LoadSong(song.toStdString());
        QQuickWindow* window = WindowOf(f().OpenCreateTool(codes::Click, int(start), int(end)));
        QVERIFY(window);
        QCOMPARE(Numbers(window->property("clickCountModel")), values);
        // The first value is chosen when the window opens, and the picture shows its notehead.
        QCOMPARE(window->property("clickCountIndex").toInt(), 0);
        QCOMPARE(window->property("intValue").toInt(), values.front());
        QCOMPARE(Child(window, "shownPicture")->property("source").toUrl(),
                 QUrl(QStringLiteral("qrc:/images/notehead-%1.svg").arg(values.front())));
    }

    void clickEditShowsTheStoredValueWhenAllowed_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("8, as stored") << 8 << 8;
        QTest::newRow("24, the last allowed") << 24 << 24;
        // A stored 3 is not offered in 3/4, so the window shows the first value, 4.
        QTest::newRow("3, not allowed in 3/4: the first") << 3 << 4;
    }

    // The demo's click over bars 5 to 7 of song 2, as stored or as a log written elsewhere
    // might hold it.
    void clickEditShowsTheStoredValueWhenAllowed()
    {
        QFETCH(int, stored);
        QFETCH(int, shown);
        f().LoadSong("2");
        cmn::ZarnEvent click = Only("2", codes::Click);
        // Changed on the copy only; the log keeps 8.
        click.int_value(stored);
        QQuickWindow* window = WindowOf(f().OpenEditTool(&click));
        QVERIFY(window);
        // The list comes from the event's range, not from the stored value.
        QCOMPARE(Numbers(window->property("clickCountModel")), (QList<int>{4, 8, 16, 32, 12, 24}));
        QCOMPARE(window->property("intValue").toInt(), shown);
    }

    void anyPickerChangeResetsTheClickValue_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::newRow("in bar") << "inBarInput";
        QTest::newRow("in beat") << "inBeatInput";
        QTest::newRow("out bar") << "outBarInput";
        QTest::newRow("out beat") << "outBeatInput";
    }

    void anyPickerChangeResetsTheClickValue()
    {
        QFETCH(QString, picker);
        f().LoadSong("2");
        cmn::ZarnEvent click = Only("2", codes::Click);
        EditToolController* tool = f().OpenEditTool(&click);
        QQuickWindow* window = WindowOf(tool);
        QVERIFY(window);
        // Before any change, the window shows the demo's 8.
        QCOMPARE(window->property("intValue").toInt(), 8);

        QObject* moved = Child(window, qPrintable(picker));
        // One row on from the current one.
        const int index = moved->property("currentIndex").toInt() + 1;
        moved->setProperty("currentIndex", index);
        // The bar pickers also get activated, as a user's choice would send it. The beat pickers
        // are moved by their index alone.
        if (picker.endsWith(QLatin1String("BarInput")))
            QMetaObject::invokeMethod(moved, "activated", Q_ARG(int, index));

        // Any picker change sets the index back to 0, the first 3/4 value, 4. The window stays an
        // edit of L5.1.
        QCOMPARE(window->property("clickCountIndex").toInt(), 0);
        QCOMPARE(window->property("intValue").toInt(), 4);
        QVERIFY(window->property("isEdit").toBool());
        QCOMPARE(window->property("eventId").toString(), QStringLiteral("L5.1"));
    }

    // Song 3's bar 0 is 3/8, the bars after it 6/8: moving the start past it offers more.
    void clickValuesFollowTheRange()
    {
        f().LoadSong("3");
        // Bar 0 of song 3 runs from 0 to 720.
        EditToolController* tool = f().OpenCreateTool(codes::Click, 0, 720);
        QQuickWindow* window = WindowOf(tool);
        QVERIFY(window);
        QCOMPARE(Numbers(window->property("clickCountModel")), (QList<int>{8, 16, 32, 24}));
        // The end moves to 3600, two 6/8 bars of 1440 after 720. The start, still in the 3/8 bar,
        // keeps the list.
        Choose(window, "out", BarRow(tool, codes::Click, 3600), 0);
        QCOMPARE(Numbers(window->property("clickCountModel")), (QList<int>{8, 16, 32, 24}));
        // The start moves to 720, the first 6/8 bar, and the list grows to the 6/8 values.
        Choose(window, "in", BarRow(tool, codes::Click, 720), 0);
        QCOMPARE(Numbers(window->property("clickCountModel")), (QList<int>{4, 8, 16, 32, 12, 24}));
        ChooseClickValue(window, 12);
        PressOk(window);
        QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
        const cmn::ZarnEvent made = Only("3", codes::Click);
        QCOMPARE(made.start(), 720u);
        QCOMPARE(made.end(), 3600u);
        QCOMPARE(made.int_value(), 12);
    }

    // The values are asked for the range as picked; only the event is raised to the start.
    void clickValuesAreAskedForTheUnraisedStart()
    {
        // The watched engine shows which range is asked for.
        UseWatchedEngine();
        CutTheFront();
        if (QTest::currentTestFailed())
            return;
        // The questions from loading and cutting are dropped, so only the window's own questions
        // are seen.
        watched_->clickQuestions.clear();
        QQuickWindow* window = WindowOf(f().OpenCreateTool(codes::Click, 700, int(2 * kValueBar)));
        QVERIFY(window);
        QVERIFY(!watched_->clickQuestions.empty());
        // The last question starts at 480, the beat that holds 700, and ends at bar 3.
        QCOMPARE(watched_->clickQuestions.back(), std::make_pair(kValueBeat, 2 * kValueBar));
        PressOk(window);
        const cmn::ZarnEvent made = Only("1", codes::Click);
        QCOMPARE(made.start(), 700u);
        // The event is raised to 700 and holds 1, the first value offered.
        QCOMPARE(made.int_value(), 1);
    }

    // A range shown in part is no range: nothing is asked, nothing offered.
    void noClickValuesWhileAPickerShowsNothing()
    {
        UseWatchedEngine();
        f().LoadSong("1");
        QQuickWindow* window = WindowOf(f().OpenCreateTool(codes::Click, int(2 * kValueBar), int(4 * kValueBar)));
        QVERIFY(window);
        QVERIFY(!Numbers(window->property("clickCountModel")).isEmpty());
        watched_->clickQuestions.clear();
        // The out beat picker now shows nothing.
        Child(window, "outBeatInput")->setProperty("currentIndex", -1);
        QVERIFY(Numbers(window->property("clickCountModel")).isEmpty());
        // No question is asked for a range that is shown only in part.
        QVERIFY(watched_->clickQuestions.empty());
    }

    // The engine allows nothing: the picker stays empty, OK sends 0, and the editor refuses it.
    void emptyClickList_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("new click: Edit Failed") << false;
        QTest::newRow("the demo's click keeps its value") << true;
    }

    void emptyClickList()
    {
        QFETCH(bool, edit);
        UseWatchedEngine();
        // Set before loading, so every question in this test gets an empty list.
        watched_->noClickValues = true;
        f().LoadSong("2");
        const std::uint64_t revision = Editor().GetRevision();
        cmn::ZarnEvent stored = Only("2", codes::Click);
        QPointer<EditToolController> tool =
            edit ? f().OpenEditTool(&stored) : f().OpenCreateTool(codes::Click, int(kWaltzBar), int(3 * kWaltzBar));
        QQuickWindow* window = WindowOf(tool);
        QVERIFY(window);
        QObject* picker = Child(window, "clickPicker");
        // An empty picker, no text, no picture and the value 0.
        QCOMPARE(picker->property("count").toInt(), 0);
        QCOMPARE(picker->property("displayText").toString(), QString());
        QCOMPARE(Child(window, "shownPicture")->property("source").toUrl(), QUrl());
        QCOMPARE(window->property("intValue").toInt(), 0);
        QSignalSpy updated(tool.data(), &EditToolController::valuesUpdated);
        if (edit)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error editing event: .*click value 0")));
        PressOk(window);

        if (edit) {
            QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
            // The edit still reports once, but the click keeps 8 and no error reaches the page.
            QCOMPARE(updated.count(), 1);
            QCOMPARE(Only("2", codes::Click).int_value(), 8);
        } else {
            QCOMPARE(errors_.size(), 1);
            QVERIFY2(errors_.front().contains(QStringLiteral("The click value 0 is not allowed")),
                     qPrintable(errors_.front()));
            // The demo's click is still the only one.
            QCOMPARE(Events("2", codes::Click).size(), std::size_t(1));
        }
        // Neither way makes a step.
        QCOMPARE(Editor().GetRevision(), revision);
    }
};

} // namespace

CORVANE_TEST_CLASS(TestValueTools)
#include "tst_value_tools.moc"
