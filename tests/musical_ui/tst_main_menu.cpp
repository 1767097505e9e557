// The main menu on the real main window: its entries and their shortcuts as Linux reads them,
// the keys and entries reaching the engine, the edit controller and the relays, the space bar
// whatever item holds the focus, enablement from the edit controller, the edition's switches,
// the jump prompt keeping its keys, Quit and the about popup.

#include "AboutWindowController.h"
#include "AcknowledgementsWindowController.h"
#include "EditController.h"
#include "AudioManagerController.h"
#include "DialogController.h"
#include "InputDialogController.h"
#include "MainWindowFixture.h"
#include "ResponsiveMenuController.h"
#include "SettledClick.h"
#include "TimelineController.h"
#include "zarn_core/Marker.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QMetaMethod>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include "TestRegistry.h"
#include <QWindow>

#include <filesystem>
#include <map>
#include <memory>

using zarn::qt::ResponsiveMenuController;

namespace {

using Calls = std::vector<std::string>;

// Returns the engine calls logged after the first `from` entries. `from` is clamped to the log's
// size, so a snapshot taken before the log shrank gives an empty list instead of an iterator past
// the end. For example, a log of 5 calls with from 3 yields the last 2, and from 7 yields none.
Calls MenuCallsSince(const TransportFakeEngine::Log& log, std::size_t from)
{
    // The calls are held in one local vector so that both iterators below belong to the same
    // container.
    const Calls all = log.Calls();
    return Calls(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
}

// Calls the QML menu's itemAt through the meta-object, because the menu is only known here as a
// QObject. The result starts as nullptr and stays so if the invocation does not go through.
QQuickItem* ItemAt(QObject* menu, int index)
{
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
}

// One entry of the menu as the operator sees it.
struct Entry
{
    // The title of the submenu the entry sits in, such as "Edit".
    QString menu;
    QString text;
    // The shortcut text the menu item displays, which can be empty for entries without a key.
    QString shownShortcut;
    bool enabled = true;
    // Defaulted equality compares all four fields, so QCOMPARE on vectors of Entry checks menu,
    // text, shown shortcut and enablement together.
    bool operator==(const Entry&) const = default;
};

// Builds one line such as "Edit | Undo | Ctrl+Z | off" as a qstrdup copy, which the caller must
// free with delete[].
char* EntryText(const Entry& e)
{
    return qstrdup(qPrintable(QStringLiteral("%1 | %2 | %3 | %4")
                                  .arg(e.menu, e.text, e.shownShortcut, e.enabled ? "on" : "off")));
}

} // namespace

namespace QTest {
// Lets a failed QCOMPARE of entry vectors print one entry per line. QTest frees the returned
// qstrdup buffer itself. The leading newline starts the first entry below QTest's Actual/Expected
// label.
template <>
char* toString(const std::vector<Entry>& entries)
{
    QStringList lines;
    for (const Entry& e : entries) {
        char* text = EntryText(e);
        lines << QString::fromUtf8(text);
        // Each EntryText copy is released once its text has been copied into the QString.
        delete[] text;
    }
    return qstrdup(qPrintable(QLatin1Char('\n') + lines.join(QLatin1Char('\n'))));
}
} // namespace QTest

// Every signal a command can end in: the menu controller's relays, the menu's own keys that
// nothing connects, the window's relays of the entries it handles, and the controller's
// close request. A command must fire exactly one of them, once.
class CommandSpies
{
public:
    // Spies are armed at construction, so only signals emitted afterwards are counted. A test
    // builds them after creating and setting up the window and just before the key or trigger
    // under test.
    CommandSpies(ResponsiveMenuController* menuController, QObject* menuItem, QObject* window,
                 zarn::qt::MusicalMainController* controller)
    {
        const QMetaObject& meta = ResponsiveMenuController::staticMetaObject;
        // Starting at methodOffset skips the signals inherited from QObject, such as destroyed(),
        // and watches only those the menu controller declares itself.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            if (meta.method(i).methodType() == QMetaMethod::Signal)
                Add(menuController, meta.method(i).methodSignature());
        }
        // These four are the menu item's own keys, emitted from QML with no receiver, so the menu
        // object itself is watched.
        for (const char* name : {"selectionStartToCenter()", "selectionEndToCenter()", "extendSelectionToStart()",
                                 "extendSelectionToEnd()"})
            Add(menuItem, name);
        // Relays declared by the main window's QML for the entries it handles itself.
        for (const char* name : {"changelogManagerOpened()", "getLatestLogClicked()", "outputPathsOpened()"})
            Add(window, name);
        // Quit ends in the controller's Closing() request and not in a menu controller relay.
        Add(controller, "Closing()");
    }

    // The signatures that fired, with their counts.
    QStringList Fired() const
    {
        // Walks the map in byte order of signature, so uppercase names come before lowercase ones.
        // For example, "getLatestChangelogClicked() x1" precedes "getLatestLogClicked() x1". Tests
        // that join the list into one string depend on that order. Signals that never fired are
        // left out.
        QStringList fired;
        for (const auto& [name, spy] : spies_) {
            if (spy->count() > 0)
                fired << QStringLiteral("%1 x%2").arg(QString::fromLatin1(name)).arg(spy->count());
        }
        return fired;
    }

private:
    // The "2" prefix is what the SIGNAL() macro adds, so QSignalSpy accepts this string signature.
    // Adding one signature twice fails the first check. A sender lacking the signal leaves the spy
    // invalid and fails the second check. QVERIFY2 here returns from Add only and records the
    // failure.
    void Add(QObject* sender, const QByteArray& signature)
    {
        QVERIFY2(!spies_.count(signature), signature.constData());
        spies_[signature] = std::make_unique<QSignalSpy>(sender, ("2" + signature).constData());
        QVERIFY2(spies_[signature]->isValid(), signature.constData());
    }

    // Keyed by signature alone, so two senders can never be watched under the same signal name.
    std::map<QByteArray, std::unique_ptr<QSignalSpy>> spies_;
};

class TestMainMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entriesAndTheirShortcutsAsShown();
    void everyShortcutIsOneValidKeyOnLinux();
    void convertShortCutForPlatform_data();
    void convertShortCutForPlatform();
    void keysRunOneCommandEach_data();
    void keysRunOneCommandEach();
    void entriesWithoutKeysRunTheirCommand_data();
    void entriesWithoutKeysRunTheirCommand();
    void enablementFollowsTheEditController_data();
    void enablementFollowsTheEditController();
    void aRealEditEnablesUndoAndSaveAndTheKeysUndoIt();
    void aNewShowLoadReconnectsTheMenu();
    void editionSwitches_data();
    void editionSwitches();
    void spacePlaysWhereverTheFocusIs_data();
    void spacePlaysWhereverTheFocusIs();
    void typingInTheJumpFieldRunsNoCommand();
    void transportKeysPassAWaitsWindows_data();
    void transportKeysPassAWaitsWindows();
    void quitAsksTheLauncherAndKeepsTheWindow();
    void iconOpensTheMenuBelowIt();
    void aboutOpensThePopupAndOneAcknowledgementsWindow_data();
    void aboutOpensThePopupAndOneAcknowledgementsWindow();

private:
    // The main window exposes its menu component as the "menu" property; every helper below starts
    // from it.
    QObject* Menu() const { return f->Window()->property("menu").value<QObject*>(); }
    // Searches the menu's descendants by object name and returns null when no child has that name.
    QObject* Action(const char* name) const { return Menu()->findChild<QObject*>(QLatin1String(name)); }
    // Yields null if the fixture's window object is not a QWindow, which Activate checks before
    // using it.
    QWindow* Window() const { return qobject_cast<QWindow*>(f->Window()); }
    double ViewScale() const { return f->ChildProperty("timelineControl", "viewScale").toDouble(); }
    // Key events from QTest reach window-scoped shortcuts only while the window is active, so
    // tests call this before Press.
    void Activate();
    void Press(const QKeySequence& keys) { QTest::keySequence(Window(), keys); }
    // Undo, redo, save and share all available, as the edit bar would say.
    void EnableEditing() { emit f->controller->GetEditController()->UpdateUndoRedoState(true, true, true, true); }
    std::vector<Entry> Entries() const;
    // Each call builds a new set of spies, so counts start from zero at that point.
    std::unique_ptr<CommandSpies> Spies() const
    {
        return std::make_unique<CommandSpies>(f->controller->GetMenuController(), Menu(), f->Window(),
                                              f->controller.get());
    }

    // Rebuilt for each test function and data row by init and dropped by cleanup, so no window,
    // engine or log carries over between tests.
    std::unique_ptr<MainWindowFixture> f;
};

// The warning filter is registered in init, so it covers each test function and row as it runs.
void TestMainMenu::init()
{
    // Every connection by signature must find both ends.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect")));
    // Tests configure the fixture's profile and engine after this and then call Create, which
    // builds the window from that configuration.
    f = std::make_unique<MainWindowFixture>();
}

void TestMainMenu::cleanup()
{
    // Destroying the fixture closes the window and its controllers before the next init makes new
    // ones.
    f.reset();
}

