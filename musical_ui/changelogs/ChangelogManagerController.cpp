#include "ChangelogManagerController.h"

#include "NetworkApiInterface.h"
#include "PrintableAddress.h"
#include "ZARNDownloader.h"
#include "zarn_core/ChangeLogName.h"
#include "zarn_core/FetchedLog.h"
#include "zarn_core/NewestChangeLog.h"
#include "zarn_core/ShowStore.h"
#include "zarn_core/ZARNVersion.h"
#include "zarn_kit/PathSplit.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace zarn::qt {

namespace {

const QUrl kWindowUrl(
    QStringLiteral("qrc:/qt/qml/com/lanternhillstudios/musical_ui/qml/ChangelogManagerWindow.qml"));

constexpr std::string_view kLogExtension = ".logdata";

using Api = zarn::networking::NetworkApiInterface;

// A regular file whose path ends in the (lower-case) change-log extension. Folders named like
// a log, and what lies in sub-folders, are no logs of the show.
std::optional<std::string> LogFilePath(const std::filesystem::directory_entry& entry)
{
    std::error_code error;
    if (!entry.is_regular_file(error))
        return std::nullopt;
    std::string path = entry.path().string();
    if (path.size() < kLogExtension.size() || !path.ends_with(kLogExtension))
        return std::nullopt;
    return path;
}

// The server's own name for a fetched version, when it is one the show folder can take: a
// plain name that reads back as the version asked for. Anything else would write outside the
// folder, or be listed and loaded as another version.
bool UsableLinkName(const std::string& fileName, const cmn::ZARNVersion& asked)
{
    try {
        CL::ChangeLogName::RequirePlainName(fileName);
    } catch (const std::invalid_argument&) {
        return false;
    }
    const std::optional<cmn::ZARNVersion> named = CL::ChangeLogName::VersionOf(fileName);
    return named && *named == asked;
}

// What the server pane says in place of the shared logs when they could not be listed.
std::string ServerProblemText(int status, const std::string& message)
{
    switch (status) {
    case Api::API_SUCCESS:
        return {};
    case Api::API_NETWORK_ERROR:
        return "The server could not be reached.";
    case Api::API_TIMEOUT:
        // It was reached and answered too slowly: a different fault from none at all.
        if (message.empty())
            return "The server did not answer in time.";
        return message.back() == '.' ? message : message + ".";
    default:
        return message.empty() ? "The shared logs could not be listed."
                               : "The shared logs could not be listed: " + message;
    }
}

} // namespace

ChangelogManagerController::ChangelogManagerController(QQmlApplicationEngine* engine,
                                                       std::shared_ptr<cmn::ShowStore> showStore, QObject* parent)
    : QmlController(engine, kWindowUrl, parent, true, {})
    , showStore_(std::move(showStore))
{
    QObject* window = qmlObject_;
    if (!window)
        throw std::runtime_error("The Event Log Manager window could not be loaded from "
                                 + kWindowUrl.toString().toStdString() + ".");
    if (!showStore_)
        throw std::invalid_argument("No show is loaded.");
    showFolder_ = showStore_->CurrentShowFolder();
    credentialFile_ = showStore_->CredentialFilePath();
    server_ = std::make_unique<Api>(showStore_->ApiBaseUrl());
    server_->SetTimeout(serverTimeout_);
    localList_ = std::make_unique<ChangelogListModel>();
    serverList_ = std::make_unique<ChangelogListModel>();
    window->setProperty("localModel", QVariant::fromValue(localList_.get()));
    window->setProperty("serverModel", QVariant::fromValue(serverList_.get()));

    connect(window, SIGNAL(loadSelectedLocal(int)), this, SLOT(LoadSelectedLocal_(int)));
    connect(window, SIGNAL(loadSelectedServer(int)), this, SLOT(LoadSelectedServer_(int)));
    connect(window, SIGNAL(closing(QQuickCloseEvent*)), this, SLOT(WindowClosing_()));
}

