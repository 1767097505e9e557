// Saving the show's edits as a new local version, sharing them as a new server version, and
// fetching the newest shared version. Each flow is synchronous on the GUI thread and reports
// through the window's one message dialog. The server waits take the window's input (the
// transport answers meanwhile): each flow runs through RunSaving, which keeps a second one
// from starting inside it and holds a close of the window until it has ended.

#include "MusicalMainController.h"

#include "ChangeLogVersions.h"
#include "EditController.h"
#include "FatalError.h"
#include "FetchedLog.h"
#include "Interface.h"
#include "NetworkApiInterface.h"
#include "PlayerFactory.h"
#include "ShowManager.h"
#include "TimelineEditController.h"
#include "UploadChangelog.h"
#include "ZARNDownloader.h"
#include "zarn_core/ChangeLogName.h"
#include "zarn_core/ShowStore.h"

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

// What is left of a share's time, never nothing (no limit at all, to the transport).
std::chrono::milliseconds TimeLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(1));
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
    // A share waits for the server in a local event loop that takes the window's input:
    // nothing that runs there (a click, a key, a queued call, a timer) may start a second
    // save, share or fetch over the first.
    if (saving_)
        return false;
    saving_ = true;
    RefreshEditState();
    // Decided here once the save has ended, and nowhere else: the buttons' state never
    // depends on which of two updates came last.
    const auto ended = qScopeGuard([this] {
        saving_ = false;
        RefreshEditState();
        // A close asked for meanwhile comes once the operator has read how this ended.
        if (closeHeld_)
            CloseAfterMessage();
    });
    save();
    return true;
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
            try {
                const cmn::ZARNVersion next = NextSaveVersion(GetNewestLocalLogVersion());
                player_->SaveChangelog(next.major, next.minor);
                if (const std::shared_ptr<Interface> player = showManager_->GetPlayer())
                    player->LoadNewChangeLog();
                editController_->MarkChangeLogSaved();
            } catch (const std::exception& e) {
                // The run goes on with the edits unsaved and flagged as such.
                onError(e.what(), "Save Failed");
                return;
            }
            emit SaveCompleted();
            onInformation(kSaveCompleteText, "Save Complete");
        });
    });
}

void MusicalMainController::onSaveAndUploadButton()
{
    FatalError::Guard([this] {
        if (!HasLoadedShow())
            return;
        RunSaving([this] {
            try {
                // However steadily a server trickles, the share ends in time.
                const auto deadline = std::chrono::steady_clock::now() + shareTimeLimit_;
                const std::string credential = showStore_->CurrentShowRecord().AuthenticationHash();
                zarn::networking::NetworkApiInterface api(showStore_->ApiBaseUrl());
                api.SetCredential(credential, 0);
                api.SetTimeout(shareTimeout_);
                api.SetTimeLimit(shareTimeLimit_);
                const auto logs = api.GetAvailableLogs();
                if (!logs.data) {
                    onError("Failed to get current log on server. Check internet connectivity?",
                            "Server Error on Save");
                    return;
                }
                const cmn::ZARNVersion next = NextShareVersion(*logs.data, GetNewestLocalLogVersion());
                player_->SaveChangelog(next.major, 0);
                if (const std::shared_ptr<Interface> player = showManager_->GetPlayer())
                    player->LoadNewChangeLog();

                // Reading the version needs no pause: sharing must not stop the show.
                const CL::Editor* editor = showManager_->GetEditor();
                if (!editor)
                    throw std::runtime_error("The saved log could not be read back.");
                const cmn::ZARNVersion saved = editor->GetVersion();
                // The window stays live while the upload waits: an edit made meanwhile is in
                // neither the saved nor the shared file.
                const auto savedLog = std::pair(editor->GetLogId(), editor->GetRevision());
                const std::string fileName = player_->GetChangelogFilename();
                const bool uploaded = zarn::networking::UploadChangelog(
                    player_->GetAccountData(), fileName, saved.major, saved.minor, credential, showFolder_,
                    profile_->productNumber, shareTimeout_, TimeLeft(deadline));
                if (!uploaded) {
                    // The new major stays saved and loaded; both flags keep their values.
                    onError(std::chrono::steady_clock::now() < deadline
                                ? std::string("The edits failed to upload. Upload returned an error.")
                                : "The edits failed to upload. The server did not finish within "
                                      + QString::number(shareTimeLimit_.count() / 1000.0, 'g', 3).toStdString()
                                      + " s.",
                            "Save and Share Failed");
                    return;
                }
                const CL::Editor* now = showManager_->GetEditor();
                if (now && std::pair(now->GetLogId(), now->GetRevision()) == savedLog)
                    editController_->MarkChangeLogSavedAndUploaded();
                SetFileModifiedToNow(QString::fromStdString(fileName));
                onInformation(kShareCompleteText, "Share Complete");
            } catch (const std::exception& e) {
                onError(e.what(), "Save and Share Failed");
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
            try {
                zarn::networking::NetworkApiInterface api(showStore_->ApiBaseUrl());
                api.SetCredential(showStore_->CurrentShowRecord().AuthenticationHash(), profile_->productNumber);
                const auto latest = api.GetLatestLog();
                if (!latest.data)
                    throw std::runtime_error("Get Latest Log Version Failed. " + latest.message);
                const auto link = api.GetChangelogLinkByVersion(latest.data->major, latest.data->minor);
                if (!link.data)
                    throw std::runtime_error("Latest Log Link Request Failed. " + link.message);

                // The server names the file; it must stay inside the show folder.
                CL::ChangeLogName::RequirePlainName(link.data->fileName);
                PlaceFetchedLog(showFolder_, link.data->fileName, {latest.data->major, latest.data->minor},
                                [&](const std::filesystem::path& file) {
                                    zarn::networking::ZARNDownloader().DownloadForShow(
                                        link.data->link, file.string(), link.data->extra, link.data->keyHex,
                                        showFolder_);
                                });
                onInformation("Log version " + VersionText(latest.data->major, latest.data->minor)
                                  + " has been downloaded.",
                              "Download successful");

                // The newest local file, which need not be the one just fetched.
                showManager_->SetChangelogFilename(GetNewestLocalLogFileName().toStdString());
                ReloadCurrentSong();
                editController_->MarkChangeLogSaved();
                editController_->UpdateLogVersionText();
            } catch (const std::exception& e) {
                // Replaces "Download successful" when the failure came after the download.
                onError(std::string("Log failed to download. ") + e.what(), "Download Error");
                RefreshEditState();
            }
        });
    });
}

} // namespace zarn::qt
