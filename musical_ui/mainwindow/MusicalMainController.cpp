#include "MusicalMainController.h"

#include "AudioManagerController.h"
#include "MidiManagerController.h"
#include "OutputPathsManagerController.h"

#include "AboutWindowController.h"
#include "AppSettings.h"
#include "ChangelogManagerController.h"
#include "DialogController.h"
#include "EditController.h"
#include "EditModel.h"
#include "EditionNotices.h"
#include "EngineHeadStart.h"
#include "FatalError.h"
#include "Interface.h"
#include "PlayerFactory.h"
#include "ResponsiveMenuController.h"
#include "ServerWait.h"
#include "ScoreViewController.h"
#include "ShowManager.h"
#include "TimelineController.h"
#include "zarn_core/MakeDirectoryIfNeeded.h"
#include "zarn_core/ShowStore.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QSettings>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWindow>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <utility>

namespace zarn::qt {

namespace {

const QUrl kMainWindowUrl(QStringLiteral("qrc:/qt/qml/com/lanternhillstudios/musical_ui/qml/MusicalMain.qml"));

QVariantMap InitialWindowProperties(const zarn::PlayerFactory* profile)
{
    // The edition's logo from the start: the document's own stand-in would be decoded for
    // nothing, and its release would wake the picture cache half a minute later.
    return {{QStringLiteral("showAlbumArtImage"), profile->showAlbumArt},
            {QStringLiteral("showFade"), profile->showFade},
            {QStringLiteral("cornerLogoSource"), QUrl(profile->cornerLogoUrl)}};
}

// The stored default volume, when it is one the engine can take. The general settings read
// an unreadable value as 0, which would silence the show.
std::optional<double> UsableVolume(const QVariant& stored, double loaded)
{
    if (!stored.isValid())
        return loaded; // none stored: the default
    bool isNumber = false;
    const double volume = stored.toString().toDouble(&isNumber);
    if (!isNumber || !std::isfinite(volume) || volume < 0.0)
        return std::nullopt;
    return volume;
}

QString StoredText(const QVariant& stored)
{
    // An INI value with a comma in it reads as a list.
    if (stored.typeId() == QMetaType::QStringList)
        return stored.toStringList().join(QLatin1Char(','));
    return stored.toString();
}

} // namespace

const QUrl& MusicalMainController::WindowUrl()
{
    return kMainWindowUrl;
}

MusicalMainController::MusicalMainController(QQmlApplicationEngine* engine, zarn::PlayerFactory* profile)
    : MusicalMainController(engine, profile, StartEarly(this, profile))
{
}

MusicalMainController::EarlyStart MusicalMainController::StartEarly(MusicalMainController* self,
                                                                    zarn::PlayerFactory* profile)
{
    EarlyStart start;
    start.events = std::make_unique<EngineEventDispatcher>(
        [self](int id, int value, const QString& text) { self->HandleEngineEvent(id, value, text); },
        // The playhead, the volume during a fade and the MIDI activity blink come tens of
        // times a second: a stalled window needs only the latest.
        std::vector<int>{13, 21, 18});
    // Registered before the engine starts: its first notices tell the window the song it
    // stands on. They reach this controller only through the event loop, once it is made.
    // The engine's threads reach only the dispatcher, never this controller.
    notify::EventObserver& observer = *start.events->Observer();
    observer.SetCallbackFunc(&MusicalMainController::EngineEventCallback, start.events.get());
    observer.RegisterPageNum(12);
    observer.RegisterPlayhead(13);
    observer.RegisterPlaybackStarted(0);
    observer.RegisterPlaybackStopped(1);
    observer.RegisterPlaybackPaused(2);
    observer.RegisterPlaybackFading(3);
    observer.RegisterKey(5);
    observer.RegisterTempo(6);
    observer.RegisterMeter(7);
    observer.RegisterTransposition(8);
    observer.RegisterTempoScale(9);
    observer.RegisterVampOn(19);
    observer.RegisterVampOff(20);
    observer.RegisterBarBeat(10);
    observer.RegisterSongTitle(14);
    observer.RegisterSongLoaded(15);
    observer.RegisterStatusFlowControl(4);
    observer.RegisterMidiNotification(18);
    observer.RegisterLearnedMIDICommand(16);
    observer.RegisterMIDICommandCanceled(17);
    observer.RegisterStatusVolume(21);
    observer.RegisterMarker(11);

    // The callback as the show load makes it, on the server's port before the stored
    // settings are read (they are read after the show load).
    std::shared_ptr<ZarnPlayerOscCallback> oscCallback;
    if (profile->enableOsc)
        oscCallback = profile->CreateOscCallback(osc::OscSettings{}.oscListenPort);
    start.engine = EngineHeadStart::Begin(*profile, std::move(oscCallback));
    return start;
}

MusicalMainController::MusicalMainController(QQmlApplicationEngine* engine, zarn::PlayerFactory* profile,
                                             EarlyStart start)
    : QmlController(engine, kMainWindowUrl, nullptr, true, InitialWindowProperties(profile))
    , profile_(profile)
    , banner_(GetQmlObject())
    , focus_(qobject_cast<QWindow*>(GetQmlObject()))
    , oscInbox_(std::make_unique<OscCueInbox>(
          [this](const CL::Osc& osc, std::uint32_t delay) { onEnqueueOscCommand(osc, delay); }))
    , oscServer_(MakeOscServerControl())
    , fades_([this](bool gotoNextSong, uint64_t fade) { emit FadeComplete(gotoNextSong, fade); })
    , events_(std::move(start.events))
    , headStart_(std::move(start.engine))
{
    // The performance notice comes first and stays until it is acknowledged: what the show
    // load and the settings raise before it waits behind it.
    if (profile_->showPerformanceNotice)
        dialogs_.Defer();
    // One thing on screen at a time, in the order it came: a message waits behind a wait's
    // question, and a window a wait raised waits behind a message.
    dialogs_.SetOthersUp([this] { return waitWindows_.AnyUp(); });
    dialogs_.SetBeforeNext([this] { waitWindows_.Retry(); });
    waitWindows_.SetMessageUp([this] { return dialogs_.OnScreen(); });
    connect(&waitWindows_, &WaitWindows::AnyUpChanged, this, [this](bool up) {
        if (!up)
            dialogs_.Poke();
    });
    connect(&dialogs_, &DialogQueue::LineMoved, &waitWindows_, &WaitWindows::Retry, Qt::QueuedConnection);

    SetWindowProperty("showMixer", profile_->showMixer);
    SetWindowProperty("showScore", profile_->showScore);
    LoadShow_();
    CreateMenu();

    ready_.exchange(true);
    ConnectSignals();
    // The server starts once, here, on the stored settings: the show load left it out. A
    // settings file that did not read whole leaves the show opening all the same, and says so.
    if (const std::string problem = oscServer_->ReadSettings(GetOscSettingsPath().toUtf8().toStdString());
        !problem.empty())
        onError(problem, "OSC Settings Not Read");
    RestartOscServer();
    SetWindowProperty("oscEnable", profile_->enableOsc);
    ConnectOscCallback();
    ApplyGeneralSettings();
    ShowEditionNotices();
    dialogs_.Release();
}

MusicalMainController::~MusicalMainController()
{
    // Nothing on an engine thread may reach this controller from here on.
    events_->StopObserving();
    fades_.Revoke();
    oscServer_->Stop();
    // Its window's closing reaches nobody from here on.
    if (changelogManager_)
        disconnect(changelogManager_.get(), nullptr, this, nullptr);
    changelogManager_.reset();
    if (player_) {
        try {
            if (!player_->IsStopped())
                player_->Stop();
        } catch (const std::exception& e) {
            std::cerr << "Stopping the engine failed: " << e.what() << std::endl;
        }
    }
    // The callback and the engine hold each other: this lets both go.
    ReleaseOscCallback();
    // The fields go in reverse order of declaration: the edit controller before the
    // timeline controller it refers to, the current dialog last, then the window.
}

// --- show load ---

void MusicalMainController::LoadShow_()
{
    QObject* window = qmlObject_;
    if (!window)
        throw std::runtime_error("The main window could not be loaded.");

    oscServer_->Stop();
    if (showManager_)
        showManager_->Shutdown();
    SetWindowProperty("visible", true);

    const std::string dataFolder = profile_->GetDataFolder().toStdString();
    zarn::MakeDirectoryIfNeeded(dataFolder);
    showStore_ = std::make_shared<cmn::ShowStore>(dataFolder);
    const cmn::ShowRecord record = showStore_->CurrentShowRecord();
    dataFolder_ = dataFolder;
    showFolder_ = (std::filesystem::path(dataFolder) / record.folder).string();
    showName_ = QString::fromStdString(record.showName);

    TearDownShow();

    // The OSC settings stay as they are: a server the operator switched off stays off
    // whichever show is loaded.
    // The engine started beside the window's making is this show's, unless the show changed.
    const std::unique_ptr<EngineHeadStart> headStart = std::move(headStart_);
    if (headStart && headStart->ShowFolder() == showFolder_) {
        oscCallback_ = headStart->OscCallback();
        ConnectOscCallback();
        player_ = std::shared_ptr<Interface>(headStart->Take());
    } else {
        MakeOscCallback();
        player_ = std::shared_ptr<Interface>(
            profile_->CreateAudioInterface(QString::fromStdString(showFolder_), oscCallback_));
    }
    showManager_ = std::make_shared<zarn::ShowManager>(player_);
    if (oscCallback_)
        oscCallback_->SetPlayer(player_);
    editModel_ = std::make_shared<EditModel>(showManager_, profile_->enableOsc);

    auto* timeline = window->property("timelineControl").value<QObject*>();
    auto* editPanel = qobject_cast<QQuickItem*>(window->property("editPanelControl").value<QObject*>());
    if (!timeline || !editPanel)
        throw std::runtime_error("The main window has no timeline or no edit panel.");
    timelineController_ = std::make_unique<TimelineController>(timeline, engine_, player_, showManager_,
                                                               editModel_, profile_->showAudioFadeRegion,
                                                               profile_->enableOsc);
    // A song whose bars cannot be shown is reported here; the previous song's timeline stays.
    // A show played through such songs says so in one message, not one per song.
    connect(timelineController_.get(), &QmlController::error, this, [this](std::string message, std::string title) {
        ShowDialog(std::move(message), std::move(title), DialogController::Error, QStringLiteral("timeline"));
    });
    // A click seeks: the cues held for the old position are no longer due.
    connect(timelineController_.get(), &TimelineController::timelineClicked, this,
            &MusicalMainController::onClearOscQueue);

    editController_ = std::make_unique<EditController>(engine_, showManager_, editModel_, player_, editPanel,
                                                       *timelineController_, profile_->enableOsc);
    connect(editController_.get(), &QmlController::information, this, &MusicalMainController::onInformation);
    connect(editController_.get(), &QmlController::error, this, [this](std::string message, std::string title) {
        ShowDialog(std::move(message), std::move(title), DialogController::Error, QStringLiteral("edit panel"));
    });
    ConnectEditRelays();

    // A score that cannot be read is reported and the show still loads.
    scoreView_ = std::make_unique<ScoreViewController>(window->property("scoreControl").value<QObject*>(),
                                                       player_, showStore_, engine_);
    connect(scoreView_.get(), &QmlController::error, this, &MusicalMainController::onError);
    scoreView_->LoadScorePages();

    SetWindowProperty("title", profile_->displayName + QStringLiteral(" - ") + showName_ + QStringLiteral(" - ")
                                   + QString::fromStdString(record.customerName));
    CheckChangeLogReadOnly();
    // While the controller is being made the server waits for the stored settings, read
    // after the show load; starting it here first could fail on a port they do not use.
    if (ready_.load())
        RestartOscServer();
    LoadAlbumArt();
    ConnectSignals();
}

void MusicalMainController::TearDownShow()
{
    // The tools hold the engine and the edit controller that are about to go.
    tools_.DeleteAll();
    oscManager_.reset();
    mixerController_.reset();
    outputPaths_.reset();
    if (editController_) {
        disconnect(this, nullptr, editController_.get(), nullptr);
        disconnect(editController_.get(), nullptr, this, nullptr);
        editController_.reset();
    }
    timelineController_.reset();
    scoreView_.reset();
    editModel_.reset();
    // A window that still holds the show manager (the MIDI Manager) finds no engine from here on.
    if (showManager_)
        showManager_->ReleasePlayer();
    showManager_.reset();
    ReleaseOscCallback();
    if (player_)
        player_->Shutdown();
    player_.reset();
}

void MusicalMainController::CheckChangeLogReadOnly()
{
    bool readOnly = false;
    try {
        const CL::Editor* editor = player_ ? player_->GetChangeLogEditor() : nullptr;
        readOnly = editor && editor->ChangelogIsReadOnly();
    } catch (...) {
        // Not knowing is no reason to stop the show: the editor reports a refused edit itself.
    }
    if (!readOnly)
        return;
    const std::string name = profile_->displayName.toStdString();
    onError("This show's data needs a newer version of " + name
                + ". You can still play the music, but the show cannot be edited until you upgrade " + name
                + " to its latest version.",
            "Upgrade to Edit");
}

void MusicalMainController::LoadAlbumArt()
{
    if (!profile_->showAlbumArt || !showStore_)
        return;
    const QString path = QString::fromStdString(showStore_->DataFolder().string()) + QLatin1Char('/')
                         + QDir(QString::fromStdString(showStore_->CurrentShowRecord().folder))
                               .filePath(QStringLiteral("AlbumArtwork.jpg"));
    if (QFileInfo::exists(path)) {
        SetWindowProperty("albumArtImageUrl", QUrl::fromLocalFile(path));
        return;
    }
    qDebug() << "Artwork file not found at:" << path;
    SetWindowProperty("albumArtImageUrl", QUrl());
    SetWindowProperty("showAlbumArtImage", false);
}

// --- construction steps after the show load ---

void MusicalMainController::ConnectSignals()
{
    QObject* window = qmlObject_;
    if (!ready_.load() || !window)
        return;
    const auto unique = Qt::UniqueConnection;
    connect(window, SIGNAL(play()), this, SLOT(Play_()), unique);
    connect(window, SIGNAL(stop()), this, SLOT(Stop_()), unique);
    connect(window, SIGNAL(pause()), this, SLOT(PauseToggle_()), unique);
    connect(window, SIGNAL(fade(int)), this, SLOT(Fade_(int)), unique);
    connect(window, SIGNAL(continueFlow()), this, SLOT(ContinueFlow_()), unique);
    connect(window, SIGNAL(nextSong()), this, SLOT(NextSong_()), unique);
    connect(window, SIGNAL(prevSong()), this, SLOT(PrevSong_()), unique);
    connect(window, SIGNAL(jumpToBar(QString)), this, SLOT(JumpToBar_(QString)), unique);
    connect(window, SIGNAL(changelogManagerOpened()), this, SLOT(ShowChangelogManager_()), unique);
    connect(window, SIGNAL(outputPathsOpened()), this, SLOT(ShowOutputPaths_()), unique);
    connect(this, SIGNAL(PlayStarted()), window, SIGNAL(playStarted()), unique);
    connect(this, SIGNAL(Stopped()), window, SIGNAL(stopped()), unique);
    connect(this, SIGNAL(Paused()), window, SIGNAL(paused()), unique);
    connect(this, SIGNAL(Fading()), window, SIGNAL(fading()), unique);
    connect(this, SIGNAL(JumpToBarResult(bool)), window, SIGNAL(jumpToBarResult(bool)), unique);
    // Emitted on the engine's thread by a fade completion: it arrives queued.
    connect(this, &MusicalMainController::FadeComplete, this, &MusicalMainController::FadeComplete_, unique);
    if (auto* editBar = window->findChild<QObject*>(QStringLiteral("editBar"))) {
        connect(editBar, SIGNAL(saveButton()), this, SLOT(onSaveButton()), unique);
        connect(editBar, SIGNAL(shareButton()), this, SLOT(onSaveAndUploadButton()), unique);
    }
    // The window refuses every close itself; the launcher decides what follows.
    connect(window, SIGNAL(closing(QQuickCloseEvent*)), this, SLOT(WindowClosing_()), unique);
    ConnectToolSignals(window);
    ConnectMenu();
}

QString MusicalMainController::GetGeneralSettingsPath() const
{
    return QDir(QString::fromStdString(dataFolder_)).filePath(QStringLiteral("general_settings.zarn"));
}

void MusicalMainController::ApplyGeneralSettings()
{
    try {
        const QString path = GetGeneralSettingsPath();
        auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        const QVariant storedVolume = settings->value(QStringLiteral("defaultVolume"));
        generalSettings_ = std::make_shared<zarn::AppSettings>(std::move(settings));
        if (!QFileInfo::exists(path) || !player_)
            return;
        generalSettings_->Load();
        player_->SetOutputDeviceUid(generalSettings_->GetDefaultOutputDeviceString().toStdString());
        const std::optional<double> volume = UsableVolume(storedVolume, generalSettings_->GetDefaultVolume());
        if (!volume) {
            onError("The stored default volume \"" + StoredText(storedVolume).toStdString()
                        + "\" is not a number of 0 or more, so the volume was left as it was.",
                    "Error Setting Audio");
            return;
        }
        player_->SetVolume(*volume, 1);
    } catch (const std::exception& e) {
        onError(e.what(), "Error Setting Audio");
    }
}

void MusicalMainController::ShowEditionNotices()
{
    // With both, only the performance notice stays: it replaces the rehearsal notice. Alone,
    // the rehearsal notice comes after what the show load raised, as any other message.
    const auto rehearsal = [&] {
        return EditionNotices::Rehearsal(*profile_, qmlObject_.data(), engine_, generalSettings_);
    };
    if (profile_->showRehearsalNotice) {
        if (profile_->showPerformanceNotice)
            dialogs_.ShowNow(rehearsal);
        else
            dialogs_.Show(rehearsal);
    }
    if (profile_->showPerformanceNotice) {
        dialogs_.ShowNow(
            [&] { return EditionNotices::Performance(*profile_, qmlObject_.data(), engine_, generalSettings_); });
    }
}

bool MusicalMainController::HasUnsavedChanges() const
{
    return editController_ && editModel_ && editModel_->needsSave;
}

void MusicalMainController::ReloadCurrentSong()
{
    if (!showManager_)
        return;
    if (const std::shared_ptr<Interface> player = showManager_->GetPlayer())
        player->LoadSong(showManager_->GetCurrentSongNumber());
}

void MusicalMainController::ReleaseWhenHidden(QmlController* controller, std::function<void()> release)
{
    auto* window = controller ? qobject_cast<QWindow*>(controller->GetQmlObject()) : nullptr;
    if (!window)
        return;
    const QPointer<QWindow> watched(window);
    connect(window, &QWindow::visibleChanged, controller, [this, watched, release](bool visible) {
        if (visible)
            return;
        QMetaObject::invokeMethod(
            this,
            [watched, release] {
                if (!watched || !watched->isVisible())
                    release();
            },
            Qt::QueuedConnection);
    });
}

// --- closing ---

void MusicalMainController::WindowClosing_()
{
    // While the server is waited for, the loop takes the window's input, a close too. It is
    // answered at once: the operator may stop waiting and close, or go on working.
    if (serverWait_) {
        AskToStopWaiting();
        return;
    }
    // A flow runs, or a message or question is held back for the operator's keys or waits in
    // line: the operator has turned to the program, so each comes now, even over a field, and
    // the close follows once every one has been answered. A flow still running says its
    // outcome first.
    if (saving_ || closeHeld_ || dialogs_.Pending() || waitWindows_.Held() > 0) {
        HoldClose();
        return;
    }
    emit Closing();
}

void MusicalMainController::HoldClose()
{
    closeHeld_ = true;
    waitWindows_.SetKeysFreed(true);
    if (!saving_)
        CloseAfterMessage();
}

void MusicalMainController::DropHeldClose()
{
    if (!closeHeld_)
        return;
    closeHeld_ = false;
    QObject::disconnect(closeOnHidden_);
    QObject::disconnect(closeOnDestroyed_);
    QObject::disconnect(closeOnLine_);
    waitWindows_.SetKeysFreed(false);
}

void MusicalMainController::AskToStopWaiting()
{
    if (closePrompt_ && closePrompt_->IsUp())
        return;
    const char* what = "";
    switch (serverTask_) {
    case ServerTask::Share: what = "sharing the edits"; break;
    case ServerTask::LatestLog: what = "downloading the latest log"; break;
    case ServerTask::PastLogList: what = "listing the shared logs"; break;
    case ServerTask::PastLogFetch: what = "downloading a shared log"; break;
    }
    closePrompt_ = std::make_unique<TwoAnswerPrompt>(
        qmlObject_.data(), engine_,
        TwoAnswerPrompt::Texts{QStringLiteral("Waiting for the Server"), QStringLiteral("Corvane Is Still Working:"),
                               QStringLiteral("Corvane is waiting for the server to finish %1. Stop waiting to close "
                                              "now, or keep waiting and go on working.")
                                   .arg(QLatin1String(what)),
                               QStringLiteral("Stop Waiting and Close"), QStringLiteral("Keep Waiting")},
        QStringLiteral("closeWhileWaitingPrompt"), false);
    waitWindows_.Show(closePrompt_->Window(), WaitWindows::Came::Asked);
    connect(closePrompt_.get(), &TwoAnswerPrompt::Answered, this, [this](bool stop) {
        // Out of the prompt's own signal: the prompt goes with the answer.
        QMetaObject::invokeMethod(
            this,
            [this, stop] {
                closePrompt_.reset();
                if (!stop) {
                    // Kept waiting: the operator goes on working, and a close held from before
                    // this one goes too.
                    DropHeldClose();
                    return;
                }
                // As at rest once the request has ended: the launcher asks about what is unsaved.
                if (serverWait_) {
                    closeHeld_ = true;
                    waitWindows_.SetKeysFreed(true);
                    serverWait_->Cancel();
                } else {
                    HoldClose();
                }
            },
            Qt::QueuedConnection);
    });
}

void MusicalMainController::CloseAfterMessage()
{
    QObject::disconnect(closeOnHidden_);
    QObject::disconnect(closeOnDestroyed_);
    QObject::disconnect(closeOnLine_);
    if (!dialogs_.Unread()) {
        // Out of the dialog's own signal, and out of the save that ended.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!closeHeld_ || saving_)
                    return;
                if (dialogs_.Unread()) {
                    CloseAfterMessage();
                    return;
                }
                closeHeld_ = false;
                // Should the launcher's question about unsaved edits be cancelled, the run goes
                // on as before the close.
                waitWindows_.SetKeysFreed(false);
                emit Closing();
            },
            Qt::QueuedConnection);
        return;
    }
    // Looked at again once the message on screen has gone or the line has moved: the next one
    // may be held back for the operator's keys, or wait in line. From the event loop, once the
    // line has made its own step.
    const auto again = [this] {
        QObject::disconnect(closeOnHidden_);
        QObject::disconnect(closeOnDestroyed_);
        QObject::disconnect(closeOnLine_);
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (closeHeld_ && !saving_)
                    CloseAfterMessage();
            },
            Qt::QueuedConnection);
    };
    closeOnLine_ = connect(&dialogs_, &DialogQueue::LineMoved, this, again);
    DialogController* dialog = dialogs_.Current();
    if (auto* message = qobject_cast<QWindow*>(dialog ? dialog->GetQmlObject() : nullptr)) {
        closeOnHidden_ = connect(message, &QWindow::visibleChanged, this, [again](bool visible) {
            if (!visible)
                again();
        });
        closeOnDestroyed_ = connect(message, &QObject::destroyed, this, again);
    }
}

