/*
 * Starts and stops the program under test the way its launcher does, and runs xdotool for tests
 * that drive the X server. StartProgram builds the QML engine and hands it to the launcher with
 * the player factory. It then waits for the main controller, its window exposed, its engine and
 * the first song's title. StopProgram tears down in reverse: the engine share, the raw pointers,
 * the launcher, the pending deferred deletions, and the QML engine last.
 */
#include "ProgramUnderTest.h"

#include "CorvanePlayerFactory.h"
#include "Interface.h"
#include "Launcher.h"
#include "MusicalMainController.h"
#include "QmlModuleLoader.h"

#include <QCoreApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

static void InitImageResources()
{
    // Q_INIT_RESOURCE must be used outside any namespace, so it sits in a plain static function.
    Q_INIT_RESOURCE(images);
}

bool Xdotool(const QStringList& arguments)
{
    QProcess xdo;
    xdo.setProcessChannelMode(QProcess::MergedChannels);
    xdo.start(QStringLiteral("xdotool"), arguments);
    // A hung xdotool is killed after 10 s and given 1 s more to exit, so the test never blocks on
    // it.
    if (!xdo.waitForFinished(10000)) {
        xdo.kill();
        xdo.waitForFinished(1000);
        qWarning("xdotool %s did not finish", qPrintable(arguments.join(QLatin1Char(' '))));
        return false;
    }
    // A crash and a nonzero exit code both count as failure; with merged channels, what xdotool
    // wrote to stderr ends up in the warning.
    if (xdo.exitStatus() != QProcess::NormalExit || xdo.exitCode() != 0) {
        qWarning("xdotool %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))), xdo.readAll().constData());
        return false;
    }
    return true;
}

void StartProgram(std::unique_ptr<QQmlApplicationEngine>& qml, std::unique_ptr<zarn::qt::Launcher>& launcher,
                  zarn::qt::MusicalMainController*& controller, QQuickWindow*& window,
                  std::shared_ptr<Interface>& engine)
{
    qml = std::make_unique<QQmlApplicationEngine>();
    zarn::qt::QmlModuleLoader::PrepareEngine(*qml);
    launcher = std::make_unique<zarn::qt::Launcher>(qml.get(), std::make_unique<zarn::qt::CorvanePlayerFactory>(),
                                                    nullptr);
    // The launcher makes the controller only once its start work is done, so this polls with the
    // event loop turning, for up to 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(launcher->GetMainController(), 30000);
    controller = launcher->GetMainController();
    window = qobject_cast<QQuickWindow*>(controller->GetQmlObject());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    engine = controller->GetEngine();
    QVERIFY(engine);
    QTRY_COMPARE(window->property("songTitle").toString(), QStringLiteral("Overture"));
}

void StopProgram(std::unique_ptr<QQmlApplicationEngine>& qml, std::unique_ptr<zarn::qt::Launcher>& launcher,
                 zarn::qt::MusicalMainController*& controller, QQuickWindow*& window,
                 std::shared_ptr<Interface>& engine)
{
    engine.reset();
    window = nullptr;
    controller = nullptr;
    launcher.reset();
    // Deferred deletions posted while the launcher went down are delivered here, while the QML
    // engine their objects were made in still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qml.reset();
}

void PrepareEndToEndApplication()
{
    InitImageResources();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
}
