// Every window, menu and dialog of the program opened as the operator opens it, at its default
// size, rendered with GL on a virtual display and saved in the build folder for looking at; in
// each, what an operator would see cut short is a failure:
//   - a text of the program's that is elided, or wider than the box it is given, or drawn past
//     the edge of its window (a wrapped text whose word is longer than its line);
//   - a window narrower than its title needs in a title bar, buttons beside it;
//   - a drop-down list that opens past the edge of its window or of the screen.
// The main window runs the real engine on a copy of the demo show.
#include "AudioManagerController.h"
#include "ChangelogManagerController.h"
#include "DialogController.h"
#include "EditController.h"
#include "EditToolController.h"
#include "EventToolSet.h"
#include "FreeOscPort.h"
#include "GalleryShot.h"
#include "IsolatedDataHome.h"
#include "Launcher.h"
#include "MainWindowFixture.h"
#include "MenuEntry.h"
#include "MidiManagerController.h"
#include "OscManagerController.h"
#include "OutputPathsManagerController.h"
#include "QmlModuleLoader.h"
#include "QuitProbe.h"
#include "ShowDownloaderController.h"
#include "TestPlayerProfile.h"
#include "zarn_core/Marker.h"
#include "zarn_core/ShowStore.h"
#include "zarn_core/ZarnEventCode.h"

#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>
#include "TestRegistry.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// initTestCase empties this folder first, so it holds only this run's pictures.
const QString kPictures = QStringLiteral(CORVANE_PICTURES_DIR "/texts_fit");

// The room a title bar needs: the title in a bold face of a common title-bar size, and the
// window buttons and padding on both sides, as a desktop centres the title between them.
qreal TitleRoom(const QString& title)
{
    // The application font at 15 px bold, plus 56 px on each side. For example, a title 188 px
    // wide needs 188 + 112 = 300 px.
    QFont font = QGuiApplication::font();
    font.setPixelSize(15);
    font.setBold(true);
    return QFontMetricsF(font).horizontalAdvance(title) + 2 * 56;
}

// A frameless window shows no title. Otherwise the title shows unless CustomizeWindowHint is set
// without WindowTitleHint.
bool ShowsTitleBarText(const QWindow* window)
{
    const Qt::WindowFlags flags = window->flags();
    if (flags & Qt::FramelessWindowHint)
        return false;
    return !(flags & Qt::CustomizeWindowHint) || (flags & Qt::WindowTitleHint);
}

// isVisible already takes hidden ancestors into account. An item also counts as hidden when it or
// any ancestor has opacity at or below 0.01.
bool Shown(const QQuickItem* item)
{
    if (!item->isVisible())
        return false;
    for (const QQuickItem* i = item; i; i = i->parentItem()) {
        if (i->opacity() <= 0.01)
            return false;
    }
    return true;
}

// The nearest ancestor with clip set, leaving out the item itself; null when there is none.
const QQuickItem* ClippingAncestor(const QQuickItem* item)
{
    for (const QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (p->clip())
            return p;
    }
    return nullptr;
}

// Visits depth first, each item before its children, starting with the item given.
void EveryItem(QQuickItem* item, const std::function<void(QQuickItem*)>& visit)
{
    visit(item);
    for (QQuickItem* child : item->childItems())
        EveryItem(child, visit);
}

// The object name, or the class name when it has none, with at most the first 80 characters of the
// text.
QString Describe(const QQuickItem* item)
{
    QString name = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                : item->objectName();
    return QStringLiteral("%1 \"%2\"").arg(name, item->property("text").toString().left(80));
}

