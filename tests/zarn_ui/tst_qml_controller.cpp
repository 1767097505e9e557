/*
 * Tests QmlController against QML fixture files. Each test function gets a fresh engine prepared
 * by QmlModuleLoader and a bare parent item, builds controllers on them, and checks where the
 * created object ends up, what a broken or missing file leaves behind, and when the object is
 * deleted. Controllers live on the stack, so their destruction at the end of a scope is part of
 * what several tests observe. Deletions run through the event loop, which the tests flush with
 * sendPostedEvents or wait on with QTRY_VERIFY. Component sharing and preloading are checked by
 * counting or finding QQmlComponent children of the engine.
 */
#include "QmlController.h"
#include "QmlModuleLoader.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include "TestRegistry.h"

#include <stdexcept>

namespace {

QUrl Fixture(const char* name)
{
    // Adjacent literals join the fixtures directory macro with a slash, so Fixture("ItemRoot.qml")
    // gives a local-file URL for "<fixtures dir>/ItemRoot.qml".
    return QUrl::fromLocalFile(QStringLiteral(CORVANE_FIXTURES_DIR "/") + QLatin1String(name));
}

} // namespace

// Makes a second item from the nesting fixture while the first one completes.
class NestedMaker : public QObject
{
    Q_OBJECT

public:
    QQmlEngine* engine = nullptr;
    QQuickItem* parent = nullptr;
    QUrl url;
    // Owns the second controller, so the test can destroy it at a moment of its own choosing.
    std::unique_ptr<zarn::qt::QmlController> inner;

    Q_INVOKABLE void make()
    {
        // Built with the same arguments as the tests' own controllers, except that no initial
        // properties are passed.
        inner = std::make_unique<zarn::qt::QmlController>(engine, url, parent, true, QVariantMap{});
    }
};