// --- dialogs ---

void MusicalMainController::ShowDialog(std::string message, std::string title, int type, const QString& source)
{
    // How a wait on the server ended comes unasked, maybe over a playing show, maybe while the
    // operator types into another window: it waits for the keys to be free, and the
    // transport's keys pass through it.
    // Only the flow's own outcome: what comes while it waits or asks is the operator's own act
    // (a manager's error) or the engine's, and shows as at rest.
    const bool fromWait = waitedInFlow_ && flowLoops_ == 0;
    // The window the flow started from, as it is now: an outcome that waits in line is made
    // after its flow has ended, and must still come once the keys are back there.
    const QPointer<QWindow> origin = fromWait ? waitWindows_.Origin() : nullptr;
    const QString said = QString::fromStdString(message);
    const QString heading = QString::fromStdString(title);
    const QString kind = source.isEmpty() ? QString() : source + QLatin1Char('\n') + heading;
    dialogs_.Show([this, message = std::move(message), title = std::move(title), type, fromWait, origin] {
        auto dialog = std::make_unique<DialogController>(
            message, title, type, qmlObject_.data(), engine_,
            fromWait ? DialogController::Shown::ByHolder : DialogController::Shown::Now);
        if (fromWait)
            waitWindows_.Show(dialog->GetQmlObject(), WaitWindows::Came::Unasked, origin);
        return dialog;
    }, heading, said, kind);
}