// The rectangle a text paints its lines in, in its own coordinates.
QRectF DrawnRect(const QQuickItem* text)
{
    // Places contentWidth by contentHeight inside the padded box according to the alignment. For
    // example, width 100, no padding and contentWidth 60 give x = 40 right-aligned and x = 20
    // centred. A content wider than the room gives a negative x, so it shows as drawn past the
    // box.
    const qreal w = text->property("contentWidth").toReal();
    const qreal h = text->property("contentHeight").toReal();
    // The effective alignment takes right-to-left mirroring into account, so a mirrored text is
    // placed where it is painted.
    const int h_align = text->property("effectiveHorizontalAlignment").toInt();
    const int v_align = text->property("verticalAlignment").toInt();
    const qreal left = text->property("leftPadding").toReal();
    const qreal right = text->property("rightPadding").toReal();
    const qreal top = text->property("topPadding").toReal();
    const qreal bottom = text->property("bottomPadding").toReal();
    const qreal room = text->width() - left - right;
    const qreal height = text->height() - top - bottom;
    qreal x = left;
    if (h_align & Qt::AlignRight)
        x = left + room - w;
    else if (h_align & Qt::AlignHCenter)
        x = left + (room - w) / 2;
    qreal y = top;
    if (v_align & Qt::AlignBottom)
        y = top + height - h;
    else if (v_align & Qt::AlignVCenter)
        y = top + (height - h) / 2;
    return QRectF(x, y, w, h);
}

// What is cut short among the shown texts of the window.
QStringList CutTexts(QQuickWindow* window)
{
    QStringList found;
    const QRectF area(QPointF(0, 0), window->size());
    EveryItem(window->contentItem(), [&](QQuickItem* item) {
        // Any item derived from QQuickText that is shown and has text other than whitespace.
        if (!item->inherits("QQuickText") || !Shown(item))
            return;
        const QString text = item->property("text").toString();
        if (text.trimmed().isEmpty())
            return;
        const QQuickItem* clip = ClippingAncestor(item);
        const QRectF inScene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (clip) {
            // A row scrolled out of its list is not on screen.
            const QRectF clipRect = clip->mapRectToScene(clip->clipRect());
            if (!clipRect.intersects(inScene))
                return;
        }
        if (item->property("truncated").toBool())
            found << Describe(item) + " is elided";
        const bool wraps = item->property("wrapMode").toInt() != 0; // Text.NoWrap
        const int elide = item->property("elide").toInt();
        // An unwrapped text that elides but whose natural width is more than half a pixel over its
        // width. The half pixel lets rounding pass.
        if (!wraps && elide != Qt::ElideNone && item->implicitWidth() > item->width() + 0.5)
            found << Describe(item) + QStringLiteral(" needs %1 px, has %2").arg(item->implicitWidth()).arg(item->width());
        // A wrapped text wider than its line has a word that cannot be broken.
        if (wraps && item->property("contentWidth").toReal() > item->width() + 0.5)
            found << Describe(item) + QStringLiteral(" has a word wider than its line (%1 px of %2)")
                                          .arg(item->property("contentWidth").toReal())
                                          .arg(item->width());
        // Only texts with no clipping ancestor are checked against the window. A clipped one is
        // left to its ancestor's clip. The window area is widened by 1 px each way for rounding.
        if (!clip) {
            const QRectF drawn = item->mapRectToScene(DrawnRect(item));
            if (!area.adjusted(-1, -1, 1, 1).contains(drawn))
                found << Describe(item)
                             + QStringLiteral(" is drawn past the window's edge (%1,%2 %3x%4 in %5x%6)")
                                   .arg(drawn.x())
                                   .arg(drawn.y())
                                   .arg(drawn.width())
                                   .arg(drawn.height())
                                   .arg(area.width())
                                   .arg(area.height());
        }
    });
    return found;
}

// The drop-down lists of the window (its CustomComboBoxes), in tree order.
QList<QQuickItem*> ComboBoxes(QQuickWindow* window)
{
    QList<QQuickItem*> boxes;
    EveryItem(window->contentItem(), [&](QQuickItem* item) {
        // An item counts as a drop-down when it is shown and has both a comboControl and a choices
        // property.
        if (Shown(item) && item->property("comboControl").isValid() && item->property("choices").isValid())
            boxes << item;
    });
    return boxes;
}

} // namespace

