#pragma once

#include "ChangelogListModel.h"
#include "NetworkRecords.h"
#include "QmlController.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

class QQmlApplicationEngine;

namespace cmn {
class ShowStore;
}

namespace zarn::networking {
class NetworkApiInterface;
}

namespace zarn::qt {

// The "Event Log Manager" (ChangelogManagerWindow.qml): the change logs in the show folder
// beside the versions shared on the show server, for the operator to pick one. The manager
// lists and fetches; what a choice does is its owner's business, told by ChangelogLocalSelected
// and ChangelogServerSelected with the chosen row of GetLocalList() or GetServerList(). The
// owner makes a new manager for every opening and lets it go once a log is loaded or the
// window closes (Closing()); nothing is kept between openings.
//
// GUI thread only. The server requests and the download wait in a local event loop that takes
// the windows' input (ApiTransport), each until kServerTimeout passes without progress; the
// owner runs them inside a ServerWait, which bounds them as a whole and which the window's
// close cancels, and keeps a second action from starting inside one
// (MusicalMainController::WaitForServer). Listing, pruning,
// the credential and the download throw what they meet (std::exception); the caller that
// started the action reports it.
class ChangelogManagerController : public QmlController
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kServerTimeout{5000};

    // Builds the window hidden, with `parent` (the main window) as its Qt and transient
    // parent. Throws std::runtime_error when the window cannot be loaded, and what the show
    // store throws for a store without a current show.
    ChangelogManagerController(QQmlApplicationEngine* engine, std::shared_ptr<cmn::ShowStore> showStore,
                               QObject* parent);
    ~ChangelogManagerController() override;

    // Both lists filled afresh, then the window shown, unless it was closed meanwhile.
    void Open();
    // Whether the operator closed the window (title bar, Escape).
    bool WasClosed() const { return closed_; }
    // The ".logdata" files directly in the show folder whose names carry a version, oldest to
    // newest by the rule that picks the newest local log (CL::IsNewerLog: the version, then
    // the last write, then the name); equal logs once, as the file that rule ranks higher.
    // Sub-folders and other entries are passed over.
    void LoadLocalLogs();
    // The server's shared versions, by version; a failed request leaves the list empty and the
    // window says why (GetServerProblem).
    void LoadServerLogs();
    void RefreshLocalList();
    // Fetches a shared version into the show folder and returns the name of the file that
    // holds it; "" when the server gives no link, or a name that is not a plain file name of
    // that very version (then nothing is written). No file is written over (PlaceFetchedLog):
    // a local file of that version with exactly these bytes is the answer and nothing new is
    // written; else the fetch lands under the server's name, or beside a local file of that
    // name as "<stem>~2-<version>.logdata" (~3, ...). Throws for a version text that is not
    // "major.minor", when the link request gets no answer (the server cannot be reached, is
    // too slow, fails, or the wait was cancelled) and when the download fails (the folder is
    // then untouched).
    std::string DownloadLogVersion(std::string versionText);
    // Once the caller knows whether the engine takes the fetched file: `KeepFetched` keeps it,
    // `UndoFetch` removes it when this fetch created it (a local file it found with the same
    // bytes stays), so a refused version leaves the folder as it was. UndoFetch throws
    // std::filesystem::filesystem_error when the file cannot be removed.
    void KeepFetched();
    void UndoFetch();
    // Of the files LoadLocalLogs lists, removes the copies of a version: per version text, the
    // file kept is `keep` when given (the log the engine has just loaded, whatever its time),
    // else the newest by CL::IsNewerLog (written last, full precision; of equal times, by
    // name), and only the files holding exactly its bytes go. A file of that version with other
    // bytes holds somebody's edits and stays, as does every other entry of the folder. Files
    // already gone are no error.
    void PruneOldLogs(const std::filesystem::path& keep = {});

    // The bound on each server request and download, kServerTimeout unless set otherwise
    // (a test of a silent server need not wait out the operator's five seconds).
    void SetServerTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds ServerTimeout() const { return serverTimeout_; }

    ChangelogListModel* GetLocalList() const { return localList_.get(); }
    ChangelogListModel* GetServerList() const { return serverList_.get(); }
    // Why the last listing of the shared logs failed, in the operator's words; empty after a
    // listing that worked.
    const std::string& GetServerProblem() const { return serverProblem_; }
    // While its listing or a download waits for the server, "Load Selected" is off: nothing
    // else can load meanwhile, and a click that did nothing would say nothing.
    void SetBusy(bool busy)
    {
        if (qmlObject_)
            qmlObject_->setProperty("busy", busy);
    }

signals:
    void ChangelogLocalSelected(int index);
    void ChangelogServerSelected(int index);
    void Closing();

private slots:
    void WindowClosing_();

public slots:
    void LoadSelectedLocal_(int index);
    void LoadSelectedServer_(int index);
    // The shared versions with their dates (the four texts empty); empty when the request
    // fails, which is noted on standard output.
    zarn::networking::ChangelogFullInfoList GetAvailableLogs_();

private:
    void ApplyCredential();

    std::unique_ptr<ChangelogListModel> localList_;
    std::unique_ptr<ChangelogListModel> serverList_;
    std::shared_ptr<cmn::ShowStore> showStore_;
    std::filesystem::path showFolder_;
    std::filesystem::path credentialFile_;
    std::unique_ptr<zarn::networking::NetworkApiInterface> server_;
    std::chrono::milliseconds serverTimeout_ = kServerTimeout;
    std::string serverProblem_;
    bool closed_ = false;
    // The file the last fetch created, until it is kept or undone (empty: none).
    std::filesystem::path fetched_;
};

} // namespace zarn::qt
