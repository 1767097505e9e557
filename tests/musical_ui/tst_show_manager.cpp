/*
 * Tests ShowManager against ShowFakeEngine, a fake that records each call by name, so tests
 * compare the exact sequence that construction, a changelog change or a pass-through operation
 * produces. ShowManager reports engine warnings in top-level QQuickViews, which the helpers find
 * among the application's windows by object name and order by their warningSerial property. init
 * and cleanup delete every such window and give each test a new engine, so windows and recorded
 * calls never carry over between tests. Further tests cover refused engines, shutdown with and
 * without an engine exception, and the bar texts given to markers.
 */
#include "QmlModuleLoader.h"
#include "ShowFakeEngine.h"
#include "ShowManager.h"
#include "zarn_core/Marker.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include "TestRegistry.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

using zarn::ShowManager;

namespace {

QList<QQuickView*> WarningWindows()
{
    QList<QQuickView*> views;
    // Every window the application holds is scanned; only those named engineWarningWindow are
    // kept.
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->objectName() == QStringLiteral("engineWarningWindow"))
            views << qobject_cast<QQuickView*>(window);
    }
    // In the order they were opened.
    std::sort(views.begin(), views.end(), [](QQuickView* a, QQuickView* b) {
        // Lower warningSerial first; std::sort is not stable, so equal serials keep no defined
        // order.
        return a->property("warningSerial").toInt() < b->property("warningSerial").toInt();
    });
    return views;
}

QStringList WarningTexts()
{
    QStringList texts;
    // Each window's message is the text property of its QML root.
    for (QQuickView* view : WarningWindows())
        texts << view->rootObject()->property("text").toString();
    return texts;
}

void CloseAllWarningWindows()
{
    // Deleting directly removes the views at once, without waiting for deferred deletion.
    for (QQuickView* view : WarningWindows())
        delete view;
}

} // namespace

class TestShowManager : public QObject
{
    Q_OBJECT

private:
    // Shared with the manager under test; releasingTheManagerDoesNotShutTheEngineDown relies on
    // the manager dropping its copy.
    std::shared_ptr<ShowFakeEngine> engine_;

private slots:
    void init()
    {
        // Windows left by an earlier test would otherwise show up in this one's WarningWindows.
        CloseAllWarningWindows();
        engine_ = std::make_shared<ShowFakeEngine>();
    }
    void cleanup()
    {
        CloseAllWarningWindows();
        engine_.reset();
    }

    void installationTakesSongsAttaccasAndEditor()
    {
        ShowManager manager(engine_);
        // The player is the very engine that was passed in.
        QCOMPARE(manager.GetPlayer(), std::static_pointer_cast<Interface>(engine_));
        QCOMPARE(manager.GetEditor(), engine_->editor.get());
        // The map keeps the engine's show order (10 after 2).
        std::vector<std::string> order;
        for (const auto& [number, name] : manager.GetSongMap())
            order.push_back(number);
        // Sorted as strings this would be 1, 10, 2.
        QCOMPARE(order, (std::vector<std::string>{"1", "2", "10"}));
        // Construction asks for song names, then one attacca per song in map order, then the
        // editor and the three warning sources.
        QCOMPARE(engine_->calls(), (std::vector<std::string>{
                                       "GetSongNamesBySongNumber()", "GetAttacca(1)", "GetAttacca(2)", "GetAttacca(10)",
                                       "GetChangeLogEditor()", "GetTempoScaleWarnings()", "GetModifiedClickEditLog()",
                                       "GetInvertedLoopEventCount()"}));
        // The fake's warnings are empty by default, so no window opens.
        QVERIFY(WarningWindows().isEmpty());
    }

    void showWithoutSongsAsksNoAttacca()
    {
        engine_->songs.clear();
        ShowManager manager(engine_);
        QVERIFY(manager.GetSongMap().empty());
        // Calls made by construction are cleared so only RefreshAttaccas is checked; with no songs
        // it asks nothing.
        engine_->clearCalls();
        manager.RefreshAttaccas();
        QVERIFY(engine_->calls().empty());
    }