void TestMainMenu::Activate()
{
    QWindow* window = Window();
    QVERIFY(window);
    window->requestActivate();
    // Fails the test rather than sending keys to a window that has not gained focus.
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// Reads the menu as displayed: each top-level item's submenu in order, with its items in order.
// The resulting vector order matches what the operator sees.
std::vector<Entry> TestMainMenu::Entries() const
{
    std::vector<Entry> entries;
    QObject* top = Menu()->property("popupMenu").value<QObject*>();
    for (int i = 0; i < top->property("count").toInt(); ++i) {
        QObject* sub = ItemAt(top, i)->property("subMenu").value<QObject*>();
        // Top-level items without a submenu contribute no entries.
        if (!sub)
            continue;
        const QString title = sub->property("title").toString();
        for (int j = 0; j < sub->property("count").toInt(); ++j) {
            QQuickItem* item = ItemAt(sub, j);
            if (!item->property("action").value<QObject*>())
                continue; // a separator
            // Enablement is taken from the displayed item, not the action, so a state that does
            // not reach the item shows as a mismatch.
            entries.push_back({title, item->property("text").toString(), item->property("shortcutText").toString(),
                               item->isEnabled()});
        }
    }
    return entries;
}

// The menu as this edition shows it on Linux before any edit: Ctrl for the command
// key, the space bar and the arrow spelt out.
void TestMainMenu::entriesAndTheirShortcutsAsShown()
{
    // The fake engine must be installed before Create so the window's controllers use it.
    f->UseFakeEngine();
    f->Create();
    // Order matters because whole vectors are compared. Save, Share, Undo and Redo are off because
    // no edit has reached the edit controller yet.
    const std::vector<Entry> expected{
        {"File", "Download Latest Log", "", true},
        {"File", "View Past Logs...", "", true},
        {"File", "Save Edits", "Ctrl+S", false},
        {"File", "Share Edits", "", false},
        {"File", "Quit Corvane", "Ctrl+Q", true},
        {"Edit", "Undo", "Ctrl+Z", false},
        {"Edit", "Redo", "Ctrl+Shift+Z", false},
        {"Edit", "Delete", "Backspace", true},
        {"Edit", "Select All", "Ctrl+A", true},
        {"Player", "Play/Pause", "Space", true},
        {"Player", "Stop", "Shift+Space", true},
        {"Player", "Advance", "Right Arrow", true},
        {"Player", "Jump to Bar...", "Ctrl+B", true},
        {"Player", "Previous Marker", ",", true},
        {"Player", "Next Marker", ".", true},
        {"Player", "Previous Bar", "Shift+,", true},
        {"Player", "Next Bar", "Shift+.", true},
        {"View", "Zoom In Timeline", "=", true},
        {"View", "Zoom Out Timeline", "-", true},
        {"Tools", "Audio Manager...", "Shift+Ctrl+G", true},
        {"Tools", "MIDI Manager...", "Shift+Ctrl+M", true},
        {"Tools", "OSC Manager...", "Shift+Ctrl+O", true},
        {"Help", "About Corvane...", "", true},
        {"Help", "ZARN Support Center...", "", true},
    };
    // On mismatch, the toString specialisation above prints both lists line by line.
    QCOMPARE(Entries(), expected);
    QCOMPARE(Menu()->property("supportUrl").toString(), QStringLiteral("https://lanternhillstudios.example/support"));
}

void TestMainMenu::everyShortcutIsOneValidKeyOnLinux()
{
    f->UseFakeEngine();
    f->Create();
    // The entries' shortcuts and the menu's own keys, each with the key Linux must read.
    const std::map<QString, QKeySequence> expected{
        {"saveAction", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"quitAction", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"undoAction", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"redoAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {"deleteAction", QKeySequence(Qt::Key_Backspace)},
        {"selectAllAction", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"playPauseAction", QKeySequence(Qt::Key_Space)},
        {"stopAction", QKeySequence(Qt::SHIFT | Qt::Key_Space)},
        {"advanceAction", QKeySequence(Qt::Key_Right)},
        {"jumpToBarAction", QKeySequence(Qt::CTRL | Qt::Key_B)},
        {"previousMarkerAction", QKeySequence(Qt::Key_Comma)},
        {"nextMarkerAction", QKeySequence(Qt::Key_Period)},
        {"previousBarAction", QKeySequence(Qt::SHIFT | Qt::Key_Comma)},
        {"nextBarAction", QKeySequence(Qt::SHIFT | Qt::Key_Period)},
        {"zoomInAction", QKeySequence(Qt::Key_Equal)},
        {"zoomOutAction", QKeySequence(Qt::Key_Minus)},
        {"audioManagerAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)},
        {"midiManagerAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M)},
        {"oscManagerAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
        {"Shortcut Delete", QKeySequence(Qt::Key_Delete)},
        {"Shortcut q", QKeySequence(Qt::Key_Q)},
        {"Shortcut w", QKeySequence(Qt::Key_W)},
        {"Shortcut [", QKeySequence(Qt::Key_BracketLeft)},
        {"Shortcut ]", QKeySequence(Qt::Key_BracketRight)},
    };

    std::map<QString, QKeySequence> found;
    // The transport's keys over a wait's windows repeat entries' keys: checked on their own.
    QStringList over;
    // Parses the text as Qt's portable form. A count of exactly one rejects multi-chord text such
    // as "Ctrl+K, Ctrl+S". Key_unknown rejects text Qt cannot map to a key. A failing QVERIFY2
    // leaves only the lambda, so the loop goes on to the other objects.
    const auto read = [&](const QString& name, const QString& text) {
        const QKeySequence keys = QKeySequence::fromString(text, QKeySequence::PortableText);
        QVERIFY2(keys.count() == 1, qPrintable(name + QStringLiteral(": \"") + text + QLatin1Char('"')));
        QVERIFY2(keys[0].key() != Qt::Key_unknown, qPrintable(name + QStringLiteral(": \"") + text + QLatin1Char('"')));
        found[name] = keys;
    };
    // findChildren is recursive, so actions and shortcuts nested anywhere in the menu are found.
    // An action with an empty shortcut, such as Share Edits, is skipped.
    for (QObject* object : Menu()->findChildren<QObject*>()) {
        const QString name = object->objectName();
        if (name.endsWith(QStringLiteral("Action"))) {
            const QString text = object->property("shortcut").toString();
            if (!text.isEmpty())
                read(name, text);
        } else if (name == QLatin1String("transportOverWindowsKey")) {
            over << QKeySequence::fromString(object->property("sequence").toString(), QKeySequence::PortableText)
                        .toString(QKeySequence::PortableText);
        } else if (object->metaObject()->indexOfProperty("sequence") >= 0
                   && object->metaObject()->indexOfSignal("activated()") >= 0) {
            const QString text = object->property("sequence").toString();
            read(QStringLiteral("Shortcut ") + text, text);
        }
    }
    // Map iteration is sorted by name, so both sides list in the same order and a failure shows
    // which name differs.
    const auto lines = [](const std::map<QString, QKeySequence>& shortcuts) {
        QStringList text;
        for (const auto& [name, keys] : shortcuts)
            text << name + QStringLiteral(": ") + keys.toString(QKeySequence::PortableText);
        return text;
    };
    QCOMPARE(lines(found), lines(expected));
    // The Player menu's transport and seeks, not Jump to Bar: its prompt is in the main window.
    over.sort();
    QStringList player;
    // The seven Player entries whose keys must also act through a wait's window; Jump to Bar is
    // left out on purpose.
    for (const char* name : {"playPauseAction", "stopAction", "advanceAction", "previousMarkerAction",
                             "nextMarkerAction", "previousBarAction", "nextBarAction"})
        player << found.at(QLatin1String(name)).toString(QKeySequence::PortableText);
    player.sort();
    QCOMPARE(over, player);

    // No key runs two commands.
    std::set<QKeySequence> distinct;
    // insert returns false for a sequence already present, and the message names the later holder
    // in map order.
    for (const auto& [name, keys] : found)
        QVERIFY2(distinct.insert(keys).second, qPrintable(name));
}

void TestMainMenu::convertShortCutForPlatform_data()
{
    // One row per platform string and shortcut text, with the text the menu's converter must
    // return.
    QTest::addColumn<QString>("os");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("converted");
    QTest::newRow("linux Cmd") << "linux" << "Cmd+S" << "Ctrl+S";
    // Only the command key word is replaced; the rest keeps its case, so "shift+z" stays
    // lowercase.
    QTest::newRow("linux lower case") << "linux" << "cmd+shift+z" << "Ctrl+shift+z";
    QTest::newRow("linux upper case, after a modifier") << "linux" << "Shift+CMD+G" << "Shift+Ctrl+G";
    QTest::newRow("windows") << "windows" << "Cmd+b" << "Ctrl+b";
    // Text without a command key passes through unchanged, trailing space included.
    QTest::newRow("no command key") << "linux" << "Shift+ " << "Shift+ ";
    QTest::newRow("a plain key") << "windows" << "," << ",";
    QTest::newRow("macOS keeps it") << "osx" << "Cmd+S" << "Cmd+S";
}

// Calls the menu's QML function directly, with no key involved. Its arguments arrive as QVariants
// in the order shortcut, then platform.
void TestMainMenu::convertShortCutForPlatform()
{
    QFETCH(QString, os);
    QFETCH(QString, shortcut);
    QFETCH(QString, converted);
    f->UseFakeEngine();
    f->Create();
    QVariant result;
    // The invocation fails if the function is missing or has a different argument count, which the
    // QVERIFY reports.
    QVERIFY(QMetaObject::invokeMethod(Menu(), "convertShortCutForPlatform", Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, shortcut), Q_ARG(QVariant, os)));
    QCOMPARE(result.toString(), converted);
}

// Each row is one key with the single signal it must end in, the engine calls it must log, the
// timeline scale it leaves, and whether it reaches the edit controller.
void TestMainMenu::keysRunOneCommandEach_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QString>("fired");
    QTest::addColumn<Calls>("calls");
    QTest::addColumn<double>("scaleAfter"); // the timeline's scale from 2
    QTest::addColumn<bool>("editController"); // reached the edit controller
    const QString play = QStringLiteral("PlayPauseRequested() x1");
    // The playing column picks the branch: Space with the engine stopped logs "Play", and while
    // playing it logs "Pause false".
    QTest::newRow("space plays") << QKeySequence(Qt::Key_Space) << false << play << Calls{"Play"} << 2.0 << false;
    QTest::newRow("space pauses") << QKeySequence(Qt::Key_Space) << true << play << Calls{"Pause false"} << 2.0
                                  << false;
    QTest::newRow("Shift+Space stops") << QKeySequence(Qt::SHIFT | Qt::Key_Space) << true << "StopRequested() x1"
                                       << Calls{"Stop"} << 2.0 << false;
    QTest::newRow("Right advances") << QKeySequence(Qt::Key_Right) << true << "ContinuePlayRequested() x1"
                                    << Calls{"Continue"} << 2.0 << false;
    QTest::newRow("comma") << QKeySequence(Qt::Key_Comma) << false << "SeekPrevMarkerRequested() x1"
                           << Calls{"SeekLeft"} << 2.0 << false;
    QTest::newRow("full stop") << QKeySequence(Qt::Key_Period) << false << "SeekNextMarkerRequested() x1"
                               << Calls{"SeekRight"} << 2.0 << false;
    QTest::newRow("Shift+comma") << QKeySequence(Qt::SHIFT | Qt::Key_Comma) << false << "SeekPrevBarRequested() x1"
                                 << Calls{"SeekToPreviousMeasure"} << 2.0 << false;
    QTest::newRow("Shift+full stop") << QKeySequence(Qt::SHIFT | Qt::Key_Period) << false
                                     << "SeekNextBarRequested() x1" << Calls{"SeekToNextMeasure"} << 2.0 << false;
    // Only the zoom rows move the scale: one step takes it from 2 to 2.6 or to 1.4. Every other
    // row expects 2 unchanged.
    QTest::newRow("= zooms in") << QKeySequence(Qt::Key_Equal) << false << "ZoomInRequested() x1" << Calls{} << 2.6
                                << false;
    QTest::newRow("- zooms out") << QKeySequence(Qt::Key_Minus) << false << "ZoomOutRequested() x1" << Calls{} << 1.4
                                 << false;
    // The edit controller pauses the engine before it asks the change-log editor.
    QTest::newRow("Ctrl+Z undoes") << QKeySequence(Qt::CTRL | Qt::Key_Z) << false << "UndoRequested() x1"
                                   << Calls{"Pause false"} << 2.0 << true;
    QTest::newRow("Ctrl+Shift+Z redoes") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) << false
                                         << "RedoRequested() x1" << Calls{"Pause false"} << 2.0 << true;
    QTest::newRow("Backspace deletes") << QKeySequence(Qt::Key_Backspace) << false << "DeleteRequested() x1"
                                       << Calls{} << 2.0 << true;
    QTest::newRow("Delete deletes") << QKeySequence(Qt::Key_Delete) << false << "DeleteRequested() x1" << Calls{}
                                    << 2.0 << true;
    QTest::newRow("Ctrl+A selects all") << QKeySequence(Qt::CTRL | Qt::Key_A) << false << "selectAllRequested() x1"
                                        << Calls{} << 2.0 << false;
    QTest::newRow("Ctrl+S saves") << QKeySequence(Qt::CTRL | Qt::Key_S) << false << "saveRequested() x1" << Calls{}
                                  << 2.0 << false;
    // Ctrl+Q fires the controller's Closing() while playing, and the window must still be visible
    // afterwards.
    QTest::newRow("Ctrl+Q quits") << QKeySequence(Qt::CTRL | Qt::Key_Q) << true << "Closing() x1" << Calls{} << 2.0
                                  << false;
    QTest::newRow("audio manager") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G) << false
                                   << "audioManagerClicked() x1" << Calls{} << 2.0 << false;
    QTest::newRow("MIDI manager") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M) << false
                                  << "midiCommandsClicked() x1" << Calls{} << 2.0 << false;
    QTest::newRow("OSC manager") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O) << false
                                 << "oscManagerClicked() x1" << Calls{} << 2.0 << false;
    // q, w, [ and ] end in the menu item's own signals, which CommandSpies watches on the menu
    // object.
    QTest::newRow("q") << QKeySequence(Qt::Key_Q) << false << "selectionStartToCenter() x1" << Calls{} << 2.0
                       << false;
    QTest::newRow("w") << QKeySequence(Qt::Key_W) << false << "selectionEndToCenter() x1" << Calls{} << 2.0 << false;
    QTest::newRow("[") << QKeySequence(Qt::Key_BracketLeft) << false << "extendSelectionToStart() x1" << Calls{}
                       << 2.0 << false;
    QTest::newRow("]") << QKeySequence(Qt::Key_BracketRight) << false << "extendSelectionToEnd() x1" << Calls{}
                       << 2.0 << false;
}

