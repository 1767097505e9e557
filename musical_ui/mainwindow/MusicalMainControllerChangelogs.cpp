// The past change logs: the "Event Log Manager" opened from the menu, a local log or a shared
// version loaded from it, and its closing. Its listing and download wait for the server through
// WaitForServer; closing the manager cancels them, and nothing loads after that. A failure is
// shown where the action started and the run goes on.

#include "MusicalMainController.h"

#include "ChangelogManagerController.h"
#include "EditController.h"
#include "FatalError.h"
#include "LineageTexts.h"
#include "ServerWait.h"
#include "ShowManager.h"

#include <QQmlApplicationEngine>

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

namespace zarn::qt {

namespace {

const char* const kManagerTitle = "Event Log Manager";
const char* const kListingFailed = "The past change logs cannot be listed: ";
const char* const kDownloadTitle = "Download Error";
const char* const kDownloadFailed = "Log failed to download. ";
const char* const kLoadTitle = "Loading Edits Failed";

} // namespace

void MusicalMainController::ShowChangelogManager_()
{
    FatalError::Guard([this] {
        // Its listing waits for the server with the window live: not over a share, and no
        // second manager from inside it.
        RunSaving([this] {
            ReleaseChangelogManager();
            std::shared_ptr<ChangelogManagerController> manager;
            try {
                auto* qml = qobject_cast<QQmlApplicationEngine*>(engine_);
                if (!qml || !qmlObject_)
                    throw std::runtime_error("the main window is not loaded.");
                manager = std::make_shared<ChangelogManagerController>(qml, showStore_, qmlObject_.data());
                changelogManager_ = manager;
                manager->SetBusy(true);
                connect(manager.get(), SIGNAL(ChangelogLocalSelected(int)), this, SLOT(ChangelogLocalSelected_(int)));
                connect(manager.get(), SIGNAL(ChangelogServerSelected(int)), this, SLOT(ChangelogServerSelected_(int)));
                connect(manager.get(), SIGNAL(Closing()), this, SLOT(ChangelogManagerClosing_()));
                manager->SetVisible(true);
            } catch (const std::exception& e) {
                ReleaseChangelogManager();
                onError(kListingFailed + std::string(e.what()), kManagerTitle);
                return;
            }
            std::string failure;
            // Held by `manager` throughout: a close meanwhile releases only our member.
            WaitForServer(ServerTask::PastLogList, [&] {
                try {
                    manager->Open();
                } catch (const std::exception& e) {
                    failure = e.what();
                }
            });
            if (changelogManager_ != manager)
                return; // closed meanwhile: it stays closed
            if (!failure.empty()) {
                ReleaseChangelogManager();
                onError(kListingFailed + failure, kManagerTitle);
            }
        });
    });
}

void MusicalMainController::ChangelogLocalSelected_(int index)
{
    FatalError::Guard([this, index] {
        // Held here: a release further down must not end the manager while it is in use.
        const std::shared_ptr<ChangelogManagerController> manager = changelogManager_;
        if (!manager || !showManager_)
            return;
        // The row's own file: two files of one version need not be the same log.
        const std::filesystem::path file = manager->GetLocalList()->FilePath(index).toStdString();
        std::error_code error;
        if (file.empty() || !std::filesystem::is_regular_file(file, error))
            return; // gone since it was listed: the manager stays open
        // No other log is loaded while a share or fetch waits for the server.
        RunSaving([&] {
            if (!MayReplaceEdits() || changelogManager_ != manager)
                return;
            try {
                LoadLogFile(file.filename().string());
            } catch (const std::exception& e) {
                onError(e.what(), kLoadTitle);
                return;
            }
            // The loaded log is a file's, whole: edits made before were discarded on purpose.
            if (editController_)
                editController_->MarkChangeLogSaved();
            ReleaseChangelogManager();
        });
    });
}

void MusicalMainController::ChangelogServerSelected_(int index)
{
    FatalError::Guard([this, index] {
        // The download waits for the server with the window live: not over a share, and no
        // second one from inside it.
        RunSaving([this, index] {
            const std::shared_ptr<ChangelogManagerController> manager = changelogManager_;
            if (!manager || !showManager_)
                return;
            const std::string version = manager->GetServerList()->VersionString(index).toStdString();
            if (version.empty())
                return;
            // Asked before the wait, so that the question does not count against its limit.
            if (!MayReplaceEdits() || changelogManager_ != manager)
                return;
            const auto before = LogStamp();
            // The fetched file, when this fetch wrote one, leaves again unless it is loaded.
            const auto undo = [&](std::string* message) {
                try {
                    manager->UndoFetch();
                } catch (const std::exception& e) {
                    if (message)
                        *message += "\n" + std::string(e.what());
                    else
                        std::cerr << e.what() << std::endl;
                }
            };
            std::string fileName;
            std::string failure;
            const bool completed = WaitForServer(ServerTask::PastLogFetch, [&] {
                try {
                    fileName = manager->DownloadLogVersion(version);
                } catch (const std::exception& e) {
                    failure = e.what();
                }
            });
            // Closed, or cancelled with it: nothing loads once the manager is gone.
            if (!completed || changelogManager_ != manager) {
                undo(nullptr);
                return;
            }
            if (!failure.empty()) {
                // The log loaded before stays, in the engine and on disk, and so does the manager.
                std::string message = kDownloadFailed + failure;
                undo(&message);
                onError(message, kDownloadTitle);
                return;
            }
            if (fileName.empty()) {
                std::cerr << "Server file does not exist." << std::endl;
                return;
            }

            // Edits made while the download waited are in no file: asked about again.
            if (LogStamp() != before && !MayReplaceEdits() && changelogManager_ == manager) {
                undo(nullptr);
                // The manager stays as it was: without a word, the choice would look ignored.
                onInformation("Log version " + version
                                  + " was not loaded: your unsaved edits stay as they are. Save them, then load it "
                                    "again.",
                              "Log Not Loaded");
                return;
            }
            if (changelogManager_ != manager) {
                undo(nullptr);
                return;
            }
            try {
                LoadLogFile(fileName);
            } catch (const std::exception& e) {
                std::string message = kDownloadFailed + std::string(e.what());
                undo(&message);
                onError(message, kDownloadTitle);
                return;
            }
            manager->KeepFetched();
            // The file is that server version: a share from it asks about any other.
            std::string unnoted;
            try {
                cmn::ZARNVersion fetched;
                fetched.SetWithString(version);
                unnoted = RecordLineage(fileName, fetched);
            } catch (const std::exception& e) {
                std::cerr << "The fetched version " << version << " is not a version: " << e.what() << std::endl;
            }
            // The log is loaded: whatever fails from here is shown, and the rest still runs.
            const auto reporting = [this](auto&& step) {
                try {
                    step();
                } catch (const std::exception& e) {
                    onError(kDownloadFailed + std::string(e.what()), kDownloadTitle);
                }
            };
            // The loaded log is a file's, whole: edits made before were discarded on purpose.
            reporting([&] {
                if (editController_)
                    editController_->MarkChangeLogSaved();
            });
            reporting([&] { manager->PruneOldLogs(std::filesystem::path(showFolder_) / fileName); });
            reporting([&] { manager->RefreshLocalList(); });
            ReleaseChangelogManager();
            // The loaded log says itself that the fetch succeeded; a descent not noted does not,
            // and the next share would ask unexplained.
            if (!unnoted.empty())
                onInformation("Log version " + version + " has been downloaded and loaded."
                                  + UnnotedLineageText(unnoted),
                              "Download successful");
        });
    });
}

void MusicalMainController::ChangelogManagerClosing_()
{
    // Its listing or download ends now: nothing it fetched loads after the window is gone.
    if (serverWait_ && (serverTask_ == ServerTask::PastLogList || serverTask_ == ServerTask::PastLogFetch))
        serverWait_->Cancel();
    ReleaseChangelogManager();
}

void MusicalMainController::ReleaseChangelogManager()
{
    if (!changelogManager_)
        return;
    std::shared_ptr<ChangelogManagerController> released = std::move(changelogManager_);
    changelogManager_.reset();
    // A replaced manager's closing must not release its successor, and its destructor's
    // closing of the window must reach nobody.
    disconnect(released.get(), nullptr, this, nullptr);
    if (QObject* window = released->GetQmlObject())
        window->setProperty("visible", false);
    // Its signal may be on its way out right now: it goes once the event loop is back.
    QMetaObject::invokeMethod(this, [released]() mutable { released.reset(); }, Qt::QueuedConnection);
}

} // namespace zarn::qt