class TestTextsFitPictures : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> f_;
    QStringList failures_;

    QQuickWindow* MainWindow() const { return qobject_cast<QQuickWindow*>(f_->Window()); }
    zarn::qt::MusicalMainController& Main() const { return *f_->controller; }

    // Shows, waits for exposure, polishes the content and waits up to 10 s for
    // GalleryShot::Settled, then asks for a fresh frame. It returns false at the first step that
    // does not complete.
    static bool Settle(QQuickWindow* window)
    {
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return false;
        window->contentItem()->polish();
        if (!QTest::qWaitFor([window] { return GalleryShot::Settled(window->contentItem()); }, 10000))
            return false;
        return GalleryShot::FreshFrame(window);
    }

    void Save(QQuickWindow* window, const QString& name)
    {
        // grabWindow reads back the rendered frame. A null image or a failed write is recorded as
        // a failure rather than ending the test.
        const QImage image = window->grabWindow();
        const QString path = QDir(kPictures).filePath(name + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path))
            failures_ << name + ": the picture could not be saved";
    }

    // Looks at a window as it is now: its picture, its texts, its title; then opens each of
    // its drop-down lists and looks again.
    void LookAt(QQuickWindow* window, const QString& name, bool lists = true)
    {
        // Problems are collected in failures_ instead of failing at once, so one test reports
        // every window it looked at.
        if (!window) {
            failures_ << name + ": no window";
            return;
        }
        if (!Settle(window)) {
            failures_ << name + ": the window did not show and settle";
            return;
        }
        Save(window, name);
        for (const QString& cut : CutTexts(window))
            failures_ << name + ": " + cut;
        // Only windows whose title bar shows text, and that have a title, are held to TitleRoom.
        if (ShowsTitleBarText(window) && !window->title().isEmpty() && window->width() < TitleRoom(window->title()))
            failures_ << name + QStringLiteral(": the title \"%1\" needs %2 px, the window is %3 px wide")
                                    .arg(window->title())
                                    .arg(TitleRoom(window->title()))
                                    .arg(window->width());
        const QRect screen = window->screen()->geometry();
        // The window as placed, frame excluded, must lie fully on its screen.
        if (!screen.contains(window->geometry()))
            failures_ << name + ": the window lies past the screen";
        // With lists false, the drop-downs are not opened. Menus pass false so the open menu is
        // left as it is.
        if (!lists)
            return;
        int listNumber = 0;
        for (QQuickItem* box : ComboBoxes(window)) {
            // Counted before the skip test, so a list keeps the same number whether or not it is
            // opened.
            ++listNumber;
            QObject* popup = box->property("choices").value<QObject*>();
            // A drop-down with no popup, that is disabled or that has no entries is not opened.
            if (!popup || !box->isEnabled() || box->property("count").toInt() == 0)
                continue;
            QMetaObject::invokeMethod(popup, "open");
            if (!QTest::qWaitFor([popup] { return popup->property("opened").toBool(); }, 5000)) {
                failures_ << name + QStringLiteral(": list %1 did not open").arg(listNumber);
                continue;
            }
            // The window is settled again so the open list is drawn before the picture. Its result
            // is not checked.
            Settle(window);
            // The popup's x, y, width and height are relative to its parent item, so they are
            // mapped to the scene through that parent.
            auto* parent = popup->property("parent").value<QQuickItem*>();
            const QRectF rect = parent->mapRectToScene(
                QRectF(popup->property("x").toReal(), popup->property("y").toReal(), popup->property("width").toReal(),
                       popup->property("height").toReal()));
            const QString listName = QStringLiteral("%1, list %2 (%3)").arg(name).arg(listNumber).arg(box->objectName());
            if (!QRectF(QPointF(0, 0), window->size()).contains(rect))
                failures_ << listName
                                 + QStringLiteral(": opens at %1,%2 %3x%4, past the window's %5x%6")
                                       .arg(rect.x())
                                       .arg(rect.y())
                                       .arg(rect.width())
                                       .arg(rect.height())
                                       .arg(window->width())
                                       .arg(window->height());
            // The scene rectangle moved by the window's position gives screen coordinates.
            if (!screen.contains(rect.translated(window->position()).toAlignedRect()))
                failures_ << listName + ": opens past the screen";
            for (const QString& cut : CutTexts(window))
                failures_ << listName + ": " + cut;
            Save(window, QStringLiteral("%1-list%2").arg(name).arg(listNumber));
            QMetaObject::invokeMethod(popup, "close");
            // Waits up to 5 s for the list to close. A timeout is not recorded.
            QTest::qWaitFor([popup] { return !popup->property("visible").toBool(); }, 5000);
        }
    }

    void LookAtDialogs(const QString& name)
    {
        // The dialogs wait in a queue: each one looked at and acknowledged brings the next.
        for (int shown = 0; shown < 10; ++shown) {
            zarn::qt::DialogController* dialog = Main().GetCurrentDialog();
            auto* window = dialog ? qobject_cast<QQuickWindow*>(dialog->GetQmlObject()) : nullptr;
            if (!window || !window->isVisible())
                return;
            LookAt(window, QStringLiteral("%1-dialog%2").arg(name).arg(shown + 1));
            // A notice that must be acknowledged first.
            if (auto* box = window->findChild<QQuickItem*>(QStringLiteral("acknowledgeBox")); box && box->isVisible())
                box->setProperty("checked", true);
            QMetaObject::invokeMethod(window, "acceptDialog");
            // A dialog still visible after 5 s ends this pass, as the next one would not come.
            if (!QTest::qWaitFor([window] { return !window->isVisible(); }, 5000)) {
                failures_ << name + QStringLiteral(": dialog %1 did not close").arg(shown + 1);
                return;
            }
            MainWindowFixture::FlushDeletes();
        }
    }

    QQuickWindow* ToolWindow(char kind)
    {
        zarn::qt::EditToolController* tool = Main().GetEventTools().Tool(kind);
        return tool ? qobject_cast<QQuickWindow*>(tool->GetQmlObject()) : nullptr;
    }

    void CloseTool(char kind)
    {
        if (QQuickWindow* window = ToolWindow(kind))
            window->close();
        // Waits up to 5 s for the tool of that kind to be gone, so the next opening of the same
        // kind starts fresh.
        QTest::qWaitFor([&] { return Main().GetEventTools().Tool(kind) == nullptr; }, 5000);
        MainWindowFixture::FlushDeletes();
    }

    void Report()
    {
        // Copied and cleared before QVERIFY2. A failing QVERIFY2 returns from this function, and
        // the next test must start with an empty list.
        const QStringList failures = failures_;
        failures_.clear();
        for (const QString& failure : failures)
            qWarning("%s", qPrintable(failure));
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 found, listed above").arg(failures.size())));
    }

