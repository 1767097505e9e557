#pragma once

#include "DialogQueue.h"
#include "EngineEventDispatcher.h"
#include "EngineHeadStart.h"
#include "EventInfoItem.h"
#include "EventToolSet.h"
#include "FadeCompletions.h"
#include "IntAliases.h"
#include "MainWindowFocus.h"
#include "MarkerInfoItem.h"
#include "OscCueInbox.h"
#include "OscCueQueue.h"
#include "OscManagerController.h"
#include "OscServerControl.h"
#include "OscSettings.h"
#include "OutputPathMetaTypes.h"
#include "QmlController.h"
#include "StatusBannerWriter.h"
#include "TwoAnswerPrompt.h"
#include "WaitWindows.h"
#include "ZarnPlayerOscCallback.h"
#include "zarn_core/NetworkPath.h"
#include "zarn_core/Osc.h"
#include "zarn_core/ZARNVersion.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

class Interface;
class QQmlApplicationEngine;

namespace cmn {
class ShowStore;
class ZarnEvent;
} // namespace cmn

namespace zarn {
class AppSettings;
class PlayerFactory;
class ShowManager;
} // namespace zarn

namespace zarn::osc {
class OscServer;
}

namespace zarn::networking {
class ServerWait;
}

namespace zarn::qt {

class AboutWindowController;
class AudioManagerController;
class MidiManagerController;
class ChangelogManagerController;
class DialogController;
class EditController;
class EditModel;
class ResponsiveMenuController;
class EditToolController;
class ScoreViewController;
class OutputPathsManagerController;
class TimelineController;

// The back end of the main window (MusicalMain.qml) and the hub of a running show. It loads
// the window, moves the engine's notifications onto it, loads the show (engine, show
// manager, edit model, timeline and edit panel controllers, title, album art), drives the
// transport and the fades, applies the general settings and shows the edition's notice. It
// owns every child controller and the one message dialog of the window.
//
// GUI thread only, except OnEngineEvent and EngineEventCallback, which the engine's threads
// call, and the fade completions, which run where the engine runs them.
class MusicalMainController : public QmlController
{
    Q_OBJECT

public:
    // Throws what the show load throws; the window and whatever was built go with it.
    MusicalMainController(QQmlApplicationEngine* engine, zarn::PlayerFactory* profile);
    ~MusicalMainController() override;

    // The document of the main window.
    static const QUrl& WindowUrl();

    void LoadShow_();
    void LoadAlbumArt();
    void CheckChangeLogReadOnly();
    // True when the show's edit model has edits that were not saved.
    bool HasUnsavedChanges() const;
    // Types: 0 error, 1 warning, 2 information. `source` names the part of the window that
    // reports it: messages of one source and title come as one (DialogQueue::Show's kind), so a
    // failure repeated song after song is one message naming each song.
    void ShowDialog(std::string message, std::string title, int type, const QString& source = {});
    void ConnectSignals();
    void ReloadCurrentSong();
    QString GetGeneralSettingsPath() const;

    // The observer's callback; `context` is the dispatcher it was registered with.
    static void EngineEventCallback(int id, int value, const char* text, void* context);
    // Any thread: the notification is handled later on the GUI thread.
    void OnEngineEvent(int id, int value, const char* text);
    void HandleEngineEvent(int id, int value, QString text);
    void SetContinueHighlight(bool highlight);
    void ShowMidiNotice();
    void ShowOscNotice();
    void ShowOscOutgoingNotice();

    // The OSC server on the current settings; a failure shows "OSC Server Error". Does
    // nothing in an edition without OSC.
    void RestartOscServer();
    void ConnectOscCallback();
    // The data folder, which also holds the settings files.
    QString GetSettingsFolder() const;
    QString GetOscSettingsPath() const;

