// The Audio Manager: its controller on the real window over a fake engine and a fake device
// list (what it selects and hands back, Cancel, a failing OK, the sound problem line), and the
// window as the operator reaches it from the main menu, its OK applied to the engine in order
// and stored, or refused.
#include "AudioManagerController.h"
#include "DeviceControlWin32.h"
#include "InertEngine.h"
#include "MainWindowFixture.h"
#include "QmlModuleLoader.h"

#include <QColor>
#include <QDir>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>
#include "TestRegistry.h"

#include <memory>
#include <stdexcept>

using zarn::audio::AudioDevice;
using zarn::audio::DeviceControlWin32;
using zarn::qt::AudioManagerController;

// Lets a device list be a QTest column for addColumn and QFETCH.
Q_DECLARE_METATYPE(std::vector<AudioDevice>)

namespace {

// Each getter returns its public field, so a test can set what the engine reports, and change it
// while a window is open.
class AudioFakeEngine : public InertEngine
{
public:
    std::string GetOutputDeviceUid() override { return uid; }
    double GetVolume() override { return gain; }
    std::string GetSoundProblem() override { return problem; }

    std::string uid;
    // A full gain by default, which the window shows as a slider at 1.0.
    double gain = 1.0;
    std::string problem;
};

// An engine that cannot say which device it plays on.
class DeviceFailingEngine : public TransportFakeEngine
{
public:
    // Every device query throws, so whatever needs the current device fails with this message.
    std::string GetOutputDeviceUid() override { throw std::runtime_error("The audio system is not answering."); }
};

// Takes an even number of strings, alternating name and id. For example {"Speakers", "speakers"}
// gives one device named Speakers with id speakers.
std::vector<AudioDevice> Devices(std::initializer_list<const char*> namesAndIds)
{
    std::vector<AudioDevice> devices;
    for (auto it = namesAndIds.begin(); it != namesAndIds.end(); it += 2)
        devices.push_back({*it, *(it + 1)});
    return devices;
}

// For its lifetime the device list comes from the given vector; the destructor goes back to no
// test list.
struct DeviceHook
{
    explicit DeviceHook(std::vector<AudioDevice> devices) { DeviceControlWin32::SetDevicesForTesting(std::move(devices)); }
    ~DeviceHook() { DeviceControlWin32::SetDevicesForTesting(std::nullopt); }
};

} // namespace

class TestAudioManager : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Runs before each test: any warning matching "QObject::connect", such as a broken
        // connection in the controller or its QML, fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect")));
    }
    // Clears the test device list after every test, whatever the test left.
    void cleanup() { DeviceControlWin32::SetDevicesForTesting(std::nullopt); }

    void opensOnTheEnginesChoiceAndHandsBack_data();
    void opensOnTheEnginesChoiceAndHandsBack();
    void aSoundProblemIsOneLineKeptUpToDate();

    void okFromTheMenuAppliesInOrderAndStores();
    void aDeviceTheEngineRefusesIsNotStored();
    void aWindowThatCannotBeMadeIsADialog();
};

