/*
 * Tests AboutWindowController against a real QML main window that holds an AboutWindow item, the
 * same way the main menu does. Before each test, init builds a fresh engine, prepares it for the
 * module, and creates that window. Each test then wraps the about item in a controller, passing a
 * version, a logo source, an acknowledgements path and an identifier. Results are read back as QML
 * properties and as child objects found by objectName. The acknowledgements window is created only
 * on a click, replaced on a second click, and counted among the application's windows after
 * deferred deletes are flushed.
 */
#include "AboutWindowController.h"
#include "AcknowledgementsWindowController.h"
#include "QmlModuleLoader.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <memory>

using zarn::qt::AboutWindowController;
using zarn::qt::AcknowledgementsWindowController;

namespace {

// Searches the whole object tree below object for a child with this objectName, cast to T. A null
// object gives null rather than a crash inside findChild.
template <typename T = QObject>
T* AboutChild(QObject* object, const char* name)
{
    return object ? object->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

int LiveAcknowledgementsWindows()
{
    // Flushes deleteLater requests first, so a window that has been replaced but not yet destroyed
    // is not counted. twoClicksLeaveOneWindow depends on this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int count = 0;
    for (QWindow* window : QGuiApplication::allWindows()) {
        // Matches on objectName alone, so a hidden window still counts;
        // acknowledgementsShowTheFile relies on this to tell closing apart from deleting.
        if (window->objectName() == QStringLiteral("acknowledgementsWindow"))
            ++count;
    }
    return count;
}

} // namespace

class TestAboutWindowController : public QObject
{
    Q_OBJECT

private:
    // Recreated by init for every test and reset by cleanup only after mainWindow_ is gone, so no
    // QML object outlives its engine.
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QObject> mainWindow_;
    // Non-owning pointer into mainWindow_'s tree, reached through the aboutWindow alias; it
    // becomes invalid once mainWindow_ is reset.
    QQuickItem* aboutItem_ = nullptr;
    // One temporary directory serves every test of the object, so WriteAcknowledgements overwrites
    // the same file each time.
    QTemporaryDir dir_;

    // A main window holding the about popup as the main menu does.
    void MakeMainWindow()
    {
        // Bound to engine_, so the zarn_ui import only resolves after PrepareEngine has run in
        // init.
        QQmlComponent component(engine_.get());
        component.setData(R"(
import QtQuick
import com.lanternhillstudios.zarn_ui
Window {
    width: 1000
    height: 700
    visible: true
    property alias aboutWindow: about
    AboutWindow {
        id: about
        objectName: "about"
    }
}
)",
                          QUrl());
        // create() returns null when the QML fails to compile, and the component's error string is
        // then printed by QVERIFY2.
        mainWindow_.reset(component.create());
        QVERIFY2(mainWindow_, qPrintable(component.errorString()));
        aboutItem_ = mainWindow_->property("aboutWindow").value<QQuickItem*>();
        QVERIFY(aboutItem_);
    }

    QString WriteAcknowledgements(const QByteArray& content)
    {
        const QString path = dir_.filePath(QStringLiteral("acknowledgements.txt"));
        QFile file(path);
        // An empty path comes back when the file cannot be opened, and that empty path is passed
        // on to the controller unchanged.
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(content);
        return path;
    }

private slots:
    void init()
    {
        engine_ = std::make_unique<QQmlEngine>();
        zarn::qt::QmlModuleLoader::PrepareEngine(*engine_);
        // Must come after PrepareEngine, because MakeMainWindow imports the module through this
        // engine.
        MakeMainWindow();
    }
    void cleanup()
    {
        // Destroys the window before flushing deferred deletes and before resetting the engine, so
        // QML objects die while their engine is still alive.
        mainWindow_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        engine_.reset();
    }