void MusicalMainController::onError(std::string message, std::string title)
{
    ShowDialog(std::move(message), std::move(title), DialogController::Error);
}

void MusicalMainController::onInformation(std::string message, std::string title)
{
    ShowDialog(std::move(message), std::move(title), DialogController::Information);
}

// --- engine notifications ---

void MusicalMainController::EngineEventCallback(int id, int value, const char* text, void* context)
{
    static_cast<EngineEventDispatcher*>(context)->Post(id, value, text);
}

void MusicalMainController::OnEngineEvent(int id, int value, const char* text)
{
    events_->Post(id, value, text);
}

template <class Work>
void MusicalMainController::ReportingChildFailure(Work&& work)
{
    try {
        std::forward<Work>(work)();
    } catch (const std::exception& e) {
        // Playback goes on; the same failure on every later notification is shown once.
        const std::string text = e.what();
        std::cerr << "Display Error: " << text << std::endl;
        if (reportedDisplayErrors_.insert(text).second)
            onError(text, "Display Error");
    }
}

void MusicalMainController::HandleEngineEvent(int id, int value, QString text)
{
    if (!qmlObject_)
        return;
    switch (id) {
    case 0:
        // Whatever started the show (a MIDI command too), the operator goes on working.
        DropHeldClose();
        emit PlayStarted();
        SendHeldCuesIfPlaying();
        break;
    case 1:
        emit Stopped();
        break;
    case 2:
        emit Paused();
        break;
    case 3:
        emit Fading();
        break;
    case 12:
        if (scoreView_)
            scoreView_->SetCurrentPage(value);
        break;
    case 11:
        if (editController_)
            ReportingChildFailure([&] { editController_->OnMarkerPassed(value); });
        break;
    case 13:
        if (timelineController_)
            ReportingChildFailure([&] { timelineController_->SetPlayhead(value); });
        break;
    case 15:
        HandleSongLoaded(text);
        break;
    case 16:
        emit MidiLearned((value >> 16) & 0xFF, (value >> 8) & 0xF0, (value >> 8) & 0x0F, value & 0xFF);
        break;
    case 17:
        emit MidiUnlearned(value);
        break;
    case 18:
        ShowMidiNotice();
        break;
    case 19:
        SetContinueHighlight(true);
        break;
    case 20:
        SetContinueHighlight(false);
        break;
    default:
        // The banner's values; any other id is no notification at all.
        banner_.Write(id, value, text);
        break;
    }
}