void TestMainMenu::keysRunOneCommandEach()
{
    QFETCH(QKeySequence, keys);
    QFETCH(bool, playing);
    QFETCH(QString, fired);
    QFETCH(Calls, calls);
    QFETCH(double, scaleAfter);
    QFETCH(bool, editController);
    TransportFakeEngine* fake = f->UseFakeEngine();
    f->Create();
    // The fake reports this playing state to whatever asks once the key arrives.
    fake->playing = playing;
    // Undo, redo and save start disabled, so their keys would do nothing without this.
    EnableEditing();
    // A known starting scale of 2, against which each row's scaleAfter is compared.
    f->Window()->property("timelineControl").value<QObject*>()->setProperty("viewScale", 2.0);
    Activate();
    // Spies and the log snapshot are taken after all setup, so only what the key press causes is
    // counted.
    const std::unique_ptr<CommandSpies> spies = Spies();
    const std::size_t from = f->log->Calls().size();

    Press(keys);

    // Exactly one signal, fired once: the single string must equal the whole fired list.
    QCOMPARE(spies->Fired(), QStringList{fired});
    QCOMPARE(MenuCallsSince(*f->log, from), calls);
    // QTRY polls until the scale reaches the value or the default timeout expires. Rows expecting
    // 2 pass on the first check.
    QTRY_COMPARE(ViewScale(), scaleAfter);
    // A suspended auto-scroll on the timeline is the visible trace that the command reached the
    // edit controller.
    QCOMPARE(f->controller->GetTimelineController()->IsAutoScrollSuspended(), editController);
    // Quit only asks: the window stays for the launcher to decide.
    QVERIFY(Window()->isVisible());
}

