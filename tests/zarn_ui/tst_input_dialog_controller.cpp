/*
 * Drives the input-dialog controller through its QML window: each test builds a prompt with a
 * fresh engine, then presses keys, clicks buttons or sets properties, and checks the signals, the
 * visibility and what reached the callback. MakePrompt and MakeUnsavedChangesPrompt create the
 * controller, hand its QML object to window_ and cast it to QQuickWindow; InputChild finds the
 * window's parts by object name. init and cleanup bracket every test so that nothing carries over
 * between them. The callback writes the accepted text into received_, so whether received_ holds a
 * value tells whether the callback ran.
 */
#include "InputDialogController.h"
#include "QmlModuleLoader.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>
#include "TestRegistry.h"

#include <memory>
#include <optional>
#include <string>

using zarn::qt::InputDialogController;

namespace {

// Looks a child up by object name under the window and gives null for a null window; the default
// type QObject is enough where a test only reads or writes properties.
template <typename T = QObject>
T* InputChild(QObject* window, const char* name)
{
    return window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

} // namespace

// Each test works on the prompt held in prompt_ and window_; building a second prompt in the same
// test replaces the controller first and then deletes the old window when window_ is reset.
class TestInputDialogController : public QObject
{
    Q_OBJECT

private:
    // Made anew in init and handed to every controller, so each test's QML starts from a prepared,
    // empty engine.
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<InputDialogController> prompt_;
    std::unique_ptr<QObject> window_; // the holder deletes the window, not the controller
    // Stays empty unless the callback ran, which lets a test tell "accepted with empty text" from
    // "never accepted".
    std::optional<std::string> received_;

    // Type 1 is the warning prompt, 0 error and 2 information; any other number falls back to
    // information, as typeChoosesIcon checks with 7.
    QQuickWindow* MakePrompt(int type = 1, bool withCallback = true, bool showConfirmation = false)
    {
        // Left empty when withCallback is false; withoutCallbackOkStillCloses shows that OK still
        // emits and closes then.
        std::function<void(std::string)> callback;
        if (withCallback)
            callback = [this](std::string value) { received_ = std::move(value); };
        prompt_ = std::make_unique<InputDialogController>("Name the new version.", "New Version", type, nullptr,
                                                          engine_.get(), callback, showConfirmation);
        // window_ takes the controller's QML object, so the test, not the controller, decides when
        // the window goes.
        window_.reset(prompt_->GetQmlObject());
        // Gives null if the QML root is not a QQuickWindow, which is why tests verify the result
        // before using it.
        return qobject_cast<QQuickWindow*>(window_.get());
    }

    // The launcher's unsaved-changes prompt, set up as the launcher does.
    QQuickWindow* MakeUnsavedChangesPrompt()
    {
        // Built with a null callback and no confirmation box, so received_ never changes for this
        // prompt.
        prompt_ = std::make_unique<InputDialogController>(
            "You have unsaved changes.  If you quit now, they will be lost forever.", "Unsaved Changes", 1, nullptr,
            engine_.get(), nullptr, false);
        // The preamble is set but stays hidden, because it only shows alongside the confirmation
        // box.
        prompt_->SetConfirmationPreamble(QStringLiteral("Unsaved Changes Detected:"));
        prompt_->SetProperty(QStringLiteral("acceptButtonText"), QStringLiteral("Save and Close"));
        prompt_->SetProperty(QStringLiteral("cancelButtonText"), QStringLiteral("Close Without Saving"));
        prompt_->SetProperty(QStringLiteral("negateButtonText"), QStringLiteral("Cancel"));
        // With the negate button shown and the field hidden, the prompt has three answers and OK
        // is enabled from the start, as in the "no field" row of okEnablement.
        prompt_->SetProperty(QStringLiteral("showNegateButton"), true);
        prompt_->SetProperty(QStringLiteral("showInputField"), false);
        prompt_->SetProperty(QStringLiteral("visible"), true);
        window_.reset(prompt_->GetQmlObject());
        return qobject_cast<QQuickWindow*>(window_.get());
    }

