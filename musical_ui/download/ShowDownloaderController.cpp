/*
 * Runs a show download on a worker thread and turns the library's callbacks into the window's
 * status, per-file bar and running total. Download starts the worker, and Work calls the library,
 * records the result, a failure or a cancel, and always ends by emitting DownloadCompleteSignal
 * with a copy of the record. The worker and the GUI thread share the status, record, failure and
 * progress bookkeeping under one mutex, and share the cancel and completion flags as atomics.
 */
#include "ShowDownloaderController.h"

#include "DownloadCallbacks.h"
#include "PerformShowDownload.h"

#include <QMetaObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QUrl>

#include <algorithm>
#include <iostream>
#include <limits>

namespace zarn::qt {

namespace {

const QUrl kWindowUrl(QStringLiteral("qrc:/qt/qml/com/lanternhillstudios/musical_ui/qml/ShowDownloader.qml"));

// Values below zero become 0 and values past INT_MAX become INT_MAX; e.g. 3,221,225,472 bytes
// shows as 2,147,483,647.
int CappedForWindow(int64_t bytes)
{
    return static_cast<int>(std::clamp<int64_t>(bytes, 0, std::numeric_limits<int>::max()));
}

int CappedForWindow(uint64_t bytes)
{
    return static_cast<int>(std::min<uint64_t>(bytes, static_cast<uint64_t>(std::numeric_limits<int>::max())));
}

} // namespace

// clock_ is declared before lastReport_, so it is already set when lastReport_ reads it in the
// initializer list.
ShowDownloaderController::ShowDownloaderController(QQmlApplicationEngine* engine, QObject* parent, int productNumber,
                                                   Clock clock)
    : QmlController(engine, kWindowUrl, parent, true, {})
    , clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
    , productNumber_(productNumber)
    , lastReport_(clock_())
{
    // Registered so a ShowRecord can travel in DownloadCompleteSignal, which is emitted on the
    // worker thread and reaches receivers on other threads as a queued call.
    qRegisterMetaType<cmn::ShowRecord>();
    SetWindowVisibleLater(true);

    QObject* window = GetQmlObject();
    if (!window)
        return; // the base has reported why
    connect(window, SIGNAL(cancel()), this, SLOT(Cancel_()));
    connect(window, SIGNAL(closing(QQuickCloseEvent*)), this, SIGNAL(Closing()));
    connect(this, SIGNAL(statusChanged(QString)), window, SIGNAL(statusChanged(QString)));
    connect(this, SIGNAL(totalProgressChanged(int,int)), window, SIGNAL(totalProgressChanged(int,int)));
    connect(this, SIGNAL(progressChanged(int,int)), window, SIGNAL(progressChanged(int,int)));
}

ShowDownloaderController::~ShowDownloaderController()
{
    // Without the join, the worker's callbacks, which capture this, could run on a destroyed
    // controller.
    StopAndJoin();
}

void ShowDownloaderController::StopAndJoin()
{
    if (!worker_.joinable())
        return;
    // The flag is set before the join so the library, which is handed it, can stop early; the join
    // then waits however the worker ends.
    cancel_.exchange(true);
    worker_.join();
}

void ShowDownloaderController::Download(cmn::ShowRecord record, std::unique_ptr<zarn::networking::DownloadPlan> plan)
{
    // Only one worker runs at a time: a previous one is waited for before the flags and the
    // failure are reset, so its late writes cannot land on the new download.
    if (worker_.joinable())
        worker_.join();
    fetchedEveryFile_ = false;
    cancel_ = false;
    {
        const std::lock_guard lock(mutex_);
        failure_.reset();
    }
    WorkerArguments arguments{std::move(record), std::move(plan)};
    worker_ = std::thread([this](WorkerArguments work) { Work(std::move(work)); }, std::move(arguments));
}

void ShowDownloaderController::Work(WorkerArguments arguments)
{
    try {
        auto callbacks = std::make_shared<zarn::networking::DownloadCallbacks>();
        callbacks->status = [this](const std::string& text) { SetStatus(text); };
        callbacks->statusReport = [this](const std::string& text) { ReportStatus(text); };
        callbacks->progress = [this](const std::string& name, uint64_t received, uint64_t total) {
            ReportProgress(name, received, total);
        };
        callbacks->expectedTotal = [this](int32_t bytes) { SetExpectedTotal(bytes); };
        callbacks->error = [this](const std::string& text) { ReportError(text); };

        cmn::ShowRecord result =
            zarn_download::PerformShowDownload(arguments.record.AuthenticationHash(), callbacks, &cancel_,
                                               std::string(), productNumber_, arguments.plan.get());
        const std::lock_guard lock(mutex_);
        record_ = std::move(result);
        // A cancel the library honoured leaves files behind; one that came after its last
        // check costs only a needless "cancelled".
        fetchedEveryFile_ = !cancel_.load() && !failure_;
    } catch (const zarn_download::DownloadException& e) {
        // A library exception keeps its kind, with its text as the detail; Fail keeps only the
        // first failure, so an earlier ReportError keeps its own text.
        Fail({ShowDownloadFailure::FromDownloadKind(e.GetKind()), e.what()});
    } catch (const std::exception& e) {
        std::cerr << "An error occured: " << e.what() << std::endl;
        Fail({ShowDownloadFailure::Reason::Other, e.what()});
        SetStatus("Error!");
    } catch (...) {
        // Nothing may leave a thread of its own; the launcher still hears of the end.
        std::cerr << "An error occured: unknown exception" << std::endl;
        Fail({ShowDownloadFailure::Reason::Other, "The download stopped with an unknown error."});
        SetStatus("Error!");
    }
    // Reached after a success, a failure or an exception; NoteCancelled records Cancelled only
    // when nothing else was recorded, so a failure keeps its reason.
    if (!fetchedEveryFile_.load())
        NoteCancelled();
    // The record is copied under the lock and emitted after it, so no receiver runs while mutex_
    // is held.
    cmn::ShowRecord copy;
    {
        const std::lock_guard lock(mutex_);
        copy = record_;
    }
    emit DownloadCompleteSignal(copy);
}

void ShowDownloaderController::Fail(ShowDownloadFailure failure)
{
    {
        const std::lock_guard lock(mutex_);
        if (!failure_)
            failure_ = std::move(failure);
    }
    SetWindowVisibleLater(false);
}

void ShowDownloaderController::NoteCancelled()
{
    const std::lock_guard lock(mutex_);
    if (!failure_)
        failure_ = ShowDownloadFailure{ShowDownloadFailure::Reason::Cancelled, {}};
}

std::optional<ShowDownloadFailure> ShowDownloaderController::Failure() const
{
    const std::lock_guard lock(mutex_);
    return failure_;
}

void ShowDownloaderController::SetWindowVisibleLater(bool visible)
{
    QObject* window = GetQmlObject();
    if (!window)
        return;
    // The window as context: a call still waiting when it is deleted is dropped.
    QMetaObject::invokeMethod(
        window, [window, visible] { window->setProperty("visible", visible); }, Qt::QueuedConnection);
}

// Runs on the GUI thread from the window's cancel signal; the worker still finishes on its own and
// emits DownloadCompleteSignal afterwards.
void ShowDownloaderController::Cancel_()
{
    SetWindowVisibleLater(false);
    cancel_.exchange(true);
    // Too late for a download that has already fetched everything: that one stays complete.
    if (!fetchedEveryFile_.load())
        NoteCancelled();
    emit Cancelled();
}

void ShowDownloaderController::ReportStatus(const std::string& text)
{
    SetStatus(text);
}

void ShowDownloaderController::SetStatus(std::string text)
{
    QString status;
    {
        const std::lock_guard lock(mutex_);
        status_ = std::move(text);
        // The QString is built under the lock but emitted after it, since std::mutex is not
        // recursive and a directly connected slot could call GetStatus.
        status = QString::fromStdString(status_);
    }
    emit statusChanged(status);
}

std::string ShowDownloaderController::GetStatus() const
{
    const std::lock_guard lock(mutex_);
    return status_;
}

void ShowDownloaderController::SetExpectedTotal(int64_t bytes)
{
    const std::lock_guard lock(mutex_);
    expectedTotal_ = bytes;
}

void ShowDownloaderController::ReportProgress(std::string fileName, uint64_t received, uint64_t total)
{
    // A total of zero gives no report at all, neither bar nor running total.
    if (total == 0)
        return;
    const auto now = clock_();
    // A file's last report always passes, so the bar and label end on what was fetched.
    const bool lastOfFile = received >= total;
    bool withTotal = false;
    int running = 0;
    int expected = 0;
    {
        const std::lock_guard lock(mutex_);
        // With kReportInterval at 100 ms, a report 40 ms after the last one that passed is dropped
        // unless it completes its file.
        if (!lastOfFile && now < lastReport_ + kReportInterval)
            return;
        if (expectedTotal_ != 0) {
            withTotal = true;
            const auto entry = files_.try_emplace(std::move(fileName), 0, 0).first;
            // The delta against this file's last passing report keeps the running total a sum over
            // files: e.g. reports of 400 and then 1000 bytes add 400 and then 600.
            const int64_t delta = static_cast<int64_t>(received) - static_cast<int64_t>(entry->second.first);
            entry->second = {received, total};
            runningTotal_ += delta;
            running = CappedForWindow(runningTotal_);
            expected = CappedForWindow(expectedTotal_);
            lastReport_ = now;
        }
    }
    // The per-file bar is emitted on every report that passes the throttle, the total only once an
    // expected total has been reported.
    emit progressChanged(CappedForWindow(received), CappedForWindow(total));
    if (withTotal)
        emit totalProgressChanged(running, expected);
}

void ShowDownloaderController::ReportError(std::string text)
{
    Fail({ShowDownloadFailure::Reason::Other, std::move(text)});
}

} // namespace zarn::qt