void ChangelogManagerController::WindowClosing_()
{
    closed_ = true;
    emit Closing();
}

void ChangelogManagerController::SetServerTimeout(std::chrono::milliseconds timeout)
{
    serverTimeout_ = timeout;
    server_->SetTimeout(timeout);
}

ChangelogManagerController::~ChangelogManagerController()
{
    // The main window may have taken the window down already.
    if (QObject* window = qmlObject_) {
        // The window goes later (deleteLater): its panes must not read lists that are gone.
        window->setProperty("localModel", QVariant());
        window->setProperty("serverModel", QVariant());
        if (auto* quickWindow = qobject_cast<QQuickWindow*>(window))
            quickWindow->close();
    }
    serverList_.reset();
    localList_.reset();
}

void ChangelogManagerController::Open()
{
    LoadLocalLogs();
    LoadServerLogs();
    // The listing waits for the server with the window up: one the operator closed meanwhile
    // stays closed, and no modal window comes back to take the next key.
    if (qmlObject_ && !closed_)
        qmlObject_->setProperty("visible", true);
}

void ChangelogManagerController::LoadLocalLogs()
{
    localList_->Clear();
    const std::string credentialFile = credentialFile_.string();
    // Only names that carry a version in 0..255: another would be listed as 0.0 and load as
    // something else.
    std::vector<CL::LogFileEntry> entries = CL::LogFilesIn(showFolder_);
    // Two files of one version (a fetched one kept beside a local one) stand in the order the
    // program's choice of the newest local log gives them, never in the folder's. Taken newest
    // first and each put above the last, the rows read oldest to newest, and of two equal logs
    // the row kept is the file that rule ranks higher.
    std::sort(entries.begin(), entries.end(), CL::IsNewerLog);
    for (const CL::LogFileEntry& entry : entries)
        localList_->Prepend(CL::ChangeLog((showFolder_ / entry.name).string(), credentialFile));
}

void ChangelogManagerController::LoadServerLogs()
{
    serverList_->Clear();
    const zarn::networking::ChangelogFullInfoList available = GetAvailableLogs_();
    // An empty pane alone would read as "nothing shared".
    if (qmlObject_)
        qmlObject_->setProperty("serverNotice", QString::fromStdString(serverProblem_));
    for (const auto& entry : available) {
        CL::ChangeLog log;
        log.version = cmn::ZARNVersion(entry.major, entry.minor);
        // Before 1970 is no time a log was shared: listed as 0, not wrapped round to 2106.
        log.modified = static_cast<std::uint32_t>(std::max<std::int32_t>(entry.date, 0));
        serverList_->Append(log);
    }
    serverList_->SortByVersion();
}

void ChangelogManagerController::RefreshLocalList()
{
    LoadLocalLogs();
    localList_->NotifyAllRowsChanged();
}

void ChangelogManagerController::ApplyCredential()
{
    const cmn::ShowRecord& record = showStore_->GetShowRecord(showStore_->CurrentShowId());
    // The change-log requests go without the edition's product number.
    server_->SetCredential(record.AuthenticationHash(), 0);
}

zarn::networking::ChangelogFullInfoList ChangelogManagerController::GetAvailableLogs_()
{
    ApplyCredential();
    const Api::RequestResult<zarn::networking::ChangelogInfoList> result = server_->GetAvailableLogs();
    zarn::networking::ChangelogFullInfoList logs;
    serverProblem_ = ServerProblemText(result.status, result.message);
    if (result.status == Api::API_SUCCESS) {
        if (result.data) {
            for (const auto& entry : *result.data) {
                zarn::networking::ChangelogFullInfo info;
                info.major = entry.major;
                info.minor = entry.minor;
                info.date = entry.date;
                logs.push_back(std::move(info));
            }
        }
        return logs;
    }
    std::cout << "Networking Issue: " << Api::StatusName(result.status) << std::endl;
    return logs;
}