void MusicalMainController::HandleSongLoaded(const QString& songNumber)
{
    const std::string song = songNumber.toStdString();
    if (timelineController_)
        ReportingChildFailure([&] { timelineController_->OnSongLoaded(song); });
    if (editController_)
        ReportingChildFailure([&] { editController_->OnSongLoaded(song); });
    if (!profile_->showMixer)
        return;
    if (auto* mixerItem = qmlObject_->property("mixerControl").value<QObject*>()) {
        ReportingChildFailure([&] {
            mixerController_ = profile_->CreateMixerController(mixerItem, engine_, player_, generalSettings_);
        });
    }
}

void MusicalMainController::LoadLogFile(const std::string& fileName)
{
    showManager_->SetChangelogFilename(fileName);
    // The song stays where it is: the views take the new log's events as after a song load,
    // without the engine's song load, which would stop and rewind a playing show.
    const QString song = QString::fromStdString(showManager_->GetCurrentSongNumber());
    if (timelineController_)
        ReportingChildFailure([&] { timelineController_->OnSongLoaded(song.toStdString()); });
    if (editController_)
        ReportingChildFailure([&] { editController_->OnSongLoaded(song.toStdString()); });
    emit SignalAttaccaUpdate();
}

void MusicalMainController::SetContinueHighlight(bool highlight)
{
    banner_.SetContinueHighlight(highlight);
}

