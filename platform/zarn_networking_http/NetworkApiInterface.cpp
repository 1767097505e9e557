/*
 * Implements the show-server client. Each public Get call passes a target path and a parsing
 * function to Request, which returns API_NO_CREDENTIAL without sending anything if no credential
 * is set. Otherwise it sends one GET with bearer and product headers through the transport, maps
 * the HTTP outcome with Classify, and only then parses the body as a JSON object. The parsers
 * signal a bad answer by throwing Malformed, which Request turns into API_MALFORMED_RESPONSE with
 * the data cleared. SetCredential also records in a process-wide, mutex-guarded registry which
 * base address each hash was set up for, and BaseUrlForCredential reads that record back.
 */
#include "NetworkApiInterface.h"

#include "ApiTransport.h"
#include "SafePath.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

namespace zarn::networking {
namespace {

// Guards every read and write of the registry, because objects on different threads share it.
std::mutex registryMutex;
std::map<std::string, std::string>& CredentialRegistry()
{
    // Built on first use. A later SetCredential with the same hash overwrites the address, so the
    // last setup wins.
    static std::map<std::string, std::string> registry;
    return registry;
}

// Carries a parse failure from the helpers up to Request's catch. It does not derive from
// std::exception, so only that catch takes it.
struct Malformed {
    std::string what;
};

// Qt's parser refuses documents nested more than 1024 deep before its recursion runs deep;
// the transport keeps no answer larger than ApiTransport::kMaxAnswerBytes.
QJsonObject ParseObject(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        throw Malformed{"not a JSON object (" + error.errorString().toStdString() + " at byte "
                        + std::to_string(error.offset) + ")"};
    }
    if (!document.isObject()) {
        throw Malformed{"not a JSON object"};
    }
    return document.object();
}

// An absent optional member gives an empty string. A member that is present but not text, null
// included, throws even when optional.
std::string TextMember(const QJsonObject& object, const char* name, bool required = true)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isUndefined() && !required) {
        return {};
    }
    if (!value.isString()) {
        throw Malformed{std::string("\"") + name + "\" is not a text"};
    }
    return value.toString().toStdString();
}

int64_t IntegerMember(const QJsonObject& object, const char* name, int64_t low, int64_t high)
{
    const QJsonValue value = object.value(QLatin1String(name));
    // Rejects non-numbers, fractions and out-of-range values alike. For example, 3.5 fails because
    // floor gives 3, and 256 fails for "major" with high 255.
    const double number = value.toDouble(std::nan(""));
    if (!value.isDouble() || std::floor(number) != number || number < static_cast<double>(low)
        || number > static_cast<double>(high)) {
        throw Malformed{std::string("\"") + name + "\" is not a whole number in range"};
    }
    return static_cast<int64_t>(number);
}

ChangelogInfo ParseLogEntry(const QJsonObject& object)
{
    ChangelogInfo info;
    // The 0..255 bound means the uint8_t casts cannot wrap, and the date must fit int32.
    info.major = static_cast<uint8_t>(IntegerMember(object, "major", 0, 255));
    info.minor = static_cast<uint8_t>(IntegerMember(object, "minor", 0, 255));
    info.date = static_cast<int32_t>(IntegerMember(object, "date", std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
    return info;
}

// Maps a transport answer to a result status and message; true when the body can be used.
template <typename T>
bool Classify(const ApiResponse& response, NetworkApiInterface::RequestResult<T>& result)
{
    using Api = NetworkApiInterface;
    // Status 0 means no HTTP answer arrived. A cancel is reported ahead of a timeout, and anything
    // else is a network error.
    if (response.httpStatus == 0) {
        result.status = response.cancelled ? Api::API_CANCELLED
                        : response.timedOut ? Api::API_TIMEOUT
                                            : Api::API_NETWORK_ERROR;
        result.message = response.transportError.toStdString();
        return false;
    }
    if (response.httpStatus == 200) {
        result.status = Api::API_SUCCESS;
        return true;
    }
    // Only 200 counts as success. Any other status, such as 201 or 302, falls to API_SERVER_ERROR.
    switch (response.httpStatus) {
    case 400: result.status = Api::API_BAD_REQUEST; break;
    case 401:
    case 403: result.status = Api::API_UNAUTHORIZED; break;
    case 404: result.status = Api::API_NOT_FOUND; break;
    default: result.status = Api::API_SERVER_ERROR; break;
    }
    // Uses the body's "error" text when there is one. For example, 401 with {"error":"bad hash"}
    // gives "bad hash (HTTP 401)". A body that is not a JSON object gives just "HTTP 401".
    QString message;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        message = document.object().value(QStringLiteral("error")).toString();
    }
    const QString code = QStringLiteral("HTTP %1").arg(response.httpStatus);
    result.message = (message.isEmpty() ? code : message + QStringLiteral(" (") + code + QStringLiteral(")"))
                         .toStdString();
    return false;
}

} // namespace