    void popupShowsTheProfileTexts()
    {
        // Arguments are the item, the engine, the version, the logo URL, the acknowledgements file
        // path (here one that does not exist) and the version identifier.
        AboutWindowController about(aboutItem_, engine_.get(), QStringLiteral("2.4.1"),
                                    QStringLiteral("qrc:/images/corvane_logo_light_long.png"), QStringLiteral(":/none"),
                                    QStringLiteral("build 7f3a"));
        QCOMPARE(about.GetQmlObject(), static_cast<QObject*>(aboutItem_));
        // The controller prefixes the bare version with "Version ", so 2.4.1 is shown as "Version
        // 2.4.1".
        QCOMPARE(AboutChild(aboutItem_, "versionText")->property("text").toString(), QStringLiteral("Version 2.4.1"));
        QCOMPARE(AboutChild(aboutItem_, "versionIdentifierText")->property("text").toString(), QStringLiteral("build 7f3a"));
        QCOMPARE(aboutItem_->property("logoSource").toUrl(), QUrl(QStringLiteral("qrc:/images/corvane_logo_light_long.png")));
        // The logo is decoded only while the popup is up.
        QCOMPARE(AboutChild(aboutItem_, "logo")->property("status").toInt(), 0); // Image.Null
        QVERIFY(QMetaObject::invokeMethod(aboutItem_, "open"));
        QObject* popup = aboutItem_->property("popup").value<QObject*>();
        // Polls with QTRY because the popup may only report opened after a transition has run.
        QTRY_VERIFY(popup->property("opened").toBool());
        QCOMPARE(AboutChild(aboutItem_, "logo")->property("source").toUrl(),
                 QUrl(QStringLiteral("qrc:/images/corvane_logo_light_long.png")));
        QCOMPARE(AboutChild(aboutItem_, "logo")->property("status").toInt(), 1); // Image.Ready
        QVERIFY(QMetaObject::invokeMethod(popup, "close"));
        QTRY_VERIFY(!popup->property("visible").toBool());
        // The status drops back to Null after closing, which shows the image source is cleared
        // while the popup is hidden.
        QCOMPARE(AboutChild(aboutItem_, "logo")->property("status").toInt(), 0);
        const QString copyright = AboutChild(aboutItem_, "copyrightText")->property("text").toString();
        QVERIFY(copyright.contains(QStringLiteral("Lantern Hill Studios")));
        QVERIFY(aboutItem_->property("linkUrl").toUrl().isValid());
        QCOMPARE(AboutChild(aboutItem_, "acknowledgementsButton")->property("text").toString(), QStringLiteral("Acknowledgments"));
        QCOMPARE(AboutChild(aboutItem_, "licenseButton")->property("text").toString(), QStringLiteral("License Agreement"));
        QCOMPARE(AboutChild(aboutItem_, "closeButton")->property("text").toString(), QStringLiteral("Close"));
    }

    void emptyIdentifierKeepsItsLine()
    {
        AboutWindowController about(aboutItem_, engine_.get(), QStringLiteral("2.4.1"), QString(), QStringLiteral(":/none"),
                                    QString());
        auto* identifier = AboutChild<QQuickItem>(aboutItem_, "versionIdentifierText");
        QCOMPARE(identifier->property("text").toString(), QString());
        // Even with empty text, the identifier line keeps a height above 10, so the layout below
        // it does not move up.
        QVERIFY(identifier->height() > 10);
    }

