#include "ScriptedShowServer.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// Caps the body a request is waited for: a Content-Length of 50000000 is clamped to 41943040, and
// a negative one to 0.
constexpr qint64 kMaxRequestBytes = 40 * 1024 * 1024;

} // namespace

// Parse and reply state of one socket, owned by connections_; the socket's signal lambdas hold a
// raw pointer to it.
struct ScriptedShowServer::Connection
{
    QTcpSocket* socket = nullptr;
    QByteArray buffer;
    bool headerDone = false;
    qint64 contentLength = 0;
    zarn::networking::ServerRequest request;
    int index = -1; // into requests_, once the request has come in whole
    // True from the arrival of a Hold request until Release or Drop clears it; HeldCount counts
    // these.
    bool held = false;
    // What is left to trickle, and its timer.
    QByteArray rest;
    std::unique_ptr<QTimer> trickle;
};

ScriptedShowServer::ScriptedShowServer(const QString& root)
    : handler_(root)
    , server_(std::make_unique<QTcpServer>())
{
    // arrivedMs and closedMs are milliseconds since construction.
    clock_.start();
}

ScriptedShowServer::~ScriptedShowServer()
{
    // The sockets are the server's children and go with it.
    for (const auto& connection : connections_) {
        // Signals go first: otherwise abort would emit disconnected, and Drop would erase from
        // connections_ while this loop walks it.
        QObject::disconnect(connection->socket, nullptr, nullptr, nullptr);
        connection->socket->abort();
    }
}

bool ScriptedShowServer::Listen(QString* error)
{
    // Port 0 lets the system pick a free port, which BaseUrl then reads back.
    if (!server_->listen(QHostAddress::LocalHost, 0)) {
        if (error)
            *error = server_->errorString();
        return false;
    }
    QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(), [this] { Accept(); });
    handler_.Warm();
    return true;
}

QString ScriptedShowServer::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(server_->serverPort());
}

void ScriptedShowServer::On(const QString& route, Act act, int times)
{
    // anchoredPattern makes the route match the whole "METHOD path" line, so "GET /changelogs"
    // does not match "GET /changelogs/1.0/link".
    rules_.append(Rule{QRegularExpression(QRegularExpression::anchoredPattern(route)), act, times});
}

void ScriptedShowServer::CutOff()
{
    rules_.clear();
    // An abort drops its connection from the list at once.
    QList<QTcpSocket*> sockets;
    // The sockets are copied out first because each abort runs Drop, which erases from
    // connections_ during the walk.
    for (const auto& connection : connections_)
        sockets.append(connection->socket);
    for (QTcpSocket* socket : sockets)
        socket->abort();
}

void ScriptedShowServer::Reset()
{
    CutOff();
    requests_.clear();
}

void ScriptedShowServer::Release(Act act)
{
    std::vector<Connection*> held;
    for (const auto& connection : connections_) {
        if (connection->held)
            held.push_back(connection.get());
    }
    // index is the request's place in requests_, so this order is arrival order.
    std::sort(held.begin(), held.end(), [](const Connection* a, const Connection* b) { return a->index < b->index; });
    for (Connection* connection : held) {
        // Cleared before Answer so the connection is not counted as held while or after it is
        // answered.
        connection->held = false;
        Answer(connection, act);
    }
}

QList<ScriptedShowServer::Request> ScriptedShowServer::Matching(const QString& route) const
{
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(route));
    QList<Request> found;
    for (const Request& request : requests_) {
        // Builds the same "METHOD path" line that Read matches rules against, with the query
        // already stripped.
        if (pattern.match(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path).hasMatch())
            found.append(request);
    }
    return found;
}

int ScriptedShowServer::HeldCount() const
{
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
                                          [](const auto& connection) { return connection->held; }));
}

void ScriptedShowServer::Accept()
{
    // Drains every pending socket, since one newConnection signal can stand for several.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        auto owned = std::make_unique<Connection>();
        Connection* connection = owned.get();
        connection->socket = socket;
        connections_.push_back(std::move(owned));
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, connection] { Read(connection); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, connection] { Drop(connection); });
        // Bytes that arrived before the connects are parsed now rather than waiting for a later
        // readyRead.
        if (socket->bytesAvailable() > 0)
            Read(connection);
    }
}

