// The edit bar's controller on the real bar in an offscreen window, over an edit model whose
// show manager holds the fake engine with a real change-log editor.
#include "EditModel.h"
#include "ShowFakeEngine.h"
#include "ShowManager.h"
#include "TimelineEditController.h"
#include "TimelineMetaTypes.h"
#include "ViewWindow.h"
#include "QmlModuleLoader.h"
#include "zarn_core/CallbackDispatcher.h"
#include "zarn_core/Cut.h"
#include "zarn_core/NotifyNames.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include "TestRegistry.h"

#include <memory>
#include <string>
#include <vector>

using zarn::qt::EditModel;
using zarn::qt::TimelineEditController;

namespace {

using Notices = std::vector<std::string>;
// Enabled states of the edit, delete, undo, redo, save and share buttons, in that order.
using ButtonFlags = std::vector<bool>;

// ButtonStates and SetAll both walk this array, so index n of a ButtonFlags list refers to the
// button at index n here. The ten tool buttons are not in it.
const char* const stateButtons[] = {"editButton", "deleteButton", "undoButton",
                                    "redoButton", "saveButton",   "shareButton"};

} // namespace

// init builds the engine, show manager and edit model and subscribes to two bus notices; each test
// then calls MakeBar itself, so a selection or QML properties can be set first. cleanup
// unsubscribes and destroys the controller before the window, model, manager and engine it refers
// to.
class TestEditBar : public QObject
{
    Q_OBJECT

private:
    // The engine is shared with the show manager, and tests reach its editor directly to add or
    // undo edits.
    std::shared_ptr<ShowFakeEngine> engine_;
    std::shared_ptr<zarn::ShowManager> manager_;
    std::unique_ptr<EditModel> model_;
    std::unique_ptr<ViewWindow> window_;
    std::unique_ptr<TimelineEditController> controller_;
    // Bus traffic in order: "save=true", "upload=false", ...
    Notices notices_;

    // The properties string is handed to ViewWindow for the QML bar. The controller is made after
    // the window and given its view, and because it reads the model's selection when built, that
    // selection must be set before this call.
    void MakeBar(const QString& properties = {})
    {
        window_ = std::make_unique<ViewWindow>(QStringLiteral("TimeLineEditorBar"), properties, 1500, 80);
        controller_ = std::make_unique<TimelineEditController>(model_.get(), window_->view);
    }

    QQuickItem* Button(const char* name) const
    {
        // qFatal stops the whole run instead of failing one test, because a missing object name
        // means the QML bar and these tests no longer agree.
        auto* button = window_->view->findChild<QQuickItem*>(QString::fromLatin1(name));
        if (!button)
            qFatal("the bar has no %s", name);
        return button;
    }

    // Reads the QML item's own enabled property, not any state kept by the controller.
    bool Enabled(const char* name) const { return Button(name)->property("enabled").toBool(); }

    ButtonFlags ButtonStates() const
    {
        ButtonFlags states;
        for (const char* name : stateButtons)
            states.push_back(Enabled(name));
        return states;
    }

    // Writes enabled straight into the QML items, bypassing the controller, so tests can click
    // buttons the controller would keep off.
    void SetAll(bool enabled)
    {
        for (const char* name : stateButtons)
            Button(name)->setProperty("enabled", enabled);
    }

    // A disabled button ignores the click, which editAndDeleteFollowTheSelection relies on.
    void Click(const char* name)
    {
        QQuickItem* button = Button(name);
        const QPoint centre =
            button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        QTest::mouseClick(window_->window.get(), Qt::LeftButton, {}, centre);
    }

    // One edit in the editor, so that it can undo.
    void Edit() { engine_->editor->AddEvent(CL::Cut(1920, 3840, "B2.1", 0)); }

private slots:
    // The timeline meta types are registered once for the whole run, before any test.
    void initTestCase() { zarn::qt::RegisterTimelineMetaTypes(); }

    void init()
    {
        // Any warning that matches "QObject::connect" fails the test, catching a connection the
        // controller makes to a missing signal or slot. It is set in init because it covers only
        // the test about to run.
        QTest::failOnWarning(QRegularExpression("QObject::connect"));
        engine_ = std::make_shared<ShowFakeEngine>();
        engine_->barsBeats["1"] = TL::TimelineSequence<TL::BarsBeats>({{0, 1, "1"}, {1920, 1, "2"}});
        manager_ = std::make_shared<zarn::ShowManager>(engine_);
        model_ = std::make_unique<EditModel>(manager_, true);
        // The payload is a pointer to bool and is read at once. Both callbacks are keyed by this,
        // so cleanup removes them together.
        notify::callbackDispatcher.AddCallback(this, notify::names::editModelChangeLogNeedsSave, [this](void* p) {
            notices_.push_back(std::string("save=") + (*static_cast<bool*>(p) ? "true" : "false"));
        });
        notify::callbackDispatcher.AddCallback(this, notify::names::editModelChangeLogNeedsUpload, [this](void* p) {
            notices_.push_back(std::string("upload=") + (*static_cast<bool*>(p) ? "true" : "false"));
        });
        // notices_ outlives each test, so clearing it drops whatever the previous test recorded.
        notices_.clear();
    }

