// The edit panel on the harness editing page: the edit bar's tool buttons relayed as the
// panel's signals, the mixer tab, the OSC switch reaching the bar and the event list, the
// marker list's clicks reaching the panel, and the placeholders before a show.
#include "QmlModuleLoader.h"
#include "TimelineFixture.h"
#include "TimelineMetaTypes.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include "TestRegistry.h"

#include <memory>

namespace {

// Searches every descendant of root by objectName and throws when none matches, so a renamed QML
// item fails the case with its name instead of a null dereference.
QQuickItem* Child(QQuickItem* root, const char* name)
{
    auto* item = root->findChild<QQuickItem*>(QString::fromLatin1(name));
    if (!item)
        throw std::runtime_error(std::string("no item named ") + name);
    return item;
}

// Maps the item's centre into scene coordinates, which QTest mouse calls on the window expect.
QPoint Centre(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Gets a row's delegate through the list's itemAtIndex; polishing first lays out the list so
// delegates in view exist, and a row without a created delegate throws.
QPoint RowCentre(QQuickItem* view, int row)
{
    QQuickItem* list = Child(view, "list");
    list->ensurePolished();
    QQuickItem* delegate = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, delegate), Q_ARG(int, row));
    if (!delegate)
        throw std::runtime_error("no delegate for row " + std::to_string(row));
    return Centre(delegate);
}

// The harness page alone, before any controller has touched it.
struct BarePage
{
    // Prepares the QML engine for the project's modules, builds the harness page and shows it,
    // waiting until it is exposed so clicks land; a load failure throws with the component's error
    // text.
    BarePage()
    {
        zarn::qt::QmlModuleLoader::PrepareEngine(engine);
        QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(CORVANE_TIMELINE_HARNESS)));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window)
            throw std::runtime_error(component.errorString().toStdString());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            throw std::runtime_error("the page was not shown");
        panel = window->property("editPanelControl").value<QQuickItem*>();
    }

    // Declared before window, so it is destroyed after it, since members are destroyed in reverse
    // order of declaration.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* panel = nullptr;
};

} // namespace

class TestEditPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        zarn::qt::RegisterTimelineMetaTypes();
    }

    void init()
    {
        // Any warning matching QObject::connect fails the case, so broken signal wiring in the QML
        // shows up as a failure.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect")));
    }

    void placeholdersBeforeAShow()
    {
        BarePage page;
        // Without a show, the version label reads Log v0.0 and the song list reaches two entries;
        // QTRY_COMPARE waits for the list to fill.
        QCOMPARE(page.panel->property("logVersionText").toString(), QStringLiteral("Log v0.0"));
        QQuickItem* songs = page.panel->property("songListControl").value<QQuickItem*>();
        QTRY_COMPARE(Child(songs, "list")->property("count").toInt(), 2);
    }

    void toolButtonsRaiseThePanelsSignals_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("signal");
        // Each row pairs a bar button's objectName with the panel signal it must raise; the
        // tempoScaleButton raises tempoButtonPressed.
        const char* rows[][2] = {
            {"caesuraButton", "caesuraButtonPressed()"}, {"clickButton", "clickButtonPressed()"},
            {"cutButton", "cutButtonPressed()"},         {"markerButton", "markerButtonPressed()"},
            {"repeatButton", "repeatButtonPressed()"},   {"skipButton", "skipButtonPressed()"},
            {"tempoScaleButton", "tempoButtonPressed()"}, {"transposeButton", "transposeButtonPressed()"},
            {"vampButton", "vampButtonPressed()"},       {"oscButton", "oscButtonPressed()"},
        };
        for (const auto& row : rows)
            QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
    }

    void toolButtonsRaiseThePanelsSignals()
    {
        QFETCH(QString, button);
        QFETCH(QString, signal);
        BarePage page;
        const QByteArray signature = "2" + signal.toLatin1();
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        const char* all[] = {"caesuraButtonPressed()", "clickButtonPressed()", "cutButtonPressed()",
                             "markerButtonPressed()", "repeatButtonPressed()", "skipButtonPressed()",
                             "tempoButtonPressed()", "transposeButtonPressed()", "vampButtonPressed()",
                             "oscButtonPressed()"};
        // One spy per panel signal, each given the 2 prefix that SIGNAL() adds, so a click can be
        // checked to raise exactly one of them.
        for (const char* name : all)
            spies.push_back(std::make_unique<QSignalSpy>(page.panel, QByteArray("2") + name));
        QQuickItem* bar = page.panel->property("editBarControl").value<QQuickItem*>();
        // Clicks in window coordinates at the button's centre, so the click goes through the
        // page's real mouse handling.
        QTest::mouseClick(page.window.get(), Qt::LeftButton, {}, Centre(Child(bar, button.toLatin1())));
        // Only the row's own signal may fire, exactly once; every other spy must stay at zero.
        for (std::size_t i = 0; i < spies.size(); ++i)
            QCOMPARE(spies[i]->size(), signal == QLatin1String(all[i]) ? 1 : 0);
    }

    // Without showMixer the tabs sit on index 0, the mixer tab is hidden and no mixer page exists;
    // setting the window property moves to index 1 and creates a visible, non-empty mixer while
    // the marker tab stays visible.
    void mixerTabFollowsShowMixer()
    {
        BarePage page;
        QQuickItem* tabs = Child(page.panel, "markerTabs");
        QQuickItem* mixerTab = Child(page.panel, "mixerTab");
        QQuickItem* markers = page.panel->property("markerListControl").value<QQuickItem*>();
        QCOMPARE(tabs->property("currentIndex").toInt(), 0);
        QVERIFY(!mixerTab->isVisible());
        QVERIFY(markers->isVisible());
        QVERIFY2(!page.panel->property("mixerControl").value<QQuickItem*>(), "no mixer page is made while hidden");

        page.window->setProperty("showMixer", true);
        QCOMPARE(tabs->property("currentIndex").toInt(), 1);
        QVERIFY(mixerTab->isVisible());
        QVERIFY(Child(page.panel, "markerTab")->isVisible());
        QVERIFY(!markers->isVisible());
        QQuickItem* mixer = page.panel->property("mixerControl").value<QQuickItem*>();
        QVERIFY(mixer);
        QVERIFY(mixer->isVisible());
        QVERIFY(mixer->width() > 0 && mixer->height() > 0);
    }

    void oscSwitchReachesTheBarAndTheEventList()
    {
        BarePage page;
        QQuickItem* bar = page.panel->property("editBarControl").value<QQuickItem*>();
        QQuickItem* events = page.panel->property("eventListControl").value<QQuickItem*>();
        QVERIFY(Child(bar, "oscButton")->property("enabled").toBool());
        QVERIFY(events->property("enableOsc").toBool());
        // Switching oscEnable off on the window disables the bar's OSC button and clears enableOsc
        // on both the bar and the event list.
        page.window->setProperty("oscEnable", false);
        QVERIFY(!Child(bar, "oscButton")->property("enabled").toBool());
        QVERIFY(!bar->property("enableOsc").toBool());
        QVERIFY(!events->property("enableOsc").toBool());
    }

    // On the demo show: the song load fills the lists and the version label; a marker row's
    // click and double click reach the panel.
    void aLoadedSongFillsThePanel()
    {
        // TimelineFixture loads the demo show; after LoadSong the version label matches the
        // manager's log version and the event list has one row per panel event in the model.
        TimelineFixture f;
        f.LoadSong("1");
        QCOMPARE(f.editPanel->property("logVersionText").toString(),
                 QString::fromStdString("Log v" + f.showManager->GetLogVersion()));
        QQuickItem* songs = f.PanelPart("songListControl");
        QCOMPARE(songs->property("currentIndex").toInt(), 0);
        QVERIFY(f.PanelPart("markerListControl")->property("model").value<QObject*>() != nullptr);
        QCOMPARE(Child(f.PanelPart("eventListControl"), "list")->property("count").toInt(),
                 static_cast<int>(f.editModel->panelEvents.size()));

        QQuickItem* markers = f.PanelPart("markerListControl");
        // At least two rows are needed so that row 1 exists for the clicks below.
        QVERIFY(Child(markers, "list")->property("count").toInt() >= 2);
        QSignalSpy selected(f.editPanel, SIGNAL(markerSelected(int)));
        QSignalSpy edit(f.editPanel, SIGNAL(editSelectedMarkerItem()));
        // A single click on row 1 raises markerSelected with that row index and no edit request;
        // the double click then raises editSelectedMarkerItem once.
        QTest::mouseClick(f.window.get(), Qt::LeftButton, {}, RowCentre(markers, 1));
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.at(0).at(0).toInt(), 1);
        QCOMPARE(edit.size(), 0);
        QTest::mouseDClick(f.window.get(), Qt::LeftButton, {}, RowCentre(markers, 1));
        QCOMPARE(edit.size(), 1);
    }
};

CORVANE_TEST_CLASS(TestEditPanel)
#include "tst_edit_panel.moc"
