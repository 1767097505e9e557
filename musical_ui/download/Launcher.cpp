#include "Launcher.h"

#include "FatalError.h"
#include "MusicalMainController.h"
#include "ShowDownloaderController.h"
#include "ShowUpdateCheck.h"
#include "StartupAbandoned.h"
#include "zarn_core/AtomicFile.h"
#include "zarn_core/ChangeLogName.h"
#include "zarn_core/ChangeLogVersionError.h"
#include "zarn_core/MakeDirectoryIfNeeded.h"
#include "zarn_core/ShowStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QStandardPaths>
#include <QWindow>

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

namespace zarn::qt {

namespace {

namespace fs = std::filesystem;

// The file every installed show has; without it there is nothing to open.
constexpr const char* kShowFileName = "show.json";

// The folder must exist and take files: every later step writes into it (settings, the
// show, the error log), and a failure there would say less than this.
void PrepareDataFolder(const fs::path& folder)
{
    try {
        zarn::MakeDirectoryIfNeeded(folder.string());
    } catch (const fs::filesystem_error& e) {
        throw std::runtime_error("The data folder \"" + folder.string() + "\" cannot be created: " +
                                 e.code().message() + ".");
    }
    try {
        // Created and removed at once: only the writer's own temporary file.
        zarn::AtomicFile probe(folder / ".write-check");
    } catch (const zarn::AtomicFileError& e) {
        throw std::runtime_error("The data folder \"" + folder.string() + "\" cannot be written: " + e.Reason() +
                                 ".");
    }
}

std::shared_ptr<cmn::ShowStore> ReadShowStore(const fs::path& dataFolder)
{
    const fs::path file = dataFolder / cmn::ShowStore::kFileName;
    std::error_code ec;
    if (!fs::exists(file, ec))
        throw std::runtime_error("No show is installed: \"" + file.string() + "\" does not exist.");
    return std::make_shared<cmn::ShowStore>(dataFolder);
}

bool HoldsAShow(const fs::path& showFolder)
{
    std::error_code ec;
    return fs::is_regular_file(showFolder / kShowFileName, ec);
}

bool HoldsAChangeLog(const fs::path& showFolder)
{
    std::error_code ec;
    for (fs::directory_iterator it(showFolder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && CL::ChangeLogName::VersionOf(it->path().filename().string()))
            return true;
    }
    return false;
}

// Every file the plan fetches is there already in some version (a new change log counts as
// there when an older one is): the show as installed can open while the update waits. The
// download replaces files whole, so what holds before it holds after any failure of it.
bool HoldsCompleteEarlierVersion(const zarn::networking::DownloadPlan& plan, const fs::path& showFolder)
{
    if (!HoldsAShow(showFolder))
        return false;
    std::error_code ec;
    for (const auto& entry : plan) {
        const bool there = entry.kind == "LOG" ? HoldsAChangeLog(showFolder) : fs::exists(entry.destination, ec);
        if (!there)
            return false;
    }
    return true;
}

} // namespace

Launcher::Launcher(QQmlApplicationEngine* engine, std::unique_ptr<zarn::PlayerFactory> profile, QObject* parent)
    : QObject(parent), engine_(engine), profile_(std::move(profile))
{
    // Closing one of the start-up's windows would otherwise end the run before the main
    // window opens.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    dataFolder_ = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QDir::separator() +
                  profile_->folderName;
    PrepareDataFolder(dataFolder_.toStdString());
    // The main window's document loads on the QML engine's own thread while the show's files
    // are checked here.
    QmlController::Preload(engine_, MusicalMainController::WindowUrl());
    StartAttempt();
}

Launcher::~Launcher()
{
    // The main window controller holds a plain pointer to the profile.
    mainController_.reset();
    downloader_.reset();
    // Their controllers never delete the prompts' windows.
    delete savePromptWindow_.data();
    delete failurePromptWindow_.data();
}

const zarn::PlayerFactory& Launcher::GetProfile() const
{
    return *profile_;
}

QString Launcher::GetDataFolder() const
{
    return dataFolder_;
}

void Launcher::StartAttempt()
{
    ++attempt_;
    showStore_ = ReadShowStore(dataFolder_.toStdString());
    const cmn::ShowRecord& record = showStore_->CurrentShowRecord();
    const fs::path showFolder = showStore_->CurrentShowFolder();
    ShowCheck check = CheckShowFiles(showStore_->ApiBaseUrl(), record.AuthenticationHash(), profile_->productNumber,
                                     showFolder.string());
    if (!check.plan->empty()) {
        earlierVersionComplete_ = HoldsCompleteEarlierVersion(*check.plan, showFolder);
        StartDownload(record, std::move(check.plan));
        return;
    }
    if (!check.failure.empty() && !HoldsAShow(showFolder)) {
        // No list and no show: the first download cannot even begin.
        const auto reason = check.serverReached ? ShowDownloadFailure::Reason::Other
                                                : ShowDownloadFailure::Reason::Unreachable;
        AskAfterFailure({reason, check.failure}, false);
        return;
    }
    if (!check.serverReached) {
        OpenMainWindow(Notice{std::string(kServerNotReachedText) + "\n\n" + check.failure, kServerNotReachedTitle,
                              DialogController::Warning});
        return;
    }
    OpenMainWindow(std::nullopt);
}

void Launcher::StartDownload(const cmn::ShowRecord& record, std::unique_ptr<zarn::networking::DownloadPlan> plan)
{
    downloader_.reset();
    downloader_ = std::make_unique<ShowDownloaderController>(engine_, nullptr, profile_->productNumber);
    // The worker reports its end from its own thread; it is handled here, on the GUI thread,
    // where the controller is deleted, which joins it.
    const int attempt = attempt_;
    connect(downloader_.get(), &ShowDownloaderController::DownloadCompleteSignal, this,
            [this, attempt] { OnDownloadEnded(attempt); }, Qt::QueuedConnection);
    connect(downloader_.get(), &ShowDownloaderController::Closing, this, [this, attempt] { OnDownloadEnded(attempt); });
    updateNotice_ = FilesUpdatedText(*plan);
    downloader_->Download(record, std::move(plan));
}

void Launcher::LaunchCorvaneMainController()
{
    OnDownloadEnded(attempt_);
}

void Launcher::onShowDownloadComplete()
{
    OnDownloadEnded(attempt_);
}

void Launcher::OnDownloadEnded(int attempt)
{
    // Reached from the download's signals, after the constructor: what would end the run
    // goes to the start-up's error log, not through the event loop.
    FatalError::Guard([this, attempt] {
        // A completion still queued when the download window closed, or one of an earlier
        // attempt, would otherwise act twice.
        if (launched_ || !downloader_ || attempt != attempt_)
            return;
        // The show loads from files at rest, and what the worker reported is final.
        downloader_->StopAndJoin();
        if (downloader_->FetchedEveryFile()) {
            const std::optional<Notice> notice =
                updateNotice_.isEmpty() ? std::nullopt
                                        : std::optional<Notice>(Notice{updateNotice_.toStdString(), "Files Were Updated",
                                                                       DialogController::Information});
            // The download window goes first, with its scene graph and graphics context: the
            // main window opens once it is destroyed (its deletion waits for the event loop,
            // as this may run inside the window's own closing).
            const QPointer<QObject> window = downloader_->GetQmlObject();
            downloader_.reset();
            if (!window) {
                OpenMainWindow(notice);
                return;
            }
            if (auto* quickWindow = qobject_cast<QWindow*>(window.data()))
                quickWindow->hide();
            connect(window, &QObject::destroyed, this,
                    [this, notice] { FatalError::Guard([&] { OpenMainWindow(notice); }); });
            return;
        }
        const ShowDownloadFailure failure =
            downloader_->Failure().value_or(ShowDownloadFailure{ShowDownloadFailure::Reason::Cancelled, {}});
        downloader_.reset();
        AskAfterFailure(failure, earlierVersionComplete_);
    });
}

void Launcher::AskAfterFailure(const ShowDownloadFailure& failure, bool earlierVersionOpens)
{
    lastFailure_ = failure;
    std::cerr << failure.Describe() << std::endl;
    std::string text = failure.Describe();
    if (earlierVersionOpens)
        text += std::string("\n\n") + kEarlierVersionText;

    DismissFailurePrompt();
    failurePrompt_ = std::make_unique<InputDialogController>(text, kDownloadFailedTitle, DialogController::Error,
                                                             nullptr, engine_, nullptr, false);
    QObject* window = failurePrompt_->GetQmlObject();
    failurePromptWindow_ = window;
    if (!window)
        throw std::runtime_error(text); // nothing can be asked: the run ends with what went wrong
    window->setProperty("showInputField", false);
    window->setProperty("acceptButtonText", QStringLiteral("Retry"));
    if (earlierVersionOpens) {
        window->setProperty("cancelButtonText", QStringLiteral("Open Installed Show"));
        window->setProperty("negateButtonText", QStringLiteral("Quit"));
        window->setProperty("showNegateButton", true);
        connect(window, SIGNAL(cancelled()), this, SLOT(OpenInstalledShow()));
    } else {
        window->setProperty("cancelButtonText", QStringLiteral("Quit"));
        connect(window, SIGNAL(cancelled()), this, SLOT(QuitAfterFailure()));
    }
    // Escape and the title-bar close answer as Quit does: nothing is fetched or opened unasked.
    connect(window, SIGNAL(negated()), this, SLOT(QuitAfterFailure()));
    connect(window, SIGNAL(accepted()), this, SLOT(RetryDownload()));
    window->setProperty("visible", true);
}

void Launcher::DismissFailurePrompt()
{
    failurePrompt_.reset();
    // Its own signal may be on the way here: the window goes once that is over.
    if (failurePromptWindow_)
        failurePromptWindow_->deleteLater();
    failurePromptWindow_.clear();
}

void Launcher::RetryDownload()
{
    DismissFailurePrompt();
    // Out of the prompt's signal first: the check may take seconds, with the prompt gone.
    QMetaObject::invokeMethod(
        this,
        [this] {
            FatalError::Guard([this] {
                if (!launched_ && !downloader_)
                    StartAttempt();
            });
        },
        Qt::QueuedConnection);
}

void Launcher::OpenInstalledShow()
{
    DismissFailurePrompt();
    FatalError::Guard([this] { OpenMainWindow(Notice{kIncompleteText, kIncompleteTitle, DialogController::Warning}); });
}

void Launcher::QuitAfterFailure()
{
    DismissFailurePrompt();
    const std::string what = lastFailure_ ? lastFailure_->Describe() : std::string("The show could not be downloaded.");
    FatalError::Capture(std::make_exception_ptr(StartupAbandoned("Quit after a failed show download. " + what)));
}

void Launcher::CancelDownload()
{
    if (downloader_)
        downloader_->Cancel_();
}

void Launcher::CloseApp()
{
    QCoreApplication::exit(0);
}

void Launcher::OpenMainWindow(const std::optional<Notice>& notice)
{
    // Once per run: a late completion or answer must not replace the operator's window.
    if (launched_)
        return;
    launched_ = true;
    // Stops and joins a download that still runs: the show loads from files at rest.
    downloader_.reset();

    try {
        mainController_ = std::make_unique<MusicalMainController>(engine_, profile_.get());
    } catch (const CL::ChangeLogVersionError& e) {
        ShowErrorDialog(std::string("Loading show edits failed with the following error: ") + e.what() +
                            ". \n\nBecause the error is related to log versioning, you may be able to fix this "
                            "issue by downloading the latest version of the application from the ZARN website.",
                        "Loading Edits Failed");
        // The only window of the run: closing it ends the run.
        if (QObject* window = messageDialog_->GetQmlObject())
            connect(window, SIGNAL(closing(QQuickCloseEvent*)), this, SLOT(CloseApp()));
        return;
    }

    connect(mainController_.get(), &MusicalMainController::Closing, this, &Launcher::ClosingSaveQuery);
    connect(mainController_.get(), &MusicalMainController::SaveCompleted, this, &Launcher::CloseAfterSave);

    if (notice)
        mainController_->ShowDialog(notice->text, notice->title, notice->type);
}

void Launcher::ShowErrorDialog(const std::string& message, const std::string& title)
{
    messageDialog_.reset();
    messageDialog_ = std::make_unique<DialogController>(message, title, DialogController::Error, nullptr, engine_);
}

} // namespace zarn::qt
