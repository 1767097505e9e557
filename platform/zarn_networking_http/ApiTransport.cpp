#include "ApiTransport.h"

#include "PrintableAddress.h"
#include "ServerRequestHandler.h"
#include "ServerWait.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslError>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <exception>

namespace zarn::networking {
namespace {

// Why no secure connection to the server at url was made, in words an operator can act on.
// A certificate that fails Qt's checks ends the exchange before any request is sent, as long
// as nobody ignores its errors: nothing in this client does.
QString DescribeTlsFailure(const QUrl& url, const QList<QSslError>& errors, const QString& qtText)
{
    const QString server = url.port() < 0 ? url.host() : QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
    const auto has = [&](std::initializer_list<QSslError::SslError> kinds) -> const QSslError* {
        for (const QSslError& error : errors) {
            if (std::find(kinds.begin(), kinds.end(), error.error()) != kinds.end()) {
                return &error;
            }
        }
        return nullptr;
    };
    QString why;
    if (has({QSslError::SelfSignedCertificate, QSslError::SelfSignedCertificateInChain,
             QSslError::UnableToGetIssuerCertificate, QSslError::UnableToGetLocalIssuerCertificate,
             QSslError::UnableToVerifyFirstCertificate, QSslError::CertificateUntrusted,
             QSslError::CertificateRejected, QSslError::InvalidCaCertificate})) {
        why = QStringLiteral("it is not issued by an authority this computer trusts");
    } else if (const QSslError* mismatch = has({QSslError::HostNameMismatch})) {
        const QSslCertificate certificate = mismatch->certificate();
        QStringList names = certificate.subjectAlternativeNames().values(QSsl::DnsEntry)
            + certificate.subjectAlternativeNames().values(QSsl::IpAddressEntry);
        if (names.isEmpty()) {
            names = certificate.subjectInfo(QSslCertificate::CommonName);
        }
        why = names.isEmpty() ? QStringLiteral("it is made out for another name than %1").arg(url.host())
                              : QStringLiteral("it is made out for %1, not %2").arg(names.join(QStringLiteral(", ")), url.host());
    } else if (const QSslError* expired = has({QSslError::CertificateExpired})) {
        why = QStringLiteral("it expired on %1").arg(expired->certificate().expiryDate().toUTC().toString(Qt::ISODate).left(10));
    } else if (const QSslError* early = has({QSslError::CertificateNotYetValid})) {
        why = QStringLiteral("it is valid only from %1: check this computer's clock")
                  .arg(early->certificate().effectiveDate().toUTC().toString(Qt::ISODate).left(10));
    } else if (!errors.isEmpty()) {
        why = errors.first().errorString();
    }
    if (why.isEmpty()) {
        return QStringLiteral("No secure connection could be made to the server %1 (%2)").arg(server, qtText);
    }
    return QStringLiteral("Not connected to the server %1: its certificate is not trusted (%2)").arg(server, why);
}

// Qt's words for a failed request may quote its address whole, a link's token with it.
QString ErrorText(const QNetworkReply& reply)
{
    return QString::fromStdString(WithoutCredentials(reply.errorString().toStdString()));
}

// A request's body that goes out once. Qt's network layer sends a request again when its
// connection closed before an answer came; an upload the server may already have taken (a
// change log it stored before the connection dropped) must not arrive twice. Going back
// once sending has begun is refused, and Qt then ends the request with an error instead.
// Not a QBuffer: Qt reads a buffer's bytes directly and rewinds it without asking.
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(const QByteArray& data)
        : data_(data)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    qint64 size() const override { return data_.size(); }

    bool seek(qint64 position) override
    {
        if (position < offset_ || position > data_.size() || !QIODevice::seek(position)) {
            return false;
        }
        offset_ = position;
        return true;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, data_.size() - offset_);
        if (count <= 0) {
            return 0;
        }
        std::memcpy(data, data_.constData() + offset_, static_cast<size_t>(count));
        offset_ += count;
        return count;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 offset_ = 0;
};

QString WithinText(int milliseconds)
{
    return QStringLiteral("The server did not answer within %1 s").arg(QString::number(milliseconds / 1000.0, 'g', 3));
}

// A request the open wait no longer allows: cancelled, or past its deadline.
bool RefusedByWait(ApiResponse& result)
{
    const ServerWait* wait = ServerWait::Current();
    if (!wait)
        return false;
    if (wait->IsCancelled()) {
        result.cancelled = true;
        result.transportError = QStringLiteral("Stopped waiting for the server");
        return true;
    }
    if (wait->Expired()) {
        result.timedOut = true;
        result.transportError = WithinText(static_cast<int>(wait->TimeLimit().count()));
        return true;
    }
    return false;
}

// A request on the GUI thread outside every ServerWait: loud in a debug build, where a flow
// that forgot its wait is still being written. The address keeps no credential or token.
void WarnOfUnboundedRequest([[maybe_unused]] const QByteArray& method, [[maybe_unused]] const QString& address)
{
#ifndef NDEBUG
    if (ServerWait::RequestWouldRunUnbounded()) {
        qCritical("%s %s runs on the GUI thread outside a ServerWait: it has no overall time limit and "
                  "cannot be cancelled while the windows take input",
                  method.constData(), PrintableAddress(address.toStdString()).c_str());
    }
#endif
}

QString TooLargeAnswer()
{
    return QStringLiteral("The server's answer is larger than %1 MB, more than any list or message it sends")
        .arg(ApiTransport::kMaxAnswerBytes / (1024 * 1024));
}

} // namespace

