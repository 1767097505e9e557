#pragma once

#include "ServerRequestHandler.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <memory>

class QTcpServer;

// The show server over a server root, in the test's own process, that a test scripts request
// by request: each request that comes in meets the first rule whose route matches it, else is
// answered as the reference server would (ServerRequestHandler over the root). What a rule
// can do to a request:
//   Serve    the real answer;
//   Hold     take it whole and never answer, until Release() (or ReleaseAs) lets it through;
//   Trickle  the real answer's head at once, then its body a byte a second;
//   Fail     HTTP 500 with {"error": kFailureText};
//   Cut      the real answer's head and half its body, then the connection closed.
// It runs on the thread that made it, from whatever event loop runs there (a client's local
// loop included), on 127.0.0.1. One request per connection, as the reference server.
class ScriptedShowServer
{
public:
    enum class Act
    {
        Serve,
        Hold,
        Trickle,
        Fail,
        Cut,
    };
    static constexpr const char* kFailureText = "The show server is down for maintenance";

    // One request as it came in and how it went.
    struct Request
    {
        QByteArray method;
        QString path; // without the query
        Act act = Act::Serve;
        qint64 arrivedMs = -1; // on Clock()
        qint64 closedMs = -1;  // when its connection closed, from either side; -1 while open
    };

    explicit ScriptedShowServer(const QString& root);
    ~ScriptedShowServer();
    ScriptedShowServer(const ScriptedShowServer&) = delete;
    ScriptedShowServer& operator=(const ScriptedShowServer&) = delete;

    bool Listen(QString* error = nullptr);
    QString BaseUrl() const;

    // `route` is matched whole against "<METHOD> <path>" ("GET /changelogs/3.0/link"), e.g.
    // "GET /changelogs", "GET /changelogs/.*/file". Rules apply in the order added; each to
    // its first `times` matches only when times > 0.
    void On(const QString& route, Act act, int times = 0);
    // Every rule gone and every open connection cut off; the request log stays.
    void CutOff();
    // CutOff, and the request log emptied.
    void Reset();
    // The held requests answered as `act` says (Serve: the real answers), in arrival order.
    void Release(Act act = Act::Serve);

    // Called for every request once it has come in whole, after its rule was applied; from
    // a zero timer, not from inside the socket's signal.
    void OnRequest(std::function<void(const Request&)> handler) { onRequest_ = std::move(handler); }

    const QList<Request>& Requests() const { return requests_; }
    // The requests that came in matching `route`, as On() matches it.
    QList<Request> Matching(const QString& route) const;
    int HeldCount() const;
    qint64 Clock() const { return clock_.elapsed(); }

private:
    struct Connection;
    struct Rule
    {
        QRegularExpression route;
        Act act;
        int timesLeft; // <= 0: always
    };

    void Accept();
    void Read(Connection* connection);
    void Answer(Connection* connection, Act act);
    void Drop(Connection* connection);

    zarn::networking::ServerRequestHandler handler_;
    std::unique_ptr<QTcpServer> server_;
    QList<Rule> rules_;
    QList<Request> requests_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::function<void(const Request&)> onRequest_;
    QElapsedTimer clock_;
};