void TestMainMenu::entriesWithoutKeysRunTheirCommand_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("fired");
    // Download Latest Log fires two signals, one from the menu controller and one from the
    // window's relay. Because the list is joined in map order, the changelog signal comes first.
    QTest::newRow("Download Latest Log") << "downloadLatestLogAction"
                                         << "getLatestChangelogClicked() x1, getLatestLogClicked() x1";
    QTest::newRow("View Past Logs") << "viewPastLogsAction" << "changelogManagerOpened() x1";
    QTest::newRow("Share Edits") << "shareAction" << "shareRequested() x1";
    QTest::newRow("Quit") << "quitAction" << "Closing() x1";
}

void TestMainMenu::entriesWithoutKeysRunTheirCommand()
{
    QFETCH(QString, action);
    QFETCH(QString, fired);
    f->UseFakeEngine();
    f->Create();
    EnableEditing();
    const std::unique_ptr<CommandSpies> spies = Spies();
    // Triggers the action directly, so no window activation or key is needed.
    QObject* entry = Action(qPrintable(action));
    QVERIFY(entry);
    QVERIFY(QMetaObject::invokeMethod(entry, "trigger"));
    QCOMPARE(spies->Fired().join(QStringLiteral(", ")), fired);
}

void TestMainMenu::enablementFollowsTheEditController_data()
{
    QTest::addColumn<bool>("canUndo");
    QTest::addColumn<bool>("canRedo");
    QTest::addColumn<bool>("canSave");
    QTest::addColumn<bool>("canShare");
    QTest::newRow("nothing") << false << false << false << false;
    QTest::newRow("after an edit") << true << false << true << true;
    // Undone and then saved: redo is still possible, while undo and save are not. Share stays
    // available.
    QTest::newRow("after saving an undone edit") << false << true << false << true;
    QTest::newRow("everything") << true << true << true << true;
}

void TestMainMenu::enablementFollowsTheEditController()
{
    QFETCH(bool, canUndo);
    QFETCH(bool, canRedo);
    QFETCH(bool, canSave);
    QFETCH(bool, canShare);
    f->UseFakeEngine();
    f->Create();
    // Before any word from the edit controller: only what needs nothing is on.
    QVERIFY(!Action("undoAction")->property("enabled").toBool());
    QVERIFY(!Action("saveAction")->property("enabled").toBool());
    // From the other corner first, so every value is a change.
    emit f->controller->GetEditController()->UpdateUndoRedoState(!canUndo, !canRedo, !canSave, !canShare);
    emit f->controller->GetEditController()->UpdateUndoRedoState(canUndo, canRedo, canSave, canShare);

    // Delete and Select All must stay enabled whatever the edit controller reports.
    const std::vector<std::pair<const char*, bool>> expected{
        {"undoAction", canUndo}, {"redoAction", canRedo}, {"saveAction", canSave}, {"shareAction", canShare},
        {"deleteAction", true},  {"selectAllAction", true}};
    for (const auto& [action, enabled] : expected)
        QCOMPARE(Action(action)->property("enabled").toBool(), enabled);

    // A disabled entry's key does nothing.
    Activate();
    const std::unique_ptr<CommandSpies> spies = Spies();
    Press(QKeySequence(Qt::CTRL | Qt::Key_Z));
    Press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    Press(QKeySequence(Qt::CTRL | Qt::Key_S));
    // Only enabled entries may fire; for the "nothing" row, the expected list is empty.
    QStringList fired;
    if (canUndo)
        fired << QStringLiteral("UndoRequested() x1");
    if (canRedo)
        fired << QStringLiteral("RedoRequested() x1");
    if (canSave)
        fired << QStringLiteral("saveRequested() x1");
    // Both sides are sorted, because the expected list is built in Undo, Redo, Save order rather
    // than the spies' byte order.
    fired.sort();
    QStringList actual = spies->Fired();
    actual.sort();
    QCOMPARE(actual, fired);
}