    void warningsAtInstallation_data()
    {
        QTest::addColumn<QString>("tempo");
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<unsigned>("loops");
        QTest::addColumn<QStringList>("windows");
        // Built by ShowManager's own function, so the rows follow its wording.
        const QString loopText = QString::fromStdString(ShowManager::InvertedLoopWarning("Vamp V3.1 (1920-960)"));
        // Empty strings and a zero count open no window.
        QTest::newRow("nothing to say") << "" << "" << 0u << QStringList{};
        QTest::newRow("tempo only") << "Tempo T2.1 scaled" << "" << 0u << QStringList{"Tempo T2.1 scaled"};
        QTest::newRow("clicks only") << "" << "Click L4.1 moved" << 0u << QStringList{"Click L4.1 moved"};
        // Any non-zero count gives one loop window; the row with 2 loops below also shows exactly
        // one.
        QTest::newRow("loops only") << "" << "" << 1u << QStringList{loopText};
        // At installation the order is tempo, clicks, loops.
        QTest::newRow("all three") << "Tempo T2.1 scaled" << "Click L4.1 moved" << 2u
                                   << QStringList{"Tempo T2.1 scaled", "Click L4.1 moved", loopText};
    }
    void warningsAtInstallation()
    {
        QFETCH(QString, tempo);
        QFETCH(QString, clicks);
        QFETCH(unsigned, loops);
        QFETCH(QStringList, windows);
        engine_->tempoScaleWarnings = tempo.toStdString();
        engine_->modifiedClickEditLog = clicks.toStdString();
        engine_->invertedLoopCount = loops;
        // Set even when loops is 0, so the call count below shows whether the description was
        // asked for.
        engine_->invertedLoopDescription = "Vamp V3.1 (1920-960)";
        ShowManager manager(engine_);
        QCOMPARE(WarningTexts(), windows);
        // The description is asked for only when there are inverted loops.
        QCOMPARE(engine_->count("GetInvertedLoopEventDescription()"), loops ? 1 : 0);
        for (QQuickView* view : WarningWindows()) {
            QVERIFY(view->isVisible());
            QCOMPARE(view->size(), QSize(500, 500));
            QCOMPARE(view->modality(), Qt::NonModal);
            QVERIFY(view->engine()); // a QML engine of its own
        }
    }

    void invertedLoopText()
    {
        // The fixed sentence, a blank line, then the engine's description.
        QCOMPARE(ShowManager::InvertedLoopWarning("Vamp V3.1 (1920-960)"),
                 std::string("We have detected and automatically fixed some unusual change log edits. Please review "
                             "the following changes to ensure that they work as you expect.\n\nVamp V3.1 (1920-960)"));
    }

    void changeOfChangeLogShowsClicksFirst()
    {
        ShowManager manager(engine_);
        QVERIFY(WarningWindows().isEmpty());
        engine_->tempoScaleWarnings = "Tempo T2.1 scaled";
        engine_->modifiedClickEditLog = "Click L4.1 moved";
        engine_->invertedLoopCount = 1;
        engine_->invertedLoopDescription = "Repeat A7.1";
        engine_->nextEditor = std::make_unique<CL::Editor>();
        CL::Editor* newEditor = engine_->nextEditor.get();
        engine_->songs = {{"99", "Added later"}};
        engine_->clearCalls();

        // After a changelog change ShowManager takes the new editor and refreshes attaccas of the
        // songs it already has, then shows clicks before tempo, the reverse of the installation
        // order.
        manager.SetChangelogFilename("/shows/demo/demo-2.1.logdata");

        QCOMPARE(WarningTexts(), (QStringList{"Click L4.1 moved", "Tempo T2.1 scaled",
                                              QString::fromStdString(ShowManager::InvertedLoopWarning("Repeat A7.1"))}));
        QCOMPARE(manager.GetEditor(), newEditor);
        // The engine now lists only song 99, yet the map keeps its three songs and attaccas are
        // asked for 1, 2 and 10.
        QCOMPARE(manager.GetSongMap().size(), std::size_t(3)); // not refreshed
        QCOMPARE(engine_->calls(),
                 (std::vector<std::string>{"SetChangelogFilename(/shows/demo/demo-2.1.logdata)",
                                           "GetChangeLogEditor()", "GetAttacca(1)", "GetAttacca(2)", "GetAttacca(10)",
                                           "GetModifiedClickEditLog()", "GetTempoScaleWarnings()",
                                           "GetInvertedLoopEventCount()", "GetInvertedLoopEventDescription()"}));
    }

    void failedChangeOfChangeLogGoesToTheCaller()
    {
        ShowManager manager(engine_);
        CL::Editor* oldEditor = manager.GetEditor();
        engine_->throwOnSetChangelogFilename = true;
        // The engine's exception reaches the caller unchanged.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, manager.SetChangelogFilename("broken.logdata"));
        // A failed change keeps the old editor and opens no warning.
        QCOMPARE(manager.GetEditor(), oldEditor);
        QVERIFY(WarningWindows().isEmpty());
    }