private slots:
    void initTestCase()
    {
        // The platform must be xcb, so the rendering and grabs have an X display with GL. On any
        // other platform the whole class is skipped.
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X display with GL: run under xvfb-run");
        QDir(kPictures).removeRecursively();
        QVERIFY(QDir().mkpath(kPictures));
        f_ = std::make_unique<MainWindowFixture>();
        // As the shipped edition: its notice at the first start is one of its dialogs.
        f_->profile.showPerformanceNotice = true;
        f_->Create();
        QVERIFY(MainWindow());
        // Waits until the demo's first song title shows, so the main window has its show loaded
        // before anything is looked at.
        QTRY_COMPARE(MainWindow()->property("songTitle").toString(), QStringLiteral("Overture"));
    }

    // Drops the fixture and its windows after the last test.
    void cleanupTestCase() { f_.reset(); }

    void mainWindowAndStartNotices()
    {
        LookAt(MainWindow(), QStringLiteral("main-window"));
        // The edition's notice comes up once the window is on screen.
        QTRY_VERIFY(Main().GetCurrentDialog() && Main().GetCurrentDialog()->GetQmlObject()
                    && Main().GetCurrentDialog()->GetQmlObject()->property("visible").toBool());
        LookAtDialogs(QStringLiteral("start"));
        // The score page.
        auto* modes = MainWindow()->findChild<QObject*>(QStringLiteral("modeBar"));
        QVERIFY(modes);
        // Index 1 of the mode bar shows the score page.
        modes->setProperty("currentIndex", 1);
        LookAt(MainWindow(), QStringLiteral("main-window-score"));
        // Back to index 0, so the later tests start on the first page.
        modes->setProperty("currentIndex", 0);
        Report();
    }

    void menus()
    {
        QQuickWindow* window = MainWindow();
        QObject* menuItem = f_->WindowProperty("menu").value<QObject*>();
        QObject* menu = menuItem->property("popupMenu").value<QObject*>();
        QVERIFY(menu);
        // Opens the top menu and waits until it reports opened.
        QMetaObject::invokeMethod(menuItem, "openMenu");
        QTRY_VERIFY(menu->property("opened").toBool());
        LookAt(window, QStringLiteral("menu"), false);
        // Each top-level entry's submenu is opened, looked at and closed again before the next, so
        // only one is open at a time.
        for (const QString& title : {QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("Player"),
                                     QStringLiteral("View"), QStringLiteral("Tools"), QStringLiteral("Help")}) {
            QQuickItem* entry = MenuEntry(menu, title);
            QVERIFY2(entry, qPrintable(title));
            QObject* sub = entry->property("subMenu").value<QObject*>();
            QVERIFY(sub);
            QMetaObject::invokeMethod(sub, "open");
            QTRY_VERIFY(sub->property("opened").toBool());
            LookAt(window, QStringLiteral("menu-") + title.toLower(), false);
            QMetaObject::invokeMethod(sub, "close");
            QTRY_VERIFY(!sub->property("visible").toBool());
        }
        QMetaObject::invokeMethod(menu, "close");
        QTRY_VERIFY(!menu->property("visible").toBool());
        Report();
    }

    void toolsMenuWindows()
    {
        QObject* menu = f_->WindowProperty("menu").value<QObject*>();
        // False when the menu has no child of that name or the trigger call fails.
        const auto trigger = [menu](const char* action) {
            QObject* object = menu->findChild<QObject*>(QLatin1String(action));
            return object && QMetaObject::invokeMethod(object, "trigger");
        };

        QVERIFY(trigger("audioManagerAction"));
        QVERIFY(Main().GetAudioManager());
        auto* audio = qobject_cast<QQuickWindow*>(Main().GetAudioManager()->GetQmlObject());
        LookAt(audio, QStringLiteral("audio-manager"));
        audio->close();

        QVERIFY(trigger("midiManagerAction"));
        QVERIFY(Main().GetMidiManager());
        auto* midi = qobject_cast<QQuickWindow*>(Main().GetMidiManager()->GetQmlObject());
        LookAt(midi, QStringLiteral("midi-manager"));
        midi->close();
        // Dialogs raised while the MIDI manager was open are looked at once it is closed.
        LookAtDialogs(QStringLiteral("midi-manager"));

        QVERIFY(trigger("oscManagerAction"));
        QVERIFY(Main().GetOscManager());
        auto* osc = qobject_cast<QQuickWindow*>(Main().GetOscManager()->GetQmlObject());
        LookAt(osc, QStringLiteral("osc-manager"));
        auto* network = osc->findChild<QQuickWindow*>(QStringLiteral("networkEditWindow"));
        QVERIFY(network);
        // The same network window in create and edit mode, switched by isEdit.
        for (const bool edit : {false, true}) {
            network->setProperty("isEdit", edit);
            LookAt(network, edit ? QStringLiteral("osc-network-edit") : QStringLiteral("osc-network-create"));
            network->close();
        }
        osc->close();
        LookAtDialogs(QStringLiteral("osc-manager"));

        QMetaObject::invokeMethod(MainWindow(), "outputPathsOpened");
        QVERIFY(Main().GetOutputPathsManager());
        auto* paths = qobject_cast<QQuickWindow*>(Main().GetOutputPathsManager()->GetQmlObject());
        LookAt(paths, QStringLiteral("output-paths"));
        auto* pathTool = paths->findChild<QQuickWindow*>(QStringLiteral("pathTool"));
        // A missing pathTool is recorded and the rest still runs.
        if (pathTool) {
            for (const bool edit : {false, true}) {
                pathTool->setProperty("isEdit", edit);
                LookAt(pathTool, edit ? QStringLiteral("output-path-edit") : QStringLiteral("output-path-create"));
                pathTool->close();
            }
        } else {
            failures_ << QStringLiteral("output-paths: no pathTool window");
        }
        paths->close();
        Report();
    }

    void fileAndHelpWindows()
    {
        QObject* menu = f_->WindowProperty("menu").value<QObject*>();
        QObject* action = menu->findChild<QObject*>(QStringLiteral("viewPastLogsAction"));
        QVERIFY(action && QMetaObject::invokeMethod(action, "trigger"));
        zarn::qt::ChangelogManagerController* manager = Main().GetChangelogManager();
        QVERIFY(manager);
        auto* logs = qobject_cast<QQuickWindow*>(manager->GetQmlObject());
        // The show's server is not there: the server pane says so.
        QVERIFY(!manager->GetServerProblem().empty());
        LookAt(logs, QStringLiteral("past-logs"));
        logs->close();
        MainWindowFixture::FlushDeletes();

        // Opens the jump-to-bar entry inside the main window, so it is looked at as part of that
        // window.
        QMetaObject::invokeMethod(MainWindow(), "startJumpToBar");
        LookAt(MainWindow(), QStringLiteral("jump-to-bar"));
        auto* jump = MainWindow()->findChild<QObject*>(QStringLiteral("jumpToBar"));
        QVERIFY(jump);
        QMetaObject::invokeMethod(jump, "exit");

        QObject* about = menu->findChild<QObject*>(QStringLiteral("aboutAction"));
        QVERIFY(about && QMetaObject::invokeMethod(about, "trigger"));
        auto* aboutItem = menu->property("aboutWindow").value<QObject*>();
        QVERIFY(aboutItem);
        auto* aboutPopup = aboutItem->property("popup").value<QObject*>();
        QTRY_VERIFY(aboutPopup->property("opened").toBool());
        LookAt(MainWindow(), QStringLiteral("about"));
        // The acknowledgements window is the visible top-level window that was not there before
        // the click.
        const QList<QWindow*> before = QGuiApplication::topLevelWindows();
        QMetaObject::invokeMethod(aboutItem, "acknowledgementsClicked");
        QQuickWindow* acknowledgements = nullptr;
        QTRY_VERIFY([&] {
            for (QWindow* w : QGuiApplication::topLevelWindows()) {
                if (w->isVisible() && !before.contains(w))
                    acknowledgements = qobject_cast<QQuickWindow*>(w);
            }
            return acknowledgements != nullptr;
        }());
        LookAt(acknowledgements, QStringLiteral("acknowledgements"));
        acknowledgements->close();
        QMetaObject::invokeMethod(aboutPopup, "close");
        Report();
    }

    void eventTools()
    {
        zarn::qt::EditController* edit = Main().GetEditController();
        QVERIFY(edit);
        // Each tool is created from 4 * 1920 = 7680 to 6 * 1920 = 11520.
        const std::uint32_t bar = 1920;
        // The demo's change log has an event of every kind; the songs that hold them.
        const std::map<char, std::string> songOf{
            {codes::Caesura, "1"}, {codes::Marker, "1"}, {codes::Osc, "1"}, {codes::Vamp, "1"},
            {codes::Click, "2"}, {codes::Cut, "2"}, {codes::Repeat, "2"}, {codes::Fermata, "3"},
            {codes::Transpose, "3"}, {codes::TempoScale, "4"}};
        // Loads through the engine, then waits up to 5 s until the edit model shows that song.
        const auto loadSong = [&](const std::string& song) {
            Main().GetEngine()->LoadSong(song);
            return QTest::qWaitFor([&] { return edit->GetEditModel()->songNumber == song; }, 5000);
        };

        struct Opening
        {
            char kind;
            const char* name;
            std::function<void(int, int)> create;
        };
        auto& main = Main();
        // Tools for a single point take only the start. The others take start and end. Fermata's
        // tool is named "skip".
        const std::vector<Opening> openings{
            {codes::Caesura, "caesura", [&main](int s, int) { main.onCaesuraButton(s); }},
            {codes::Marker, "marker", [&main](int s, int) { main.onMarkerButton(s); }},
            {codes::Osc, "osc", [&main](int s, int) { main.onOscButton(s); }},
            {codes::Click, "click", [&main](int s, int e) { main.onClickButton(s, e); }},
            {codes::Cut, "cut", [&main](int s, int e) { main.onCutButton(s, e); }},
            {codes::Repeat, "repeat", [&main](int s, int e) { main.onRepeatButton(s, e); }},
            {codes::Fermata, "skip", [&main](int s, int e) { main.onSkipButton(s, e); }},
            {codes::TempoScale, "tempo", [&main](int s, int e) { main.onTempoButton(s, e); }},
            {codes::Transpose, "transpose", [&main](int s, int e) { main.onTransposeButton(s, e); }},
            {codes::Vamp, "vamp", [&main](int s, int e) { main.onVampButton(s, e); }},
        };
        for (const Opening& opening : openings) {
            const QString name = QString::fromLatin1(opening.name);
            // Each creation begins on song 1.
            QVERIFY(loadSong("1"));
            opening.create(static_cast<int>(4 * bar), static_cast<int>(6 * bar));
            // The click tool explains itself first.
            LookAtDialogs(name + QStringLiteral("-create"));
            LookAt(ToolWindow(opening.kind), name + QStringLiteral("-create"));
            CloseTool(opening.kind);

            // Then loads the song that holds an event of this kind. Every kind in openings has an
            // entry in songOf.
            QVERIFY(loadSong(songOf.at(opening.kind)));
            cmn::ZarnEvent* event = nullptr;
            // The last matching event is kept, with markers searched after the panel events.
            for (const auto& shown : edit->GetEditModel()->panelEvents) {
                if (shown->code() == opening.kind)
                    event = shown.get();
            }
            for (cmn::ZarnEvent* marker : edit->GetEditModel()->markers) {
                if (marker->code() == opening.kind)
                    event = marker;
            }
            // A kind with no event is recorded and the next kind is tried.
            if (!event) {
                failures_ << name + QStringLiteral(": no event to edit");
                continue;
            }
            Main().onEditButton(event);
            LookAt(ToolWindow(opening.kind), name + QStringLiteral("-edit"));
            CloseTool(opening.kind);
        }
        Report();
    }

    void messageDialogs()
    {
        // A download that arrived damaged names both checksums, each 64 digits without a space.
        const std::string received(64, 'a');
        const std::string expected = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
        // Each message replaces the one before: each is looked at on its own.
        Main().onError("Show download failed: lanterns/audio/overture.wav: the file is damaged (SHA-256 " + received
                           + " instead of " + expected + ")",
                       "Download Error");
        LookAtDialogs(QStringLiteral("message-damaged"));
        Main().onError("Cannot write the OSC settings file /home/operator/.local/share/corvane/settings/"
                       "osc_settings.zarn.",
                       "OSC Settings Failed to Save");
        LookAtDialogs(QStringLiteral("message-path"));
        Main().onInformation("The change log was saved as version 1.1.", "Saved");
        LookAtDialogs(QStringLiteral("message-info"));

        // The start-up download's own window. A failed download is told by the launcher's
        // message window, the dialog of the first message above.
        auto* qml = f_->qml;
        zarn::qt::ShowDownloaderController downloader(qml, nullptr, 0);
        auto* window = qobject_cast<QQuickWindow*>(downloader.GetQmlObject());
        QVERIFY(window);
        // Pushes a status and 3 MiB of 12 MiB, so the window shows the texts of a download under
        // way.
        QMetaObject::invokeMethod(window, "statusChanged", Q_ARG(QString, QStringLiteral("Downloading show.json")));
        QMetaObject::invokeMethod(window, "totalProgressChanged", Q_ARG(int, 3 * 1024 * 1024),
                                  Q_ARG(int, 12 * 1024 * 1024));
        LookAt(window, QStringLiteral("downloader"));
        window->close();
        Report();
    }

    // The prompt of a close with unsaved edits, as the launcher raises it over its main window.
    void closingPrompt()
    {
        // The shared main window goes first, so this test's launcher builds its own.
        f_.reset();
        IsolatedDataHome home;
        QQmlApplicationEngine qml;
        zarn::qt::QmlModuleLoader::PrepareEngine(qml);
        auto profile = std::make_unique<TestPlayerProfile>();
        const QString dataFolder = profile->GetDataFolder();
        // Copies the demo show into the profile's data folder under "lanterns", the folder the
        // record below names.
        std::filesystem::copy(CORVANE_DEMO_SHOW, QDir(dataFolder).filePath(QStringLiteral("lanterns")).toStdString(),
                              std::filesystem::copy_options::recursive);
        cmn::ShowRecord record;
        record.id = "lanterns";
        record.folder = "lanterns";
        record.showName = "Lanterns";
        record.customerName = "Hall Theatre";
        record.authHash = "00";
        record.apiBaseUrl = "http://127.0.0.1:1"; // refuses at once: the main window opens straight away
        cmn::ShowStore::Write(dataFolder.toStdString(), record.id, {record});
        UseFreeOscPort(dataFolder.toStdString());
        auto launcher = std::make_unique<zarn::qt::Launcher>(&qml, std::move(profile), nullptr);
        QTRY_VERIFY(launcher->GetMainController());
        zarn::qt::MusicalMainController* main = launcher->GetMainController();
        auto* mainWindow = qobject_cast<QQuickWindow*>(main->GetQmlObject());
        QTRY_COMPARE(mainWindow->property("songTitle").toString(), QStringLiteral("Overture"));
        // A marker at position 1920 * 3 + 1 = 5761 makes the show unsaved.
        main->GetEditController()->onZarnMakeEvent(CL::Marker(1920 * 3 + 1, "Unsaved", "E-unsaved"));
        QVERIFY(main->HasUnsavedChanges());

        // With unsaved edits, closing the window yields no quit code and raises the prompt.
        QCOMPARE(QuitCodeOf([&] { mainWindow->close(); }), std::nullopt);
        QQuickWindow* prompt = nullptr;
        // The prompt is found as a visible top-level window that has a negateButtonText property.
        QTRY_VERIFY([&] {
            for (QWindow* w : QGuiApplication::topLevelWindows()) {
                if (w->isVisible() && w->property("negateButtonText").isValid())
                    prompt = qobject_cast<QQuickWindow*>(w);
            }
            return prompt != nullptr;
        }());
        LookAt(prompt, QStringLiteral("closing-prompt"));
        // Choosing the prompt's negate action does not quit either.
        QCOMPARE(QuitCodeOf([&] { QMetaObject::invokeMethod(prompt, "negateAction"); }), std::nullopt);
        launcher.reset();
        MainWindowFixture::FlushDeletes();
        Report();
    }
};

CORVANE_TEST_CLASS(TestTextsFitPictures)
#include "tst_texts_fit_pictures.moc"