class TestQmlController : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so no component or object carries over from one test to the
    // next.
    void init()
    {
        engine_ = std::make_unique<QQmlEngine>();
        zarn::qt::QmlModuleLoader::PrepareEngine(*engine_);
        parentItem_ = std::make_unique<QQuickItem>();
    }
    void cleanup()
    {
        // The parent item goes first, so any QML object still its Qt child is destroyed while the
        // engine that created it still exists.
        parentItem_.reset();
        engine_.reset();
    }

    void itemsOfOneFileShareTheirComponent()
    {
        zarn::qt::QmlController first(engine_.get(), Fixture("ItemRoot.qml"), parentItem_.get(), true, {});
        zarn::qt::QmlController second(engine_.get(), Fixture("ItemRoot.qml"), parentItem_.get(), true, {});
        QVERIFY(first.GetQmlObject());
        QVERIFY(second.GetQmlObject());
        QVERIFY(first.GetQmlObject() != second.GetQmlObject());
        // Two controllers on the same URL must leave exactly one QQmlComponent under the engine.
        QCOMPARE(engine_->findChildren<QQmlComponent*>().size(), 1);

        // A file whose item makes another of its own kind while it completes still gets both.
        NestedMaker maker;
        maker.engine = engine_.get();
        maker.parent = parentItem_.get();
        maker.url = Fixture("NestedRoot.qml");
        // Makes the NestedMaker visible to documents through the root context, so the fixture can
        // reach the invokable make().
        engine_->rootContext()->setContextProperty(QStringLiteral("maker"), &maker);
        // Only this outer controller passes nest=true; the inner one made by make() passes an
        // empty map.
        zarn::qt::QmlController outer(engine_.get(), maker.url, parentItem_.get(), true,
                                      {{QStringLiteral("nest"), true}});
        QVERIFY(outer.GetQmlObject());
        QVERIFY(maker.inner && maker.inner->GetQmlObject());
        QVERIFY(maker.inner->GetQmlObject() != outer.GetQmlObject());
        // Destroys the inner controller before outer, which was declared later and would otherwise
        // be destroyed first.
        maker.inner.reset();
    }

    // A document whose load was started ahead is made as soon as it is wanted, the load still
    // on its way or not; one that cannot load leaves no object either way.
    void aPreloadedDocumentIsMadeWhenWanted_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("made");
        QTest::addColumn<bool>("settleFirst");
        QTest::newRow("at once") << QStringLiteral("ItemRoot.qml") << true << false;
        QTest::newRow("after the load") << QStringLiteral("ItemRoot.qml") << true << true;
        QTest::newRow("broken, at once") << QStringLiteral("Broken.qml") << false << false;
        // Even a file that does not exist gets a preload component to wait on, as the settle
        // branch requires.
        QTest::newRow("missing, after the load") << QStringLiteral("DoesNotExist.qml") << false << true;
    }

    void aPreloadedDocumentIsMadeWhenWanted()
    {
        QFETCH(QString, file);
        QFETCH(bool, made);
        QFETCH(bool, settleFirst);
        // The temporary UTF-8 buffer lives until the end of this statement, which covers Fixture's
        // use of it.
        const QUrl url = Fixture(file.toUtf8().constData());
        zarn::qt::QmlController::Preload(engine_.get(), url);
        if (settleFirst) {
            // Preload leaves its component under the engine with the object name "preload:"
            // followed by the URL string.
            const auto* preload = engine_->findChild<QQmlComponent*>(QStringLiteral("preload:") + url.toString());
            QVERIFY(preload);
            // QTRY_VERIFY spins the event loop until loading has finished, so the controller below
            // meets a settled component.
            QTRY_VERIFY(!preload->isLoading());
        }
        zarn::qt::QmlController controller(engine_.get(), url, parentItem_.get(), true, {});
        QCOMPARE(controller.GetQmlObject() != nullptr, made);
    }

    void missingUrlLeavesNoObject()
    {
        zarn::qt::QmlController controller(engine_.get(), Fixture("DoesNotExist.qml"), nullptr, true, {});
        QVERIFY(controller.GetQmlObject() == nullptr);
        try {
            controller.SetVisible(true);
            // Reached only if SetVisible returns normally, which counts as a failure here.
            QFAIL("SetVisible without an object must throw");
        } catch (const std::runtime_error& e) {
            // The exact message text is part of what is checked.
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Cannot Set QML Object visible. Qml Object is null."));
        }
    }

    void brokenQmlLeavesNoObject()
    {
        zarn::qt::QmlController controller(engine_.get(), Fixture("Broken.qml"), parentItem_.get(), true, {});
        QVERIFY(controller.GetQmlObject() == nullptr);
    }

    void itemRootIsReparentedVisually()
    {
        zarn::qt::QmlController controller(engine_.get(), Fixture("ItemRoot.qml"), parentItem_.get(), true,
                                           {{QStringLiteral("caption"), QStringLiteral("hello")}});
        auto* item = qobject_cast<QQuickItem*>(controller.GetQmlObject());
        QVERIFY(item);
        // Both the Qt owner and the visual parent must be the given item.
        QCOMPARE(item->parent(), static_cast<QObject*>(parentItem_.get()));
        QCOMPARE(item->parentItem(), parentItem_.get());
        // The item's own transientParent property must also point at the parent item.
        QCOMPARE(item->property("transientParent").value<QQuickItem*>(), parentItem_.get());
        // Initial properties are in place before the document's own completion handler runs.
        QCOMPARE(item->property("captionAtCompletion").toString(), QStringLiteral("hello"));
        QCOMPARE(controller.GetX(), 10);
        // Both values come from the geometry declared in the fixture.
        QCOMPARE(controller.GetRightEdge(), 45);
        controller.SetZ(3);
        QCOMPARE(item->z(), 3.0);
        controller.SetVisible(false);
        QVERIFY(!item->isVisible());
    }

    void windowRootGetsTransientParentButNoVisualParent()
    {
        QQuickWindow mainWindow;
        // Puts the parent item into a window, so the controller can find a window for the new
        // window's transient parent.
        parentItem_->setParentItem(mainWindow.contentItem());
        zarn::qt::QmlController controller(engine_.get(), Fixture("WindowRoot.qml"), parentItem_.get(), true, {});
        auto* window = qobject_cast<QQuickWindow*>(controller.GetQmlObject());
        QVERIFY(window);
        // The cast picks QObject::parent; QWindow::parent would return the visual parent window
        // instead.
        QCOMPARE(static_cast<QObject*>(window)->parent(), static_cast<QObject*>(parentItem_.get()));
        QCOMPARE(window->transientParent(), static_cast<QWindow*>(&mainWindow));
        // The window's content stays outside the parent item's visual tree.
        QVERIFY(window->contentItem()->parentItem() == nullptr);
        controller.DeleteQmlObject();
        // Runs the pending deferred delete now, so the window is gone before mainWindow leaves
        // this scope.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Unhooks the shared parent item from a window that dies at the end of this scope, since
        // the item lives on until cleanup.
        parentItem_->setParentItem(nullptr);
    }

    void windowParentHoldsAndCarriesTheWindow()
    {
        QQuickWindow mainWindow;
        zarn::qt::QmlController controller(engine_.get(), Fixture("WindowRoot.qml"), &mainWindow, true, {});
        auto* window = qobject_cast<QQuickWindow*>(controller.GetQmlObject());
        QVERIFY(window);
        QCOMPARE(static_cast<QObject*>(window)->parent(), static_cast<QObject*>(&mainWindow));
        QCOMPARE(window->transientParent(), static_cast<QWindow*>(&mainWindow));
        // A Qt child, but still a window of its own, not one embedded in the main window.
        QVERIFY(window->parent() == nullptr);
        QVERIFY(window->isTopLevel());

        // An item loaded under a window is shown in the window's content.
        zarn::qt::QmlController item(engine_.get(), Fixture("ItemRoot.qml"), &mainWindow, true, {});
        auto* quickItem = qobject_cast<QQuickItem*>(item.GetQmlObject());
        QVERIFY(quickItem);
        QCOMPARE(quickItem->parentItem(), mainWindow.contentItem());
    }

    void windowGoneWithItsParentIsLeftAlone()
    {
        auto mainWindow = std::make_unique<QQuickWindow>();
        zarn::qt::QmlController controller(engine_.get(), Fixture("WindowRoot.qml"), mainWindow.get(), true, {});
        // QPointer turns null once the window is destroyed, whoever destroys it.
        QPointer<QObject> window = controller.GetQmlObject();
        QVERIFY(window);

        // Destroying the main window destroys its Qt child, the loaded window, behind the
        // controller's back.
        mainWindow.reset();
        QVERIFY(window.isNull());
        QVERIFY(controller.GetQmlObject() == nullptr);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, controller.SetVisible(true));
        // Neither deleting again now nor at the controller's end touches the freed window.
        controller.DeleteQmlObject();
        controller.Closing_(nullptr);
        // Flushes deferred deletes, so any second delete of the window would happen inside this
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void closingTwiceDeletesOnce()
    {
        QPointer<QObject> object;
        {
            zarn::qt::QmlController controller(engine_.get(), Fixture("ItemRoot.qml"), parentItem_.get(), true, {});
            object = controller.GetQmlObject();
            QVERIFY(object);
            controller.Closing_(nullptr);
            QVERIFY(controller.GetQmlObject() == nullptr);
            // A second Closing_ with no object left must do nothing.
            controller.Closing_(nullptr);
            QVERIFY(object); // deleted later, through the event loop
        }
        // QTRY_VERIFY processes events until the deferred delete has run.
        QTRY_VERIFY(object.isNull());
    }

    void ownedObjectIsDeletedWithItsController()
    {
        QPointer<QObject> object;
        {
            // Even without a parent, the controller's destruction leads to the object's deletion.
            zarn::qt::QmlController controller(engine_.get(), Fixture("ItemRoot.qml"), nullptr, true, {});
            object = controller.GetQmlObject();
            QVERIFY(object);
        }
        QTRY_VERIFY(object.isNull());
    }

    void wrappedObjectOutlivesItsController()
    {
        QQuickItem wrapped;
        QPointer<QObject> watch(&wrapped);
        {
            // This constructor wraps an existing object instead of loading a file.
            zarn::qt::QmlController controller(&wrapped, engine_.get());
            QCOMPARE(controller.GetQmlObject(), &wrapped);
            controller.Closing_(nullptr);
            // Closing_ neither deletes nor drops a wrapped object.
            QCOMPARE(controller.GetQmlObject(), &wrapped);
        }
        // Runs any deferred delete now, so a scheduled deletion of the wrapped item would show in
        // the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!watch.isNull());
    }

private:
    // Rebuilt by init and torn down by cleanup for each test function.
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickItem> parentItem_;
};

CORVANE_TEST_CLASS(TestQmlController)
#include "tst_qml_controller.moc"