void MusicalMainController::ShowMidiNotice()
{
    banner_.Flash("highlightMidiNotice");
}

void MusicalMainController::ShowOscNotice()
{
    banner_.Flash("highlightOscNotice");
}

void MusicalMainController::ShowOscOutgoingNotice()
{
    banner_.Flash("highlightOscOutgoingNotice");
}

void MusicalMainController::SetWindowProperty(const char* name, const QVariant& value)
{
    if (qmlObject_)
        qmlObject_->setProperty(name, value);
}

// --- transport, fades, seeks and zoom ---
// Reached from the window's signals and queued calls: whatever they throw ends the run
// through the guard instead of unwinding into QML or the event loop. Without an engine they
// do nothing.

template <class Work>
void MusicalMainController::WithPlayer(Work&& work)
{
    FatalError::Guard([&] {
        if (player_)
            work(*player_);
    });
}

template <class Work>
void MusicalMainController::WithShowPlayer(Work&& work)
{
    FatalError::Guard([&] {
        if (const std::shared_ptr<Interface> player = showManager_ ? showManager_->GetPlayer() : nullptr)
            work(*player);
    });
}

void MusicalMainController::Play_()
{
    WithPlayer([this](Interface& player) {
        player.Play();
        PlayQueuedOscEvents();
    });
}

