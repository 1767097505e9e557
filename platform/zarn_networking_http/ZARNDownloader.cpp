/*
 * Downloads a file from a link to a destination path, checks it, and optionally deciphers it.
 * Download streams the body through ApiTransport and hashes every chunk. A plain file is appended
 * to an AtomicFile as it arrives, while an enciphered one is collected in memory. The destination
 * is replaced only after the size limit, HTTP status and optional SHA-256 check pass, either by
 * committing the AtomicFile or by writing the deciphered bytes at once. DownloadForShow turns a
 * hex key and the show folder's IV into the arguments Download takes.
 */
#include "ZARNDownloader.h"

#include "ApiTransport.h"
#include "PrintableAddress.h"
#include "Sha256.h"

#include "HexText.h"
#include "TwoFishCipher.h"
#include "zarn_core/ShowCredential.h"

#include "zarn_core/AtomicFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace zarn::networking {

ZARNDownloader::ZARNDownloader() = default;

void ZARNDownloader::SetTimeout(std::chrono::milliseconds timeout)
{
    // Clamped because the transport takes int milliseconds; a timeout of 3,000,000,000 ms becomes
    // INT_MAX instead of wrapping.
    timeoutMs_ = static_cast<int>(std::min<int64_t>(timeout.count(), std::numeric_limits<int>::max()));
}

void ZARNDownloader::Download(const std::string& link, const std::string& destinationPath, const std::string& extra,
                              const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv)
{
    const auto fail = [&](const std::string& reason) {
        return std::runtime_error("Download of " + PrintableAddress(link) + " failed: " + reason);
    };
    // A path such as "dir/" has an empty filename and is refused before any network traffic.
    if (destinationPath.empty() || std::filesystem::path(destinationPath).filename().empty()) {
        throw fail("no destination file name");
    }
    // ForLink splits the link into a transport and the target to request; a null transport means
    // the link is not a form it accepts.
    auto [transport, target] = ApiTransport::ForLink(QString::fromStdString(link));
    if (!transport) {
        throw fail("not a download address");
    }
    transport->SetTimeoutMs(timeoutMs_);

    // A plain file goes to disk as it arrives; an enciphered one is deciphered as a whole.
    // Either way it replaces the destination only once it is complete and checked.
    const bool enciphered = !key.empty();
    const auto cannotWrite = [&](const std::string& reason) {
        return fail("cannot write " + destinationPath + ": " + reason);
    };
    std::optional<zarn::AtomicFile> file;
    QByteArray bytes;
    Sha256 hash;
    qint64 received = 0;
    bool tooLarge = false;
    std::string writeError;
    // Returning false from the chunk callback stops the stream. tooLarge and writeError record the
    // reason, so the checks after the call can tell a size or disk failure from a transport
    // failure.
    const ApiResponse response = transport->Stream(target, {}, [&](const char* data, qint64 size) {
        // Checked before adding, so the running total never exceeds kMaxBytes; the first chunk
        // that would cross the limit aborts the download.
        if (received + size > kMaxBytes) {
            tooLarge = true;
            return false;
        }
        received += size;
        hash.Add(data, size);
        if (enciphered) {
            bytes.append(data, size);
            return true;
        }
        try {
            // The AtomicFile is opened only when the first chunk arrives; the Commit branch below
            // opens it if no chunk came.
            if (!file) {
                file.emplace(destinationPath);
            }
            file->Append(data, static_cast<std::size_t>(size));
        } catch (const zarn::AtomicFileError& error) {
            writeError = error.Reason();
            return false;
        }
        return true;
    }, [] { return false; });
    // The size and write failures are checked first because the callback itself stopped the
    // stream, so the response cannot say why.
    if (tooLarge) {
        throw fail("the file is larger than " + std::to_string(kMaxBytes / (1024 * 1024)) + " MB");
    }
    if (!writeError.empty()) {
        throw cannotWrite(writeError);
    }
    if (response.httpStatus == 0) {
        throw fail(response.transportError.isEmpty() ? std::string("no answer from the server")
                                                     : response.transportError.toStdString());
    }
    if (response.httpStatus != 200) {
        const QString error = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("error")).toString();
        throw fail((error.isEmpty() ? QString() : error + QStringLiteral(" ")).toStdString() + "(HTTP "
                   + std::to_string(response.httpStatus) + ")");
    }
    // extra is treated as a digest only when it is exactly 64 hex digits; any other value skips
    // the check. It is lowercased first, so an uppercase digest still matches.
    static const QRegularExpression sha(QStringLiteral("^[0-9a-fA-F]{64}$"));
    if (sha.match(QString::fromStdString(extra)).hasMatch()
        && hash.HexDigest() != QByteArray::fromStdString(extra).toLower()) {
        throw fail("the file is damaged (its SHA-256 does not match)");
    }
    try {
        // The hash above covered the bytes as received, that is, the enciphered form and not the
        // plaintext.
        if (enciphered) {
            std::vector<uint8_t> plain;
            try {
                plain = zarn_sec::Decipher(key, iv, std::vector<uint8_t>(bytes.begin(), bytes.end()));
            } catch (const std::exception& error) {
                // A failure to decipher is reported as a failed download, not as a failure to
                // write.
                throw fail(error.what());
            }
            zarn::AtomicFile::Write(destinationPath,
                                    std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
        } else {
            if (!file) {
                file.emplace(destinationPath); // an empty file sends no chunk
            }
            // Only here does a streamed file take the destination's place; every failure above
            // throws before reaching this point.
            file->Commit();
        }
    } catch (const zarn::AtomicFileError& error) {
        throw cannotWrite(error.Reason());
    }
}

void ZARNDownloader::DownloadForShow(const std::string& link, const std::string& destinationPath,
                                     const std::string& extra, const std::string& keyHex,
                                     const std::filesystem::path& showFolder)
{
    std::vector<uint8_t> key;
    std::vector<uint8_t> iv;
    // An empty keyHex leaves key empty, so Download writes the plain file as it streams. The show
    // credential's IV is read only when there is a key.
    if (!keyHex.empty()) {
        try {
            key = zarn_sec::FromHex(keyHex);
        } catch (const std::exception&) {
            throw std::runtime_error("The server sent a change-log key that is not hexadecimal");
        }
        iv = cmn::ShowCredential::ReadFromFolder(showFolder).scoreIv;
    }
    Download(link, destinationPath, extra, key, iv);
}

} // namespace zarn::networking
