/*
 * Tests QmlModuleLoader and the resources it relies on. The data-driven test reads each of the
 * three modules' qmldir files from the resource root and checks their module and prefer lines. The
 * other tests each give PrepareEngine a fresh engine and check that it adds the qrc import path
 * only once, and that LoadFromModule loads a known type by module and name and reports an unknown
 * one as an error.
 */
#include "QmlModuleLoader.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>
#include "TestRegistry.h"

class TestQmlModuleLoader : public QObject
{
    Q_OBJECT

private slots:
    void modulesLiveAtTheirResourceRoots_data()
    {
        QTest::addColumn<QString>("module");
        QTest::newRow("corvane2_ui") << QStringLiteral("corvane2_ui");
        QTest::newRow("musical_ui") << QStringLiteral("musical_ui");
        QTest::newRow("zarn_ui") << QStringLiteral("zarn_ui");
    }
    void modulesLiveAtTheirResourceRoots()
    {
        QFETCH(QString, module);
        const QString root = QStringLiteral(":/qt/qml/com/lanternhillstudios/%1/").arg(module);
        QFile qmldir(root + QStringLiteral("qmldir"));
        QVERIFY2(qmldir.open(QIODevice::ReadOnly), qPrintable(qmldir.fileName()));
        const QString text = QString::fromUtf8(qmldir.readAll());
        // The qmldir must begin with the module line naming com.lanternhillstudios.<module>.
        QVERIFY(text.startsWith(QStringLiteral("module com.lanternhillstudios.%1\n").arg(module)));
        // The prefer line must name the same resource root that the file was read from.
        QVERIFY(text.contains(QStringLiteral("\nprefer %1\n").arg(root)));
    }

    void importPathIsAddedOnce()
    {
        QQmlEngine engine;
        zarn::qt::QmlModuleLoader::PrepareEngine(engine);
        zarn::qt::QmlModuleLoader::PrepareEngine(engine);
        // Calling PrepareEngine twice must leave exactly one copy of this entry.
        QCOMPARE(engine.importPathList().count(QStringLiteral("qrc:/qt/qml")), 1);
    }

    void loadsATypeByModuleAndName()
    {
        QQmlEngine engine;
        zarn::qt::QmlModuleLoader::PrepareEngine(engine);
        QQmlComponent component(&engine);
        zarn::qt::QmlModuleLoader::LoadFromModule(component, QStringLiteral("QtQuick"), QStringLiteral("Rectangle"));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY(object);
        // Rectangle from QtQuick is created as the C++ class QQuickRectangle.
        QCOMPARE(QString::fromLatin1(object->metaObject()->className()), QStringLiteral("QQuickRectangle"));
    }

    void unknownTypeIsAnError()
    {
        QQmlEngine engine;
        zarn::qt::QmlModuleLoader::PrepareEngine(engine);
        QQmlComponent component(&engine);
        zarn::qt::QmlModuleLoader::LoadFromModule(component, zarn::qt::QmlModuleLoader::kZarnUiModule,
                                                  QStringLiteral("NoSuchWindow"));
        QVERIFY(component.isError());
        // The error text must name the missing type, so a failure points at it.
        QVERIFY2(component.errorString().contains(QStringLiteral("NoSuchWindow")), qPrintable(component.errorString()));
    }
};

CORVANE_TEST_CLASS(TestQmlModuleLoader)
#include "tst_qml_module_loader.moc"
