/*
 * Sets up each main-window test in an isolated data folder. The constructor copies the demo show
 * there, registers it in the show store and writes OSC settings on a UDP port found free. This all
 * happens before any controller exists, since Create builds the controller from these files.
 * UseFakeEngine must come before Create, because the profile's factory hands over the single fake
 * it holds. Destroy and the destructor flush deferred deletions so the controller's windows are
 * gone before the next step. The other helpers rewrite show files, post engine events from another
 * thread and find or answer prompt windows.
 */
#include "MainWindowFixture.h"

#include "FreeOscPort.h"

#include "OscSettings.h"
#include "ProcessQmlEngine.h"
#include "zarn_core/EngineEventHub.h"
#include "zarn_core/ShowStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QWindow>

#include <filesystem>
#include <stdexcept>
#include <thread>

MainWindowFixture::MainWindowFixture()
    : qml(ProcessQmlEngine<QQmlApplicationEngine>())
{
    dataFolder = profile.GetDataFolder();
    showFolder = QDir(dataFolder).filePath(QStringLiteral("lanterns"));
    std::filesystem::copy(CORVANE_DEMO_SHOW, showFolder.toStdString(), std::filesystem::copy_options::recursive);
    cmn::ShowRecord record;
    record.id = "lanterns";
    record.folder = "lanterns";
    record.showName = "Lanterns";
    record.customerName = "Hall Theatre";
    // Writes a store holding just this one record, under the show's id.
    cmn::ShowStore::Write(dataFolder.toStdString(), record.id, {record});
    // The port is only known to be free at this moment; the settings file then stores it.
    oscPort = FreeUdpPort();
    WriteOscSettings(true, oscPort);
}

MainWindowFixture::~MainWindowFixture()
{
    Destroy();
    FlushDeletes();
}

TransportFakeEngine* MainWindowFixture::UseFakeEngine()
{
    auto engine = std::make_unique<TransportFakeEngine>();
    // The raw pointer and the shared log are taken before ownership moves into the factory, so the
    // log outlives the engine.
    fake = engine.get();
    log = engine->log;
    // std::function must be copyable, so the unique_ptr is held behind a shared_ptr. The first
    // call moves the engine out, and any later call finds it empty and throws.
    auto pending = std::make_shared<std::unique_ptr<TransportFakeEngine>>(std::move(engine));
    profile.makeEngine = [pending](const QString&) -> std::unique_ptr<Interface> {
        if (!*pending)
            throw std::logic_error("UseFakeEngine makes one engine");
        return std::move(*pending);
    };
    return fake;
}

void MainWindowFixture::Create()
{
    // Builds the controller on the shared QML engine with the profile, whose factory gives the
    // fake or the real engine.
    controller = std::make_unique<zarn::qt::MusicalMainController>(qml, &profile);
}

void MainWindowFixture::Destroy()
{
    controller.reset();
    // `fake` is cleared together with the controller it was handed to.
    fake = nullptr;
    FlushDeletes();
}

QObject* MainWindowFixture::Window() const
{
    // Null without a controller. WindowProperty and ChildProperty dereference this, so they need
    // Create first.
    return controller ? controller->GetQmlObject() : nullptr;
}

QVariant MainWindowFixture::WindowProperty(const char* name) const
{
    return Window()->property(name);
}

QVariant MainWindowFixture::ChildProperty(const char* alias, const char* name) const
{
    // A missing alias, or one that is not an object, gives null here and is reported by name.
    auto* child = Window()->property(alias).value<QObject*>();
    if (!child)
        throw std::runtime_error(std::string("the window has no ") + alias);
    return child->property(name);
}

void MainWindowFixture::WriteGeneralSettings(const QByteArray& ini) const
{
    QFile file(QDir(dataFolder).filePath(QStringLiteral("general_settings.zarn")));
    // A short write counts as failure just like a failed open; WriteOnly replaces the file's whole
    // content.
    if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
        throw std::runtime_error("cannot write the general settings");
}