void MusicalMainController::Stop_()
{
    WithPlayer([](Interface& player) { player.Stop(); });
}

void MusicalMainController::ContinuePlay_()
{
    WithPlayer([this](Interface& player) {
        player.Continue();
        PlayQueuedOscEvents();
    });
}

void MusicalMainController::ContinueFlow_()
{
    WithPlayer([this](Interface& player) {
        player.FlowControlExit();
        PlayQueuedOscEvents();
    });
}

void MusicalMainController::PauseToggle_(bool fadeCompleted)
{
    // One control pauses a running or faded show and starts a paused or stopped one.
    WithPlayer([this, fadeCompleted](Interface& player) {
        if (!player.GetIsPaused() && (player.GetIsPlaying() || player.GetIsFaded())) {
            player.Pause(fadeCompleted);
        } else {
            player.Play();
            PlayQueuedOscEvents();
        }
    });
}

void MusicalMainController::PauseToggle_()
{
    PauseToggle_(false);
}

void MusicalMainController::PauseToggleSlot_()
{
    PauseToggle_(false);
}

void MusicalMainController::NextSong_()
{
    // The cues held at the old position are not due at the new one.
    onClearOscQueue();
    WithPlayer([](Interface& player) { player.NextSong(); });
}

void MusicalMainController::PrevSong_()
{
    onClearOscQueue();
    WithPlayer([](Interface& player) { player.PrevSong(); });
}