    void cleanup()
    {
        // Callbacks are removed before the objects are destroyed, so nothing reaches notices_
        // while they are being torn down.
        notify::callbackDispatcher.RemoveCallbacksForTarget(this);
        controller_.reset();
        window_.reset();
        model_.reset();
        manager_.reset();
        engine_.reset();
    }

    void barStartsWithOnlyTheToolsEnabled()
    {
        MakeBar();
        // All six state buttons start off while every tool button is on.
        QCOMPARE(ButtonStates(), (ButtonFlags{false, false, false, false, false, false}));
        for (const char* tool : {"caesuraButton", "clickButton", "cutButton", "markerButton", "repeatButton",
                                 "skipButton", "tempoScaleButton", "transposeButton", "vampButton", "oscButton"})
            QVERIFY2(Enabled(tool), tool);
    }

    void modifiedLogEnablesButtonsFromTheEditor_data()
    {
        QTest::addColumn<bool>("undoIt");
        QTest::addColumn<ButtonFlags>("states");
        QTest::addColumn<QList<QVariant>>("signalled");
        // The signal's four values follow ButtonFlags indexes 2 to 5: undo, redo, save, share.
        // After one edit, undo, save and share are on; once it is undone, redo is on instead of
        // undo.
        QTest::newRow("one edit") << false << ButtonFlags{false, false, true, false, true, true}
                                  << QList<QVariant>{true, false, true, true};
        QTest::newRow("edit undone") << true << ButtonFlags{false, false, false, true, true, true}
                                     << QList<QVariant>{false, true, true, true};
    }
    void modifiedLogEnablesButtonsFromTheEditor()
    {
        QFETCH(bool, undoIt);
        QFETCH(ButtonFlags, states);
        QFETCH(QList<QVariant>, signalled);
        MakeBar();
        QSignalSpy spy(controller_.get(), &TimelineEditController::UndoRedoStateUpdated);
        Edit();
        if (undoIt)
            engine_->editor->Undo();

        // The edit alone changes nothing. The state signal is expected exactly once, from this
        // mark, which also sets both model flags and sends save=true before upload=true.
        controller_->MarkChangeLogModified();

        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0), signalled);
        QCOMPARE(ButtonStates(), states);
        QVERIFY(model_->needsSave);
        QVERIFY(model_->needsUpload);
        QCOMPARE(notices_, (Notices{"save=true", "upload=true"}));
    }

    void savesClearTheirFlags_data()
    {
        QTest::addColumn<bool>("share");
        QTest::addColumn<bool>("shareEnabled");
        QTest::addColumn<Notices>("notices");
        // A local save sends only save=false and keeps Share on; sharing sends save=false and then
        // upload=false.
        QTest::newRow("local save keeps Share") << false << true << Notices{"save=false"};
        QTest::newRow("share clears both") << true << false << Notices{"save=false", "upload=false"};
    }
    void savesClearTheirFlags()
    {
        QFETCH(bool, share);
        QFETCH(bool, shareEnabled);
        QFETCH(Notices, notices);
        MakeBar();
        Edit();
        controller_->MarkChangeLogModified();
        notices_.clear();
        QSignalSpy spy(controller_.get(), &TimelineEditController::UndoRedoStateUpdated);

        if (share)
            controller_->MarkChangeLogSavedAndUploaded();
        else
            controller_->MarkChangeLogSaved();

        QCOMPARE(notices_, notices);
        QVERIFY(!model_->needsSave);
        QCOMPARE(model_->needsUpload, shareEnabled);
        QVERIFY(!Enabled("saveButton"));
        QCOMPARE(Enabled("shareButton"), shareEnabled);
        // A save leaves the undo history, and so the Undo button, in place.
        QVERIFY(Enabled("undoButton")); // the history outlives a save
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0), (QList<QVariant>{true, false, false, shareEnabled}));
    }

    void pressingSaveOrShareOnlyRaisesItsSignal_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::newRow("save") << QByteArray("saveButton");
        QTest::newRow("share") << QByteArray("shareButton");
    }
    // The main window saves on the bar's signal and alone decides the buttons while the save
    // runs and once it has ended (SetSaving): the bar turning Save off by itself as well would
    // race the main window's refresh after a failure.
    void pressingSaveOrShareOnlyRaisesItsSignal()
    {
        QFETCH(QByteArray, button);
        MakeBar();
        Edit();
        controller_->MarkChangeLogModified();
        notices_.clear();
        QSignalSpy states(controller_.get(), &TimelineEditController::UndoRedoStateUpdated);
        // The old-style SIGNAL macro picks the QML signal by name from the bar's root object.
        QSignalSpy barSignal(window_->view, button == "saveButton" ? SIGNAL(saveButton()) : SIGNAL(shareButton()));

        Click(button.constData());

        QCOMPARE(barSignal.count(), 1);
        // The button states are unchanged after the click, so the bar does not turn Save off by
        // itself; this is the race the comment above the test describes.
        QCOMPARE(ButtonStates(), (ButtonFlags{false, false, true, false, true, true}));
        QVERIFY(model_->needsSave);
        QCOMPARE(states.count(), 0);
        QVERIFY(notices_.empty());
    }

    void savingKeepsSaveAndShareOffUntilItEnds_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("saveAfter");
        QTest::addColumn<bool>("shareAfter");
        QTest::newRow("failed: the log still needs both") << "failed" << true << true;
        QTest::newRow("saved locally: still to share") << "saved" << false << true;
        QTest::newRow("shared") << "shared" << false << false;
        // Here the log is marked modified during the save and no saved mark follows, so both flags
        // are still set when the save ends.
        QTest::newRow("edited meanwhile, then failed") << "edited" << true << true;
    }
    // Off at the start in the bar and, through the state signal, in the menu; the marks and
    // edits made while the save runs do not turn them on; its end sets both from the flags.
    void savingKeepsSaveAndShareOffUntilItEnds()
    {
        QFETCH(QString, outcome);
        QFETCH(bool, saveAfter);
        QFETCH(bool, shareAfter);
        MakeBar();
        Edit();
        controller_->MarkChangeLogModified();
        QSignalSpy states(controller_.get(), &TimelineEditController::UndoRedoStateUpdated);

        // Save and Share go off at once and the state signal fires, while Undo stays on.
        controller_->SetSaving(true);
        QVERIFY(controller_->IsSaving());
        QCOMPARE(ButtonStates(), (ButtonFlags{false, false, true, false, false, false}));
        QCOMPARE(states.count(), 1);
        QCOMPARE(states.at(0), (QList<QVariant>{true, false, false, false}));

        if (outcome == QLatin1String("saved"))
            controller_->MarkChangeLogSaved();
        else if (outcome == QLatin1String("shared"))
            controller_->MarkChangeLogSavedAndUploaded();
        else if (outcome == QLatin1String("edited"))
            controller_->MarkChangeLogModified();
        // Marks and refreshes made during the save keep both buttons off; mid(2) takes the
        // signal's save and share values, the last emission coming at the latest from SetSaving.
        controller_->RefreshButtonStates();
        QVERIFY(!Enabled("saveButton"));
        QVERIFY(!Enabled("shareButton"));
        QCOMPARE(states.last().mid(2), (QList<QVariant>{false, false}));

        // At the end, both buttons follow the model flags; for example, "saved" leaves needsSave
        // false and needsUpload true, so Save is off and Share is on.
        controller_->SetSaving(false);
        QVERIFY(!controller_->IsSaving());
        QCOMPARE(Enabled("saveButton"), saveAfter);
        QCOMPARE(Enabled("shareButton"), shareAfter);
        QCOMPARE(states.last(), (QList<QVariant>{true, false, saveAfter, shareAfter}));
    }

    void setSaveEnabledTouchesOnlySave()
    {
        MakeBar();
        QSignalSpy states(controller_.get(), &TimelineEditController::UndoRedoStateUpdated);
        // Only Save toggles: no state signal is emitted and no notices are sent.
        controller_->SetSaveEnabled(true);
        QCOMPARE(ButtonStates(), (ButtonFlags{false, false, false, false, true, false}));
        controller_->SetSaveEnabled(false);
        QCOMPARE(ButtonStates(), (ButtonFlags{false, false, false, false, false, false}));
        QCOMPARE(states.count(), 0);
        QVERIFY(notices_.empty());
    }

    void editAndDeleteFollowTheSelection()
    {
        CL::Cut cut(1920, 3840, "B2.1", 0);
        // The cut is a local whose address stays valid for the whole test.
        model_->selectedEvent = &cut;
        MakeBar(); // construction takes the selection already
        QVERIFY(Enabled("editButton"));
        QVERIFY(Enabled("deleteButton"));

        QSignalSpy spy(controller_.get(), &TimelineEditController::EditButtonSignal);
        Click("editButton");
        QCOMPARE(spy.count(), 1);
        // The signal carries the same pointer that was selected, not a copy.
        QCOMPARE(spy.at(0).at(0).value<cmn::ZarnEvent*>(), static_cast<cmn::ZarnEvent*>(&cut));

        model_->selectedEvent = nullptr;
        controller_->UpdateEditDeleteButtons();
        QVERIFY(!Enabled("editButton"));
        QVERIFY(!Enabled("deleteButton"));
        Click("editButton"); // a disabled button sends nothing
        QCOMPARE(spy.count(), 1);

        model_->selectedEvent = &cut;
        controller_->UpdateEditDeleteButtons();
        QVERIFY(Enabled("editButton"));
        QVERIFY(Enabled("deleteButton"));
        // Undo and redo stay off because no edit was made in this test.
        QCOMPARE(ButtonStates(), (ButtonFlags{true, true, false, false, false, false}));
    }

    void editWithoutSelectionCarriesNull()
    {
        MakeBar();
        QSignalSpy spy(controller_.get(), &TimelineEditController::EditButtonSignal);
        // The slot is called directly, bypassing the disabled button, and it still emits, carrying
        // null.
        controller_->OnEditButton_();
        QCOMPARE(spy.count(), 1);
        QVERIFY(spy.at(0).at(0).value<cmn::ZarnEvent*>() == nullptr);
    }

    void barButtonsArePassedOn_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<int>("which"); // 0 delete, 1 undo, 2 redo
        QTest::newRow("delete") << QByteArray("deleteButton") << 0;
        QTest::newRow("undo") << QByteArray("undoButton") << 1;
        QTest::newRow("redo") << QByteArray("redoButton") << 2;
    }
    void barButtonsArePassedOn()
    {
        QFETCH(QByteArray, button);
        QFETCH(int, which);
        MakeBar();
        // Every state button is switched on so the click below is not ignored.
        SetAll(true);
        QSignalSpy del(controller_.get(), &TimelineEditController::DeleteRequested);
        QSignalSpy undo(controller_.get(), &TimelineEditController::UndoRequested);
        QSignalSpy redo(controller_.get(), &TimelineEditController::RedoRequested);
        QSignalSpy edit(controller_.get(), &TimelineEditController::EditButtonSignal);

        Click(button.constData());

        // Exactly the matching spy fires; for "undo", for example, the counts read {0, 1, 0}.
        QCOMPARE((QList<int>{int(del.count()), int(undo.count()), int(redo.count())}),
                 (QList<int>{which == 0, which == 1, which == 2}));
        QCOMPARE(edit.count(), 0);
        // Save is still on after the click.
        QVERIFY(Enabled("saveButton")); // no button of the bar turns Save off
    }

    void withoutAnEditorNothingChanges_data()
    {
        QTest::addColumn<bool>("noShowManager");
        QTest::addColumn<bool>("allEnabled");
        QTest::newRow("no show manager, buttons on") << true << true;
        QTest::newRow("no show manager, buttons off") << true << false;
        QTest::newRow("engine without editor, buttons on") << false << true;
        QTest::newRow("engine without editor, buttons off") << false << false;
    }
    void withoutAnEditorNothingChanges()
    {
        QFETCH(bool, noShowManager);
        QFETCH(bool, allEnabled);
        MakeBar();
        Edit();
        auto editorless = std::make_shared<ShowFakeEngine>();
        editorless->editor.reset();
        // One case has no show manager at all; the other has a manager whose engine has no editor.
        if (noShowManager)
            model_->showManager.reset();
        else
            model_->showManager = std::make_shared<zarn::ShowManager>(editorless);
        SetAll(allEnabled);
        const ButtonFlags before = ButtonStates();
        QSignalSpy spy(controller_.get(), &TimelineEditController::UndoRedoStateUpdated);

        // With no editor reachable, refreshing leaves the buttons as SetAll put them and emits
        // nothing.
        controller_->RefreshButtonStates();
        QCOMPARE(ButtonStates(), before);
        QCOMPARE(spy.count(), 0);
        QVERIFY(notices_.empty());

        // The flags and their notices still go out; only the buttons stay as they were.
        controller_->MarkChangeLogModified();
        controller_->MarkChangeLogSaved();
        controller_->MarkChangeLogSavedAndUploaded();
        QCOMPARE(ButtonStates(), before);
        QCOMPARE(spy.count(), 0);
        // The notices still follow each mark in order: modified sends save=true and upload=true,
        // saved sends save=false, and saved-and-uploaded sends save=false and upload=false.
        QCOMPARE(notices_, (Notices{"save=true", "upload=true", "save=false", "save=false", "upload=false"}));
    }

    void oscButtonFollowsEnableOsc_data()
    {
        QTest::addColumn<QString>("properties");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("toolTip");
        // With no property set, the button behaves as with enableOsc true.
        QTest::newRow("default") << QString() << true << QStringLiteral("Create an OSC command");
        QTest::newRow("enabled") << QStringLiteral("enableOsc: true") << true << QStringLiteral("Create an OSC command");
        QTest::newRow("disabled") << QStringLiteral("enableOsc: false") << false << QStringLiteral("Unavailable in Halvard");
    }
    void oscButtonFollowsEnableOsc()
    {
        QFETCH(QString, properties);
        QFETCH(bool, enabled);
        QFETCH(QString, toolTip);
        MakeBar(properties);
        QQuickItem* osc = Button("oscButton");
        QCOMPARE(osc->property("enabled").toBool(), enabled);
        // toolTip is an object whose text property holds the tip shown to the user.
        auto* tip = osc->property("toolTip").value<QObject*>();
        QVERIFY(tip);
        QCOMPARE(tip->property("text").toString(), toolTip);

        QSignalSpy spy(window_->view, SIGNAL(oscButton()));
        Click("oscButton");
        // A disabled OSC button raises no signal when clicked.
        QCOMPARE(spy.count(), enabled ? 1 : 0);
    }

    void toolButtonsRaiseTheirSignals_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");
        // Adds one data row from plain C strings, turning the texts to QString as UTF-8.
        const auto row = [](const char* name, const char* button, const char* signal, const char* text,
                            const char* toolTip) {
            QTest::newRow(name) << QByteArray(button) << QByteArray(signal) << QString::fromUtf8(text)
                                << QString::fromUtf8(toolTip);
        };
        row("caesura", "caesuraButton", SIGNAL(caesuraButton()), "Caesura", "Add a pause in timeline");
        row("click", "clickButton", SIGNAL(clickButton()), "Click", "Change the click resolution of the metronome");
        row("cut", "cutButton", SIGNAL(cutButton()), "Cut", "Remove section");
        row("marker", "markerButton", SIGNAL(markerButton()), "Marker", "Add reference note");
        row("repeat", "repeatButton", SIGNAL(repeatButton()), "Repeat", "Repeat section");
        row("skip", "skipButton", SIGNAL(skipButton()), "Skip", "Jump to end of section");
        row("tempo", "tempoScaleButton", SIGNAL(tempoScaleButton()), "Tempo", "Scale the tempo by percentage");
        row("transpose", "transposeButton", SIGNAL(transposeButton()), "Transpose", "Change the key by half steps");
        row("vamp", "vampButton", SIGNAL(vampButton()), "Vamp", "Repeat section indefinitely");
        row("edit", "editButton", SIGNAL(editButton()), "Edit", "Edit the selected event");
        row("delete", "deleteButton", SIGNAL(deleteButton()), "Delete", "Delete the selected event");
        row("undo", "undoButton", SIGNAL(undoButton()), "Undo", "Undo the last change");
        row("redo", "redoButton", SIGNAL(redoButton()), "Redo", "Redo the last change");
        row("save", "saveButton", SIGNAL(saveButton()), "Save", "Save changes to local device (not shared)");
        row("share", "shareButton", SIGNAL(shareButton()), "Share", "Save and send changes to cast");
    }
    void toolButtonsRaiseTheirSignals()
    {
        QFETCH(QByteArray, button);
        QFETCH(QByteArray, signal);
        QFETCH(QString, text);
        QFETCH(QString, toolTip);
        MakeBar();
        // Edit, delete, undo, redo, save and share start off, so they are forced on to let every
        // click land.
        SetAll(true);
        QQuickItem* item = Button(button.constData());
        QCOMPARE(item->property("text").toString(), text);
        QCOMPARE(item->property("toolTip").value<QObject*>()->property("text").toString(), toolTip);
        QSignalSpy spy(window_->view, signal.constData());
        Click(button.constData());
        QCOMPARE(spy.count(), 1);
    }
};

CORVANE_TEST_CLASS(TestEditBar)
#include "tst_edit_bar.moc"