void TestMainMenu::aRealEditEnablesUndoAndSaveAndTheKeysUndoIt()
{
    // Uses the fixture's default engine, so the edit below goes through the real edit path.
    f->Create();
    QVERIFY(!Action("undoAction")->property("enabled").toBool());
    // Any error from the edit controller during the edit or its undo fails the test.
    QSignalSpy errors(f->controller->GetEditController(), &zarn::qt::EditController::error);
    // A marker event fed to the edit controller counts as one edit, which must enable undo, save
    // and share.
    f->controller->GetEditController()->onZarnMakeEvent(CL::Marker(4000, "Verse", "E2.3"));
    QCOMPARE(errors.count(), 0);
    QVERIFY(Action("undoAction")->property("enabled").toBool());
    QVERIFY(!Action("redoAction")->property("enabled").toBool());
    QVERIFY(Action("saveAction")->property("enabled").toBool());
    QVERIFY(Action("shareAction")->property("enabled").toBool());

    Activate();
    // One Ctrl+Z undoes that single edit: undo turns off and redo turns on. Ctrl+Shift+Z then
    // reverses both.
    Press(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(errors.count(), 0);
    QVERIFY(!Action("undoAction")->property("enabled").toBool());
    QVERIFY(Action("redoAction")->property("enabled").toBool());
    Press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    QVERIFY(Action("undoAction")->property("enabled").toBool());
    QVERIFY(!Action("redoAction")->property("enabled").toBool());
}

void TestMainMenu::aNewShowLoadReconnectsTheMenu()
{
    f->Create();
    // Loading a show again gives the main controller a new edit controller, which the menu must
    // follow.
    f->controller->LoadShow_();
    // Pending deferred deletions run here, so the old edit controller is gone before the state is
    // emitted.
    MainWindowFixture::FlushDeletes();
    // Share is false so the check below shows the menu followed this emission rather than a
    // leftover state.
    emit f->controller->GetEditController()->UpdateUndoRedoState(true, true, true, false);
    QVERIFY(Action("undoAction")->property("enabled").toBool());
    QVERIFY(!Action("shareAction")->property("enabled").toBool());
    // The keys reach the new edit controller.
    Activate();
    QVERIFY(!f->controller->GetTimelineController()->IsAutoScrollSuspended());
    // Delete reaching the new edit controller shows as the timeline's auto-scroll being suspended.
    Press(QKeySequence(Qt::Key_Delete));
    QVERIFY(f->controller->GetTimelineController()->IsAutoScrollSuspended());
}

void TestMainMenu::editionSwitches_data()
{
    QTest::addColumn<bool>("enableOsc");
    QTest::addColumn<bool>("showAudioManager");
    QTest::newRow("both") << true << true;
    QTest::newRow("OSC off") << false << true;
    QTest::newRow("no audio manager") << true << false;
}

void TestMainMenu::editionSwitches()
{
    QFETCH(bool, enableOsc);
    QFETCH(bool, showAudioManager);
    // The profile is read when the window is created, so it is set before Create.
    f->profile.enableOsc = enableOsc;
    f->profile.showAudioManager = showAudioManager;
    f->profile.displayName = QStringLiteral("Corvane Rehearsal");
    f->UseFakeEngine();
    f->Create();
    // The OSC switch appears both as the menu's property and as the entry's enablement. The
    // display name appears in the Quit and About texts and in the controller's app name.
    QCOMPARE(Menu()->property("oscEnabled").toBool(), enableOsc);
    QCOMPARE(Action("oscManagerAction")->property("enabled").toBool(), enableOsc);
    QCOMPARE(Action("audioManagerAction")->property("enabled").toBool(), showAudioManager);
    QCOMPARE(Action("quitAction")->property("text").toString(), QStringLiteral("Quit Corvane Rehearsal"));
    QCOMPARE(Action("aboutAction")->property("text").toString(), QStringLiteral("About Corvane Rehearsal..."));
    QCOMPARE(f->controller->GetMenuController()->GetAppName(), QStringLiteral("Corvane Rehearsal"));

    Activate();
    const std::unique_ptr<CommandSpies> spies = Spies();
    // Both entries open a modal window, which takes the keys while it is shown: the audio
    // window is closed again before the OSC entry's keys.
    Press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
    // The audio manager pointer is checked before use. Its window is hidden and the main window
    // reactivated, so the next key goes to the menu.
    if (zarn::qt::AudioManagerController* audio = f->controller->GetAudioManager()) {
        audio->SetVisible(false);
        Activate();
    }
    Press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    QStringList fired;
    if (showAudioManager)
        fired << QStringLiteral("audioManagerClicked() x1");
    if (enableOsc)
        fired << QStringLiteral("oscManagerClicked() x1");
    // A disabled entry's key fires nothing, so each switch that is off removes its line from the
    // expected list.
    QCOMPARE(spies->Fired(), fired);
}

void TestMainMenu::spacePlaysWhereverTheFocusIs_data()
{
    // The item given the focus, as object names from the window down.
    QTest::addColumn<QStringList>("path");
    // A one-element path names a direct descendant of the window, while longer paths narrow the
    // search step by step.
    QTest::newRow("the window") << QStringList{"keyScope"};
    QTest::newRow("mode tab") << QStringList{"musicEditTab"};
    QTest::newRow("transport's stop button") << QStringList{"playControl", "stopButton"};
    QTest::newRow("transport's play button") << QStringList{"playControl", "playButton"};
    QTest::newRow("zoom button") << QStringList{"timelineControl", "zoomInButton"};
    QTest::newRow("timeline") << QStringList{"timelineControl"};
    QTest::newRow("edit bar's marker button") << QStringList{"editBar", "markerButton", "innerButton"};
    QTest::newRow("song list") << QStringList{"songPane", "list"};
    QTest::newRow("marker list") << QStringList{"markerPane", "list"};
    QTest::newRow("event list") << QStringList{"eventPane", "list"};
}

// The space bar is the Play/Pause entry's, once, whatever holds the focus: a focused button
// or list neither takes the key from the shortcut nor clicks on its release.
void TestMainMenu::spacePlaysWhereverTheFocusIs()
{
    QFETCH(QStringList, path);
    TransportFakeEngine* fake = f->UseFakeEngine();
    f->Create();
    f->Window()->property("timelineControl").value<QObject*>()->setProperty("viewScale", 2.0);
    Activate();
    QQuickItem* item = nullptr;
    QObject* at = f->Window();
    // Each name is searched under the item found before it. This keeps a shared name such as
    // "list" apart between songPane, markerPane and eventPane.
    for (const QString& name : path) {
        item = at->findChild<QQuickItem*>(name);
        QVERIFY2(item, qPrintable(name));
        at = item;
    }
    // Tab focus gives the item focus as keyboard navigation would, which is when buttons and lists
    // take keys.
    item->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(item->hasActiveFocus());

    // Both engine states run in the same row, with new spies and a new log snapshot each time, so
    // each press counts alone.
    for (const bool playing : {false, true}) {
        fake->playing = playing;
        const std::unique_ptr<CommandSpies> spies = Spies();
        const std::size_t from = f->log->Calls().size();
        Press(QKeySequence(Qt::Key_Space));
        QCOMPARE(spies->Fired(), QStringList{QStringLiteral("PlayPauseRequested() x1")});
        QCOMPARE(MenuCallsSince(*f->log, from), Calls{playing ? "Pause false" : "Play"});
        // An unchanged scale shows that a focused zoom button did not click on the key's release.
        QCOMPARE(ViewScale(), 2.0);
        // A focused control that opened a window would leave a second visible top-level window;
        // the failure message gives its title.
        for (QWindow* window : QGuiApplication::topLevelWindows())
            QVERIFY2(window == Window() || !window->isVisible(), qPrintable(window->title()));
        // Space must not move the focus away from the item that held it.
        QVERIFY(item->hasActiveFocus());
    }
}

void TestMainMenu::transportKeysPassAWaitsWindows_data()
{
    QTest::addColumn<QString>("window");
    // Whether a wait on the server raised it (the controller then sets transportOverWindows).
    QTest::addColumn<bool>("fromWait");
    QTest::addColumn<QStringList>("fired");
    // The four signals are listed in sorted order, matching Fired's byte order.
    const QStringList transport{QStringLiteral("ContinuePlayRequested() x1"), QStringLiteral("PlayPauseRequested() x1"),
                                QStringLiteral("SeekNextMarkerRequested() x1"), QStringLiteral("StopRequested() x1")};
    QTest::newRow("a wait's message") << "message" << true << transport;
    QTest::newRow("a wait's question") << "question" << true << transport;
    // A text field keeps its keys.
    QTest::newRow("a wait's window with a text field") << "field" << true << QStringList{};
    // Any other modal window takes every key, as it always did.
    QTest::newRow("a message of another kind") << "message" << false << QStringList{};
}

// A window that the end of a wait raised is modal and comes unasked, maybe over a playing show:
// the transport's keys act on the show through it, and it stays until it is answered.
void TestMainMenu::transportKeysPassAWaitsWindows()
{
    QFETCH(QString, window);
    QFETCH(bool, fromWait);
    QFETCH(QStringList, fired);
    f->UseFakeEngine();
    f->Create();
    Activate();
    std::unique_ptr<QObject> dialog;
    QObject* shown = nullptr;
    // A message is a plain information dialog, while the other rows use the input dialog with a
    // cancel answer.
    if (window == QLatin1String("message")) {
        auto message = std::make_unique<zarn::qt::DialogController>("Your edits are now available.", "Share Complete",
                                                                    zarn::qt::DialogController::Information,
                                                                    nullptr, f->qml);
        shown = message->GetQmlObject();
        dialog = std::move(message);
    } else {
        auto question = std::make_unique<zarn::qt::InputDialogController>(
            "You have unsaved changes.", "Unsaved Changes", zarn::qt::DialogController::Warning, nullptr, f->qml,
            nullptr, false);
        shown = question->GetQmlObject();
        // The input field is shown only in the "field" row; the question row has the same dialog
        // without it.
        shown->setProperty("showInputField", window == QLatin1String("field"));
        shown->setProperty("returnAnswer", QStringLiteral("cancel"));
        dialog = std::move(question);
    }
    // The dialog's QML object is itself a window, so keys can be sent to it and its activation
    // awaited.
    auto* over = qobject_cast<QWindow*>(shown);
    QVERIFY(over);
    over->setProperty("visible", true);
    over->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(over));
    // As the controller sets it for a wait's window that has the keys (the end-to-end test
    // of the server waits goes through the controller).
    Menu()->setProperty("transportOverWindows", fromWait);

    const std::unique_ptr<CommandSpies> spies = Spies();
    // The keys go to the dialog's window, not the main window, so only a path through the dialog
    // can reach the transport.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Space), QKeySequence(Qt::SHIFT | Qt::Key_Space),
                                     QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_Period)})
        QTest::keySequence(over, keys);
    QVERIFY2(spies->Fired() == fired, qPrintable(spies->Fired().join(QStringLiteral(", "))));
    QVERIFY2(over->isVisible(), "the window went without an answer");
    if (window == QLatin1String("field")) {
        auto* field = over->findChild<QQuickItem*>(QStringLiteral("inputField"));
        QVERIFY(field);
        // In the field row the keys are typed, not run: Space and Shift+Space each type a space,
        // Right only moves the cursor, and the full stop types ".". The result is "  .".
        QCOMPARE(field->property("text").toString(), QStringLiteral("  ."));
    }
    // Its controller lets the window go later: a modal window left up would block the next test.
    over->setProperty("visible", false);
    QTRY_VERIFY(!QGuiApplication::modalWindow());
}