    // How long a share waits for the show server to make progress before it gives up, each
    // request on its own: kShareTimeout unless set otherwise (a test of a silent server need
    // not wait out the operator's fifteen seconds).
    static constexpr std::chrono::milliseconds kShareTimeout{15000};
    void SetShareTimeout(std::chrono::milliseconds timeout) { shareTimeout_ = timeout; }
    // The most one wait on the server may take (a whole share, its listing and upload
    // together; a fetch of the newest log; the Event Log Manager's listing or download),
    // however steadily the server trickles its bytes: kServerTimeLimit unless set otherwise.
    static constexpr std::chrono::milliseconds kServerTimeLimit{60000};
    void SetServerTimeLimit(std::chrono::milliseconds limit) { serverTimeLimit_ = limit; }
    // The wait on the server that runs now, for the tests; null when none does.
    const zarn::networking::ServerWait* GetServerWait() const { return serverWait_; }

    // For the tests.
    DialogController* GetCurrentDialog() const { return dialogs_.Current(); }
    // The windows a wait on the server raised, up or held back until the keys are free.
    const WaitWindows& GetWaitWindows() const { return waitWindows_; }
    std::size_t GetWaitingDialogCount() const { return dialogs_.Waiting(); }
    TimelineController* GetTimelineController() const { return timelineController_.get(); }
    EditController* GetEditController() const { return editController_.get(); }
    QObject* GetMixerController() const { return mixerController_.get(); }
    const std::shared_ptr<Interface>& GetEngine() const { return player_; }
    ResponsiveMenuController* GetMenuController() const { return menuController_.get(); }
    AboutWindowController* GetAboutWindowController() const { return aboutWindow_.get(); }
    ScoreViewController* GetScoreViewController() const { return scoreView_.get(); }

    // The open event tool of a kind letter; null when none is.
    EditToolController* GetEventTool(char kind) const { return tools_.Tool(kind); }
    EventToolSet& GetEventTools() { return tools_; }

    static constexpr const char* kClickToolNoticeKey = "ClickToolNotification";

    const OscCueQueue& GetOscCueQueue() const { return oscCues_; }
    const osc::OscSettings& GetOscSettings() const;
    osc::OscServer* GetOscServer() const;
    const std::shared_ptr<ZarnPlayerOscCallback>& GetOscCallback() const { return oscCallback_; }
    // The OSC settings window's controller while its window is up; null before the menu opens
    // it, once the window is hidden (closed, cancelled, or after an accepted OK) and after a
    // show load.
    OscManagerController* GetOscManager() const { return oscManager_.get(); }
    // The MIDI and audio set-up windows' controllers while their windows are up; null before
    // the menu opens them and once their windows are hidden.
    MidiManagerController* GetMidiManager() const { return midiManager_.get(); }
    AudioManagerController* GetAudioManager() const { return audioManager_.get(); }
    const std::shared_ptr<zarn::AppSettings>& GetGeneralSettings() const { return generalSettings_; }
    // The "Event Log Manager" while it is open; null before the menu opens it and once a log
    // was loaded from it or it closed.
    ChangelogManagerController* GetChangelogManager() const { return changelogManager_.get(); }
    // The output paths window's controller while its window is up; null before the window's
    // outputPathsOpened(), once the window is hidden, and after a show load.
    OutputPathsManagerController* GetOutputPathsManager() const { return outputPaths_.get(); }

signals:
    void PlayStarted();
    void Stopped();
    void Paused();
    void Fading();
    void JumpToBarResult(bool success);
    // `fade`: FadeCompletions' number of the fade that completed.
    void FadeComplete(bool gotoNextSong, quint64 fade);
    void MidiLearned(int commandId, int midiStatus, int channel, int note);
    void MidiUnlearned(int commandId);
    void SignalAttaccaUpdate();
    void SaveCompleted();
    void Closing();

public slots:
    void onInformation(std::string message, std::string title);
    void onError(std::string message, std::string title);