ApiTransport::ApiTransport(const QString& baseUrl)
    : base_(baseUrl)
{
    while (base_.endsWith(QLatin1Char('/'))) {
        base_.chop(1);
    }
    const QUrl url(base_);
    if (url.isLocalFile()) {
        localRoot_ = url.toLocalFile();
        handler_ = std::make_unique<ServerRequestHandler>(localRoot_);
    }
}

ApiTransport::~ApiTransport() = default;

bool ApiTransport::IsLocal() const
{
    return handler_ != nullptr;
}

QString ApiTransport::PublicBase() const
{
    return base_;
}

void ApiTransport::SetTimeoutMs(int milliseconds)
{
    timeoutMs_ = milliseconds > 0 ? milliseconds : 1;
}

void ApiTransport::SetTimeLimitMs(int milliseconds)
{
    timeLimitMs_ = milliseconds > 0 ? milliseconds : 0;
}

ApiResponse ApiTransport::Send(const QByteArray& method, const QString& target, const HeaderList& headers,
                               const QByteArray& body)
{
    WarnOfUnboundedRequest(method, base_ + target);
    if (ApiResponse refused; RefusedByWait(refused))
        return refused;
    return IsLocal() ? SendLocal(method, target, headers, body, nullptr, nullptr)
                     : SendHttp(method, target, headers, body, nullptr, nullptr);
}

ApiResponse ApiTransport::Stream(const QString& target, const HeaderList& headers, const ChunkSink& sink,
                                 const ShouldStop& shouldStop)
{
    WarnOfUnboundedRequest("GET", base_ + target);
    if (ApiResponse refused; RefusedByWait(refused))
        return refused;
    return IsLocal() ? SendLocal("GET", target, headers, {}, &sink, &shouldStop)
                     : SendHttp("GET", target, headers, {}, &sink, &shouldStop);
}

std::pair<std::unique_ptr<ApiTransport>, QString> ApiTransport::ForLink(const QString& link)
{
    const QUrl url(link);
    if (!url.isValid() || url.scheme().isEmpty()) {
        return {std::unique_ptr<ApiTransport>(), QString()};
    }
    const QString query = url.hasQuery() ? QStringLiteral("?") + url.query(QUrl::FullyEncoded) : QString();
    if (url.isLocalFile()) {
        static const QRegularExpression route(QStringLiteral("^(.*)(/changelogs/\\d+\\.\\d+/file)$"));
        const auto match = route.match(url.path());
        if (!match.hasMatch() || match.captured(1).isEmpty()) {
            return {std::unique_ptr<ApiTransport>(), QString()};
        }
        return {std::make_unique<ApiTransport>(QUrl::fromLocalFile(match.captured(1)).toString()),
                match.captured(2) + query};
    }
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        return {std::unique_ptr<ApiTransport>(), QString()};
    }
    QUrl base = url;
    base.setPath(QString());
    base.setQuery(QString());
    base.setFragment(QString());
    return {std::make_unique<ApiTransport>(base.toString()), url.path(QUrl::FullyEncoded) + query};
}

ApiResponse ApiTransport::SendLocal(const QByteArray& method, const QString& target, const HeaderList& headers,
                                    const QByteArray& body, const ChunkSink* sink, const ShouldStop* shouldStop)
{
    ServerRequest request;
    request.method = method;
    request.target = target.toUtf8();
    for (const auto& [name, value] : headers) {
        request.headers.insert(name.toLower(), value);
    }
    request.body = body;
    request.publicBase = base_;
    const ServerResponse response = handler_->Handle(request);

    ApiResponse result;
    result.httpStatus = response.status;
    if (response.filePath.isEmpty()) {
        // Error answers keep their body for the message, as over HTTP.
        if (sink && response.status == 200) {
            result.stopped = !(*sink)(response.body.constData(), response.body.size());
        } else {
            result.body = response.body;
        }
        return result;
    }
    QFile file(response.filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        result.httpStatus = 0;
        result.transportError = QStringLiteral("Cannot read %1: %2").arg(response.filePath, file.errorString());
        return result;
    }
    if (!sink) {
        if (file.size() > kMaxAnswerBytes) {
            result.httpStatus = 0;
            result.transportError = TooLargeAnswer();
            return result;
        }
        result.body = file.readAll();
        return result;
    }
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    for (;;) {
        if (shouldStop && *shouldStop && (*shouldStop)()) {
            result.stopped = true;
            return result;
        }
        if (RefusedByWait(result)) {
            result.httpStatus = 0;
            return result;
        }
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got < 0) {
            result.httpStatus = 0;
            result.transportError = QStringLiteral("Cannot read %1: %2").arg(response.filePath, file.errorString());
            return result;
        }
        if (got == 0) {
            return result;
        }
        if (!(*sink)(chunk.constData(), got)) {
            result.stopped = true;
            return result;
        }
    }
}

