/*
 * Tests DialogController, which builds a QQuickWindow from a message, a title and a type number.
 * Optional arguments are shared AppSettings, whether to show a never-show box, the settings key, a
 * secret flag, a larger-window flag, an acknowledgement requirement and the acknowledgement text.
 * Each test gets a fresh engine and temporary directory. The tests check the texts, the icon and
 * colour chosen by type, sizing that stays on the screen with scrolling for long messages, and the
 * never-show flag stored under Dialogs/<key>. They also check that OK is blocked until
 * acknowledged, how keys behave, a box revealed only while Control is held, how links open, and
 * who owns the window.
 */
#include "AppSettings.h"
#include "DialogController.h"
#include "QmlModuleLoader.h"

#include <QDesktopServices>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <memory>

using zarn::qt::DialogController;

namespace {

// Returns null if the controller's QML object is not a QQuickWindow.
QQuickWindow* WindowOf(const DialogController& dialog)
{
    return qobject_cast<QQuickWindow*>(dialog.GetQmlObject());
}

template <typename T = QObject>
T* Child(QObject* window, const char* name)
{
    return window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

} // namespace

// Stands in for the system's URL handler.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // URLs in the order the handler received them.
    QList<QUrl> opened;

public slots:
    // The slot's name must match the method string passed to QDesktopServices::setUrlHandler.
    void open(const QUrl& url) { opened << url; }
};

class TestDialogController : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QTemporaryDir> dir_;

    // Changes with each test, because init creates a new temporary directory.
    QString SettingsPath() const { return dir_->filePath(QStringLiteral("settings.ini")); }

    std::shared_ptr<zarn::AppSettings> MakeSettings() const
    {
        // Shared, so a test can keep its own handle and query the flag after the dialog has acted
        // on it.
        return std::make_shared<zarn::AppSettings>(
            std::make_unique<QSettings>(SettingsPath(), QSettings::IniFormat));
    }

    // What a later run would read back from the file.
    QVariant StoredFlag(const QString& key) const
    {
        // A separate QSettings on the same file shows what actually reached disk, not what a live
        // AppSettings holds in memory.
        QSettings file(SettingsPath(), QSettings::IniFormat);
        return file.value(QStringLiteral("Dialogs/") + key);
    }

    std::unique_ptr<DialogController> MakeNotice(std::shared_ptr<zarn::AppSettings> settings, bool showCheckbox,
                                                 bool secret = false, bool acknowledge = false)
    {
        // Always an Information notice, tied to the ClickToolNotification key, with no parent
        // window and the default window size.
        return std::make_unique<DialogController>("Read this.", "Notice", DialogController::Information, nullptr,
                                                  engine_.get(), std::move(settings), showCheckbox, "ClickToolNotification",
                                                  secret, false, acknowledge, "I have read this");
    }