// Index 0 is "(default)", so device n of the list sits at index n. For example "stage" is the
// second device, index 2. An empty, unlisted or differently cased id falls back to 0 and hands
// back an empty id. With duplicate ids the later device, C at index 3, is chosen. Gain maps to the
// slider as shown: 0.5 gives 0.78598, 0 gives 0.04076 and hands back 0.0001, and 2 is capped at
// 1.0.
void TestAudioManager::opensOnTheEnginesChoiceAndHandsBack_data()
{
    QTest::addColumn<std::vector<AudioDevice>>("devices");
    QTest::addColumn<QString>("engineUid");
    QTest::addColumn<double>("engineGain");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("slider");
    QTest::addColumn<bool>("emitted");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<double>("volume");

    const auto two = Devices({"Speakers", "speakers", "Stage", "stage"});
    QTest::newRow("no devices") << std::vector<AudioDevice>{} << "" << 1.0 << "ok" << 0 << 1.0 << true << "" << 1.0;
    QTest::newRow("the engine's device") << two << "stage" << 1.0 << "ok" << 2 << 1.0 << true << "stage" << 1.0;
    QTest::newRow("empty id") << two << "" << 1.0 << "ok" << 0 << 1.0 << true << "" << 1.0;
    QTest::newRow("an id no longer listed") << two << "gone" << 1.0 << "ok" << 0 << 1.0 << true << "" << 1.0;
    QTest::newRow("an id differing in case") << two << "STAGE" << 1.0 << "ok" << 0 << 1.0 << true << "" << 1.0;
    QTest::newRow("duplicate ids: the later one")
        << Devices({"A", "x", "B", "y", "C", "x"}) << "x" << 1.0 << "ok" << 3 << 1.0 << true << "x" << 1.0;
    QTest::newRow("gain 0.5") << two << "" << 0.5 << "ok" << 0 << 0.78598 << true << "" << 0.5;
    QTest::newRow("gain 0") << two << "" << 0.0 << "ok" << 0 << 0.04076220398 << true << "" << 0.0001;
    QTest::newRow("gain 2") << two << "" << 2.0 << "ok" << 0 << 1.0 << true << "" << 1.0;
    QTest::newRow("index 3") << Devices({"A", "a", "B", "b", "C", "c"}) << "" << 1.0 << "pick 3, ok" << 3 << 1.0
                             << true << "c" << 1.0;
    QTest::newRow("cancel") << two << "stage" << 1.0 << "pick 1, cancel" << 1 << 1.0 << false << "" << 0.0;
    QTest::newRow("an index past the list fails inside OK")
        << two << "" << 1.0 << "pick 9, ok" << 9 << 1.0 << false << "" << 1.0;
}

void TestAudioManager::opensOnTheEnginesChoiceAndHandsBack()
{
    QFETCH(std::vector<AudioDevice>, devices);
    QFETCH(QString, engineUid);
    QFETCH(double, engineGain);
    QFETCH(QString, action);
    DeviceHook hook(devices);
    QQmlEngine qml;
    zarn::qt::QmlModuleLoader::PrepareEngine(qml);
    // A shown window to serve as the manager's parent.
    QQuickWindow main;
    main.show();
    auto engine = std::make_shared<AudioFakeEngine>();
    engine->uid = engineUid.toStdString();
    engine->gain = engineGain;

    AudioManagerController manager(&qml, engine, &main);
    QSignalSpy updated(&manager, &AudioManagerController::audioSettingsUpdated);
    QSignalSpy errors(&manager, &zarn::qt::QmlController::error);
    QObject* window = manager.GetQmlObject();
    // The model lists "(default)" first, then every device name in order.
    QStringList names{QStringLiteral("(default)")};
    for (const auto& d : devices)
        names << QString::fromStdString(d.name);
    QCOMPARE(window->property("outputDeviceModel").toStringList(), names);
    manager.SetVisible(true);
    QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QWindow*>(window)));
    QCOMPARE(window->property("width").toInt(), 360);

    // Steps are separated by ", ": "pick N" sets the index, "ok" calls the window's okay function,
    // and "cancel" emits the Cancel button's clicked signal.
    for (const QString& step : action.split(QStringLiteral(", "))) {
        if (step.startsWith(QLatin1String("pick ")))
            QQmlProperty::write(window, QStringLiteral("outputDeviceIndex"), step.mid(5).toInt());
        else if (step == QLatin1String("ok"))
            QVERIFY(QMetaObject::invokeMethod(window, "okay"));
        else if (step == QLatin1String("cancel"))
            QVERIFY(QMetaObject::invokeMethod(window->property("cancelButton").value<QObject*>(), "clicked"));
    }

    QTEST(window->property("outputDeviceIndex").toInt(), "index");
    QFETCH(double, slider);
    QVERIFY2(qAbs(window->property("outputVolume").toDouble() - slider) < 1e-5,
             qPrintable(QString::number(window->property("outputVolume").toDouble(), 'g', 10)));
    // The window is hidden after every action, even an OK that fails.
    QVERIFY(!window->property("visible").toBool());
    QFETCH(bool, emitted);
    QCOMPARE(updated.count(), emitted ? 1 : 0);
    if (emitted) {
        QVERIFY(errors.isEmpty());
        QTEST(manager.GetOutputDeviceUid(), "uid");
        QFETCH(double, volume);
        // The tolerance is relative for volumes above 1 and absolute near 0, since 0.0001 must
        // match as closely as 1.0 does.
        QVERIFY2(qAbs(manager.GetOutputVolume() - volume) < 1e-9 * std::max(1.0, volume) + 1e-12,
                 qPrintable(QString::number(manager.GetOutputVolume(), 'g', 17)));
    } else if (action.endsWith(QLatin1String("ok"))) {
        // The error signal's second argument is the title the operator sees.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(1).value<std::string>(), std::string("Error Configuring Audio"));
    } else {
        // After Cancel nothing is handed back: the getters give an empty id and 0.0.
        QVERIFY(errors.isEmpty());
        QCOMPARE(manager.GetOutputDeviceUid(), QString());
        QCOMPARE(manager.GetOutputVolume(), 0.0);
    }
}

