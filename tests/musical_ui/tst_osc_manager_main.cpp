// The OSC settings window as the operator reaches it: from the main menu's "OSC Manager..." on
// the real main window, its OK saving the settings, restarting the server on the new port and
// handing the destinations to the change log.
#include "Interface.h"
#include "CapturedStream.h"
#include "MainWindowFixture.h"
#include "OscManagerController.h"
#include "OscServer.h"
#include "OscSettings.h"
#include "OscUdpClient.h"
#include "SettledClick.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include "TestRegistry.h"
#include <QUdpSocket>

#include <iostream>
#include <sstream>

using zarn::qt::OscManagerController;

namespace {

// Tries to bind a throwaway UDP socket to the port without sharing it, and reports the port as
// held when that bind fails. The socket is closed when the function returns, so the port is free
// again before the server is asked to open it.
bool PortIsHeld(int port)
{
    QUdpSocket probe;
    return !probe.bind(QHostAddress::Any, static_cast<quint16>(port), QAbstractSocket::DontShareAddress);
}

// Searches the whole object tree under the window for a Quick item with that objectName, and
// returns null when there is none.
QQuickItem* Part(QObject* window, const char* name)
{
    return window->findChild<QQuickItem*>(QLatin1String(name));
}

// A left click in the item's middle once it stands where it is drawn (a window just opened
// from the menu is laid out in its first pass).
void Click(QQuickItem* item)
{
    // A failed QVERIFY here returns only from Click, so the calling test goes on after it, already
    // marked as failed.
    QVERIFY(item);
    QVERIFY2(ClickSettled(item), qPrintable(item->objectName() + QStringLiteral(" never settled in its place")));
}

} // namespace

class TestOscManagerMain : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Any warning matching "QObject::connect" fails the test, so a connection that cannot be
        // made is caught. It is set before the fixture is built so that warnings during
        // construction count too.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect")));
        // Each test gets a fresh main window fixture, and cleanup drops it, so no manager or
        // server is carried from one test to the next.
        f = std::make_unique<MainWindowFixture>();
    }
    void cleanup() { f.reset(); }

    void theMenuOpensTheWindowAndOkRestartsTheServer();
    void aNewDestinationReachesTheChangeLog();
    void everyOpeningAndShowLoadReplacesTheWindow();

private:
    // Triggers the main menu's oscManagerAction the way a click would, then asks the controller
    // for the manager it made. It returns null if the menu, the action, the invocation or the
    // manager is missing. The invocation runs directly on this thread, so the manager already
    // exists when trigger returns.
    QObject* OpenFromMenu()
    {
        QObject* menu = f->Window()->property("menu").value<QObject*>();
        QObject* action = menu ? menu->findChild<QObject*>(QStringLiteral("oscManagerAction")) : nullptr;
        if (!action || !QMetaObject::invokeMethod(action, "trigger"))
            return nullptr;
        OscManagerController* manager = f->controller->GetOscManager();
        return manager ? manager->GetQmlObject() : nullptr;
    }

    // New Network, then OK in the destination window.
    void AddDestination(QObject* window)
    {
        Click(Part(window, "newNetworkButton"));
        // The destination form is a separate window held in a property of the manager window.
        // Return pressed on it as it opens accepts the defaults that
        // aNewDestinationReachesTheChangeLog checks.
        auto* edit = window->property("networkEditWindow").value<QQuickWindow*>();
        QTRY_VERIFY(edit->isVisible());
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY(!edit->isVisible());
    }

    std::unique_ptr<MainWindowFixture> f;
};

