#include "PerformShowDownload.h"

#include "ApiTransport.h"
#include "SafePath.h"
#include "Sha256.h"

#include "zarn_core/AtomicFile.h"
#include "zarn_core/ChangeLogName.h"
#include "zarn_core/FetchedLog.h"
#include "zarn_core/LogLineage.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

namespace zarn_download {

using namespace zarn::networking;

namespace {

constexpr uint64_t kInt32Max = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

uint64_t Capped(uint64_t value)
{
    return std::min(value, kInt32Max);
}

std::string AnswerMessage(const ApiResponse& response)
{
    if (response.httpStatus == 0) {
        return response.transportError.isEmpty() ? std::string("no answer from the server")
                                                 : response.transportError.toStdString();
    }
    const QString error = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("error")).toString();
    const QString code = QStringLiteral("HTTP %1").arg(response.httpStatus);
    return (error.isEmpty() ? code : error + QStringLiteral(" (") + code + QStringLiteral(")")).toStdString();
}

// A write that failed for want of room: a full disk, a quota or a size limit. The file
// writer gives the system's words for errno, nothing else.
bool NoRoomLeft(const std::string& reason)
{
    for (const int code : {ENOSPC, EDQUOT, EFBIG}) {
        if (reason == std::generic_category().message(code)) {
            return true;
        }
    }
    return false;
}

std::string VersionText(const DownloadPlanEntry& entry)
{
    return std::to_string(entry.major) + "." + std::to_string(entry.minor);
}

// Why a "LOG" entry is refused before anything is fetched: its name would pass for another
// version than the one the list gives it, or for none. Empty when it is not refused.
std::string LogNameRefusal(const DownloadPlanEntry& entry)
{
    if (!IsMisnamedLog(entry)) {
        return {};
    }
    const auto named = CL::ChangeLogName::VersionOf(entry.path);
    return "refused, the server lists it as change log version " + VersionText(entry) + " but its name "
        + (named ? "says version " + named->GetAsString() : std::string("is not a change-log name"))
        + "; nothing was downloaded";
}

// The download of one change log was cancelled inside PlaceFetchedLog, which then removes its
// temporary file.
struct LogFetchCancelled {};

// The change log just placed is that server version: a share from it, or from a minor saved
// over it, asks only about a newer one. Not noted, the log is still whole; a share from it
// then asks before going over any server version.
void NoteLogDescent(const std::filesystem::path& placed, const DownloadPlanEntry& entry)
{
    try {
        cmn::LogLineage(placed.parent_path())
            .Record(placed.filename().string(), cmn::ZARNVersion(static_cast<std::uint16_t>(entry.major),
                                                                 static_cast<std::uint16_t>(entry.minor)));
    } catch (const std::exception& e) {
        std::cerr << "What " << placed.string() << " descends from could not be noted: " << e.what() << std::endl;
    }
}

} // namespace