private slots:
    void init()
    {
        engine_ = std::make_unique<QQmlEngine>();
        zarn::qt::QmlModuleLoader::PrepareEngine(*engine_);
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }
    void cleanup()
    {
        // Deletes windows scheduled with deleteLater while the engine that built them still
        // exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        engine_.reset();
        dir_.reset();
    }

    void shortFormShowsTextsAndDefaults()
    {
        // The short form has no settings and no key, so neither box is shown and OK starts
        // enabled.
        DialogController dialog("Something broke.", "Error Saving", DialogController::Error, nullptr, engine_.get());
        QQuickWindow* window = WindowOf(dialog);
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->property("title").toString(), QStringLiteral("Error Saving"));
        QCOMPARE(window->property("text").toString(), QStringLiteral("Something broke."));
        QCOMPARE(Child(window, "titleText")->property("text").toString(), QStringLiteral("Error Saving"));
        // Defaults to "Acknowledge" even when no acknowledgement is asked for.
        QCOMPARE(window->property("okCheckboxString").toString(), QStringLiteral("Acknowledge"));
        QCOMPARE(window->modality(), Qt::ApplicationModal);
        QVERIFY(!Child<QQuickItem>(window, "neverShowBox")->isVisible());
        QVERIFY(!Child<QQuickItem>(window, "acknowledgeBox")->isVisible());
        QVERIFY(Child<QQuickItem>(window, "okButton")->isEnabled());
        // The heading is in the window, not on its frame.
        QCOMPARE(window->QWindow::title(), QString());
    }

    void typeChoosesIconAndColour_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QColor>("colour");
        // Type numbers 0, 1 and 2 choose error, warning and info. Any other number, including 5
        // and -1, falls back to info.
        QTest::newRow("error") << 0 << "error" << "qrc:/images/error_icon.svg" << QColor("#FF5757");
        QTest::newRow("warning") << 1 << "warning" << "qrc:/images/warning_icon.svg" << QColor("#FFC400");
        QTest::newRow("information") << 2 << "info" << "qrc:/images/info_icon.svg" << QColor("#00AEEF");
        QTest::newRow("unknown number") << 5 << "info" << "qrc:/images/info_icon.svg" << QColor("#00AEEF");
        QTest::newRow("negative number") << -1 << "info" << "qrc:/images/info_icon.svg" << QColor("#00AEEF");
    }
    void typeChoosesIconAndColour()
    {
        QFETCH(int, type);
        QFETCH(QString, typeName);
        QFETCH(QString, icon);
        QFETCH(QColor, colour);
        DialogController dialog("text", "title", type, nullptr, engine_.get());
        QObject* window = dialog.GetQmlObject();
        QCOMPARE(window->property("type").toString(), typeName);
        QCOMPARE(Child(window, "icon")->property("source").toUrl(), QUrl(icon));
        QCOMPARE(Child(window, "icon")->property("color").value<QColor>(), colour);
        // Status 1 (Image.Ready) shows that the icon resource really exists, not just that the URL
        // was set.
        QCOMPARE(Child(window, "icon")->property("status").toInt(), 1); // Image.Ready: the resource exists
    }

    // Screens declare the window in QML with the type in any case.
    void declaredTypeIgnoresCase_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("error") << "error" << "qrc:/images/error_icon.svg" << QColor("#FF5757");
        QTest::newRow("Error") << "Error" << "qrc:/images/error_icon.svg" << QColor("#FF5757");
        QTest::newRow("WARNING") << "WARNING" << "qrc:/images/warning_icon.svg" << QColor("#FFC400");
        // With no type line, the declared default of info applies; an unrecognised type name gives
        // no icon and a silver colour.
        QTest::newRow("default") << "" << "qrc:/images/info_icon.svg" << QColor("#00AEEF");
        QTest::newRow("other") << "question" << "" << QColor("silver");
    }
    void declaredTypeIgnoresCase()
    {
        QFETCH(QString, type);
        QFETCH(QString, icon);
        QFETCH(QColor, colour);
        QQmlComponent component(engine_.get());
        // The type line is left out entirely for an empty type, so the property's own default is
        // tested.
        const QString typeLine = type.isEmpty() ? QString() : QStringLiteral("type: \"%1\"").arg(type);
        component.setData(QStringLiteral("import com.lanternhillstudios.zarn_ui\nFlatDialogWindow { %1 }\n")
                              .arg(typeLine)
                              .toUtf8(),
                          QUrl());
        std::unique_ptr<QObject> window(component.create());
        QVERIFY2(window, qPrintable(component.errorString()));
        QCOMPARE(Child(window.get(), "icon")->property("source").toUrl(), QUrl(icon));
        QCOMPARE(Child(window.get(), "icon")->property("color").value<QColor>(), colour);
        // A window declared in QML stays hidden; the controller is what shows it.
        QVERIFY(!qobject_cast<QWindow*>(window.get())->isVisible());
    }

    void widthIsFixedAndHeightFollowsContent()
    {
        DialogController small("Short.", "t", 2, nullptr, engine_.get());
        QQuickWindow* window = WindowOf(small);
        // The default width is 325, and minimum, maximum and actual size are equal, so the user
        // cannot resize the window.
        QCOMPARE(window->width(), 325);
        QCOMPARE(window->minimumSize(), window->size());
        QCOMPARE(window->maximumSize(), window->size());

        DialogController large("Short.", "t", 2, nullptr, engine_.get(), nullptr, false, "", false, true, false,
                               "Acknowledge");
        // The larger-window flag, the tenth argument, widens the window to 500.
        QCOMPARE(WindowOf(large)->width(), 500);

        const std::string longText(2000, 'w');
        std::string words;
        // 200 repetitions give 2800 characters. Wrapped at the fixed 325 width, they must add more
        // than 100 pixels of height.
        for (int i = 0; i < 200; ++i)
            words += "several words ";
        DialogController tall(words, "t", 2, nullptr, engine_.get());
        QCOMPARE(WindowOf(tall)->width(), 325);
        QVERIFY(WindowOf(tall)->height() > window->height() + 100);
        QCOMPARE(WindowOf(tall)->maximumSize(), WindowOf(tall)->size());
    }

    // Whatever a message names (a path or a name read from a file may run to thousands of
    // characters): the window stays within the screen, OK stays inside it, and a message
    // longer than the room scrolls, kept whole.
    void windowStaysOnTheScreen_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("largerWindow");
        QTest::addColumn<bool>("acknowledge");
        QTest::addColumn<bool>("scrolls");
        // 70,000 characters with no spaces cannot wrap at a word break, so the window must both
        // wrap and scroll such a name.
        const QString name(70000, QLatin1Char('n'));
        const QString lines = QStringLiteral("a line\n").repeated(3000);
        QTest::newRow("short") << "Error Saving" << "Something broke." << false << false << false;
        QTest::newRow("name of 70,000 characters")
            << "Corvane Could Not Start" << "The folder \"" + name + "\" is not a plain folder name." << true << false
            << true;
        // Scrolls even in the default width, because the name alone exceeds the room.
        QTest::newRow("name, small window") << "t" << name << false << false << true;
        QTest::newRow("3,000 lines, acknowledged") << "Notice" << lines << true << true << true;
        // A huge title must not push the window off the screen, and the short message must not
        // scroll.
        QTest::newRow("title of 70,000 characters") << name << "Short." << false << false << false;
    }
    void windowStaysOnTheScreen()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, largerWindow);
        QFETCH(bool, acknowledge);
        QFETCH(bool, scrolls);
        DialogController dialog(text.toStdString(), title.toStdString(), 0, nullptr, engine_.get(), nullptr, false, "",
                                false, largerWindow, acknowledge, "Acknowledge");
        QQuickWindow* window = WindowOf(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // availableGeometry leaves out areas the desktop reserves, so this is the room the window
        // really has.
        const QSize room = window->screen()->availableGeometry().size();
        QVERIFY2(window->width() <= room.width() && window->height() <= room.height(),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(window->width())
                                .arg(window->height())
                                .arg(room.width())
                                .arg(room.height())));
        QCOMPARE(window->maximumSize(), window->size());
        auto* ok = Child<QQuickItem>(window, "okButton");
        // OK's rectangle in window coordinates must lie wholly inside the window, so it can always
        // be clicked.
        const QRectF okArea = ok->mapRectToScene(QRectF(0, 0, ok->width(), ok->height()));
        QVERIFY2(QRectF(0, 0, window->width(), window->height()).contains(okArea),
                 qPrintable(QStringLiteral("OK ends at %1 of %2").arg(okArea.bottom()).arg(window->height())));
        // The message is kept whole, not cut to fit.
        QCOMPARE(window->property("text").toString(), text);

        auto* flick = Child<QQuickItem>(window, "messageFlick");
        auto* bar = Child<QQuickItem>(window, "messageScrollBar");
        QVERIFY(flick && bar);
        // Both the flick's interactivity and the scroll bar appear only when the message
        // overflows.
        QCOMPARE(flick->property("interactive").toBool(), scrolls);
        QCOMPARE(bar->isVisible(), scrolls);
        if (scrolls) {
            // The end of the message is there to scroll to, and OK stays where it was.
            const qreal end = flick->property("contentHeight").toReal() - flick->height();
            flick->setProperty("contentY", end);
            QCOMPARE(flick->property("atYEnd").toBool(), true);
            QCOMPARE(ok->mapRectToScene(QRectF(0, 0, ok->width(), ok->height())), okArea);
        }
    }

    void flagOffHidesTheDialog_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("visible");
        QTest::newRow("no entry") << QVariant() << true;
        // Stored as a one-item string list, the same form the OK button writes (see
        // okWithTickedBoxTurnsTheKeyOff).
        QTest::newRow("on") << QVariant(QStringList{QStringLiteral("true")}) << true;
        QTest::newRow("off") << QVariant(QStringList{QStringLiteral("false")}) << false;
    }
    void flagOffHidesTheDialog()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, visible);
        // Only the rows with a value write to the file; the no-entry row leaves it absent.
        if (stored.isValid()) {
            QSettings file(SettingsPath(), QSettings::IniFormat);
            file.setValue(QStringLiteral("Dialogs/ClickToolNotification"), stored);
        }
        auto dialog = MakeNotice(MakeSettings(), true);
        QVERIFY(WindowOf(*dialog));
        QCOMPARE(WindowOf(*dialog)->isVisible(), visible);
        // The box is expected to be visible exactly when the window is.
        QCOMPARE(Child<QQuickItem>(WindowOf(*dialog), "neverShowBox")->isVisible(), visible);
    }

    // The flag belongs to the key: other dialogs are not touched.
    void okWithTickedBoxTurnsTheKeyOff()
    {
        {
            auto settings = MakeSettings();
            auto dialog = MakeNotice(settings, true);
            QQuickWindow* window = WindowOf(*dialog);
            // Spies on the window's accepted signal through its string signature.
            QSignalSpy accepted(window, SIGNAL(accepted()));
            Child(window, "neverShowBox")->setProperty("checked", true);
            QMetaObject::invokeMethod(Child(window, "okButton"), "clicked");
            QCOMPARE(accepted.count(), 1);
            QVERIFY(!window->isVisible());
            // Only the dialog's own key is turned off; another key still reads as shown.
            QVERIFY(!settings->GetShowDialog(QStringLiteral("ClickToolNotification")));
            QVERIFY(settings->GetShowDialog(QStringLiteral("ShowRehearsalNotice")));
        }
        QCOMPARE(StoredFlag(QStringLiteral("ClickToolNotification")).toStringList(), QStringList{QStringLiteral("false")});

        // The next run never shows it.
        auto again = MakeNotice(MakeSettings(), true);
        // A fresh AppSettings reads the stored false, so the dialog is built but never shown.
        QVERIFY(!WindowOf(*again)->isVisible());
    }

    void okWithoutTickStoresNothing()
    {
        {
            auto settings = MakeSettings();
            auto dialog = MakeNotice(settings, true);
            QMetaObject::invokeMethod(Child(WindowOf(*dialog), "okButton"), "clicked");
            QVERIFY(!WindowOf(*dialog)->isVisible());
        }
        // OK without the tick writes nothing, not even true.
        QVERIFY(!StoredFlag(QStringLiteral("ClickToolNotification")).isValid());
    }

    // The title bar's close button hides the window without recording a tick.
    void closingByTheFrameRecordsNothing()
    {
        {
            auto settings = MakeSettings();
            auto dialog = MakeNotice(settings, true);
            QQuickWindow* window = WindowOf(*dialog);
            QSignalSpy accepted(window, SIGNAL(accepted()));
            Child(window, "neverShowBox")->setProperty("checked", true);
            // Closing by the frame neither emits accepted nor records the tick, even though the
            // box is checked.
            window->close();
            QVERIFY(!window->isVisible());
            QCOMPARE(accepted.count(), 0);
        }
        QVERIFY(!StoredFlag(QStringLiteral("ClickToolNotification")).isValid());
    }

    // A dialog without the box is neither tied to nor stopped by a flag.
    void dialogWithoutBoxIgnoresTheFlag()
    {
        {
            // Scoped so the QSettings writes the file before the dialog reads it.
            QSettings file(SettingsPath(), QSettings::IniFormat);
            file.setValue(QStringLiteral("Dialogs/ClickToolNotification"), QStringList{QStringLiteral("false")});
        }
        auto dialog = MakeNotice(MakeSettings(), false);
        // With the box turned off, a stored false does not hide the dialog.
        QVERIFY(WindowOf(*dialog)->isVisible());
    }

    void acknowledgementGatesOk()
    {
        // Acknowledgement works with no settings at all.
        auto dialog = MakeNotice(nullptr, false, false, true);
        QQuickWindow* window = WindowOf(*dialog);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        // The window must be active for the key clicks below to reach it.
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* box = Child<QQuickItem>(window, "acknowledgeBox");
        auto* ok = Child<QQuickItem>(window, "okButton");
        QVERIFY(box->isVisible());
        QCOMPARE(box->property("checkboxTextStr").toString(), QStringLiteral("I have read this"));
        QVERIFY(!ok->isEnabled());

        QSignalSpy accepted(window, SIGNAL(accepted()));
        // While the box is unticked, Escape, Return and Enter all fail to close the dialog.
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(window, key);
        QCOMPARE(accepted.count(), 0);
        QVERIFY(window->isVisible());

        box->setProperty("checked", true);
        // OK's enabled state follows the tick in both directions.
        QVERIFY(ok->isEnabled());
        box->setProperty("checked", false);
        QVERIFY(!ok->isEnabled());
        box->setProperty("checked", true);
        // Once ticked, Return accepts exactly once and hides the window.
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(accepted.count(), 1);
        QVERIFY(!window->isVisible());
    }

    void keysRunOk_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("escape") << int(Qt::Key_Escape);
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
    }
    void keysRunOk()
    {
        QFETCH(int, key);
        DialogController dialog("text", "title", 0, nullptr, engine_.get());
        QQuickWindow* window = WindowOf(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QSignalSpy accepted(window, SIGNAL(accepted()));
        // With nothing to acknowledge, each of Escape, Return and Enter accepts; Escape does not
        // reject.
        QTest::keyClick(window, Qt::Key(key));
        QCOMPARE(accepted.count(), 1);
        QVERIFY(!window->isVisible());
    }

    // The start-up performance notice: its box only shows while the reveal key is held,
    // and a tick made meanwhile is recorded and honoured like a visible box's.
    void secretBoxShowsWhileRevealKeyIsHeld()
    {
        auto settings = MakeSettings();
        auto dialog = std::make_unique<DialogController>(
            "Performance notice.", "Notice", 2, nullptr, engine_.get(), settings, false, "ShowRehearsalNotice", true,
            true, true, "I accept");
        QQuickWindow* window = WindowOf(*dialog);
        QVERIFY(window->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* box = Child<QQuickItem>(window, "neverShowBox");
        QVERIFY(!box->isVisible());
        const int heightBefore = window->height();

        // Holding Control reveals the box at once. The window grows, so QTRY waits for the height
        // to change.
        QTest::keyPress(window, Qt::Key_Control);
        QVERIFY(box->isVisible());
        QTRY_VERIFY(window->height() > heightBefore);
        box->setProperty("checked", true);
        // Releasing Control hides the box and restores the height, but the tick made while it was
        // visible stays.
        QTest::keyRelease(window, Qt::Key_Control);
        QVERIFY(!box->isVisible());
        QTRY_COMPARE(window->height(), heightBefore);
        QVERIFY(box->property("checked").toBool());

        // A key pressed with the modifier down reveals too; releasing it with the modifier
        // still down keeps the box.
        QKeyEvent pressA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(window, &pressA);
        QVERIFY(box->isVisible());
        QKeyEvent releaseA(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(window, &releaseA);
        QVERIFY(box->isVisible());
        QKeyEvent releaseControl(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
        // Only the release of Control itself hides the box again.
        QCoreApplication::sendEvent(window, &releaseControl);
        QVERIFY(!box->isVisible());

        // Acknowledgement is required here, so Return would be refused without this tick.
        Child(window, "acknowledgeBox")->setProperty("checked", true);
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(!window->isVisible());
        // The hidden box's tick is recorded for ShowRehearsalNotice, even though showCheckbox was
        // false.
        QVERIFY(!settings->GetShowDialog(QStringLiteral("ShowRehearsalNotice")));

        auto again = std::make_unique<DialogController>("Performance notice.", "Notice", 2, nullptr, engine_.get(),
                                                        settings, false, "ShowRehearsalNotice", true, true, true,
                                                        "I accept");
        // The same settings now keep the notice from showing.
        QVERIFY(!WindowOf(*again)->isVisible());
    }

    void linkOpensWithTheSystemHandlerAndKeepsTheDialog()
    {
        UrlRecorder recorder;
        // Routes the made-up scheme to the recorder, so no external program is launched.
        QDesktopServices::setUrlHandler(QStringLiteral("corvanetest"), &recorder, "open");
        DialogController dialog("<a href=\"corvanetest:help\">Read the guide</a> before you go on.", "Notice", 2, nullptr,
                                engine_.get());
        QQuickWindow* window = WindowOf(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* message = Child<QQuickItem>(window, "messageText");
        // Waits until the message has been laid out, so the click point below falls on real text.
        QTRY_VERIFY(message->height() > 0);
        // 10 pixels in from the left, at half the message's height, lands on the link that opens
        // the message.
        const QPoint onLink = message->mapToScene(QPointF(10, message->height() / 2)).toPoint();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, onLink);
        // Unregistered before the checks, so a failing comparison cannot leave the handler
        // installed for later tests.
        QDesktopServices::unsetUrlHandler(QStringLiteral("corvanetest"));
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl(QStringLiteral("corvanetest:help"))});
        // Following a link leaves the dialog open.
        QVERIFY(window->isVisible());
    }

    void destroyingTheControllerDeletesTheWindow()
    {
        auto dialog = std::make_unique<DialogController>("text", "title", 0, nullptr, engine_.get());
        QPointer<QObject> window = dialog->GetQmlObject();
        QVERIFY(window);
        dialog.reset();
        // The window is deleted with deleteLater, so the QPointer is only null after deferred
        // deletes are flushed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
    }

    void parentWindowOwnsTheDialog()
    {
        // Declared before the dialog, so the dialog's controller is destroyed while its parent
        // window still exists.
        QQuickWindow mainWindow;
        DialogController dialog("text", "title", 0, &mainWindow, engine_.get());
        QQuickWindow* window = WindowOf(dialog);
        QCOMPARE(window->QObject::parent(), static_cast<QObject*>(&mainWindow));
        QCOMPARE(window->transientParent(), static_cast<QWindow*>(&mainWindow));
        // The main window is both the QObject parent and the transient parent, yet the dialog
        // remains a top-level window.
        QVERIFY(window->isTopLevel());
    }
};

CORVANE_TEST_CLASS(TestDialogController)
#include "tst_dialog_controller.moc"