void ScriptedShowServer::Read(Connection* connection)
{
    connection->buffer += connection->socket->readAll();
    if (connection->index >= 0)
        return; // the request is in; what follows is none of ours
    if (!connection->headerDone) {
        // Until the blank line arrives the header is incomplete; later calls search again over the
        // grown buffer.
        const qsizetype end = connection->buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Lines are split on '\n' and trimmed, which drops the '\r' of each CRLF.
        const QList<QByteArray> lines = connection->buffer.left(end).split('\n');
        connection->buffer.remove(0, end + 4);
        connection->headerDone = true;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        connection->request.method = requestLine.value(0);
        connection->request.target = requestLine.value(1);
        auto& headers = connection->request.headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        // A missing header reads as "0" and a non-numeric one converts to 0, so such requests are
        // complete once the header is in.
        connection->contentLength =
            std::clamp<qint64>(headers.value("content-length", "0").toLongLong(), 0, kMaxRequestBytes);
    }
    if (connection->buffer.size() < connection->contentLength)
        return;
    // Bytes beyond the declared length are dropped with the buffer.
    connection->request.body = connection->buffer.left(connection->contentLength);
    connection->buffer.clear();
    connection->request.publicBase = BaseUrl();

    Request seen;
    seen.method = connection->request.method;
    const QByteArray target = connection->request.target;
    const qsizetype query = target.indexOf('?');
    // The query is cut off before decoding: "/a%20b?x=1" becomes "/a b".
    seen.path = QUrl::fromPercentEncoding(query < 0 ? target : target.left(query));
    seen.arrivedMs = Clock();
    const QString line = QString::fromLatin1(seen.method) + QLatin1Char(' ') + seen.path;
    for (Rule& rule : rules_) {
        // A timesLeft of -1 marks a spent rule. With times 2 a rule goes 2 → 1 → 0, is set to -1,
        // and the third match falls through to later rules. Rules added with times 0 never change.
        // When no rule matches, the act stays Serve.
        if (rule.timesLeft < 0 || !rule.route.match(line).hasMatch())
            continue;
        seen.act = rule.act;
        if (rule.timesLeft > 0 && --rule.timesLeft == 0)
            rule.timesLeft = -1;
        break;
    }
    // Taken before the append, so it is the new entry's index.
    connection->index = static_cast<int>(requests_.size());
    requests_.append(seen);
    if (seen.act == Act::Hold)
        connection->held = true;
    else
        Answer(connection, seen.act);
    if (onRequest_)
        QTimer::singleShot(0, server_.get(), [this, seen] {
            if (onRequest_)
                onRequest_(seen);
        });
}

void ScriptedShowServer::Answer(Connection* connection, Act act)
{
    QTcpSocket* socket = connection->socket;
    // A client that left while its request was held gets nothing written.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    zarn::networking::ServerResponse response;
    if (act == Act::Fail) {
        response.status = 500;
        response.body = QJsonDocument(QJsonObject{{QStringLiteral("error"), QString::fromLatin1(kFailureText)}})
                            .toJson(QJsonDocument::Compact);
    } else {
        response = handler_.Handle(connection->request);
        if (!response.filePath.isEmpty()) {
            QFile file(response.filePath);
            // An unreadable file leaves an empty body, announced with Content-Length 0.
            response.body = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
    }
    // Content-Length is always the full body, so a Cut reply reads as short to the client.
    const QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status)
                            + (response.status == 200 ? " OK" : " Status") + "\r\nContent-Type: " + response.contentType
                            + "\r\nContent-Length: " + QByteArray::number(response.body.size())
                            + "\r\nConnection: close\r\n\r\n";
    switch (act) {
    case Act::Serve:
    case Act::Fail:
    case Act::Hold: // released as held: served
        socket->write(head + response.body);
        socket->disconnectFromHost();
        return;
    case Act::Cut:
        // Half of a 1001-byte body is 500 bytes. flush pushes them out before abort discards the
        // socket's buffer.
        socket->write(head + response.body.left(response.body.size() / 2));
        socket->flush();
        socket->abort();
        return;
    case Act::Trickle:
        socket->write(head);
        connection->rest = response.body;
        connection->trickle = std::make_unique<QTimer>();
        connection->trickle->setInterval(1000);
        // One byte per 1000 ms tick; a 10-byte body closes on the 11th tick. The socket as context
        // ends the timer's lambda when the socket goes.
        QObject::connect(connection->trickle.get(), &QTimer::timeout, socket, [connection] {
            if (connection->rest.isEmpty()) {
                connection->trickle->stop();
                connection->socket->disconnectFromHost();
                return;
            }
            connection->socket->write(connection->rest.left(1));
            connection->rest.remove(0, 1);
        });
        connection->trickle->start();
        return;
    }
}

void ScriptedShowServer::Drop(Connection* connection)
{
    if (connection->index >= 0 && connection->index < requests_.size())
        requests_[connection->index].closedMs = Clock();
    connection->held = false;
    // Stops any trickle timer so it no longer writes to this connection.
    connection->trickle.reset();
    const auto found = std::find_if(connections_.begin(), connections_.end(),
                                    [connection](const auto& owned) { return owned.get() == connection; });
    // Returns early when the connection is no longer in the list.
    if (found == connections_.end())
        return;
    // The socket is inside its own signal: it goes once the event loop is back.
    connection->socket->deleteLater();
    connections_.erase(found);
}