    void closingAWarningWindowReleasesIt()
    {
        engine_->tempoScaleWarnings = "Tempo T2.1 scaled";
        ShowManager manager(engine_);
        QCOMPARE(WarningWindows().size(), 1);
        QPointer<QQuickView> view = WarningWindows().first();
        // Closing schedules the view's deletion; flushing DeferredDelete carries it out and the
        // QPointer turns null.
        view->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!view);
    }

    void secondEngineIsRefused()
    {
        ShowManager manager(engine_);
        auto other = std::make_shared<ShowFakeEngine>();
        try {
            // A manager that already holds a player refuses another, throwing this exact message,
            // leaving its player in place and never calling the new engine.
            manager.InstantiatePlayer(other);
            QFAIL("a second engine must be refused");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("You must delete the previous player before instantiating a new one!"));
        }
        QCOMPARE(manager.GetPlayer(), std::static_pointer_cast<Interface>(engine_));
        QVERIFY(other->calls().empty());
    }

    void missingEngineIsRefused()
    {
        // A null engine is refused at construction with invalid_argument.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ShowManager(nullptr));
    }

    void shutdown_data()
    {
        QTest::addColumn<bool>("engineThrows");
        QTest::newRow("clean shutdown") << false;
        QTest::newRow("engine throws") << true;
    }
    void shutdown()
    {
        QFETCH(bool, engineThrows);
        ShowManager manager(engine_);
        // Set after construction, so only Shutdown is affected.
        engine_->throwOnShutdown = engineThrows;
        manager.Shutdown(); // never throws
        QCOMPARE(engine_->count("Shutdown()"), 1);
        // A clean shutdown releases the player; when the engine throws, the exception is swallowed
        // and the player is kept.
        QCOMPARE(manager.GetPlayer() != nullptr, engineThrows);
        if (!engineThrows) {
            // Nothing reaches a released engine; a mistaken call says so instead of crashing.
            QVERIFY_THROWS_EXCEPTION(std::logic_error, manager.GetCurrentSongNumber());
            QVERIFY_THROWS_EXCEPTION(std::logic_error, manager.PauseAndGetEditor());
            // A second Shutdown does not reach the engine again.
            manager.Shutdown();
            QCOMPARE(engine_->count("Shutdown()"), 1);
        }
    }

    void releasingTheManagerDoesNotShutTheEngineDown()
    {
        auto manager = std::make_unique<ShowManager>(engine_);
        // Destroying the manager does not call Shutdown but does drop its reference, leaving only
        // the test's.
        manager.reset();
        QCOMPARE(engine_->count("Shutdown()"), 0);
        QCOMPARE(engine_.use_count(), 1L);
    }

    void markersCarryTheirBarTexts()
    {
        ShowManager manager(engine_);
        // The engine has no markers at first.
        QVERIFY(manager.GetMarkers().empty());

        // Added after construction yet returned below, so GetMarkers asks the engine on each call.
        engine_->markers.push_back(std::make_unique<CL::Marker>(3840, "Verse", "E3.1"));
        engine_->markers.push_back(std::make_unique<CL::Marker>(3840, "Key change", "E3.1-2"));
        engine_->markers.push_back(std::make_unique<CL::Marker>(0, "Top", "E1.1"));
        const auto markers = manager.GetMarkers();
        QCOMPARE(markers.size(), std::size_t(3));
        // The engine's order, nothing sorted or merged.
        QCOMPARE(markers[0].first, engine_->markers[0].get());
        // The bar text follows the marker's tick, not its own text: both 3840 markers read Bar 3
        // despite E3.1 and E3.1-2, 0 reads Bar 1, as 1920 reads Bar 2 below.
        QCOMPARE(markers[0].second, std::string("Bar 3"));
        QCOMPARE(markers[1].first, engine_->markers[1].get());
        QCOMPARE(markers[1].second, std::string("Bar 3"));
        QCOMPARE(markers[2].second, std::string("Bar 1"));
    }

    void thinOperationsReachTheEngine()
    {
        ShowManager manager(engine_);
        // Only the calls of the operations below are recorded.
        engine_->clearCalls();
        QCOMPARE(manager.GetCurrentSongNumber(), std::string("1"));
        QCOMPARE(manager.GetBarString(1920), std::string("Bar 2"));
        // PauseAndGetEditor pauses with false, then returns the editor.
        QCOMPARE(manager.PauseAndGetEditor(), engine_->editor.get());
        QCOMPARE(manager.GetEditor(), engine_->editor.get());
        QCOMPARE(manager.GetLogVersion(), std::string("3.0"));
        QCOMPARE(manager.GetSongLength("2"), 1920u * 40u);
        QCOMPARE(manager.GetSongStartTickIndex("2"), 100000u);
        manager.SelectSongLogForEditing("2");
        // Song selection reaches the editor; neither it nor GetEditor adds a call to the engine's
        // list.
        QCOMPARE(engine_->editor->GetSelectedSong(), std::string("2"));
        QCOMPARE(engine_->calls(),
                 (std::vector<std::string>{"GetCurrentSongNumber()", "GetBarString(1920)", "Pause(false)",
                                           "GetLogVersion()", "GetSongLength(2)", "GetSongStartTickIndex(2)"}));
    }
};

CORVANE_TEST_CLASS(TestShowManager)
#include "tst_show_manager.moc"