void MusicalMainController::Fade_(int fadeTimeMs)
{
    WithPlayer([&](Interface& player) {
        if (player.GetIsPlaying())
            player.Fade(fades_.FadeAndNext(), FadeCompletions::Seconds(fadeTimeMs));
    });
}

void MusicalMainController::FadeTo_(int fadeTimeMs, double targetVolumerPercent)
{
    WithPlayer([&](Interface& player) {
        player.FadeTo(fades_.FadeToLevel(), FadeCompletions::Seconds(fadeTimeMs),
                      static_cast<float>(targetVolumerPercent));
    });
}

void MusicalMainController::FadeToStop_(int fadeTimeMs)
{
    WithPlayer([&](Interface& player) {
        if (player.GetIsPlaying())
            player.Fade(fades_.FadeAndStop(player_), FadeCompletions::Seconds(fadeTimeMs));
    });
}

void MusicalMainController::FadeComplete_(bool gotoNextSong, quint64 fade)
{
    // Queued from the engine's thread: a fade started since (on this thread) is the one in
    // force, and this older fade's end must neither move on nor cancel it.
    if (!fades_.IsLatest(fade))
        return;
    WithPlayer([gotoNextSong](Interface& player) {
        if (player.GetIsFaded() && gotoNextSong)
            player.NextSong();
        player.CancelFade();
    });
}

