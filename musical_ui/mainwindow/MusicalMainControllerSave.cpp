// Saving the show's edits as a new local version, sharing them as a new server version, and
// fetching the newest shared version. Each flow is synchronous on the GUI thread and reports
// through the window's one message dialog. Every wait for the server goes through
// WaitForServer: it takes the window's input (the transport answers meanwhile), ends by one
// overall limit, can be cancelled, and runs inside RunSaving, which keeps a second flow from
// starting inside it.

#include "MusicalMainController.h"

#include "ChangeLogVersions.h"
#include "ChangelogManagerController.h"
#include "EditController.h"
#include "FatalError.h"
#include "Interface.h"
#include "LineageTexts.h"
#include "NetworkApiInterface.h"
#include "PlayerFactory.h"
#include "ServerWait.h"
#include "ShowManager.h"
#include "TimelineEditController.h"
#include "UploadChangelog.h"
#include "ZARNDownloader.h"
#include "zarn_core/ChangeLogName.h"
#include "zarn_core/FetchTemporary.h"
#include "zarn_core/FetchedLog.h"
#include "zarn_core/LogLineage.h"
#include "zarn_core/ShowStore.h"

#include <QGuiApplication>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace zarn::qt {

namespace {

const char* const kSaveCompleteText = "These changes are only saved locally and are NOT distributed to your cast. "
                                      "We always recommend sharing changes when possible.";
const char* const kShareCompleteText = "Your edits are now available in Halvard and Corvane.";

std::string VersionText(unsigned major, unsigned minor)
{
    return std::to_string(major) + "." + std::to_string(minor);
}

// Why a request to the server got no usable answer, as a sentence: not reached, reached and
// too slow, or reached and answered with an error are different faults.
std::string ServerProblemText(int status, const std::string& message)
{
    using Api = zarn::networking::NetworkApiInterface;
    const std::string said = message.empty() || message.back() == '.' ? message : message + ".";
    switch (status) {
    case Api::API_NETWORK_ERROR:
        return "The server could not be reached" + (message.empty() ? std::string() : " (" + message + ")")
               + ". Check internet connectivity?";
    case Api::API_TIMEOUT:
        return said.empty() ? std::string("The server did not answer in time.") : said;
    case Api::API_CANCELLED:
        return "Stopped waiting for the server.";
    case Api::API_MALFORMED_RESPONSE:
        return "The server's answer could not be read: " + said;
    default:
        return "The server answered with an error: " + said;
    }
}

} // namespace

bool MusicalMainController::HasLoadedShow() const
{
    return player_ && showManager_ && showStore_ && editController_;
}

void MusicalMainController::RefreshEditState()
{
    // Save and Share off while a save runs, else as the flags say. A share that failed after
    // its save has loaded a new log, which the label must name.
    // Download Latest Log and View Past Logs... are off for as long as Save and Share are.
    if (menuController_)
        menuController_->SetFetchEnabled(!saving_);
    if (changelogManager_)
        changelogManager_->SetBusy(saving_);
    if (!editController_)
        return;
    try {
        if (TimelineEditController* bar = editController_->GetEditBarController())
            bar->SetSaving(saving_);
        editController_->UpdateLogVersionText();
    } catch (const std::exception& e) {
        std::cerr << "The edit panel could not be refreshed: " << e.what() << std::endl;
    }
}

bool MusicalMainController::RunSaving(const std::function<void()>& save)
{
    // A flow waits for the server in a local event loop that takes the window's input:
    // nothing that runs there (a click, a key, a queued call, a timer) may start a second
    // save, share or fetch over the first.
    if (saving_)
        return false;
    saving_ = true;
    // Its windows may take the keys from where the flow was started, too (the manager).
    waitWindows_.SetOrigin(QGuiApplication::focusWindow());
    RefreshEditState();
    // Decided here once the save has ended, and nowhere else: the buttons' state never
    // depends on which of two updates came last.
    const auto ended = qScopeGuard([this] {
        saving_ = false;
        waitedInFlow_ = false;
        waitWindows_.SetOrigin(nullptr);
        RefreshEditState();
        // A close the operator chose meanwhile comes once the message on screen has been read.
        if (closeHeld_)
            CloseAfterMessage();
    });
    save();
    return true;
}

