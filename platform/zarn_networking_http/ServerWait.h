#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <utility>

namespace zarn::networking {

// One wait of the program on its show server: a flow of requests that belong together (a
// share's listing and upload, a fetch's version, link and download), open on one thread for as
// long as they run. Every ApiTransport request made on that thread meanwhile ends by the
// wait's deadline, however steadily a server trickles its bytes, and at once when the wait is
// cancelled (ApiResponse::cancelled): the operator's way out of a wait that takes the window's
// input while it lasts. Waits nest; the innermost one bounds the requests.
//
// Thread-bound: open, cancel and close it on the thread whose requests it bounds (on the GUI
// thread, a click's slot may cancel it from inside the request's local event loop).
//
// On the GUI thread of a program with windows every request belongs inside one: its local event
// loop takes the windows' input, and without a wait nothing ends it as a whole and nothing lets
// the user stop it. RequestWouldRunUnbounded tells whether a request made now would run so; in a
// debug build (no NDEBUG) ApiTransport prints a qCritical line for each such request, naming it
// (method and printable address), so that a flow that forgot its wait shows on the console; a
// file:// server root's requests too, which answer at once, as the same flow would wait on a real
// server. Nothing is stopped: the request runs as it would. Worker threads (the show's download)
// and programs without windows (a QCoreApplication: tools, the GUI-less tests) wait on their own
// and are not asked about; the start-up's question to the server opens a wait of its own
// (zarn::qt::CheckShowFiles).
class ServerWait
{
public:
    explicit ServerWait(std::chrono::milliseconds timeLimit);
    ~ServerWait();
    ServerWait(const ServerWait&) = delete;
    ServerWait& operator=(const ServerWait&) = delete;

    // The innermost wait open on this thread; null when none is.
    static ServerWait* Current();
    // True when a request made now on this thread would have no overall limit and no cancel
    // although the user can act meanwhile: this is the thread of a QGuiApplication (or a
    // subclass) and no wait is open on it. False without an application object.
    static bool RequestWouldRunUnbounded();

    // Ends the request that runs now and refuses those that follow. Idempotent.
    void Cancel();
    bool IsCancelled() const { return cancelled_; }

    std::chrono::milliseconds TimeLimit() const { return timeLimit_; }
    // What is left before the deadline; zero once it has passed.
    std::chrono::milliseconds Remaining() const;
    bool Expired() const { return Remaining().count() == 0; }

    // Calls `onCancel` on a cancel while the returned listener lives (a request's abort).
    class Listener
    {
    public:
        Listener(ServerWait* wait, std::function<void()> onCancel);
        ~Listener();
        Listener(const Listener&) = delete;
        Listener& operator=(const Listener&) = delete;

    private:
        ServerWait* wait_;
        int id_ = 0;
    };

private:
    std::map<int, std::function<void()>> listeners_;
    int nextListener_ = 0;
    std::chrono::milliseconds timeLimit_;
    std::chrono::steady_clock::time_point deadline_;
    bool cancelled_ = false;
    ServerWait* outer_ = nullptr;
};

} // namespace zarn::networking
