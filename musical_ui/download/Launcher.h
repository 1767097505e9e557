#pragma once

#include "DialogController.h"
#include "InputDialogController.h"
#include "PlayerFactory.h"
#include "ShowDownloadFailure.h"
#include "zarn_core/ShowRecord.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <string>

class QQmlApplicationEngine;

namespace cmn {
class ShowStore;
}

namespace zarn::networking {
struct DownloadPlan;
}

namespace zarn::qt {

class MusicalMainController;
class ShowDownloaderController;

// Decides what the operator sees first and how the run ends. It makes sure the data folder
// exists and can be written, and asks the show's server (for at most kShowCheckTimeout)
// which files the installed show lacks. With nothing to fetch the main window opens at once;
// otherwise the "Downloading Show" window fetches them and the main window opens when every
// file came, with a notice of what was updated. Exactly one main window opens per run.
//
// A download that ends without every file (cancelled, the window closed, failed), and a
// server that cannot be asked while the folder holds no show, bring up "Show Download
// Failed": what went wrong, the library's words for it, and Retry (the check and download
// again), Quit (the run ends with a failure, for the error log) and, when every file of the
// plan was already there in an earlier version, "Open Installed Show". A server that cannot
// be reached while a show is installed opens that show, with a notice that says so.
//
// Qt's quit-on-last-window-closed is off for the whole run: between the windows of the
// start-up no window may be up. The run ends through CloseApp, through Quit (a captured
// StartupAbandoned), or when the operator closes "Loading Edits Failed", the only window of
// a show whose edits cannot be read. Whatever else goes wrong on the way is thrown (from the
// constructor) or captured (from a slot) for the start-up to show and log.
//
// GUI thread only.
class Launcher : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kIncompleteTitle = "Download Incomplete";
    static constexpr const char* kIncompleteText =
        "The show download did not finish. Missing files will be fetched at the next start.";
    static constexpr const char* kDownloadFailedTitle = "Show Download Failed";
    static constexpr const char* kEarlierVersionText =
        "An earlier version of the show is installed and can be opened instead.";
    static constexpr const char* kServerNotReachedTitle = "Server Not Reached";
    static constexpr const char* kServerNotReachedText =
        "The show's server could not be reached, so the show was not checked for updates. The installed show is open.";

    // Throws what the data folder, the show store or the main window controller throw on the
    // way to a main window (naming the folder or file), except the change log's version
    // error, which is shown.
    Launcher(QQmlApplicationEngine* engine, std::unique_ptr<zarn::PlayerFactory> profile, QObject* parent);
    ~Launcher() override;

    const zarn::PlayerFactory& GetProfile() const;
    QString GetDataFolder() const;
    MusicalMainController* GetMainController() const { return mainController_.get(); }
    ShowDownloaderController* GetDownloader() const { return downloader_.get(); }
    DialogController* GetMessageDialog() const { return messageDialog_.get(); }
    // "Show Download Failed" while it is up, else null.
    QObject* GetFailurePrompt() const { return failurePromptWindow_.data(); }

public slots:
    // The download window's end: the main window when every file came, else "Show Download
    // Failed". Once per download; later calls, and calls after the main window opened, do
    // nothing.
    void LaunchCorvaneMainController();
    void onShowDownloadComplete();
    void CancelDownload();
    void CloseApp();
    // A request to close the main window: the run ends at once without unsaved edits;
    // otherwise the operator chooses between saving first, discarding and staying.
    void ClosingSaveQuery();
    // A save finished: the run ends when it was the prompt's "Save and Close".
    void CloseAfterSave();
    // The close request is over and the main window stays.
    void NegateClose();
    void deleteSavePromptDialog();

private slots:
    // The answers to "Show Download Failed".
    void RetryDownload();
    void OpenInstalledShow();
    void QuitAfterFailure();

private:
    struct Notice {
        std::string text;
        std::string title;
        int type = DialogController::Information;
    };

    void StartAttempt();
    void StartDownload(const cmn::ShowRecord& record, std::unique_ptr<zarn::networking::DownloadPlan> plan);
    void OnDownloadEnded(int attempt);
    void AskAfterFailure(const ShowDownloadFailure& failure, bool earlierVersionOpens);
    void DismissFailurePrompt();
    QObject* ShowSavePrompt(const QString& acceptText, const QString& cancelText);
    void OpenMainWindow(const std::optional<Notice>& notice);
    void ShowErrorDialog(const std::string& message, const std::string& title);

    // Destroyed in the reverse order, but the destructor lets the main window controller go
    // first: it points to the profile.
    QQmlApplicationEngine* engine_;
    std::unique_ptr<zarn::PlayerFactory> profile_;
    QString dataFolder_;
    std::shared_ptr<cmn::ShowStore> showStore_;
    std::unique_ptr<ShowDownloaderController> downloader_;
    // Counts the check-and-download attempts: the end of an earlier one, still queued, is
    // not taken for the current one's.
    int attempt_ = 0;
    // Every file the current download fetches was already there in an earlier version.
    bool earlierVersionComplete_ = false;
    QString updateNotice_;
    std::optional<ShowDownloadFailure> lastFailure_;
    std::unique_ptr<InputDialogController> failurePrompt_;
    QPointer<QObject> failurePromptWindow_;
    std::unique_ptr<InputDialogController> savePrompt_;
    // The prompt's window, which its controller leaves to its holder.
    QPointer<QObject> savePromptWindow_;
    // From the prompt until "Cancel", or until a "Save and Close" save has been tried.
    bool closingRequested_ = false;
    std::unique_ptr<DialogController> messageDialog_;
    std::unique_ptr<MusicalMainController> mainController_;
    bool launched_ = false;
};

} // namespace zarn::qt
