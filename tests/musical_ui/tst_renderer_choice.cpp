/*
 * Tests two start-up steps. Decide picks a renderer from our variable, Qt's two backend variables,
 * whether a render device exists and a driver probe. PrepareDisplay sets default values for two
 * display variables. The choice rows check which renderer is returned and whether the probe ran.
 * The display rows run against the process environment, which each row puts back afterwards.
 */
#include "RendererChoice.h"

#include <QtTest>
#include "TestRegistry.h"

using zarn::qt::RendererChoice;
using Renderer = RendererChoice::Renderer;

// Registering Renderer with the meta-type system lets it be a QTest column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(RendererChoice::Renderer)

// The renderer chosen at start, from the environment and the OpenGL driver's name.
class TestRendererChoice : public QObject
{
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<QString>("corvane");
        QTest::addColumn<QString>("qt");
        QTest::addColumn<QString>("rhi");
        QTest::addColumn<bool>("gpuDevice");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<Renderer>("expected");
        // Whether Decide must call the probe; a row with false fails if the probe runs at all.
        QTest::addColumn<bool>("probed");
        // Qt's own variables leave the choice to Qt, whatever else is set.
        QTest::newRow("QT_QUICK_BACKEND") << "opengl" << "software" << "" << true << "llvmpipe" << Renderer::QtDecides << false;
        QTest::newRow("QSG_RHI_BACKEND") << "" << "" << "vulkan" << true << "llvmpipe" << Renderer::QtDecides << false;
        // Ours chooses without asking the driver, in any case of letters.
        QTest::newRow("asked software") << "software" << "" << "" << true << "AMD Radeon" << Renderer::Software << false;
        // Leading spaces and mixed capitals still select OpenGL, and an explicit choice wins even
        // with no render device.
        QTest::newRow("asked OpenGL") << " OpenGL " << "" << "" << false << "llvmpipe" << Renderer::OpenGL << false;
        // Not understood: chosen as without it.
        QTest::newRow("asked nonsense") << "vulkan" << "" << "" << true << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"
                                        << Renderer::OpenGL << true;
        // No render device: nothing but the CPU to draw with, and no need to ask.
        QTest::newRow("no GPU device") << "" << "" << "" << false << "" << Renderer::Software << false;
        QTest::newRow("llvmpipe") << "" << "" << "" << true << "llvmpipe (LLVM 15.0.6, 256 bits)" << Renderer::Software << true;
        QTest::newRow("softpipe") << "" << "" << "" << true << "softpipe" << Renderer::Software << true;
        QTest::newRow("swrast") << "" << "" << "" << true << "Mesa X11 swrast" << Renderer::Software << true;
        QTest::newRow("Software Rasterizer") << "" << "" << "" << true << "Software Rasterizer" << Renderer::Software << true;
        // An empty driver name, as the probe returns when no context could be made, counts as
        // software rendering.
        QTest::newRow("no context") << "" << "" << "" << true << "" << Renderer::Software << true;
        QTest::newRow("a GPU") << "" << "" << "" << true << "NVIDIA GeForce GTX 1650/PCIe/SSE2" << Renderer::OpenGL << true;
    }
    void choice()
    {
        QFETCH(QString, corvane);
        QFETCH(QString, qt);
        QFETCH(QString, rhi);
        QFETCH(bool, gpuDevice);
        QFETCH(QString, driver);
        QFETCH(Renderer, expected);
        QFETCH(bool, probed);
        bool asked = false;
        // The probe marks that it ran, reports 4.5 ms through its out-parameter and returns the
        // row's driver name, so the check below can see Decide keep both values.
        const RendererChoice::Decision decision = RendererChoice::Decide(corvane, qt, rhi, gpuDevice, [&](double& ms) {
            asked = true;
            ms = 4.5;
            return driver;
        });
        QCOMPARE(decision.renderer, expected);
        QCOMPARE(asked, probed);
        QVERIFY(!decision.reason.isEmpty());
        // The driver fields are compared only when the probe ran; unprobed decisions leave them
        // unchecked.
        if (probed) {
            QCOMPARE(decision.glRenderer, driver);
            QCOMPARE(decision.probeMs, 4.5);
        }
    }

    // The display's switches are the program's defaults, never over the user's word.
    void preparesTheDisplayUnlessTheUserChose_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("set");
        QTest::addColumn<QByteArray>("expected");
        // Each variable gets three rows: unset takes the program's value, the user's "7" is kept,
        // and a variable set empty stays empty, so being empty still counts as the user's choice.
        for (const auto& [name, ours] : {std::pair{"QT_XCB_NO_MITSHM", "1"}, std::pair{"QT_QPA_UPDATE_IDLE_TIME", "0"}}) {
            QTest::addRow("%s unset", name) << QByteArray(name) << QByteArray() << QByteArray(ours);
            QTest::addRow("%s the user's", name) << QByteArray(name) << QByteArray("7") << QByteArray("7");
            QTest::addRow("%s set empty", name) << QByteArray(name) << QByteArray("") << QByteArray("");
        }
    }
    void preparesTheDisplayUnlessTheUserChose()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, set);
        QFETCH(QByteArray, expected);
        const char* name = variable.constData();
        const bool had = qEnvironmentVariableIsSet(name);
        const QByteArray before = qgetenv(name);
        // A default-built QByteArray is null, unlike the empty "", and a null value here means the
        // variable starts unset.
        if (set.isNull())
            qunsetenv(name);
        else
            qputenv(name, set);
        RendererChoice::PrepareDisplay();
        const bool isSet = qEnvironmentVariableIsSet(name);
        const QByteArray got = qgetenv(name);
        // The environment is restored before any check, so a failing row does not leave the
        // variable changed for later tests.
        if (had)
            qputenv(name, before);
        else
            qunsetenv(name);
        QVERIFY(isSet);
        QCOMPARE(got, expected);
    }
};

CORVANE_GUILESS_TEST_CLASS(TestRendererChoice)
#include "tst_renderer_choice.moc"