    void Play_();
    void Stop_();
    void ContinuePlay_();
    void PauseToggleSlot_();
    void PauseToggle_(bool fadeCompleted);
    void PauseToggle_();
    void Fade_(int fadeTimeMs);
    void FadeTo_(int fadeTimeMs, double targetVolumerPercent);
    void FadeToStop_(int fadeTimeMs);
    void ContinueFlow_();
    void NextSong_();
    void PrevSong_();
    void FadeComplete_(bool gotoNextSong, quint64 fade);
    void JumpToBar_(QString barNum);
    void JumpToBarStartRequested();
    void SeekNextMarkerRequested_();
    void SeekPrevMarkerRequested_();
    void SeekNextBarRequested_();
    void SeekPrevBarRequested_();
    void ZoomInRequested_();
    void ZoomOutRequested_();

    // Saving and sharing the edits, and fetching the newest shared log. A failure is shown
    // and the run goes on: no SaveCompleted, the edit flags as they were. While a save or
    // share runs (a share turns the event loop while it waits for the server) Save and Share
    // are off and a further save or share request is ignored; when it ends, whichever way,
    // Save and Share are on exactly when the log has edits not saved or not shared.
    void onSaveButton();
    void onSaveAndUploadButton();
    void GetLatestLogClicked_();

    // Event tools (MusicalMainControllerTools.cpp). A button opens the kind's tool for a new
    // event at the window's ticks, an edit slot opens it on an existing event, a closing
    // slot lets it go. One tool per kind: a new one replaces the old. Kinds without a tool
    // yet open nothing.
    void onCaesuraButton(int tick);
    void onMarkerButton(int tick);
    void onOscButton(int startTick);
    void onClickButton(int startTick, int endTick);
    void onCutButton(int startTick, int endTick);
    void onRepeatButton(int startTick, int endTick);
    void onSkipButton(int startTick, int endTick);
    void onTempoButton(int startTick, int endTick);
    void onTransposeButton(int startTick, int endTick);
    void onVampButton(int startTick, int endTick);
    void onCaesuraEdit(cmn::ZarnEvent* zarnEvent);
    void onClickEdit(cmn::ZarnEvent* zarnEvent);
    void onCutEdit(cmn::ZarnEvent* zarnEvent);
    void onMarkerEdit(cmn::ZarnEvent* zarnEvent);
    void onOscEdit(cmn::ZarnEvent* zarnEvent);
    void onRepeatEdit(cmn::ZarnEvent* zarnEvent);
    void onSkipEdit(cmn::ZarnEvent* zarnEvent);
    void onTempoEdit(cmn::ZarnEvent* zarnEvent);
    void onTransposeEdit(cmn::ZarnEvent* zarnEvent);
    void onVampEdit(cmn::ZarnEvent* zarnEvent);
    void onCaesuraToolClosing();
    void onClickToolClosing();
    void onCutToolClosing();
    void onMarkerToolClosing();
    void onOscToolClosing();
    void onRepeatToolClosing();
    void onSkipToolClosing();
    void onTempoToolClosing();
    void onTransposeToolClosing();
    void onVampToolClosing();
    // The tool of the event's kind, opened on it; nothing for a null event or a kind
    // without a tool (the sound effects among them).
    void onEditButton(cmn::ZarnEvent* zarnEvent);
    void onEditDoubleClicked();
    void onEditValueUpdated();

    // The timeline and the two lists keep one selection.
    void onEventItemChanged(EventInfoItem item);
    void onMarkerItemChanged(MarkerInfoItem item);
    void onZarnEditSelectedExternally(const cmn::ZarnEvent* zarnEvent);
    void onZarnEditDragged(const cmn::ZarnEvent* zarnEvent, int start, int end, bool adjustLeft,
                           bool adjustRight);
    void onSelectAllRequested_();
    void onAttaccaStageChanged(std::string songNum, UInt8 state);

    // OSC: the settings window's OK, cues the engine holds back while the show does not
    // play, and the sending of those cues when it starts.
    void onOscSettingsUpdated_(zarn::osc::OscSettings newSettings, CL::NetworkPathVectorT& newNetworks);
    // A new OSC settings window on the current settings and destinations, replacing the one
    // before it; a window that cannot be made is shown as "OSC Manager Error".
    void ShowOscManager_();
    void onEnqueueOscCommand(CL::Osc osc, uint32_t delay);