NetworkApiInterface::NetworkApiInterface(std::string apiBaseUrl)
    : baseUrl_(std::move(apiBaseUrl))
    , transport_(std::make_unique<ApiTransport>(QString::fromStdString(baseUrl_)))
{
}

NetworkApiInterface::~NetworkApiInterface() = default;

void NetworkApiInterface::SetCredential(const std::string& authHash, int productNumber)
{
    // These members are written without the lock; only the registry is shared between objects.
    authHash_ = authHash;
    productNumber_ = productNumber;
    hasCredential_ = true;
    std::lock_guard lock(registryMutex);
    CredentialRegistry()[authHash] = baseUrl_;
}

void NetworkApiInterface::SetTimeout(std::chrono::milliseconds timeout)
{
    // Caps the count at INT_MAX so the narrowing cast to int cannot overflow.
    transport_->SetTimeoutMs(static_cast<int>(std::min<int64_t>(timeout.count(), std::numeric_limits<int>::max())));
}

void NetworkApiInterface::SetTimeLimit(std::chrono::milliseconds limit)
{
    // Clamps both ends. A negative limit becomes 0, which the transport takes as no overall bound.
    transport_->SetTimeLimitMs(static_cast<int>(std::clamp<int64_t>(limit.count(), 0, std::numeric_limits<int>::max())));
}

