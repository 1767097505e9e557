#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace zarn::networking {

class ServerRequestHandler;

// What came back for one request: an HTTP status and body, or the reason none came.
struct ApiResponse {
    int httpStatus = 0;       // 0 when no answer came
    QByteArray body;          // empty for streamed answers
    QString transportError;   // set when no answer came
    bool timedOut = false;
    bool stopped = false;     // the caller asked to stop (cancel) while streaming
    bool cancelled = false;   // the open ServerWait was cancelled: no answer to act on
    bool requestSent = false; // the whole request body went out: with no answer, the server may
                              // have acted on it
};

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Sends requests under a base address: http(s):// over Qt Network, file:// straight to the
// request handler of that server root. Every call blocks in a local event loop, bounded by
// a timeout on inactivity (and, where set, a limit on the whole request), and works on any
// thread that has no other event loop running for it (the calling thread owns the network
// manager it creates).
//
// The local loop takes the user's input as the main loop does: on the GUI thread the
// windows stay live while a request waits (the transport's keys and buttons above all), so
// anything the user can start may run inside the call. A caller there runs its requests
// inside a ServerWait, which bounds them all by one deadline and lets the user cancel them,
// keeps a second request of its own from starting meanwhile, and keeps alive what it uses
// after the call (MusicalMainController::WaitForServer does all of it for the main window's
// server exchanges). A debug build says so loudly of a request there outside every wait
// (ServerWait::RequestWouldRunUnbounded).
//
// A request's body is sent once: when the connection closes before an answer, Qt's attempt
// to send it again is refused and the call fails, so a server never stores one upload twice.
class ApiTransport {
public:
    explicit ApiTransport(const QString& baseUrl);
    ~ApiTransport();
    ApiTransport(const ApiTransport&) = delete;
    ApiTransport& operator=(const ApiTransport&) = delete;

    bool IsLocal() const;
    // The address links are made from: the base without a trailing slash.
    QString PublicBase() const;
    void SetTimeoutMs(int milliseconds);
    int TimeoutMs() const { return timeoutMs_; }
    // Bounds a whole request, however steadily its bytes come: for callers that must go on
    // after a fixed wait. 0 (the default): no bound beyond the inactivity timeout.
    void SetTimeLimitMs(int milliseconds);

    // target: path and query under the base, starting with '/'.
    ApiResponse Send(const QByteArray& method, const QString& target, const HeaderList& headers,
                     const QByteArray& body = {});

    // Receives the body chunk by chunk. sink returns false to abandon the transfer (a failed
    // write); shouldStop is polled between chunks and while waiting.
    using ChunkSink = std::function<bool(const char* data, qint64 size)>;
    using ShouldStop = std::function<bool()>;
    ApiResponse Stream(const QString& target, const HeaderList& headers, const ChunkSink& sink,
                       const ShouldStop& shouldStop);

    // Splits an absolute address (a download link) into a transport for its server and the
    // target under it. A file:// link names "<root>/changelogs/<M>.<m>/file".
    static std::pair<std::unique_ptr<ApiTransport>, QString> ForLink(const QString& link);

    static constexpr qint64 kChunkBytes = 1 << 20;
    // The most of an answer that is kept in memory (everything but a 200 answer streamed to a
    // sink); a longer one is a transport failure.
    static constexpr qint64 kMaxAnswerBytes = 16 << 20;

private:
    ApiResponse SendLocal(const QByteArray& method, const QString& target, const HeaderList& headers,
                          const QByteArray& body, const ChunkSink* sink, const ShouldStop* shouldStop);
    ApiResponse SendHttp(const QByteArray& method, const QString& target, const HeaderList& headers,
                         const QByteArray& body, const ChunkSink* sink, const ShouldStop* shouldStop);
    QNetworkAccessManager& Manager();

    QString base_;
    QString localRoot_;
    int timeoutMs_ = 15000;
    int timeLimitMs_ = 0;
    std::unique_ptr<ServerRequestHandler> handler_;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace zarn::networking