void TestMainMenu::typingInTheJumpFieldRunsNoCommand()
{
    f->UseFakeEngine();
    f->Create();
    EnableEditing();
    Activate();
    // The jump prompt's control, popup and text field are all read from properties of the main
    // window.
    QObject* jump = f->Window()->property("jumpControl").value<QObject*>();
    QObject* popup = jump->property("popup").value<QObject*>();
    auto* field = jump->property("field").value<QQuickItem*>();
    // Ctrl+B opens the prompt, and its field must have focus before any typing.
    Press(QKeySequence(Qt::CTRL | Qt::Key_B));
    QTRY_VERIFY(popup->property("opened").toBool());
    QTRY_VERIFY(field->hasActiveFocus());

    const std::unique_ptr<CommandSpies> spies = Spies();
    const std::size_t from = f->log->Calls().size();
    // Every character typed here, including space, comma, period, q, w, [ and ], is a command key
    // in the window outside the prompt.
    for (const char key : std::string("1 2,3.4qw[]"))
        QTest::keyClick(Window(), key);
    QCOMPARE(field->property("text").toString(), QStringLiteral("1 2,3.4qw[]"));
    // Backspace removes "]" to give "1 2,3.4qw[", and Shift+Space appends a space. Right and
    // Delete at the end of the text change nothing, which leaves "1 2,3.4qw[ ".
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::SHIFT | Qt::Key_Space),
                                     QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_Delete)})
        Press(keys);
    QCOMPARE(field->property("text").toString(), QStringLiteral("1 2,3.4qw[ "));
    QCOMPARE(spies->Fired(), QStringList());
    QCOMPARE(MenuCallsSince(*f->log, from), Calls{});

    // Once the prompt is gone the keys are the window's again.
    QTest::keyClick(Window(), Qt::Key_Escape);
    QTRY_VERIFY(!popup->property("visible").toBool());
    Press(QKeySequence(Qt::Key_Space));
    // The same snapshot is reused, so the log shows that only this Space reached the engine and
    // none of the typed keys did.
    QCOMPARE(MenuCallsSince(*f->log, from), Calls{"Play"});
}