bool MusicalMainController::WaitForServer(ServerTask task, const std::function<void()>& requests)
{
    // Opened inside a flow only (RunSaving has kept any other out): never two at once.
    zarn::networking::ServerWait wait(serverTimeLimit_);
    serverWait_ = &wait;
    serverTask_ = task;
    // What the flow shows from now on (its outcome, its questions) may come unasked over a
    // playing show.
    waitedInFlow_ = true;
    ++flowLoops_;
    const auto ended = qScopeGuard([this] {
        --flowLoops_;
        serverWait_ = nullptr;
        // A close asked meanwhile and not answered lapses: the operator reads how the wait
        // ended and closes again if still minded to. Closing now, unasked, could end a show
        // started since. So does one held from before this wait.
        if (closePrompt_) {
            closePrompt_.reset();
            DropHeldClose();
        }
    });
    requests();
    return !wait.IsCancelled();
}

bool MusicalMainController::MayReplaceEdits()
{
    if (!HasUnsavedChanges())
        return true;
    return Ask({QStringLiteral("Unsaved Changes"), QStringLiteral("Unsaved Changes Detected:"),
                QStringLiteral("You have unsaved changes.  If you load another log now, they will be lost forever."),
                QStringLiteral("Discard Edits and Load"), QStringLiteral("Keep Edits")},
               QStringLiteral("replaceEditsPrompt"));
}

bool MusicalMainController::Ask(const TwoAnswerPrompt::Texts& texts, const QString& objectName)
{
    TwoAnswerPrompt prompt(qmlObject_.data(), engine_, texts, objectName, false);
    // Once the flow has waited, the question comes unasked: it waits for the operator's keys.
    waitWindows_.Show(prompt.Window(), waitedInFlow_ ? WaitWindows::Came::Unasked : WaitWindows::Came::Asked);
    ++flowLoops_;
    const auto answered = qScopeGuard([this] { --flowLoops_; });
    return prompt.Ask();
}

std::pair<std::uint64_t, std::uint64_t> MusicalMainController::LogStamp() const
{
    const CL::Editor* editor = showManager_ ? showManager_->GetEditor() : nullptr;
    return editor ? std::pair(editor->GetLogId(), editor->GetRevision()) : std::pair<std::uint64_t, std::uint64_t>();
}

std::optional<cmn::ZARNVersion> MusicalMainController::GetNewestLocalLogVersion() const
{
    return NewestLogVersion(FileNamesIn(showFolder_));
}

QString MusicalMainController::GetNewestLocalLogFileName() const
{
    return QString::fromStdString(NewestLogFileName(showFolder_));
}

void MusicalMainController::onSaveButton()
{
    FatalError::Guard([this] {
        if (!HasLoadedShow())
            return;
        RunSaving([this] {
            // Why the new file's descent could not be noted; said with how the save ended.
            std::string unnoted;
            try {
                const cmn::ZARNVersion next = NextSaveVersion(GetNewestLocalLogVersion());
                const std::optional<cmn::ZARNVersion> base = LoadedLogBase();
                const std::string savedFile = player_->SaveChangelog(next.major, next.minor);
                // Saved from a log of unknown descent, the new one's is unknown too.
                if (base)
                    unnoted = RecordLineage(savedFile, *base);
                if (const std::shared_ptr<Interface> player = showManager_->GetPlayer())
                    player->LoadNewChangeLog();
                editController_->MarkChangeLogSaved();
            } catch (const std::exception& e) {
                // The run goes on with the edits unsaved and flagged as such.
                onError(e.what() + UnnotedLineageText(unnoted), "Save Failed");
                return;
            }
            emit SaveCompleted();
            onInformation(kSaveCompleteText + UnnotedLineageText(unnoted), "Save Complete");
        });
    });
}