void TestAudioManager::aSoundProblemIsOneLineKeptUpToDate()
{
    DeviceHook hook(Devices({"Stage", "corvane_stage"}));
    QQmlEngine qml;
    zarn::qt::QmlModuleLoader::PrepareEngine(qml);
    QQuickWindow main;
    main.show();
    auto engine = std::make_shared<AudioFakeEngine>();
    AudioManagerController manager(&qml, engine, &main);
    manager.SetVisible(true);
    QObject* window = manager.GetQmlObject();
    QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QWindow*>(window)));
    auto* line = window->findChild<QQuickItem*>(QStringLiteral("soundProblemLine"));
    QVERIFY(line);
    QVERIFY(!line->isVisible());
    const int height = window->property("height").toInt();

    // No call tells the manager that the problem changed. The 1500 ms timeout leaves room for
    // several of its twice-a-second reads.
    engine->problem = "Audio device lost: Stage";
    QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), 1500);
    QCOMPARE(line->property("text").toString(), QStringLiteral("Audio device lost: Stage"));
    QCOMPARE(line->property("color").value<QColor>(), QColor("#FF5757"));
    QCOMPARE(line->property("font").value<QFont>().pixelSize(), 11);
    // The window grows to show it: nothing is cut off.
    QTRY_VERIFY(window->property("height").toInt() > height);

    // Clearing the problem must hide the line again.
    engine->problem.clear();
    QTRY_VERIFY_WITH_TIMEOUT(!line->isVisible(), 1500);
}