QNetworkAccessManager& ApiTransport::Manager()
{
    // A manager belongs to the thread that made it; a transport used from another thread
    // (the show download's worker) gets its own.
    if (!manager_ || manager_->thread() != QThread::currentThread()) {
        if (manager_) {
            // Its own thread deletes it; deleting it here, across threads, is not allowed.
            manager_.release()->deleteLater();
        }
        manager_ = std::make_unique<QNetworkAccessManager>();
        manager_->setAutoDeleteReplies(false);
    }
    return *manager_;
}

ApiResponse ApiTransport::SendHttp(const QByteArray& method, const QString& target, const HeaderList& headers,
                                   const QByteArray& body, const ChunkSink* sink, const ShouldStop* shouldStop)
{
    ApiResponse result;
    const QUrl url(base_ + target, QUrl::StrictMode);
    if (!url.isValid()) {
        result.transportError = QStringLiteral("Invalid server address: %1")
                                    .arg(QString::fromStdString(PrintableAddress((base_ + target).toStdString())));
        return result;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    if (!body.isNull() || method == "POST") {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    }

    QNetworkAccessManager& manager = Manager();
    // Outlives the reply, which reads it.
    std::unique_ptr<OneShotBody> upload;
    if (method == "POST" || !body.isEmpty()) {
        upload = std::make_unique<OneShotBody>(body);
        // Streamed from it, never copied into a buffer Qt could send again.
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    }
    // A plain get(): a custom verb with a body buffer does not honour the read buffer limit,
    // and a 200 MB download would then sit in memory.
    std::unique_ptr<QNetworkReply> reply(method == "GET"    ? manager.get(request)
                                         : method == "POST" ? manager.post(request, upload.get())
                                         : upload          ? manager.sendCustomRequest(request, method, upload.get())
                                                            : manager.sendCustomRequest(request, method, body));
    QByteArray chunk;
    if (sink) {
        // Bounded buffering: the socket is not read faster than we write the file, and one
        // buffer is reused for every chunk.
        reply->setReadBufferSize(kChunkBytes);
        chunk.resize(kChunkBytes);
    }

    QEventLoop loop;
    QTimer inactivity;
    inactivity.setSingleShot(true);
    inactivity.setInterval(timeoutMs_);
    QTimer limit;
    limit.setSingleShot(true);
    // Never before its time: a caller may tell the limit from its own clock.
    limit.setTimerType(Qt::PreciseTimer);
    bool overLimit = false;
    QTimer stopPoll;
    stopPoll.setInterval(20);
    bool sinkFailed = false;
    // Bytes of a 200 answer handed to the sink, against its announced length at the end.
    qint64 delivered = 0;
    std::exception_ptr sinkError;
    QList<QSslError> sslErrors;

    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Kept for the message only: nothing here may ignore them.
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, &loop,
                     [&](const QList<QSslError>& errors) { sslErrors += errors; });
    QObject::connect(&inactivity, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        reply->abort();
    });
    // The tighter of this transport's own limit and what the open wait has left.
    ServerWait* const wait = ServerWait::Current();
    int limitMs = timeLimitMs_;
    int limitText = timeLimitMs_;
    if (wait) {
        const auto left = static_cast<int>(std::min<long long>(wait->Remaining().count(), 1LL << 30));
        if (limitMs == 0 || left < limitMs) {
            limitMs = std::max(left, 1);
            limitText = static_cast<int>(wait->TimeLimit().count());
        }
    }
    if (limitMs > 0) {
        limit.setInterval(limitMs);
        QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
            result.timedOut = true;
            overLimit = true;
            reply->abort();
        });
    }
    const ServerWait::Listener cancel(wait, [&] {
        if (!reply->isFinished()) {
            result.cancelled = true;
            reply->abort();
        }
    });
    bool sentWhole = false;
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &inactivity, [&](qint64 sent, qint64 total) {
        sentWhole = sentWhole || (total > 0 && sent == total);
        inactivity.start();
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &inactivity, [&] { inactivity.start(); });
    // An answer kept in memory (a list, an error's message) is small: one that goes on and
    // on is not read to its end.
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        const bool kept = !sink || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200;
        if (kept && received > kMaxAnswerBytes && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    if (sink) {
        QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
            if (result.stopped || sinkFailed) {
                return;
            }
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status != 200) {
                // An error answer is small: keep it for its message.
                result.body += reply->readAll();
                return;
            }
            while (reply->bytesAvailable() > 0) {
                if (*shouldStop && (*shouldStop)()) {
                    result.stopped = true;
                    reply->abort();
                    return;
                }
                const qint64 got = reply->read(chunk.data(), chunk.size());
                if (got <= 0) {
                    break;
                }
                delivered += got;
                bool accepted = false;
                try {
                    accepted = (*sink)(chunk.constData(), got);
                } catch (...) {
                    // Not through Qt's event loop: carried out and rethrown after it.
                    sinkError = std::current_exception();
                }
                if (!accepted) {
                    sinkFailed = true;
                    reply->abort();
                    return;
                }
            }
        });
        QObject::connect(&stopPoll, &QTimer::timeout, &loop, [&] {
            if (*shouldStop && (*shouldStop)() && !result.stopped) {
                result.stopped = true;
                reply->abort();
            }
        });
        stopPoll.start();
    }
    inactivity.start();
    if (limitMs > 0) {
        limit.start();
    }
    if (!reply->isFinished()) {
        // The window's input goes on meanwhile (the transport must answer while a share
        // waits): see the header for what a caller on the GUI thread must guard.
        loop.exec();
    }
    if (!reply->isFinished()) {
        // The application is ending (QCoreApplication::exit leaves every loop).
        reply->abort();
    }
    inactivity.stop();
    limit.stop();
    stopPoll.stop();
    result.requestSent = upload && sentWhole;

    if (sinkError) {
        std::rethrow_exception(sinkError);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (result.cancelled) {
        // Whatever came before the cancel is not an answer the caller may act on.
        result.httpStatus = 0;
        result.body.clear();
        result.timedOut = false;
        result.transportError = QStringLiteral("Stopped waiting for the server");
        return result;
    }
    if (result.stopped) {
        return result;
    }
    if (sinkFailed) {
        result.stopped = true;
        return result;
    }
    if (tooLarge) {
        result.httpStatus = 0;
        result.body.clear();
        result.transportError = TooLargeAnswer();
        return result;
    }
    if (result.timedOut) {
        result.httpStatus = 0;
        result.transportError = WithinText(overLimit ? limitText : timeoutMs_);
        return result;
    }
    if (status.isValid()) {
        result.httpStatus = status.toInt();
        if (!sink || result.httpStatus != 200) {
            result.body += reply->readAll();
        } else {
            // Bytes that arrived with the end of the transfer, after the last readyRead.
            while (reply->bytesAvailable() > 0) {
                const qint64 got = reply->read(chunk.data(), chunk.size());
                if (got <= 0) {
                    break;
                }
                delivered += got;
                if (!(*sink)(chunk.constData(), got)) {
                    result.stopped = true;
                    return result;
                }
            }
        }
        // An answer cut short (server gone mid-body) is a transport failure, not an answer.
        if (reply->error() != QNetworkReply::NoError && result.httpStatus == 200) {
            result.httpStatus = 0;
            result.transportError = ErrorText(*reply);
            return result;
        }
        // Qt sometimes ends a reply whose connection was reset mid-body without an error, as
        // if the server had announced no length: fewer bytes than announced are a cut too.
        bool announced = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
        const qint64 received = sink && result.httpStatus == 200 ? delivered : result.body.size();
        if (result.httpStatus == 200 && announced && received < length) {
            result.httpStatus = 0;
            result.body.clear();
            result.transportError = QStringLiteral("The connection closed after %1 of the %2 bytes the server announced")
                                        .arg(received)
                                        .arg(length);
        }
        return result;
    }
    result.transportError = ErrorText(*reply);
    if (upload && sentWhole) {
        // Qt's own words here are "Unknown error": its attempt to send the body again was refused.
        result.transportError = QStringLiteral("The connection closed after the whole upload had gone out and before "
                                               "the server answered: the server may have stored it");
    }
    if (reply->error() == QNetworkReply::SslHandshakeFailedError || !sslErrors.isEmpty()) {
        result.transportError = DescribeTlsFailure(url, sslErrors, ErrorText(*reply));
    }
    if (result.transportError.isEmpty()) {
        result.transportError = QStringLiteral("No answer from the server");
    }
    return result;
}

} // namespace zarn::networking