std::string MusicalMainController::RecordLineage(const std::string& logFile, const cmn::ZARNVersion& base)
{
    try {
        cmn::LogLineage(showFolder_).Record(logFile, base);
        return {};
    } catch (const std::exception& e) {
        // The log itself is safe; only what it descends from is not noted, and a share from it
        // then asks before going over any server version.
        std::cerr << "What " << logFile << " descends from could not be noted: " << e.what() << std::endl;
        return e.what();
    }
}

std::optional<cmn::ZARNVersion> MusicalMainController::LoadedLogBase() const
{
    if (!player_)
        return std::nullopt;
    return cmn::LogLineage(showFolder_).BaseOf(player_->GetChangelogFilename());
}

bool MusicalMainController::ServerHoldsLoadedLog(const cmn::ZARNVersion& version, const std::string& credential)
{
    // Whatever goes wrong here only leaves the descent unknown: the share then asks.
    const std::string versionText = VersionText(version.major, version.minor);
    try {
        const std::filesystem::path loaded =
            std::filesystem::path(showFolder_) / std::filesystem::path(player_->GetChangelogFilename()).filename();
        zarn::networking::NetworkApiInterface api(showStore_->ApiBaseUrl());
        api.SetCredential(credential, 0);
        api.SetTimeout(shareTimeout_);
        const auto link = api.GetChangelogLinkByVersion(static_cast<std::uint8_t>(version.major),
                                                        static_cast<std::uint8_t>(version.minor));
        if (!link.data)
            throw std::runtime_error(ServerProblemText(link.status, link.message));
        // Beside the logs under a name no listing takes for one, and gone again with the object
        // (or, should the program be killed meanwhile, at the show's next start).
        CL::FetchTemporary temporary(showFolder_, link.data->fileName);
        zarn::networking::ZARNDownloader downloader;
        downloader.SetTimeout(shareTimeout_);
        downloader.DownloadForShow(link.data->link, temporary.Path().string(), link.data->extra, link.data->keyHex,
                                   showFolder_);
        return CL::SameFileBytes(temporary.Path(), loaded);
    } catch (const std::exception& e) {
        std::cerr << "The server's log version " << versionText
                  << " could not be compared with the loaded log: " << e.what() << std::endl;
    }
    return false;
}

