/*
 * Serves one HTTP/1.1 exchange on one accepted socket. ReadRequest gathers bytes until the
 * header's blank line, parses the request line and headers, then waits for Content-Length bytes of
 * body before Answer runs. Answer strips the base path, applies the server's test hooks (injected
 * failure, canned file, delay, half cut) and otherwise asks the server's handler for a response.
 * Send writes a head that always closes the connection, then either the body at once or a file in
 * chunks pumped as the socket drains. The object deletes itself after the exchange, on the idle
 * timeout or on an abort.
 */
#include "HttpConnection.h"

#include "ReferenceServer.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cstdio>

namespace zarn::tools {
namespace {

// Any status not listed gets the generic "Status", so the status line still has three parts.
QByteArray ReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// 1 << 20 is 1,048,576 bytes per read from a file; kMaxQueued is four of those, the queue level
// PumpFile stops refilling at.
constexpr qint64 kSendChunk = 1 << 20;
constexpr qint64 kMaxQueued = 4 * kSendChunk;

} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, ReferenceServer& server)
    : QObject(&server)
    , socket_(socket)
    , server_(server)
{
    // The connection is the server's child and the socket the connection's, so deleting the
    // connection frees its socket too.
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::ReadRequest);
    connect(socket_, &QTcpSocket::bytesWritten, this, &HttpConnection::PumpFile);
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // A client that stalls (sends nothing, or stops reading) does not hold the connection forever.
    idle_.setSingleShot(true);
    idle_.setInterval(30000);
    // Each readyRead or bytesWritten restarts the 30-second timer, so only 30 s with no progress
    // either way ends the connection.
    connect(&idle_, &QTimer::timeout, this, [this] { socket_->abort(); deleteLater(); });
    connect(socket_, &QTcpSocket::readyRead, &idle_, qOverload<>(&QTimer::start));
    connect(socket_, &QTcpSocket::bytesWritten, &idle_, qOverload<>(&QTimer::start));
    idle_.start();
    // Bytes that came in before readyRead was connected raise no further signal for themselves, so
    // they are read here.
    if (socket_->bytesAvailable() > 0) {
        ReadRequest();
    }
}

void HttpConnection::ReadRequest()
{
    // Once an answer has begun, input is read and dropped, so the buffer stops growing and a
    // second request on the socket is never answered.
    if (answered_) {
        socket_->readAll();
        return;
    }
    buffer_ += socket_->readAll();
    if (!headerDone_) {
        // The header ends at the first blank line; those four bytes are removed with it, so
        // buffer_ then holds only body bytes.
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) {
            // kMaxHeaderBytes applies only while no blank line has arrived; the 431 sets
            // answered_, so later reads are discarded.
            if (buffer_.size() > kMaxHeaderBytes) {
                SendError(431, QStringLiteral("Request header too large"));
            }
            return;
        }
        const QByteArray header = buffer_.left(end);
        buffer_.remove(0, end + 4);
        headerDone_ = true;
        const QList<QByteArray> lines = header.split('\n');
        // Splitting on '\n' leaves a '\r' that trimmed() removes; "GET /show HTTP/1.1" gives three
        // parts, while a target not starting with '/' is refused.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.") || !requestLine[1].startsWith('/')) {
            SendError(400, QStringLiteral("Malformed request line"));
            return;
        }
        request_.method = requestLine[0];
        request_.target = requestLine[1];
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Lines with no colon, or starting with one, are skipped; names are lower-cased, so
            // every lookup below uses lower case.
            if (colon <= 0) {
                continue;
            }
            request_.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        bool lengthOk = true;
        // With no Content-Length the body is empty; text such as "abc" or "-5" gets a 400.
        const QByteArray length = request_.headers.value("content-length", "0");
        contentLength_ = length.toLongLong(&lengthOk);
        if (!lengthOk || contentLength_ < 0) {
            SendError(400, QStringLiteral("Invalid Content-Length"));
            return;
        }
        if (request_.headers.contains("transfer-encoding")) {
            SendError(400, QStringLiteral("Chunked requests are not supported; send Content-Length"));
            return;
        }
        // Checked before any body is buffered, so an oversized upload is refused without reading
        // it.
        if (contentLength_ > networking::ServerRequestHandler::kMaxUploadBytes) {
            SendError(413, QStringLiteral("Change log too large"));
            return;
        }
    }
    // Waits for later readyRead signals until the body is complete; bytes past Content-Length are
    // dropped by clear().
    if (buffer_.size() < contentLength_) {
        return;
    }
    request_.body = buffer_.left(contentLength_);
    buffer_.clear();
    Answer();
}