void MusicalMainController::JumpToBar_(QString barNum)
{
    onClearOscQueue();
    // Without an engine the prompt gets no answer at all.
    WithPlayer([&](Interface& player) { emit JumpToBarResult(player.SeekToBar(barNum.toStdString())); });
}

void MusicalMainController::JumpToBarStartRequested()
{
    if (qmlObject_)
        QMetaObject::invokeMethod(qmlObject_, "startJumpToBar", Qt::AutoConnection);
}

void MusicalMainController::SeekNextMarkerRequested_()
{
    WithShowPlayer([](Interface& player) { player.SeekRight(); });
}

void MusicalMainController::SeekPrevMarkerRequested_()
{
    WithShowPlayer([](Interface& player) { player.SeekLeft(); });
}

void MusicalMainController::SeekNextBarRequested_()
{
    WithShowPlayer([](Interface& player) { player.SeekToNextMeasure(); });
}

void MusicalMainController::SeekPrevBarRequested_()
{
    WithShowPlayer([](Interface& player) { player.SeekToPreviousMeasure(); });
}

void MusicalMainController::ZoomInRequested_()
{
    InvokeOnTimeline("zoomin");
}

void MusicalMainController::ZoomOutRequested_()
{
    InvokeOnTimeline("zoomout");
}

void MusicalMainController::InvokeOnTimeline(const char* function)
{
    // Read afresh: the timeline item is the window's, not this controller's.
    if (!qmlObject_)
        return;
    if (auto* timeline = qmlObject_->property("timelineControl").value<QObject*>())
        QMetaObject::invokeMethod(timeline, function, Q_ARG(QVariant, QVariant(0.6)),
                                  Q_ARG(QVariant, QVariant(true)));
}

} // namespace zarn::qt