    // Key clicks only reach a focused, active window; a window that never becomes exposed returns
    // false here rather than hanging, and callers verify the result.
    static bool Activate(QQuickWindow* window)
    {
        if (!QTest::qWaitForWindowExposed(window))
            return false;
        window->requestActivate();
        return QTest::qWaitForWindowActive(window);
    }

private slots:
    // QtTest runs this before every test function and every data row, so prompts never share an
    // engine or an earlier answer.
    void init()
    {
        engine_ = std::make_unique<QQmlEngine>();
        zarn::qt::QmlModuleLoader::PrepareEngine(*engine_);
        received_.reset();
    }
    // The window goes first, then the controller, then the engine they were made with, so neither
    // outlives the engine.
    void cleanup()
    {
        window_.reset();
        prompt_.reset();
        engine_.reset();
    }

    // A failure named in a prompt may run to thousands of characters: the prompt stays within
    // the screen with its answers in it, and the message scrolls, kept whole.
    void longMessageScrollsWithinTheScreen_data()
    {
        QTest::addColumn<bool>("unsavedChanges"); // the three-answer prompt with its preamble
        QTest::newRow("question with a line of text") << false;
        QTest::newRow("three answers") << true;
    }
    void longMessageScrollsWithinTheScreen()
    {
        QFETCH(bool, unsavedChanges);
        // Both prompts are checked: the one with a text field and the three-button one, whose
        // extra row of buttons takes more height.
        QQuickWindow* window = unsavedChanges ? MakeUnsavedChangesPrompt() : MakePrompt(1);
        QVERIFY(window);
        // About seventy thousand characters, far taller than any screen, so the window must cap
        // its height and scroll the message.
        const QString text = "The show could not be downloaded: " + QString(70000, QLatin1Char('n'));
        window->setProperty("text", text);
        window->setProperty("visible", true);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // availableGeometry leaves out taskbars and docks, so the window has to fit inside what
        // the user can actually see.
        const QSize room = window->screen()->availableGeometry().size();
        QVERIFY2(window->width() <= room.width() && window->height() <= room.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(window->width()).arg(window->height())));
        QCOMPARE(window->maximumSize(), window->size());
        // Hidden buttons are skipped; in the one-line prompt the negate button is not shown.
        for (const char* answer : {"acceptButton", "cancelButton", "negateButton"}) {
            auto* button = InputChild<QQuickItem>(window, answer);
            if (!button->isVisible())
                continue;
            // Maps the button's own rectangle into window coordinates, so a button pushed off the
            // bottom would fail the containment check.
            const QRectF area = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            QVERIFY2(QRectF(0, 0, window->width(), window->height()).contains(area), answer);
        }
        QVERIFY(InputChild<QQuickItem>(window, "messageFlick")->property("interactive").toBool());
        QVERIFY(InputChild<QQuickItem>(window, "messageScrollBar")->isVisible());
        // The message is still whole, not cut down to fit.
        QCOMPARE(window->property("text").toString(), text);
    }