    // MIDI and audio set-up (MusicalMainControllerDevices.cpp). Each opener makes a new window,
    // replacing the one before it; one that cannot be made is shown as "MIDI Manager Error" or
    // "Error Configuring Audio". The audio window's OK stops playback, hands the device and
    // volume to the engine and stores them; a failure is "Error Updating Audio Settings".
    void ShowMidiManager_();
    void ShowAudioManager_();
    void onAudioSettingsUpdated();
    // Output paths (MusicalMainControllerOutputPaths.cpp): the main window's outputPathsOpened()
    // makes the window from the engine's paths and shows it; a path made, changed or deleted
    // there goes to the engine and is an edit of the log that needs saving.
    void ShowOutputPaths_();
    void onAddOutputhPath(const CL::OutputPath& path);
    void onRemoveOutputhPath(const CL::OutputPath& path);
    void onClearOscQueue();
    void PlayQueuedOscEvents();

    // The past change logs (MusicalMainControllerChangelogs.cpp): the "Event Log Manager" opened
    // from the menu, a local or server log loaded from it, its closing. A failure is shown and
    // the run goes on, with the loaded log as it was.
    void ShowChangelogManager_();
    void ChangelogLocalSelected_(int index);
    void ChangelogServerSelected_(int index);
    void ChangelogManagerClosing_();

private slots:
    // The window's close (title bar, Quit, Ctrl+Q): Closing() at rest; while the server is
    // waited for, a prompt at once that offers to stop waiting and close.
    void WindowClosing_();

private:
    // What is made before the window: the engine's observer, registered, and the first
    // show's engine, started on a thread of its own (EngineHeadStart).
    struct EarlyStart
    {
        std::unique_ptr<EngineEventDispatcher> events;
        std::unique_ptr<EngineHeadStart> engine;
    };
    static EarlyStart StartEarly(MusicalMainController* self, zarn::PlayerFactory* profile);
    MusicalMainController(QQmlApplicationEngine* engine, zarn::PlayerFactory* profile, EarlyStart start);

    bool HasLoadedShow() const;
    // Runs one save or share: Save and Share off while it runs, then set from the edit flags
    // once it has ended, however it ended (the one place that decides them after a save).
    // False, and nothing run, while another save or share is still running.
    bool RunSaving(const std::function<void()>& save);
    // What the window waits for the server to do; named in the close prompt, and the
    // Event Log Manager's close cancels its own waits.
    enum class ServerTask
    {
        Share,
        LatestLog,
        PastLogList,
        PastLogFetch,
    };
    // The one way the window waits for its server: runs `requests` (inside RunSaving) within a
    // ServerWait of kServerTimeLimit that the operator can cancel, from the close prompt or,
    // for the manager's tasks, by closing the manager. False when the wait was cancelled:
    // whatever the requests brought must then not be acted on.
    bool WaitForServer(ServerTask task, const std::function<void()>& requests);
    // Asks, when the log has edits in no file, whether they may be discarded for another log;
    // true when there are none or the operator chose to discard them.
    bool MayReplaceEdits();
    // Asks a question of a flow (Return, Escape and the title bar keep); true for the acting
    // answer. Its window lets the transport's keys through (WaitWindows).
    bool Ask(const TwoAnswerPrompt::Texts& texts, const QString& objectName);
    // Notes what a change-log file of the show folder descends from on the server
    // (cmn::LogLineage). Returns why it could not be noted, empty when it was; the failure is
    // also said on standard error and changes nothing else: the file then has no known descent.
    std::string RecordLineage(const std::string& logFile, const cmn::ZARNVersion& base);
    // The server version the loaded log descends from; empty when that is unknown.
    std::optional<cmn::ZARNVersion> LoadedLogBase() const;
    // Whether the server's file of `version` holds exactly the loaded log's bytes: downloaded
    // (with `credential`) to a hidden temporary in the show folder, which goes again. False
    // when they differ or the server's file cannot be had; runs inside a wait for the server.
    bool ServerHoldsLoadedLog(const cmn::ZARNVersion& version, const std::string& credential);
    // The log's identity and edit count, to tell whether it was edited across a wait.
    std::pair<std::uint64_t, std::uint64_t> LogStamp() const;
    // Puts the change-log file in the engine and the window, leaving the transport as it is:
    // a playing show plays on, from where it is, with the new log's edits.
    void LoadLogFile(const std::string& fileName);
    void AskToStopWaiting();
    void RefreshEditState();
    // Closing() once every message (how a save or share ended) has been shown and answered,
    // those held back or waiting in line too; at once when there is none.
    void CloseAfterMessage();
    // A close chosen while a flow runs or a message is unread: what is held back comes now,
    // and the close follows once everything has been answered.
    void HoldClose();
    // The operator went on working after choosing to close (started the show, kept waiting):
    // the held close is off, and the held windows wait for the keys again. A new close holds
    // anew.
    void DropHeldClose();
    std::optional<cmn::ZARNVersion> GetNewestLocalLogVersion() const;
    QString GetNewestLocalLogFileName() const;