std::optional<std::string> NetworkApiInterface::BaseUrlForCredential(const std::string& authHash)
{
    std::lock_guard lock(registryMutex);
    const auto found = CredentialRegistry().find(authHash);
    if (found == CredentialRegistry().end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string NetworkApiInterface::StatusName(int status)
{
    switch (status) {
    case API_SUCCESS: return "API_SUCCESS";
    case API_BAD_REQUEST: return "API_BAD_REQUEST";
    case API_UNAUTHORIZED: return "API_UNAUTHORIZED";
    case API_NOT_FOUND: return "API_NOT_FOUND";
    case API_SERVER_ERROR: return "API_SERVER_ERROR";
    case API_NETWORK_ERROR: return "API_NETWORK_ERROR";
    case API_TIMEOUT: return "API_TIMEOUT";
    case API_CANCELLED: return "API_CANCELLED";
    case API_MALFORMED_RESPONSE: return "API_MALFORMED_RESPONSE";
    case API_NO_CREDENTIAL: return "API_NO_CREDENTIAL";
    // A code outside the list gives a readable fallback, for example "API_STATUS_42".
    default: return "API_STATUS_" + std::to_string(status);
    }
}

namespace {

template <typename T, typename Parse>
NetworkApiInterface::RequestResult<T> Request(ApiTransport& transport, bool hasCredential, const std::string& authHash,
                                              int product, const QString& target, Parse parse)
{
    NetworkApiInterface::RequestResult<T> result;
    if (!hasCredential) {
        result.status = NetworkApiInterface::API_NO_CREDENTIAL;
        result.message = "No credential was set for the server request";
        return result;
    }
    const HeaderList headers{{"Authorization", "Bearer " + QByteArray::fromStdString(authHash)},
                             {"X-Zarn-Product", QByteArray::number(product)}};
    const ApiResponse response = transport.Send("GET", target, headers);
    // Classify has already filled in status and message. On any failure the data stays empty.
    if (!Classify(response, result)) {
        return result;
    }
    // Both ParseObject and the caller's parser may throw Malformed. Resetting the data ensures a
    // partly filled result is never returned with the error status.
    try {
        result.data = parse(ParseObject(response.body));
        result.message = "OK";
    } catch (const Malformed& malformed) {
        result.status = NetworkApiInterface::API_MALFORMED_RESPONSE;
        result.data.reset();
        result.message = "Malformed answer from the server to " + target.toStdString() + ": " + malformed.what;
    }
    return result;
}

} // namespace

NetworkApiInterface::RequestResult<ShowFileList> NetworkApiInterface::GetAllShowFiles()
{
    // list.baseUrl takes the transport's public base, while record.apiBaseUrl keeps the address
    // given to the constructor.
    const std::string base = transport_->PublicBase().toStdString();
    return Request<ShowFileList>(*transport_, hasCredential_, authHash_, productNumber_, QStringLiteral("/show/files"),
                                 [&](const QJsonObject& object) {
        // Accepts exactly 64 lowercase hex digits, so an uppercase digest is refused.
        static const QRegularExpression sha(QStringLiteral("^[0-9a-f]{64}$"));
        ShowFileList list;
        list.baseUrl = base;
        // A missing or non-object "record" reads as an empty object, so its three fields come out
        // empty instead of failing.
        const QJsonObject record = object.value(QStringLiteral("record")).toObject();
        list.record.id = TextMember(record, "id", false);
        list.record.showName = TextMember(record, "showName", false);
        list.record.customerName = TextMember(record, "customerName", false);
        list.record.authHash = authHash_;
        list.record.apiBaseUrl = baseUrl_;
        if (!object.value(QStringLiteral("files")).isArray()) {
            throw Malformed{"\"files\" is not a list"};
        }
        for (const QJsonValue& value : object.value(QStringLiteral("files")).toArray()) {
            // A list element that is not an object reads as empty, and the required "kind" then
            // throws.
            const QJsonObject file = value.toObject();
            ShowFileEntry entry;
            entry.kind = TextMember(file, "kind");
            entry.path = TextMember(file, "path");
            // One unsafe path refuses the whole list, not just that entry.
            if (!IsSafeRelativePath(entry.path)) {
                throw Malformed{"refused file name \"" + entry.path + "\" (it would leave the show folder)"};
            }
            // A change log must be a bare file name, never a path through folders.
            if (entry.kind == "LOG" && !IsSafeFileName(entry.path)) {
                throw Malformed{"refused change-log name \"" + entry.path + "\""};
            }
            // The 2^53 upper bound keeps the size within the range of integers a double holds
            // exactly.
            entry.size = static_cast<uint64_t>(IntegerMember(file, "size", 0, int64_t(1) << 53));
            entry.sha256 = TextMember(file, "sha256");
            if (!sha.match(QString::fromStdString(entry.sha256)).hasMatch()) {
                throw Malformed{"\"sha256\" of \"" + entry.path + "\" is not a SHA-256"};
            }
            // Entries of other kinds keep major and minor at 0.
            if (entry.kind == "LOG") {
                entry.major = static_cast<int>(IntegerMember(file, "major", 0, 255));
                entry.minor = static_cast<int>(IntegerMember(file, "minor", 0, 255));
            }
            entry.source = TextMember(file, "source", false);
            // An absent or empty source defaults to the path under /files/, percent-encoded with
            // '/' kept. For example, "a b/c.txt" becomes "/files/a%20b/c.txt".
            if (entry.source.empty()) {
                entry.source = "/files/" + QUrl::toPercentEncoding(QString::fromStdString(entry.path), "/").toStdString();
            }
            // front() cannot see an empty string because of the default above. Refuses a source
            // that is not rooted at '/' or that contains "//" anywhere, such as "//other/x" or
            // "/a//b".
            if (entry.source.front() != '/' || entry.source.find("//") != std::string::npos) {
                throw Malformed{"\"source\" of \"" + entry.path + "\" is not a path on this server"};
            }
            list.files.push_back(std::move(entry));
        }
        return list;
    });
}

NetworkApiInterface::RequestResult<ChangelogInfoList> NetworkApiInterface::GetAvailableLogs()
{
    return Request<ChangelogInfoList>(*transport_, hasCredential_, authHash_, productNumber_,
                                      QStringLiteral("/changelogs"), [](const QJsonObject& object) {
        if (!object.value(QStringLiteral("logs")).isArray()) {
            throw Malformed{"\"logs\" is not a list"};
        }
        ChangelogInfoList logs;
        for (const QJsonValue& value : object.value(QStringLiteral("logs")).toArray()) {
            // Each element goes through ParseLogEntry, so one element without a valid major fails
            // the whole list.
            logs.push_back(ParseLogEntry(value.toObject()));
        }
        return logs;
    });
}

NetworkApiInterface::RequestResult<ChangelogInfo> NetworkApiInterface::GetLatestLog()
{
    return Request<ChangelogInfo>(*transport_, hasCredential_, authHash_, productNumber_,
                                  QStringLiteral("/changelogs/latest"), ParseLogEntry);
}

NetworkApiInterface::RequestResult<ChangelogFullInfo>
NetworkApiInterface::GetChangelogLinkByVersion(uint8_t major, uint8_t minor)
{
    return Request<ChangelogFullInfo>(*transport_, hasCredential_, authHash_, productNumber_,
                                      QStringLiteral("/changelogs/%1.%2/link").arg(major).arg(minor),
                                      [&](const QJsonObject& object) {
        ChangelogFullInfo info;
        const ChangelogInfo entry = ParseLogEntry(object);
        info.major = entry.major;
        info.minor = entry.minor;
        info.date = entry.date;
        // An answer for a version other than the one requested is refused, even if it is otherwise
        // well formed.
        if (info.major != major || info.minor != minor) {
            throw Malformed{"the link is for another version"};
        }
        info.link = TextMember(object, "link");
        // "key" and "extra" are optional and come out empty when absent, while "link" and
        // "fileName" are required.
        info.keyHex = TextMember(object, "key", false);
        info.extra = TextMember(object, "extra", false);
        info.fileName = TextMember(object, "fileName");
        // The file name must be a bare name, since it will be written inside the show folder.
        if (!IsSafeFileName(info.fileName)) {
            throw Malformed{"refused change-log file name \"" + info.fileName + "\" (it would leave the show folder)"};
        }
        return info;
    });
}

} // namespace zarn::networking