std::string ChangelogManagerController::DownloadLogVersion(std::string versionText)
{
    ApplyCredential();
    cmn::ZARNVersion version;
    version.SetWithString(versionText);
    const auto link =
        server_->GetChangelogLinkByVersion(static_cast<std::uint8_t>(version.major), static_cast<std::uint8_t>(version.minor));
    // A server that does not answer is no server without the file: said as it happened.
    if (link.status == Api::API_NETWORK_ERROR || link.status == Api::API_TIMEOUT
        || link.status == Api::API_CANCELLED || link.status == Api::API_SERVER_ERROR)
        throw std::runtime_error("The server gave no link to version " + versionText + ": " + link.message);
    if (link.status != Api::API_SUCCESS || !link.data || !UsableLinkName(link.data->fileName, version)) {
        std::cout << "Link was not successfully received." << std::endl;
        return {};
    }
    const zarn::networking::ChangelogFullInfo& info = *link.data;
    // The link's query holds the token that opens the file: the console names the file only.
    std::cout << "Fetching " << zarn::networking::PrintableAddress(info.link) << std::endl;
    KeepFetched();
    zarn::networking::ZARNDownloader downloader;
    downloader.SetTimeout(serverTimeout_);
    const auto download = [&](const std::filesystem::path& file) {
        downloader.DownloadForShow(info.link, file.string(), info.extra, info.keyHex, showFolder_);
    };
    const CL::PlacedLog placed = CL::PlaceFetchedLog(showFolder_, info.fileName, version, download);
    if (placed.created)
        fetched_ = showFolder_ / placed.fileName;
    return placed.fileName;
}

void ChangelogManagerController::KeepFetched()
{
    fetched_.clear();
}

void ChangelogManagerController::UndoFetch()
{
    const std::filesystem::path fetched = std::exchange(fetched_, {});
    if (!fetched.empty())
        std::filesystem::remove(fetched);
}

void ChangelogManagerController::PruneOldLogs(const std::filesystem::path& keep)
{
    struct Copy
    {
        std::filesystem::path path;
        CL::LogFileEntry entry;
        bool kept = false;
    };
    const std::filesystem::path folder = showStore_->CurrentShowFolder();
    std::map<std::string, std::vector<Copy>> byVersionText;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::optional<std::string> path = LogFilePath(entry);
        // Only the files the listing offers as logs are copies of one another. Anything else
        // ("mon-backup.logdata", a name without a version) is the operator's, never ours to remove.
        if (!path)
            continue;
        const std::optional<cmn::ZARNVersion> version = CL::ChangeLogName::VersionOf(*path);
        if (!version)
            continue;
        std::error_code error;
        const std::filesystem::file_time_type written = std::filesystem::last_write_time(entry.path(), error);
        if (error)
            continue; // gone since it was listed
        // The version as the name writes it.
        std::string name = entry.path().filename().string();
        const std::string key = kit::path::splitext(name.substr(name.rfind('-') + 1)).first;
        const bool kept = !keep.empty() && std::filesystem::equivalent(entry.path(), keep, error);
        byVersionText[key].push_back({entry.path(), {std::move(name), *version, written}, kept});
    }
    for (const auto& [key, copies] : byVersionText) {
        const Copy* held = nullptr;
        for (const Copy& copy : copies) {
            if (!held || (copy.kept != held->kept ? copy.kept : CL::IsNewerLog(copy.entry, held->entry)))
                held = &copy;
        }
        // A file of that version with other bytes holds somebody's edits: it stays.
        for (const Copy& copy : copies) {
            if (&copy != held && CL::SameFileBytes(copy.path, held->path))
                std::filesystem::remove(copy.path);
        }
    }
}

void ChangelogManagerController::LoadSelectedLocal_(int index)
{
    std::cout << "LoadSelectedLocal_(), index = " << index << std::endl;
    emit ChangelogLocalSelected(index);
}

void ChangelogManagerController::LoadSelectedServer_(int index)
{
    std::cout << "LoadSelectedServer_(), index = " << index << std::endl;
    emit ChangelogServerSelected(index);
}

} // namespace zarn::qt