void MainWindowFixture::WriteOscSettings(bool enabled, int port) const
{
    const QString path = QDir(dataFolder).filePath(QStringLiteral("osc_settings.zarn"));
    std::string why;
    // The writer's reason becomes the exception message.
    if (!zarn::osc::WriteOscSettings(zarn::osc::OscSettings(enabled, port), path.toStdString(), &why))
        throw std::runtime_error(why);
}

int MainWindowFixture::FreeUdpPort()
{
    return ::FreeUdpPort();
}

void MainWindowFixture::PointShowAt(const QString& base) const
{
    // Copies the demo server's credential into the installed show, then rewrites the store record
    // with the server's authHash and the given base URL.
    const QDir demoRoot(QStringLiteral(CORVANE_DEMO_SERVER_ROOT));
    QFile server(demoRoot.filePath(QStringLiteral("server.json")));
    QFile credential(demoRoot.filePath(QStringLiteral("show/credential.json")));
    QFile installed(QDir(showFolder).filePath(QStringLiteral("credential.json")));
    if (!server.open(QIODevice::ReadOnly) || !credential.open(QIODevice::ReadOnly)
        || !installed.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot install the demo server root's credential");
    const QByteArray credentialText = credential.readAll();
    if (installed.write(credentialText) != credentialText.size())
        throw std::runtime_error("cannot install the demo server root's credential");
    cmn::ShowRecord record;
    record.id = "lanterns";
    record.folder = "lanterns";
    record.showName = "Lanterns";
    record.customerName = "Hall Theatre";
    // Invalid JSON or a missing key yields an empty string here, not an error.
    record.authHash =
        QJsonDocument::fromJson(server.readAll()).object().value(QStringLiteral("authHash")).toString().toStdString();
    record.apiBaseUrl = base.toStdString();
    cmn::ShowStore::Write(dataFolder.toStdString(), record.id, {record});
}

void MainWindowFixture::MakeChangeLogNewerMinor() const
{
    // Only the exact text "format":"1.0", without spaces, is recognised and replaced at every
    // occurrence; any other layout throws instead of passing unchanged.
    QFile file(QDir(showFolder).filePath(QStringLiteral("lanterns-1.0.logdata")));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the demo show has no change log");
    QByteArray text = file.readAll();
    file.close();
    const QByteArray format("\"format\":\"1.0\"");
    if (!text.contains(format))
        throw std::runtime_error("the change log's format is not 1.0");
    text.replace(format, QByteArray("\"format\":\"1.9\""));
    // Reopened with Truncate so the file holds exactly the edited text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        throw std::runtime_error("cannot rewrite the change log");
}

void MainWindowFixture::PostFromThread(notify::EngineEvent kind, int value, const std::string& text)
{
    // Capturing the arguments by reference relies on join returning only after the thread has
    // finished with them.
    std::thread([&] { notify::EngineEventHub::Post(kind, value, text); }).join();
}

QList<QWindow*> MainWindowFixture::VisibleDialogs()
{
    QList<QWindow*> dialogs;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // Message dialogs are the windows with an acknowledgement text.
        if (window->isVisible() && window->property("okCheckboxString").isValid())
            dialogs.append(window);
    }
    return dialogs;
}

void MainWindowFixture::FlushDeletes()
{
    // Delivers queued DeferredDelete events for all objects now; otherwise deleteLater leaves them
    // waiting for an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QWindow* PromptUp(const QString& objectName)
{
    // Returns the first visible top-level window with that name.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == objectName && window->isVisible())
            return window;
    }
    return nullptr;
}

PromptAnswerer::PromptAnswerer(QString objectName, bool act)
    : name_(std::move(objectName))
    , act_(act)
{
    // Every 5 ms tick that finds the prompt visible invokes its accept or cancel method and counts
    // one answer. A prompt still up on a later tick is answered again.
    connect(&poll_, &QTimer::timeout, this, [this] {
        if (QWindow* prompt = PromptUp(name_)) {
            ++answers;
            QMetaObject::invokeMethod(prompt, act_ ? "acceptAction" : "cancelAction");
        }
    });
    // Polling starts on construction and lasts as long as the answerer, which owns the timer.
    poll_.start(5);
}