    void popupOpensCentredAndFollowsResizes()
    {
        AboutWindowController about(aboutItem_, engine_.get(), QStringLiteral("1.0"), QString(), QStringLiteral(":/none"),
                                    QString());
        // Waits until the window is exposed, so the popup is centred against real window geometry.
        QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QWindow*>(mainWindow_.get())));
        QMetaObject::invokeMethod(aboutItem_, "open");
        QObject* popup = AboutChild(aboutItem_, "aboutPopup");
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        QVERIFY(popup->property("modal").toBool());
        const qreal width = popup->property("width").toReal();
        const qreal height = popup->property("height").toReal();
        // The width is fixed, so with a 1000-pixel window the expected x is (1000 - 525) / 2 =
        // 237.5.
        QCOMPARE(width, 525.0);
        QTRY_COMPARE(popup->property("x").toReal(), (1000 - width) * 0.5);
        QCOMPARE(popup->property("y").toReal(), (700 - height) * 0.5);

        auto* window = qobject_cast<QWindow*>(mainWindow_.get());
        // After the resize, x must become (1200 - 525) / 2 = 337.5. The height is read again
        // because the popup's height may change with the resize.
        window->resize(1200, 900);
        QTRY_COMPARE(popup->property("x").toReal(), (1200 - width) * 0.5);
        QTRY_COMPARE(popup->property("y").toReal(), (900 - popup->property("height").toReal()) * 0.5);

        // Emitting the button's clicked signal directly runs the same handler a mouse click would.
        QMetaObject::invokeMethod(AboutChild(aboutItem_, "closeButton"), "clicked");
        QTRY_VERIFY(!popup->property("visible").toBool());
    }

    void acknowledgementsShowTheFile()
    {
        // Contains non-ASCII bytes and a separator line, so the comparison with QString::fromUtf8
        // below checks that the file is decoded as UTF-8 and kept whole.
        const QByteArray content = "Component A\nLicence text \xc3\xa9\n----------\nComponent B\n";
        AboutWindowController about(aboutItem_, engine_.get(), QStringLiteral("1.0"), QString(),
                                    WriteAcknowledgements(content), QString());
        // No acknowledgements window exists until the first click.
        QVERIFY(!about.GetAcknowledgementsWindow());
        QMetaObject::invokeMethod(AboutChild(aboutItem_, "acknowledgementsButton"), "clicked");
        AcknowledgementsWindowController* acknowledgements = about.GetAcknowledgementsWindow();
        QVERIFY(acknowledgements);
        auto* window = qobject_cast<QQuickWindow*>(acknowledgements->GetQmlObject());
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->modality(), Qt::ApplicationModal);
        QCOMPARE(window->size(), QSize(640, 480));
        // The transient parent is the main window that holds the about item, so the controller
        // finds it from the item.
        QCOMPARE(window->transientParent(), qobject_cast<QWindow*>(mainWindow_.get()));
        QCOMPARE(window->property("acknowledgementText").toString(), QString::fromUtf8(content));
        QVERIFY(AboutChild(window, "introText")->property("text").toString().startsWith(
            QStringLiteral("Lantern Hill Studios uses a variety of software components")));

        QMetaObject::invokeMethod(AboutChild(window, "closeButton"), "clicked");
        QVERIFY(!window->isVisible());
        QCOMPARE(LiveAcknowledgementsWindows(), 1); // closed, not deleted
    }

    void twoClicksLeaveOneWindow()
    {
        AboutWindowController about(aboutItem_, engine_.get(), QStringLiteral("1.0"), QString(),
                                    WriteAcknowledgements("text"), QString());
        // Emitting the item's own acknowledgementsClicked signal takes the same path as the
        // button.
        QMetaObject::invokeMethod(aboutItem_, "acknowledgementsClicked");
        // Held as a QPointer so the test can see whether the first window is deleted when the
        // second click replaces it.
        QPointer<QObject> first = about.GetAcknowledgementsWindow()->GetQmlObject();
        QMetaObject::invokeMethod(aboutItem_, "acknowledgementsClicked");
        QCOMPARE(LiveAcknowledgementsWindows(), 1);
        // LiveAcknowledgementsWindows flushed deferred deletes just above, so the replaced window
        // is gone and the pointer is already null.
        QVERIFY(!first);
        QVERIFY(about.GetAcknowledgementsWindow()->GetQmlObject());
    }

    void missingResourceShowsTheErrorText()
    {
        // A build whose folder name gives a path to a resource that does not exist.
        AboutWindowController about(aboutItem_, engine_.get(), QStringLiteral("1.0"), QString(),
                                    QStringLiteral(":/qt/qml/com/lanternhillstudios/nothere2_ui/resources/text/"
                                                   "acknowledgements.txt"),
                                    QString());
        // The C++ entry point gives the same result as a click in QML.
        about.AcknowledgementsClicked();
        QObject* window = about.GetAcknowledgementsWindow()->GetQmlObject();
        // A path that cannot be read does not fail the controller; the window shows this fixed
        // error text instead.
        QCOMPARE(window->property("acknowledgementText").toString(),
                 QStringLiteral("Error: Unable to Load Acknowledgements."));
    }

    // The product's own notices are compiled into its module.
    void productAcknowledgementsResourceLoads()
    {
        // Built on its own, with the about item as its anchor, to check that the resource file is
        // compiled into the module.
        AcknowledgementsWindowController acknowledgements(
            aboutItem_, engine_.get(),
            QStringLiteral(":/qt/qml/com/lanternhillstudios/corvane2_ui/resources/text/acknowledgements.txt"));
        const QString text = acknowledgements.GetQmlObject()->property("acknowledgementText").toString();
        QVERIFY(!text.isEmpty());
        QVERIFY(text != QStringLiteral("Error: Unable to Load Acknowledgements."));
    }

    void destroyingTheControllersDeletesTheWindowButNotThePopup()
    {
        // Held in a unique_ptr so the test can destroy the controller partway through and then
        // inspect what is left.
        auto about = std::make_unique<AboutWindowController>(aboutItem_, engine_.get(), QStringLiteral("1.0"), QString(),
                                                             WriteAcknowledgements("text"), QString());
        about->AcknowledgementsClicked();
        QCOMPARE(LiveAcknowledgementsWindows(), 1);
        about.reset();
        // Destroying the controller removes its acknowledgements window, once deferred deletes
        // have been flushed by the count.
        QCOMPARE(LiveAcknowledgementsWindows(), 0);
        // The popup item survives because mainWindow_ owns it, not the controller.
        QVERIFY(mainWindow_->property("aboutWindow").value<QQuickItem*>());
    }
};

CORVANE_TEST_CLASS(TestAboutWindowController)
#include "tst_about_window_controller.moc"