void HttpConnection::Answer()
{
    // Set first, so bytes arriving during a delayed answer are discarded.
    answered_ = true;
    const ReferenceServerOptions& options = server_.Options();
    const QByteArray basePath = options.basePath.toUtf8();
    if (!basePath.isEmpty()) {
        // With basePath "/api/v1", "/api/v1/show" becomes "/show"; "/api/v1" alone and
        // "/api/v10/x" get 404, since the slash is required.
        if (!request_.target.startsWith(basePath + '/')) {
            SendError(404, QStringLiteral("No such resource"));
            return;
        }
        request_.target.remove(0, basePath.size());
    }
    const qsizetype query = request_.target.indexOf('?');
    // The query is cut before percent-decoding, so an encoded "%3F" stays in the path; every hook
    // compares this decoded path.
    requestPath_ = QUrl::fromPercentEncoding(query < 0 ? request_.target : request_.target.left(query));
    request_.publicBase = server_.PublicBase();
    if (!options.failPath.isEmpty() && requestPath_ == options.failPath) {
        SendError(500, QStringLiteral("Injected failure"));
        return;
    }
    // Answered from the file with the response's default status and type, without calling the
    // handler.
    if (options.canned.contains(requestPath_)) {
        networking::ServerResponse canned;
        canned.filePath = options.canned.value(requestPath_);
        canned.fileSize = QFileInfo(canned.filePath).size();
        Send(canned);
        return;
    }
    // The handler runs only when the answer is due, so on the slow path the delay comes before
    // handling.
    const auto respond = [this] {
        networking::ServerResponse response = server_.Handler().Handle(request_);
        const ReferenceServerOptions& options = server_.Options();
        if (!options.cutPath.isEmpty() && requestPath_ == options.cutPath) {
            const qint64 size = response.filePath.isEmpty() ? response.body.size() : response.fileSize;
            // Integer half of the body: for 1001 bytes, 500 are sent before the abort.
            cutAfter_ = size / 2;
        }
        Send(response);
    };
    if (!options.slowPath.isEmpty() && requestPath_ == options.slowPath && options.slowMs > 0) {
        // Said once the whole request is in, so a test can act while its client waits (stop
        // the server in the middle of an upload, say).
        std::printf("DELAYING %s %s\n", request_.method.constData(), qPrintable(requestPath_));
        std::fflush(stdout);
        // The timer is tied to this object, so if the connection is deleted during the wait the
        // answer is dropped.
        QTimer::singleShot(options.slowMs, this, respond);
        return;
    }
    respond();
}

void HttpConnection::SendError(int status, const QString& message)
{
    answered_ = true;
    networking::ServerResponse response;
    response.status = status;
    response.body = QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact);
    Send(response);
}

void HttpConnection::Send(const networking::ServerResponse& response)
{
    qint64 length = response.body.size();
    if (!response.filePath.isEmpty()) {
        // Content-Length comes from the size of the opened file, not from response.fileSize.
        file_ = std::make_unique<QFile>(response.filePath);
        if (!file_->open(QIODevice::ReadOnly)) {
            file_.reset();
            // The head is not yet written, and the error response has no file, so this cannot
            // loop.
            SendError(500, QStringLiteral("Cannot read the file"));
            return;
        }
        length = file_->size();
        fileRemaining_ = length;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + ReasonPhrase(response.status) + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket_->write(head);
    if (!file_) {
        // The client gets fewer bytes than the announced Content-Length, then an abort.
        if (cutAfter_ >= 0) {
            socket_->write(response.body.left(cutAfter_));
            socket_->flush();
            socket_->abort();
            deleteLater();
            return;
        }
        socket_->write(response.body);
        Finish();
        return;
    }
    PumpFile();
}

void HttpConnection::PumpFile()
{
    if (!file_) {
        return;
    }
    // Keep only a few chunks queued in the socket, so a 200 MB show costs a few MB of memory.
    while (fileRemaining_ > 0 && socket_->bytesToWrite() < kMaxQueued) {
        qint64 want = std::min(kSendChunk, fileRemaining_);
        const qint64 sent = file_->size() - fileRemaining_;
        // For a 3 MiB file cut at 1.5 MiB: first pass sends 1 MiB; second has sent 1 MiB, wants 1
        // MiB, 2 MiB reaches the cut, so only 0.5 MiB goes before the abort.
        if (cutAfter_ >= 0 && sent + want >= cutAfter_) {
            want = cutAfter_ - sent;
            // Taken first: the flush below may emit bytesWritten, which calls this again, and
            // a second pass would send more than the half it promised, from the wrong place.
            const std::unique_ptr<QFile> file = std::move(file_);
            socket_->write(file->read(want));
            socket_->flush();
            socket_->abort();
            deleteLater();
            return;
        }
        const QByteArray chunk = file_->read(want);
        // An empty read before fileRemaining_ reaches zero (file shrunk or read failed) aborts
        // rather than leave the client waiting for bytes that will not come.
        if (chunk.isEmpty()) {
            socket_->abort();
            file_.reset();
            deleteLater();
            return;
        }
        socket_->write(chunk);
        fileRemaining_ -= chunk.size();
    }
    if (fileRemaining_ == 0) {
        file_.reset();
        Finish();
    }
}

void HttpConnection::Finish()
{
    // With bytes still queued the socket closes once they are out and disconnected deletes the
    // connection; if it is already unconnected here, it is deleted directly.
    socket_->disconnectFromHost();
    if (socket_->state() == QAbstractSocket::UnconnectedState) {
        deleteLater();
    }
}

} // namespace zarn::tools