void MusicalMainController::onSaveAndUploadButton()
{
    FatalError::Guard([this] {
        if (!HasLoadedShow())
            return;
        RunSaving([this] {
            // What the loaded log descends from on the server: the share asks before it goes
            // over any other version, and it asks about that very version. Unknown, it asks
            // before going over any, unless the server's version of the log's own number turns
            // out to be this very log.
            std::optional<cmn::ZARNVersion> base = LoadedLogBase();
            const std::string loadedFile = player_->GetChangelogFilename();
            const std::optional<cmn::ZARNVersion> own = CL::ChangeLogName::VersionOf(loadedFile);
            // Why what a log descends from could not be noted; said with how the share ended.
            std::string unnoted;
            bool sameAsServer = false;
            std::string credential;
            std::string thrown;
            std::string listingProblem;
            const auto list = [&]() -> std::optional<zarn::networking::ChangelogInfoList> {
                credential = showStore_->CurrentShowRecord().AuthenticationHash();
                zarn::networking::NetworkApiInterface api(showStore_->ApiBaseUrl());
                api.SetCredential(credential, 0);
                api.SetTimeout(shareTimeout_);
                auto logs = api.GetAvailableLogs();
                if (!logs.data)
                    listingProblem = ServerProblemText(logs.status, logs.message);
                return std::move(logs.data);
            };
            std::optional<zarn::networking::ChangelogInfoList> serverLogs;
            // A wait cancelled (the operator stopped waiting to close) ends without a message:
            // the close comes next and asks about what is unsaved.
            if (!WaitForServer(ServerTask::Share, [&] {
                    try {
                        serverLogs = list();
                    } catch (const std::exception& e) {
                        thrown = e.what();
                    }
                    if (!serverLogs)
                        return;
                    if (const auto compared = ServerVersionToCompare(*serverLogs, base, own))
                        sameAsServer = ServerHoldsLoadedLog(*compared, credential);
                }))
                return;
            const auto failed = [&](const std::string& message, const char* title) {
                onError(message + UnnotedLineageText(unnoted), title);
            };
            const auto listingFailed = [&] {
                failed("Failed to get current log on server. " + listingProblem + " Nothing was saved or uploaded.",
                       "Server Error on Save");
            };
            if (!thrown.empty()) {
                failed(thrown, "Save and Share Failed");
                return;
            }
            if (!serverLogs) {
                listingFailed();
                return;
            }
            if (sameAsServer) {
                // The server's version of that number is this log, byte for byte: noted, so
                // that the next share need not look again.
                base = own;
                unnoted = RecordLineage(loadedFile, *own);
            }
            // The server version the operator chose to share over, once asked.
            std::optional<cmn::ZARNVersion> agreed;
            for (;;) {
                // Asked outside the waits, so that the question does not count against their
                // limits; it may come while the operator types elsewhere (WaitWindows).
                if (const auto unseen = UnseenOnServer(*serverLogs, base, agreed)) {
                    cmn::ZARNVersion next;
                    try {
                        next = NextShareVersion(*serverLogs, GetNewestLocalLogVersion());
                    } catch (const std::exception& e) {
                        failed(e.what(), "Save and Share Failed");
                        return;
                    }
                    const QString unseenText = QString::fromStdString(VersionText(unseen->major, unseen->minor));
                    const QString nextText = QString::fromStdString(VersionText(next.major, next.minor));
                    // "From the Server Logs": after a share the server refused, a local log of
                    // that number, this machine's own, sits beside the server's.
                    const QString text = base
                        ? QStringLiteral("The server holds log version %1, newer than version %2, which your edits "
                                         "are based on. If you share now, version %3 will be the newest without the "
                                         "changes made in %1. To see them first, choose Don't Share, save your "
                                         "edits, and load %1 from the Server Logs in View Past Logs...")
                              .arg(unseenText, QString::fromStdString(VersionText(base->major, base->minor)), nextText)
                        : QStringLiteral("The server holds log version %1, and it is not known here which server "
                                         "version your edits are based on. If you share now, version %2 will be the "
                                         "newest, and it may lack the changes made in %1. To see them first, choose "
                                         "Don't Share, save your edits, and load %1 from the Server Logs in View Past "
                                         "Logs...")
                              .arg(unseenText, nextText);
                    if (!Ask({QStringLiteral("Newer Log on the Server"), QStringLiteral("Newer Edits on the Server:"),
                              text, QStringLiteral("Share Anyway"), QStringLiteral("Don't Share")},
                             QStringLiteral("shareOverNewerPrompt"))) {
                        // Declined, nothing is said: the operator chose it. A descent the
                        // comparison found but could not note is said all the same.
                        if (!unnoted.empty())
                            onInformation("Nothing was shared." + UnnotedLineageText(unnoted), "Share Not Made");
                        return;
                    }
                    agreed = unseen;
                }
                // What the new version descends from, whether or not its upload succeeds.
                const cmn::ZARNVersion descent =
                    agreed ? *agreed : base ? *base : NewestOnServer(*serverLogs).value_or(cmn::ZARNVersion());

                // The upload's wait: the listing read again just before, since another machine
                // may have shared while the question was up; then the save, numbered from that
                // listing, and the upload.
                bool askAgain = false;
                bool saved = false;
                bool uploaded = false;
                bool overLimit = false;
                cmn::ZARNVersion savedVersion;
                std::string savedFile;
                std::pair<std::uint64_t, std::uint64_t> savedLog;
                zarn::networking::UploadFailure why;
                thrown.clear();
                listingProblem.clear();
                const bool completed = WaitForServer(ServerTask::Share, [&] {
                    try {
                        std::optional<zarn::networking::ChangelogInfoList> now = list();
                        if (!now)
                            return;
                        if (UnseenOnServer(*now, base, agreed)) {
                            serverLogs = std::move(now);
                            askAgain = true;
                            return;
                        }
                        const cmn::ZARNVersion next = NextShareVersion(*now, GetNewestLocalLogVersion());
                        savedFile = player_->SaveChangelog(next.major, 0);
                        saved = true;
                        unnoted = RecordLineage(savedFile, descent);
                        if (const std::shared_ptr<Interface> player = showManager_->GetPlayer())
                            player->LoadNewChangeLog();
                        // Reading the version needs no pause: sharing must not stop the show.
                        const CL::Editor* editor = showManager_->GetEditor();
                        if (!editor)
                            throw std::runtime_error("The saved log could not be read back.");
                        savedVersion = editor->GetVersion();
                        // The window stays live while the upload waits: an edit made meanwhile
                        // is in neither the saved nor the shared file.
                        savedLog = std::pair(editor->GetLogId(), editor->GetRevision());
                        uploaded = zarn::networking::UploadChangelog(
                            player_->GetAccountData(), savedFile, savedVersion.major, savedVersion.minor,
                            credential, showFolder_, profile_->productNumber, shareTimeout_,
                            std::chrono::milliseconds(0), nullptr, &why);
                        overLimit = serverWait_ && serverWait_->Expired();
                    } catch (const std::exception& e) {
                        thrown = e.what();
                    }
                });
                const CL::Editor* now = showManager_->GetEditor();
                const bool unchanged = saved && now && std::pair(now->GetLogId(), now->GetRevision()) == savedLog;
                if (!uploaded && unchanged) {
                    // The new major stays saved and loaded: its edits are in a file, only not
                    // shared, and a later fetch or the close must not call them unsaved.
                    editController_->MarkChangeLogSaved();
                }
                if (!completed)
                    return;
                if (askAgain)
                    continue;
                if (!thrown.empty()) {
                    failed(saved ? thrown + " The edits are saved here as log version "
                                       + VersionText(savedVersion.major, savedVersion.minor) + "."
                                 : thrown,
                           "Save and Share Failed");
                    return;
                }
                if (!saved) {
                    listingFailed();
                    return;
                }
                const std::string where = " They are saved here as log version "
                                          + VersionText(savedVersion.major, savedVersion.minor) + ".";
                if (!uploaded) {
                    if (why.httpStatus == 409) {
                        // Numbered from a listing read just before: another machine shared
                        // that number in between.
                        failed("The edits were not shared: the server already holds log version "
                                   + VersionText(savedVersion.major, savedVersion.minor)
                                   + ", which another computer shared meanwhile. Nothing was uploaded." + where
                                   + " Share again to see what the server holds first.",
                               "Save and Share Failed");
                        return;
                    }
                    std::string reason;
                    if (overLimit) {
                        reason = "The server did not finish within "
                                 + QString::number(serverTimeLimit_.count() / 1000.0, 'g', 3).toStdString() + " s";
                    } else if (why.timedOut) {
                        reason = why.message;
                    } else if (why.httpStatus != 0) {
                        reason = "The server answered with an error: " + why.message;
                    } else {
                        reason = "No answer came from the server: " + why.message;
                    }
                    reason += why.mayHaveStored ? "; it may have stored them all the same." : ".";
                    failed("The edits failed to upload. " + reason + where, "Save and Share Failed");
                    return;
                }
                unnoted = RecordLineage(savedFile, savedVersion);
                if (unchanged)
                    editController_->MarkChangeLogSavedAndUploaded();
                SetFileModifiedToNow(QString::fromStdString(savedFile));
                onInformation(kShareCompleteText + UnnotedLineageText(unnoted), "Share Complete");
                return;
            }
        });
    });
}