    void TearDownShow();
    void ApplyGeneralSettings();
    void ShowEditionNotices();
    // The about popup's and the menu's controllers, made once; the menu's relays.
    void CreateMenu();
    void ConnectMenu();
    // A slot's engine calls, guarded; nothing without an engine.
    template <class Work>
    void WithPlayer(Work&& work);
    // The same through the show manager's engine, as the menu's seeks reach it.
    template <class Work>
    void WithShowPlayer(Work&& work);
    void HandleSongLoaded(const QString& songNumber);
    // Runs a call into a child controller; what it throws is reported, never passed on.
    template <class Work>
    void ReportingChildFailure(Work&& work);
    void InvokeOnTimeline(const char* function);
    void SetWindowProperty(const char* name, const QVariant& value);
    // The timeline's and the edit panel's signals to the tool and selection slots.
    void ConnectEditRelays();
    // The window's tool buttons and the attacca states, once per call of ConnectSignals.
    void ConnectToolSignals(QObject* window);
    EventToolContext ToolContext() const;
    void OpenToolForCreate(char kind, int startTick, int endTick);
    void OpenToolForEdit(char kind, cmn::ZarnEvent* zarnEvent);
    void ShowClickToolNotice();
    void MakeOutputPathsManager();
    // Calls `release` once the controller's window is hidden (closed, cancelled, or hidden
    // after its OK), from the event loop rather than inside the window's own signal, unless the
    // window was shown again meanwhile. A closed manager keeps no window, models or timers.
    void ReleaseWhenHidden(QmlController* controller, std::function<void()> release);

    std::unique_ptr<OscServerControl> MakeOscServerControl();
    void MakeOscCallback();
    void ReleaseOscCallback();
    void SendHeldCuesIfPlaying();
    // Cuts the manager off from this controller and lets go of it once the event loop is back,
    // never inside its own signal; its window is hidden at once.
    void ReleaseChangelogManager();