void TestAudioManager::okFromTheMenuAppliesInOrderAndStores()
{
    DeviceHook hook(Devices({"Speakers", "speakers"}));
    MainWindowFixture f;
    f.UseFakeEngine();
    f.Create();
    QObject* menu = f.Window()->property("menu").value<QObject*>();
    // Found by its objectName; it must be enabled before it is triggered.
    QObject* action = menu->findChild<QObject*>(QStringLiteral("audioManagerAction"));
    QVERIFY(action && action->property("enabled").toBool());
    QVERIFY(QMetaObject::invokeMethod(action, "trigger"));
    AudioManagerController* manager = f.controller->GetAudioManager();
    QVERIFY(manager);
    auto* window = qobject_cast<QWindow*>(manager->GetQmlObject());
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // Cleared so that only the calls OK makes are compared.
    f.log->Clear();
    // Index 1 is the first listed device, "speakers".
    QQmlProperty::write(window, QStringLiteral("outputDeviceIndex"), 1);
    auto* ok = window->findChild<QQuickItem*>(QStringLiteral("okButton"));
    const QPointer<QWindow> first = window;
    // A real mouse click at the centre of the OK button, mapped to scene coordinates, rather than
    // a call to okay.
    QTest::mouseClick(window, Qt::LeftButton, {}, ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2)).toPoint());
    // Hidden after its OK, the window goes with its controller (and its twice-a-second read).
    QTRY_VERIFY(!f.controller->GetAudioManager());
    // A QPointer becomes null once the window it tracks is destroyed.
    QTRY_VERIFY(!first);
    QStringList calls;
    for (const auto& call : f.log->Calls())
        calls << QString::fromStdString(call);
    // The fake's gain is 0, which the window's slider hands back as its lowest, -80 dB.
    QCOMPARE(calls, (QStringList{"Stop", "SetOutputDeviceUid speakers", "SetVolume 0.0001 1"}));
    // The choice is stored in general_settings.zarn in the data folder, in INI format.
    QSettings stored(QDir(f.dataFolder).filePath(QStringLiteral("general_settings.zarn")), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("defaultOutputDeviceString")).toString(), QStringLiteral("speakers"));
    QVERIFY(qAbs(stored.value(QStringLiteral("defaultVolume")).toDouble() - 0.0001) < 1e-12);
    // A successful OK opens no dialog.
    QCOMPARE(MainWindowFixture::VisibleDialogs().size(), 0);

    // Every opening is a new window.
    QVERIFY(QMetaObject::invokeMethod(action, "trigger"));
    QVERIFY(f.controller->GetAudioManager());
    QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QWindow*>(f.controller->GetAudioManager()->GetQmlObject())));
}

void TestAudioManager::aDeviceTheEngineRefusesIsNotStored()
{
    // Listed when the window opened, unknown to the engine by OK: it went meanwhile.
    DeviceHook hook(Devices({"Speakers", "speakers", "Stage", "stage"}));
    MainWindowFixture f;
    f.UseFakeEngine();
    f.Create();
    // The slot is called by name, without going through the menu.
    QVERIFY(QMetaObject::invokeMethod(f.controller.get(), "ShowAudioManager_"));
    QObject* window = f.controller->GetAudioManager()->GetQmlObject();
    f.log->Clear();
    QQmlProperty::write(window, QStringLiteral("outputDeviceIndex"), 2);
    QVERIFY(QMetaObject::invokeMethod(window, "okay"));
    QStringList calls;
    for (const auto& call : f.log->Calls())
        calls << QString::fromStdString(call);
    // The calls stop at the refused device: no SetVolume follows it.
    QCOMPARE(calls, (QStringList{"Stop", "SetOutputDeviceUid stage"}));
    QTRY_COMPARE(MainWindowFixture::VisibleDialogs().size(), 1);
    QWindow* dialog = MainWindowFixture::VisibleDialogs().front();
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Error Updating Audio Settings"));
    QCOMPARE(dialog->property("text").toString(), QStringLiteral("Audio output device 'stage' is not available."));
    // A refused OK stores nothing: the settings file is not even created.
    QVERIFY(!QFile::exists(QDir(f.dataFolder).filePath(QStringLiteral("general_settings.zarn"))));
}

void TestAudioManager::aWindowThatCannotBeMadeIsADialog()
{
    MainWindowFixture f;
    // Every engine the window makes throws on its device query, so the manager cannot be built.
    f.profile.makeEngine = [](const QString&) -> std::unique_ptr<Interface> {
        return std::make_unique<DeviceFailingEngine>();
    };
    f.Create();
    QVERIFY(QMetaObject::invokeMethod(f.controller.get(), "ShowAudioManager_"));
    // No manager is kept when its window could not be made; a dialog shows the engine's message
    // instead.
    QVERIFY(!f.controller->GetAudioManager());
    QTRY_COMPARE(MainWindowFixture::VisibleDialogs().size(), 1);
    QWindow* dialog = MainWindowFixture::VisibleDialogs().front();
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Error Configuring Audio"));
    QCOMPARE(dialog->property("text").toString(), QStringLiteral("The audio system is not answering."));
}

CORVANE_TEST_CLASS(TestAudioManager)
#include "tst_audio_manager.moc"