void TestMainMenu::quitAsksTheLauncherAndKeepsTheWindow()
{
    f->UseFakeEngine();
    f->Create();
    // Both paths must fire Closing: the triggered entry and the Ctrl+Q key give a count of 2.
    QSignalSpy closing(f->controller.get(), &zarn::qt::MusicalMainController::Closing);
    QVERIFY(QMetaObject::invokeMethod(Action("quitAction"), "trigger"));
    Activate();
    Press(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QCOMPARE(closing.count(), 2);
    QVERIFY(Window()->isVisible());
}

void TestMainMenu::iconOpensTheMenuBelowIt()
{
    f->UseFakeEngine();
    f->Create();
    Activate();
    auto* icon = Menu()->findChild<QQuickItem*>(QStringLiteral("menuIcon"));
    QVERIFY(icon);
    QObject* menu = Menu()->property("popupMenu").value<QObject*>();
    // Clicks inside the icon, 10 pixels from its top-left corner, in window coordinates.
    QTest::mouseClick(Window(), Qt::LeftButton, {}, icon->mapToScene(QPointF(10, 10)).toPoint());
    auto* content = menu->property("contentItem").value<QQuickItem*>();
    // Positions are measured only after SettledCentre succeeds for the menu's content.
    QVERIFY2(SettledCentre(content, menu), "the menu never settled in its place");
    // The icon's bottom-left corner in the scene; the menu's top-left corner must equal it, so the
    // menu opens right below with the left edges aligned.
    const QPointF iconCorner = icon->mapToScene(QPointF(0, icon->height()));
    const QPointF menuCorner = content->parentItem()->mapToScene(QPointF(0, 0));
    QCOMPARE(menuCorner, iconCorner);
    // Six top-level items, one per menu in the list of entries checked above.
    QCOMPARE(menu->property("count").toInt(), 6);
    QTest::keyClick(Window(), Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());
}

void TestMainMenu::aboutOpensThePopupAndOneAcknowledgementsWindow_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("textStart");
    // The edition's folder name leads to its module's acknowledgements.
    QTest::newRow("the edition's text") << "corvane" << "Corvane is built with the following software components";
    QTest::newRow("a folder name without a module") << "corvane-test" << "Error: Unable to Load Acknowledgements.";
}

void TestMainMenu::aboutOpensThePopupAndOneAcknowledgementsWindow()
{
    QFETCH(QString, folderName);
    QFETCH(QString, textStart);
    // The folder name also names the data folder: the installed show moves along.
    f->profile.folderName = folderName;
    if (f->profile.GetDataFolder() != f->dataFolder) {
        std::filesystem::copy(f->dataFolder.toStdString(), f->profile.GetDataFolder().toStdString(),
                              std::filesystem::copy_options::recursive);
    }
    f->UseFakeEngine();
    f->Create();
    QObject* aboutItem = f->WindowProperty("aboutWindow").value<QObject*>();
    QVERIFY(aboutItem);
    // The about window's QML object is the one the window exposes, so the controller and the
    // window act on one item.
    QCOMPARE(f->controller->GetAboutWindowController()->GetQmlObject(), aboutItem);
    QCOMPARE(aboutItem->findChild<QObject*>(QStringLiteral("versionText"))->property("text").toString(),
             QStringLiteral("Version ") + f->profile.GetVersionString());
    QCOMPARE(aboutItem->property("logoSource").toUrl(), QUrl(f->profile.aboutLogoUrl));

    QVERIFY(QMetaObject::invokeMethod(Action("aboutAction"), "trigger"));
    QObject* popup = aboutItem->property("popup").value<QObject*>();
    QTRY_VERIFY(popup->property("opened").toBool());
    // Centred in the window, not on the menu's icon.
    const QWindow* window = Window();
    const QPointF origin = qobject_cast<QQuickItem*>(aboutItem)->mapToScene(QPointF(0, 0));
    // The popup's x is relative to the about item, so adding the item's scene origin gives window
    // coordinates. For example, a 1200-wide window and a 400-wide popup must give 400.
    QCOMPARE(origin.x() + popup->property("x").toReal(), (window->width() - popup->property("width").toReal()) / 2);
    QCOMPARE(origin.y() + popup->property("y").toReal(), (window->height() - popup->property("height").toReal()) / 2);

    // Pending deletions run first, so a closed window awaiting deletion is not counted; only
    // visible windows with this object name are.
    const auto acknowledgementWindows = [] {
        MainWindowFixture::FlushDeletes();
        int count = 0;
        for (QWindow* w : QGuiApplication::allWindows())
            count += w->objectName() == QStringLiteral("acknowledgementsWindow") && w->isVisible();
        return count;
    };
    QObject* button = aboutItem->findChild<QObject*>(QStringLiteral("acknowledgementsButton"));
    // The button's clicked signal is emitted through the meta-object, as a click would. A second
    // click must leave exactly one window.
    QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
    QCOMPARE(acknowledgementWindows(), 1);
    QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
    QCOMPARE(acknowledgementWindows(), 1);
    const QString text = f->controller->GetAboutWindowController()
                             ->GetAcknowledgementsWindow()
                             ->GetQmlObject()
                             ->property("acknowledgementText")
                             .toString();
    // The text's start depends on whether the folder name leads to a module's acknowledgements. On
    // mismatch, the message shows the first 80 characters.
    QVERIFY2(text.startsWith(textStart), qPrintable(text.left(80)));
}

CORVANE_TEST_CLASS(TestMainMenu)
#include "tst_main_menu.moc"