    std::atomic<bool> ready_{false};
    zarn::PlayerFactory* profile_ = nullptr;
    DialogQueue dialogs_;
    // The windows a wait on the server raised, while any is up; what a flow shows itself once
    // it has waited (waitedInFlow_) joins them. What comes while the flow is inside a wait or a
    // question of its own (flowLoops_) is someone else's: the operator's own act in a manager,
    // the engine.
    WaitWindows waitWindows_;
    bool waitedInFlow_ = false;
    int flowLoops_ = 0;
    StatusBannerWriter banner_;
    MainWindowFocus focus_;
    std::shared_ptr<Interface> player_;
    std::shared_ptr<zarn::ShowManager> showManager_;
    std::shared_ptr<cmn::ShowStore> showStore_;
    std::shared_ptr<EditModel> editModel_;
    // They wrap items of the window; the edit controller, whose signals reach the menu's,
    // goes before them.
    std::unique_ptr<AboutWindowController> aboutWindow_;
    std::unique_ptr<ResponsiveMenuController> menuController_;
    // The edit controller refers to the timeline controller: it is declared after it, so
    // it goes first.
    std::unique_ptr<TimelineController> timelineController_;
    std::unique_ptr<EditController> editController_;
    // The tools refer to the edit controller: they go before it.
    EventToolSet tools_;
    // Made by every show load over the window's score page.
    std::unique_ptr<ScoreViewController> scoreView_;
    std::unique_ptr<QObject> mixerController_;
    // Its window hangs from the main window and is held weakly: either may go first.
    std::unique_ptr<OutputPathsManagerController> outputPaths_;
    std::string showFolder_;
    std::string dataFolder_;
    std::shared_ptr<zarn::AppSettings> generalSettings_;
    QString showName_;
    // Set while a save or share runs (RunSaving).
    bool saving_ = false;
    std::chrono::milliseconds shareTimeout_ = kShareTimeout;
    std::chrono::milliseconds serverTimeLimit_ = kServerTimeLimit;
    // Open while WaitForServer runs.
    zarn::networking::ServerWait* serverWait_ = nullptr;
    ServerTask serverTask_ = ServerTask::Share;
    // Up while a close asked during a wait has not been answered.
    std::unique_ptr<TwoAnswerPrompt> closePrompt_;
    // A close to carry out once RunSaving has ended and every message has been read: the
    // operator chose to stop waiting and close, or closed while a flow ran or a message was
    // unread. It lapses when the operator goes on working (DropHeldClose): a run never ends
    // under a show started after the close was chosen.
    bool closeHeld_ = false;
    QMetaObject::Connection closeOnHidden_;
    QMetaObject::Connection closeOnDestroyed_;
    QMetaObject::Connection closeOnLine_;
    // Texts of child failures already shown, so a failure repeated on every notification
    // does not bury the window under dialogs.
    std::set<std::string> reportedDisplayErrors_;
    // Also handed to the engine, which may hold it until it is shut down.
    std::shared_ptr<ZarnPlayerOscCallback> oscCallback_;
    // The callback and the engine hold each other once the show load has joined them: this
    // parts them when the controller goes, also when its constructor throws.
    struct OscCallbackRelease
    {
        std::shared_ptr<ZarnPlayerOscCallback>& callback;
        ~OscCallbackRelease()
        {
            if (callback)
                callback->ClearPlayer();
        }
    } oscCallbackRelease_{oscCallback_};
    OscCueQueue oscCues_;
    // Holds the engine: a show load lets it go with the rest of the show.
    std::unique_ptr<OscManagerController> oscManager_;
    // They live while their windows are up, also through a show load; the MIDI window
    // reaches the engine only through the show manager, which a show load empties.
    std::unique_ptr<MidiManagerController> midiManager_;
    std::unique_ptr<AudioManagerController> audioManager_;
    // Made for each opening of the "Event Log Manager", released by ReleaseChangelogManager.
    std::shared_ptr<ChangelogManagerController> changelogManager_;
    // Brings the callback's cues from the engine's threads to onEnqueueOscCommand.
    const std::unique_ptr<OscCueInbox> oscInbox_;
    // Set while a start takes in the cues still on their way: they are held, not sent.
    bool takingInHeldCues_ = false;
    // How long a start waits for the engine to hand over what it held before the start.
    static constexpr std::chrono::milliseconds kHandOverPatience{100};
    OscCueInbox::Gate oscCueConnection_;
    // Its command handler calls this controller's slots: it goes before the other fields.
    const std::unique_ptr<OscServerControl> oscServer_;
    // Declared last, so that also a constructor that throws ends the fades' and the
    // engine's calls before any other field goes.
    FadeCompletions fades_;
    const std::unique_ptr<EngineEventDispatcher> events_;
    // Until the first show load takes its engine; one not taken is waited for and dropped
    // before the dispatcher goes.
    std::unique_ptr<EngineHeadStart> headStart_;
};

} // namespace zarn::qt