void TestOscManagerMain::theMenuOpensTheWindowAndOkRestartsTheServer()
{
    const int newPort = 56000;
    // The new port is fixed, so the test is skipped rather than failed when something else already
    // holds it and the restarted server could not bind.
    if (PortIsHeld(newPort))
        QSKIP("UDP port 56000 is in use on this machine");
    f->UseFakeEngine();
    f->Create();
    // No manager exists until the menu asks for one.
    QVERIFY(!f->controller->GetOscManager());

    // QPointer turns null once the window object is deleted, which the wait after OK relies on.
    QPointer<QObject> window = OpenFromMenu();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QWindow*>(window.data())));
    // The window opens showing the current settings: enabled, on the fixture's port.
    QCOMPARE(window->property("oscEnabled").toBool(), true);
    QCOMPARE(window->property("oscListenPortString").toString(), QString::number(f->oscPort));

    window->setProperty("oscListenPortString", QString::number(newPort));
    // The log is emptied so the Stop counted at the end can only come from the UDP message sent
    // here.
    f->log->Clear();
    {
        CapturedStdout out;
        Click(Part(window, "managerOkButton"));
        // Hidden after the OK, the window goes with its controller.
        QTRY_VERIFY(!f->controller->GetOscManager());
        QTRY_VERIFY(!window);
        const std::string text = out.Text();
        // The old port must be closed before the new one is opened. Both lines must appear in
        // stdout, and "Closing" must come at the earlier position.
        const auto closing = text.find("****Closing port " + std::to_string(f->oscPort) + "\n");
        const auto opening = text.find("****Opening port " + std::to_string(newPort) + "\n");
        QVERIFY2(closing != std::string::npos && opening != std::string::npos && closing < opening, text.c_str());
    }

    // Starts from values unlike the expected ones, so a match can only come from what
    // ReadOscSettings took from the settings file.
    zarn::osc::OscSettings stored(false, 1);
    zarn::osc::ReadOscSettings(stored, f->controller->GetOscSettingsPath().toStdString());
    QCOMPARE(stored, zarn::osc::OscSettings(true, newPort));
    QVERIFY(f->controller->GetOscServer());
    QCOMPARE(MainWindowFixture::VisibleDialogs().size(), 0);

    // A real UDP message to the new port must reach the engine's log. QTRY polls because delivery
    // happens in later event loop passes.
    zarn::osc::OscUdpClient client;
    QVERIFY(client.send(QStringLiteral("/zarn/stop"), QHostAddress::LocalHost, newPort));
    QTRY_VERIFY(f->log->Count("Stop") > 0);
}

void TestOscManagerMain::aNewDestinationReachesTheChangeLog()
{
    f->Create(); // the real engine on the demo show
    const std::vector<CL::NetworkPath> before = f->controller->GetEngine()->GetNetworks();
    // Starting with nothing unsaved makes the later true the result of the new destination alone.
    QVERIFY(!f->controller->HasUnsavedChanges());

    QPointer<QObject> window = OpenFromMenu();
    QVERIFY(window);
    AddDestination(window);
    auto* list = Part(window, "networkList");
    // The list must grow by exactly one row before OK, so the destination form's accept has
    // reached the manager.
    QTRY_COMPARE(list->property("count").toInt(), static_cast<int>(before.size()) + 1);
    Click(Part(window, "managerOkButton"));
    QTRY_VERIFY(!f->controller->GetOscManager());

    const std::vector<CL::NetworkPath> after = f->controller->GetEngine()->GetNetworks();
    QCOMPARE(after.size(), before.size() + 1);
    // The new destination is appended last, with the form's default name, the loopback address,
    // port 8000 and tcp 0.
    const CL::NetworkPath& added = after.back();
    QCOMPARE(added.Name(), std::string("New Network Destination"));
    QCOMPARE(added.IpAddress(), std::string("127.0.0.1"));
    QCOMPARE(added.port, 8000);
    QCOMPARE(added.tcp, 0);
    // Save lights up: the change log has an edit to save and share.
    QVERIFY(f->controller->HasUnsavedChanges());
    QCOMPARE(MainWindowFixture::VisibleDialogs().size(), 0);

    // And the saved log holds it.
    f->controller->onSaveButton();
    QFile saved(QDir(f->showFolder).filePath(QStringLiteral("lanterns-1.1.logdata")));
    QVERIFY2(saved.open(QIODevice::ReadOnly), qPrintable(saved.fileName()));
    const QJsonArray networks = QJsonDocument::fromJson(saved.readAll()).object().value("networks").toArray();
    QCOMPARE(networks.size(), static_cast<qsizetype>(after.size()));
    const QJsonObject last = networks.last().toObject();
    QCOMPARE(last.value("name").toString(), QStringLiteral("New Network Destination"));
    QCOMPARE(last.value("ip").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(last.value("port").toInt(), 8000);
}

void TestOscManagerMain::everyOpeningAndShowLoadReplacesTheWindow()
{
    f->Create();
    QPointer<QObject> first = OpenFromMenu();
    QVERIFY(first);
    // A second opening makes a new window rather than showing the first again.
    QPointer<QObject> second = OpenFromMenu();
    QVERIFY(second && second != first);
    // The first window goes by deferred deletion, so it only turns null after the pending deletes
    // are flushed.
    MainWindowFixture::FlushDeletes();
    QVERIFY2(!first, "the window before goes with its controller");
    QVERIFY(qobject_cast<QWindow*>(second.data())->isVisible());

    // Loading a show drops the manager at once, and its window follows on the next flush.
    f->controller->LoadShow_();
    QVERIFY(!f->controller->GetOscManager());
    MainWindowFixture::FlushDeletes();
    QVERIFY(!second);
}

CORVANE_TEST_CLASS(TestOscManagerMain)
#include "tst_osc_manager_main.moc"