void MusicalMainController::GetLatestLogClicked_()
{
    FatalError::Guard([this] {
        if (!HasLoadedShow())
            return;
        RunSaving([this] {
            // Asked before the wait, so that the question does not count against its limit.
            if (!MayReplaceEdits())
                return;
            const auto before = LogStamp();
            std::optional<zarn::networking::ChangelogInfo> latest;
            CL::PlacedLog placed;
            std::string failure;
            const bool completed = WaitForServer(ServerTask::LatestLog, [&] {
                try {
                    zarn::networking::NetworkApiInterface api(showStore_->ApiBaseUrl());
                    api.SetCredential(showStore_->CurrentShowRecord().AuthenticationHash(), profile_->productNumber);
                    const auto newest = api.GetLatestLog();
                    if (!newest.data)
                        throw std::runtime_error("Get Latest Log Version Failed. " + newest.message);
                    const auto link = api.GetChangelogLinkByVersion(newest.data->major, newest.data->minor);
                    if (!link.data)
                        throw std::runtime_error("Latest Log Link Request Failed. " + link.message);

                    // The server names the file; it must stay inside the show folder, and
                    // never replaces a local file of that version.
                    CL::ChangeLogName::RequirePlainName(link.data->fileName);
                    placed = CL::PlaceFetchedLog(showFolder_, link.data->fileName,
                                             {newest.data->major, newest.data->minor},
                                             [&](const std::filesystem::path& file) {
                                                 zarn::networking::ZARNDownloader().DownloadForShow(
                                                     link.data->link, file.string(), link.data->extra,
                                                     link.data->keyHex, showFolder_);
                                             });
                    latest = newest.data;
                } catch (const std::exception& e) {
                    failure = e.what();
                }
            });
            // Cancelled: nothing loads and nothing is said; the operator asked for it.
            if (!completed)
                return;
            if (!latest) {
                onError("Log failed to download. " + failure, "Download Error");
                return;
            }
            const std::string downloaded =
                "Log version " + VersionText(latest->major, latest->minor) + " has been downloaded.";
            // Edits made while the fetch waited are in no file: asked about again.
            if (LogStamp() != before && !MayReplaceEdits()) {
                // Declined, the folder is left as it was: a restart must not load the fetched
                // log over the edits the operator kept.
                // Said as it is: the file is gone again unless the folder already held it.
                std::string kept = " It is among the local logs in View Past Logs...";
                if (placed.created) {
                    std::error_code ignored;
                    std::filesystem::remove(std::filesystem::path(showFolder_) / placed.fileName, ignored);
                    kept = " The download was not kept: save your edits, then download it again.";
                }
                onInformation("Log version " + VersionText(latest->major, latest->minor)
                                  + " was not loaded: your unsaved edits stay as they are." + kept,
                              "Download successful");
                return;
            }
            // Kept: the file is that server version, and a share from it asks about any other.
            const cmn::ZARNVersion fetched(latest->major, latest->minor);
            const std::string unnoted = RecordLineage(placed.fileName, fetched);
            // The newest local file, which need not be the one just fetched: the message names
            // what is loaded, or failed to load, when it is another version.
            std::optional<cmn::ZARNVersion> loading;
            try {
                const std::string newest = GetNewestLocalLogFileName().toStdString();
                loading = CL::ChangeLogName::VersionOf(newest);
                LoadLogFile(newest);
                // The loaded log is a file's, whole: nothing of it is unsaved.
                editController_->MarkChangeLogSaved();
                editController_->UpdateLogVersionText();
                // Said once it is loaded: a message held for the operator's keys is never
                // replaced, so a failure to load must not follow a success already said.
                onInformation((loading && *loading != fetched
                                   ? downloaded + " Log version " + VersionText(loading->major, loading->minor)
                                         + ", the newest in the show folder, is loaded."
                                   : downloaded)
                                  + UnnotedLineageText(unnoted),
                              "Download successful");
            } catch (const std::exception& e) {
                // The download itself succeeded: the file stays, only the load failed.
                std::string reason = e.what();
                if (!reason.empty() && reason.back() != '.')
                    reason += '.';
                const std::string which = loading && *loading != fetched
                                              ? "log version " + VersionText(loading->major, loading->minor)
                                                    + ", the newest in the show folder,"
                                              : "it";
                onError("Log version " + VersionText(latest->major, latest->minor)
                            + " has been downloaded and kept among the local logs, but " + which
                            + " could not be loaded: " + reason + UnnotedLineageText(unnoted),
                        "Loading Edits Failed");
            }
        });
    });
}

} // namespace zarn::qt