ShowRecord PerformShowDownload(const std::string& authHash, std::shared_ptr<DownloadCallbacks> callbacks,
                               std::atomic<bool>* cancel, std::string /*unused*/, int productNumber,
                               DownloadPlan* plan)
{
    if (!plan) {
        throw DownloadException("Download failed: there is no download plan");
    }
    const auto cancelled = [cancel] { return cancel && cancel->load(); };
    const auto status = [&](const std::string& text) {
        if (callbacks && callbacks->status) callbacks->status(text);
    };

    // Refuse the whole plan before writing anything when one entry would land outside.
    if (!plan->entries.empty() && plan->showFolder.empty()) {
        throw DownloadException("Download failed: the plan has no show folder (it was not validated)");
    }
    const std::filesystem::path folder = std::filesystem::path(plan->showFolder).lexically_normal();
    // What the program keeps for itself is never written from the server, even through a plan
    // that did not come by ValidateDownloadPlan, which leaves such entries out already.
    std::vector<const DownloadPlanEntry*> fetched;
    uint64_t expected = 0;
    for (const DownloadPlanEntry& entry : plan->entries) {
        if (!IsSafeRelativePath(entry.path) || entry.destination.empty()
            || !IsInsideFolder(folder, entry.destination) || (entry.kind == "LOG" && !IsSafeFileName(entry.path))) {
            throw DownloadException("Download of " + entry.path + " failed: refused, the name would leave the show folder");
        }
        if (const std::string refusal = LogNameRefusal(entry); !refusal.empty()) {
            throw DownloadException("Download of " + entry.path + " failed: " + refusal);
        }
    }
    for (const DownloadPlanEntry& entry : plan->entries) {
        if (IsOwnFileEntry(entry)) {
            SayOwnFileLeftOut(entry);
            continue;
        }
        fetched.push_back(&entry);
        expected += entry.size;
    }
    if (callbacks && callbacks->expectedTotal) {
        callbacks->expectedTotal(static_cast<int32_t>(Capped(expected)));
    }

    ShowRecord record = plan->record;
    record.authHash = authHash;
    record.folder = std::filesystem::path(plan->showFolder).filename().string();
    if (record.apiBaseUrl.empty()) {
        record.apiBaseUrl = plan->baseUrl;
    }
    if (fetched.empty()) {
        return record;
    }

    ApiTransport transport(QString::fromStdString(plan->baseUrl));
    const HeaderList headers{{"Authorization", "Bearer " + QByteArray::fromStdString(authHash)},
                             {"X-Zarn-Product", QByteArray::number(productNumber)}};

    const std::size_t count = fetched.size();
    for (std::size_t index = 0; index < count; ++index) {
        if (cancelled()) {
            status("Download cancelled");
            return record;
        }
        const DownloadPlanEntry& entry = *fetched[index];
        const auto fail = [&](const std::string& reason,
                              DownloadException::Kind kind = DownloadException::Kind::Other) -> DownloadException {
            return DownloadException("Download of " + entry.path + " failed: " + reason, kind);
        };
        status("Downloading " + entry.path + " (" + std::to_string(index + 1) + " of " + std::to_string(count) + ")");

        const QString destination = QString::fromStdString(entry.destination);
        if (!QDir().mkpath(QFileInfo(destination).absolutePath())) {
            throw fail("cannot create the folder " + QFileInfo(destination).absolutePath().toStdString());
        }
        const auto cannotWrite = [&](const zarn::AtomicFileError& error) {
            return fail("cannot write " + entry.destination + ": " + error.Reason(),
                        NoRoomLeft(error.Reason()) ? DownloadException::Kind::DiskFull : DownloadException::Kind::Other);
        };
        // Fetches the entry's bytes into `target` through a temporary file beside it, checked
        // against the list before the rename; false when cancelled. Every way out but the
        // commit (a failure, a cancel, a callback that throws) drops the temporary file.
        const auto fetchInto = [&](const std::filesystem::path& target) -> bool {
            std::optional<zarn::AtomicFile> part;
            try {
                part.emplace(target);
            } catch (const zarn::AtomicFileError& error) {
                throw cannotWrite(error);
            }

            Sha256 hash;
            uint64_t received = 0;
            bool tooLong = false;
            std::optional<zarn::AtomicFileError> writeError;
            const auto sink = [&](const char* data, qint64 size) {
                if (received + static_cast<uint64_t>(size) > entry.size) {
                    tooLong = true;
                    return false;
                }
                try {
                    part->Append(data, static_cast<std::size_t>(size));
                } catch (const zarn::AtomicFileError& error) {
                    writeError = error;
                    return false;
                }
                hash.Add(data, size);
                received += static_cast<uint64_t>(size);
                if (callbacks && callbacks->progress) {
                    callbacks->progress(entry.path, Capped(received), Capped(entry.size));
                }
                return true;
            };
            const std::string source = entry.source.empty()
                ? "/files/" + QUrl::toPercentEncoding(QString::fromStdString(entry.path), "/").toStdString()
                : entry.source;
            const ApiResponse response = transport.Stream(QString::fromStdString(source), headers, sink, cancelled);

            if (cancelled()) {
                return false;
            }
            if (tooLong) {
                throw fail("the server sent more than the " + std::to_string(entry.size) + " bytes it announced",
                           DownloadException::Kind::Damaged);
            }
            if (writeError) {
                throw cannotWrite(*writeError);
            }
            if (response.httpStatus != 200) {
                throw fail(AnswerMessage(response), response.httpStatus == 0 ? DownloadException::Kind::Unreachable
                                                                             : DownloadException::Kind::Other);
            }
            // A connection cut short is the transport's failure above; a whole answer of the
            // wrong length or content is not the file the list announced.
            if (received != entry.size) {
                throw fail("received " + std::to_string(received) + " of " + std::to_string(entry.size) + " bytes",
                           DownloadException::Kind::Damaged);
            }
            const std::string digest = hash.HexDigest().toStdString();
            if (digest != entry.sha256) {
                throw fail("the file is damaged (SHA-256 " + digest + " instead of " + entry.sha256 + ")",
                           DownloadException::Kind::Damaged);
            }
            try {
                part->Commit();
            } catch (const zarn::AtomicFileError& error) {
                throw cannotWrite(error);
            }
            return true;
        };

        if (entry.kind != "LOG") {
            if (!fetchInto(entry.destination)) {
                status("Download cancelled");
                return record;
            }
            continue;
        }
        // A change log never replaces a file: it is fetched to a hidden temporary and moved in
        // without replacing anything, beside a local file of its name as "<stem>~2-<version>"
        // (CL::PlaceFetchedLog). A local file of its version with these very bytes is kept and
        // nothing is written.
        CL::PlacedLog placed;
        bool fetching = false;
        try {
            placed = CL::PlaceFetchedLog(folder, entry.path,
                                         cmn::ZARNVersion(static_cast<std::uint16_t>(entry.major),
                                                          static_cast<std::uint16_t>(entry.minor)),
                                         [&](const std::filesystem::path& temporary) {
                                             fetching = true;
                                             if (!fetchInto(temporary)) {
                                                 throw LogFetchCancelled{};
                                             }
                                             fetching = false;
                                         });
        } catch (const LogFetchCancelled&) {
            status("Download cancelled");
            return record;
        } catch (const std::filesystem::filesystem_error& error) {
            if (fetching) {
                throw;
            }
            const std::string reason = error.code().message();
            throw fail("cannot write " + entry.destination + ": " + reason,
                       NoRoomLeft(reason) ? DownloadException::Kind::DiskFull : DownloadException::Kind::Other);
        } catch (const std::runtime_error& error) {
            // The fetch's own failures (a DownloadException, a callback's) go on as they are.
            if (fetching) {
                throw;
            }
            throw fail(error.what());
        }
        // Only a file the download made is that server version by its doing.
        if (placed.created) {
            NoteLogDescent(folder / placed.fileName, entry);
        }
    }
    if (callbacks && callbacks->statusReport) {
        callbacks->statusReport("Downloaded " + std::to_string(count) + (count == 1 ? " file" : " files"));
    }
    return record;
}

} // namespace zarn_download