    void windowIsMadeFilledAndShown()
    {
        QQuickWindow* window = MakePrompt(1);
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->modality(), Qt::ApplicationModal);
        QCOMPARE(window->property("title").toString(), QStringLiteral("New Version"));
        QCOMPARE(window->property("text").toString(), QStringLiteral("Name the new version."));
        QCOMPARE(window->property("type").toString(), QStringLiteral("warning"));
        QCOMPARE(window->width(), 425);
        // Minimum and maximum both equal the size, so the prompt cannot be resized.
        QCOMPARE(window->minimumSize(), window->size());
        QCOMPARE(window->maximumSize(), window->size());
        QCOMPARE(InputChild(window, "acceptButton")->property("text").toString(), QStringLiteral("OK"));
        QCOMPARE(InputChild(window, "cancelButton")->property("text").toString(), QStringLiteral("Cancel"));
        QVERIFY(!InputChild<QQuickItem>(window, "negateButton")->isVisible());
        QVERIFY(InputChild<QQuickItem>(window, "inputField")->isVisible());
        // The QML title property carries "New Version", while the native QWindow title stays
        // empty.
        QCOMPARE(window->QWindow::title(), QString());
    }

    void typeChoosesIcon_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("error") << 0 << "qrc:/images/error_icon.svg" << QColor("#FF5757");
        QTest::newRow("warning") << 1 << "qrc:/images/warning_icon.svg" << QColor("#FFC400");
        QTest::newRow("information") << 2 << "qrc:/images/info_icon.svg" << QColor("#00AEEF");
        QTest::newRow("unknown number") << 7 << "qrc:/images/info_icon.svg" << QColor("#00AEEF");
    }
    void typeChoosesIcon()
    {
        QFETCH(int, type);
        QFETCH(QString, icon);
        QFETCH(QColor, colour);
        QQuickWindow* window = MakePrompt(type);
        QCOMPARE(InputChild(window, "icon")->property("source").toUrl(), QUrl(icon));
        QCOMPARE(InputChild(window, "icon")->property("color").value<QColor>(), colour);
    }

    void okEnablement_data()
    {
        QTest::addColumn<bool>("showInputField");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("showConfirmation");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("enabled");
        // OK is enabled only when the field is hidden or its trimmed text is not empty, and the
        // box is unticked only when no confirmation is asked; for example " " with the box ticked
        // stays disabled, because the trimmed text is empty.
        QTest::newRow("empty field") << true << "" << false << false << false;
        QTest::newRow("blank field") << true << " \t  " << false << false << false;
        QTest::newRow("text") << true << "v2" << false << false << true;
        QTest::newRow("text with spaces") << true << "  v2 " << false << false << true;
        QTest::newRow("no field") << false << "" << false << false << true;
        QTest::newRow("no field, confirmation pending") << false << "" << true << false << false;
        QTest::newRow("no field, confirmed") << false << "" << true << true << true;
        QTest::newRow("text, confirmation pending") << true << "v2" << true << false << false;
        QTest::newRow("blank, confirmed") << true << " " << true << true << false;
        QTest::newRow("text, confirmed") << true << "v2" << true << true << true;
    }
    void okEnablement()
    {
        QFETCH(bool, showInputField);
        QFETCH(QString, value);
        QFETCH(bool, showConfirmation);
        QFETCH(bool, ticked);
        QFETCH(bool, enabled);
        QQuickWindow* window = MakePrompt(2, true, showConfirmation);
        // Set after the window is built, so these rows also check that enablement follows later
        // property changes.
        prompt_->SetProperty(QStringLiteral("showInputField"), showInputField);
        prompt_->SetProperty(QStringLiteral("value"), value);
        // The confirmation box exists even when hidden, so ticking it here is harmless in rows
        // without confirmation.
        InputChild(window, "confirmationBox")->setProperty("checked", ticked);
        QCOMPARE(InputChild<QQuickItem>(window, "acceptButton")->isEnabled(), enabled);
        QCOMPARE(InputChild<QQuickItem>(window, "confirmationBox")->isVisible(), showConfirmation);

        // Return does nothing while OK is disabled, and accepts otherwise.
        QVERIFY(Activate(window));
        QSignalSpy accepted(window, SIGNAL(accepted()));
        QTest::keyClick(window, Qt::Key_Return);
        // When OK is enabled, Return emits accepted, hides the window and calls the callback once;
        // when disabled, the window stays open and nothing is sent.
        QCOMPARE(accepted.count(), enabled ? 1 : 0);
        QCOMPARE(window->isVisible(), !enabled);
        QCOMPARE(received_.has_value(), enabled);
        if (enabled)
            QCOMPARE(QString::fromStdString(*received_), showInputField ? value : QString());
    }

    void typedTextReachesTheCallbackUntrimmed()
    {
        QQuickWindow* window = MakePrompt();
        QVERIFY(Activate(window));
        // The inputField item exposes its inner editor through its "field" property, and that
        // editor must already have focus for typed keys to land in it.
        auto* field = InputChild<QQuickItem>(window, "inputField")->property("field").value<QQuickItem*>();
        QVERIFY(field->hasActiveFocus());
        for (char c : std::string(" Tour 2 "))
            QTest::keyClick(window, c);
        QVERIFY(InputChild<QQuickItem>(window, "acceptButton")->isEnabled());
        QSignalSpy accepted(window, SIGNAL(accepted()));
        // Key_Enter, the keypad key, accepts just as Return does in okEnablement.
        QTest::keyClick(window, Qt::Key_Enter);
        QCOMPARE(accepted.count(), 1);
        QVERIFY(received_);
        // The leading and trailing spaces survive: trimming decides only whether OK is enabled.
        QCOMPARE(*received_, std::string(" Tour 2 "));
    }

    void preambleShowsOnlyWithConfirmation()
    {
        QQuickWindow* window = MakePrompt(2, true, false);
        // The preamble is stored in the window even when it will not be shown, so turning
        // confirmation on later would not need it set again.
        prompt_->SetConfirmationPreamble(QStringLiteral("Read <a href='x:y'>this</a> first."));
        QCOMPARE(window->property("confirmationPreamble").toString(), QStringLiteral("Read <a href='x:y'>this</a> first."));
        QVERIFY(!InputChild<QQuickItem>(window, "preambleText")->isVisible());

        QQuickWindow* confirming = MakePrompt(2, true, true);
        prompt_->SetConfirmationPreamble(QStringLiteral("Read this first."));
        QVERIFY(InputChild<QQuickItem>(confirming, "preambleText")->isVisible());
        QVERIFY(InputChild<QQuickItem>(confirming, "confirmationBox")->isVisible());
        // An empty preamble hides its text even while the confirmation box is shown.
        prompt_->SetConfirmationPreamble(QString());
        QVERIFY(!InputChild<QQuickItem>(confirming, "preambleText")->isVisible());
    }

    // Escape takes the harmless answer: the negate button where one is offered (in the
    // unsaved-changes prompt that is "Cancel", which keeps the window and the edits).
    void escapeKey_data()
    {
        QTest::addColumn<bool>("unsavedChangesPrompt");
        QTest::addColumn<int>("cancelled");
        QTest::addColumn<int>("negated");
        // With a negate button, Escape negates and does not cancel; without one, Escape cancels.
        QTest::newRow("negate button shown") << true << 0 << 1;
        QTest::newRow("no negate button") << false << 1 << 0;
    }
    void escapeKey()
    {
        QFETCH(bool, unsavedChangesPrompt);
        QFETCH(int, cancelled);
        QFETCH(int, negated);
        QQuickWindow* window = unsavedChangesPrompt ? MakeUnsavedChangesPrompt() : MakePrompt();
        QVERIFY(Activate(window));
        QSignalSpy acceptedSpy(window, SIGNAL(accepted()));
        QSignalSpy cancelledSpy(window, SIGNAL(cancelled()));
        QSignalSpy negatedSpy(window, SIGNAL(negated()));
        // The closing path logs "Closing" at debug level; ignoring it keeps it out of the test
        // output.
        QTest::ignoreMessage(QtDebugMsg, "Closing");
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(acceptedSpy.count(), 0);
        QCOMPARE(cancelledSpy.count(), cancelled);
        QCOMPARE(negatedSpy.count(), negated);
        QVERIFY(!window->isVisible());
        QVERIFY(!received_);
    }

    void escapeRunsCancelEvenWhenRelabelled()
    {
        QQuickWindow* window = MakePrompt();
        // Escape is bound to the cancel answer itself, not to its label, so renaming the button
        // changes nothing.
        prompt_->SetProperty(QStringLiteral("cancelButtonText"), QStringLiteral("Discard"));
        QVERIFY(Activate(window));
        QSignalSpy cancelledSpy(window, SIGNAL(cancelled()));
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(cancelledSpy.count(), 1);
    }

    void unsavedChangesPromptLayout()
    {
        QQuickWindow* window = MakeUnsavedChangesPrompt();
        QVERIFY(window->isVisible());
        QVERIFY(!InputChild<QQuickItem>(window, "inputField")->isVisible());
        QVERIFY(!InputChild<QQuickItem>(window, "preambleText")->isVisible());
        auto* cancel = InputChild<QQuickItem>(window, "cancelButton");
        auto* accept = InputChild<QQuickItem>(window, "acceptButton");
        auto* negate = InputChild<QQuickItem>(window, "negateButton");
        QVERIFY(negate->isVisible());
        QVERIFY(accept->isEnabled());
        QCOMPARE(cancel->property("text").toString(), QStringLiteral("Close Without Saving"));
        QCOMPARE(accept->property("text").toString(), QStringLiteral("Save and Close"));
        QCOMPARE(negate->property("text").toString(), QStringLiteral("Cancel"));
        // Left to right: cancel, accept, negate (the row lays out when the window is drawn).
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The row gets its positions only after the window is drawn, so this waits until the
        // negate button has moved off zero.
        QTRY_VERIFY(negate->mapToScene(QPointF()).x() > 0);
        const qreal cancelX = cancel->mapToScene(QPointF()).x();
        const qreal acceptX = accept->mapToScene(QPointF()).x();
        const qreal negateX = negate->mapToScene(QPointF()).x();
        QVERIFY(cancelX < acceptX);
        QVERIFY(acceptX < negateX);
        // The rightmost button ends inside the window and is not clipped.
        QVERIFY(negateX + negate->width() <= window->width());

        // Return presses the accept button even without a text field.
        QVERIFY(Activate(window));
        QSignalSpy acceptedSpy(window, SIGNAL(accepted()));
        // The prompt was built without a callback, so only the signal is checked here.
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(acceptedSpy.count(), 1);
    }

    void buttonsEmitTheirSignal_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("signal");
        // SIGNAL yields the signal's signature string, which the test compares to know which
        // single spy should have fired.
        QTest::newRow("accept") << "acceptButton" << SIGNAL(accepted());
        QTest::newRow("cancel") << "cancelButton" << SIGNAL(cancelled());
        QTest::newRow("negate") << "negateButton" << SIGNAL(negated());
    }
    void buttonsEmitTheirSignal()
    {
        QFETCH(QString, button);
        QFETCH(QString, signal);
        QQuickWindow* window = MakeUnsavedChangesPrompt();
        QSignalSpy acceptedSpy(window, SIGNAL(accepted()));
        QSignalSpy cancelledSpy(window, SIGNAL(cancelled()));
        QSignalSpy negatedSpy(window, SIGNAL(negated()));
        QTest::ignoreMessage(QtDebugMsg, "Closing");
        // Invoking the button's clicked signal runs the same handler a mouse click would.
        QMetaObject::invokeMethod(window->findChild<QObject*>(button), "clicked");
        QVERIFY(!window->isVisible());
        QCOMPARE(acceptedSpy.count(), signal == SIGNAL(accepted()) ? 1 : 0);
        QCOMPARE(cancelledSpy.count(), signal == SIGNAL(cancelled()) ? 1 : 0);
        QCOMPARE(negatedSpy.count(), signal == SIGNAL(negated()) ? 1 : 0);
    }

    // Closing by the title bar answers like "Cancel" of the unsaved-changes prompt.
    void titleBarCloseNegates()
    {
        QQuickWindow* window = MakePrompt();
        prompt_->SetProperty(QStringLiteral("value"), QStringLiteral("typed"));
        QSignalSpy acceptedSpy(window, SIGNAL(accepted()));
        QSignalSpy cancelledSpy(window, SIGNAL(cancelled()));
        QSignalSpy negatedSpy(window, SIGNAL(negated()));
        QTest::ignoreMessage(QtDebugMsg, "Closing");
        // Closing the window negates rather than cancels, and the typed "typed" never reaches the
        // callback.
        window->close();
        QVERIFY(!window->isVisible());
        QCOMPARE(acceptedSpy.count(), 0);
        QCOMPARE(cancelledSpy.count(), 0);
        QCOMPARE(negatedSpy.count(), 1);
        QVERIFY(!received_);
    }

    void withoutCallbackOkStillCloses()
    {
        QQuickWindow* window = MakePrompt(2, false);
        prompt_->SetProperty(QStringLiteral("value"), QStringLiteral("x"));
        QSignalSpy acceptedSpy(window, SIGNAL(accepted()));
        QMetaObject::invokeMethod(InputChild(window, "acceptButton"), "clicked");
        QCOMPARE(acceptedSpy.count(), 1);
        QVERIFY(!window->isVisible());
        QVERIFY(!received_);
    }

    // The holder may delete the window first; the controller must not touch it then.
    void controllerSurvivesItsWindow()
    {
        MakePrompt();
        // Deleting the window through the holder; the controller then reports no QML object
        // instead of the deleted one.
        window_.reset();
        QVERIFY(prompt_->GetQmlObject() == nullptr);
        // Neither call may reach the deleted window, and accepting without a window leaves
        // received_ empty.
        prompt_->SetProperty(QStringLiteral("visible"), false);
        prompt_->accepted();
        QVERIFY(!received_);
    }

    void destroyingTheControllerLeavesTheWindow()
    {
        QQuickWindow* window = MakePrompt();
        // QPointer turns null if the window is deleted, so it shows whether destroying the
        // controller took the window with it.
        QPointer<QObject> guard = window;
        prompt_.reset();
        // Runs any pending deleteLater, so a deletion queued by the controller's destructor would
        // have happened before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard);
        QVERIFY(window->isVisible());
    }
};

CORVANE_TEST_CLASS(TestInputDialogController)
#include "tst_input_dialog_controller.moc"
