/*
 * Runs a PulseAudio context on a threaded main loop and turns its asynchronous queries into
 * bounded blocking calls. A caller holds Lock and starts an operation. Await and WaitFor then
 * sleep on the loop until a callback calls Signal or a timer event on the loop fires. Those
 * callbacks run on the loop thread and fill small query structs that live on the caller's stack.
 * Connect must succeed before any query. Under ThreadSanitizer, Acquired and Releasing mark every
 * hand-over of the lock on a single shared token.
 */
#include "PulseClient.h"

#include <pulse/rtclock.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace zarn::audio::pulse {

namespace {

SinkInfo ToSinkInfo(const pa_sink_info& info)
{
    return {info.index, info.name ? info.name : "", info.description ? info.description : "",
            static_cast<int>(info.sample_spec.rate)};
}

struct SinkQuery
{
    const Client* client;
    std::vector<SinkInfo> sinks;
    bool failed = false;
};

// PulseAudio calls this once per sink with eol 0, then once more with eol 1 at the end of the
// list, or with a negative eol on failure. Only that last call signals, so Await wakes once the
// list is whole.
void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    auto* query = static_cast<SinkQuery*>(data);
    Client::InLoop inLoop;
    if (eol < 0)
        query->failed = true;
    else if (eol == 0 && info)
        query->sinks.push_back(ToSinkInfo(*info));
    if (eol != 0)
        query->client->Signal();
}

} // namespace

Client::Lock::Lock(const Client& client)
    : client_(client)
{
    // Acquired comes after locking and Releasing before unlocking, so the declared hand-over spans
    // exactly the time the lock is held.
    pa_threaded_mainloop_lock(client_.loop_);
    client_.Acquired();
}

Client::Lock::~Lock()
{
    client_.Releasing();
    pa_threaded_mainloop_unlock(client_.loop_);
}

#if defined(__SANITIZE_THREAD__)
namespace {
char g_loopToken;
} // namespace

void Client::Acquired()
{
    __tsan_acquire(&g_loopToken);
}

void Client::Releasing()
{
    __tsan_release(&g_loopToken);
}
#else
void Client::Acquired() {}
void Client::Releasing() {}
#endif

// loop_ stays null if the loop cannot be created. Connect reports that, and Shutdown and the
// destructor skip it.
Client::Client(std::string applicationName, const char* threadName)
    : applicationName_(std::move(applicationName))
    , loop_(pa_threaded_mainloop_new())
{
    if (loop_ && threadName)
        pa_threaded_mainloop_set_name(loop_, threadName);
}

Client::~Client()
{
    Shutdown();
    if (loop_)
        pa_threaded_mainloop_free(loop_);
}

std::string Client::LastError() const
{
    return context_ ? pa_strerror(pa_context_errno(context_)) : "no connection";
}

void Client::Signal() const
{
    pa_threaded_mainloop_signal(loop_, 0);
}

void Client::OnContextState(pa_context* context, void* data)
{
    auto* self = static_cast<Client*>(data);
    InLoop inLoop;
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        self->ready_ = true;
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        // onFailure_ fires only when a connection that had reached READY drops. A connect that
        // never gets ready reports through Connect's problem instead. Clearing ready_ keeps it to
        // one call per connection.
        if (self->ready_ && self->onFailure_)
            self->onFailure_();
        self->ready_ = false;
        break;
    default:
        break;
    }
    // Signals on every state change so that Connect's WaitFor checks its condition again.
    self->Signal();
}

bool Client::Connect(std::string& problem)
{
    if (!loop_) {
        problem = "the PulseAudio main loop cannot be created";
        return false;
    }
    if (context_) {
        problem = "already connected";
        return false;
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), applicationName_.c_str());
    if (!context_) {
        problem = "the PulseAudio context cannot be created";
        return false;
    }
    pa_context_set_state_callback(context_, &Client::OnContextState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        problem = LastError();
        return false;
    }
    if (pa_threaded_mainloop_start(loop_) < 0) {
        problem = "the PulseAudio main loop cannot start";
        return false;
    }
    // Set only once the loop runs, so Shutdown stops only a started loop. The lock is taken after
    // the start because WaitFor releases it while it sleeps.
    running_ = true;
    Lock lock(*this);
    const auto settled = [this] {
        const pa_context_state_t state = pa_context_get_state(context_);
        // Settled once READY or in a failed or terminated state; the connecting states keep it
        // waiting.
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    };
    if (!WaitFor(settled)) {
        problem = "the PulseAudio server does not answer";
        return false;
    }
    if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
        problem = LastError();
        return false;
    }
    return true;
}

void Client::Shutdown()
{
    if (!loop_)
        return;
    if (context_) {
        Lock lock(*this);
        // The callback is cleared under the lock before disconnecting, so the disconnect's own
        // state change never reaches OnContextState or onFailure_.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    if (running_) {
        pa_threaded_mainloop_stop(loop_);
        running_ = false;
        // The loop thread has ended: whatever its callbacks did happened before this.
        Acquired();
    }
}

bool Client::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    // When done already holds, no timer is made.
    if (done())
        return true;
    struct Timer
    {
        const Client* client;
        bool fired = false;
    } timer{this};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    // A one-shot timer on the loop at now plus the timeout: 3000 ms becomes 3,000,000 µs past
    // pa_rtclock_now(). Its callback sets fired and signals, so the wait ends even if nothing else
    // signals.
    pa_time_event* event = pa_context_rttime_new(
        context_, pa_rtclock_now() + static_cast<pa_usec_t>(timeout.count()) * PA_USEC_PER_MSEC,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            auto* t = static_cast<Timer*>(data);
            InLoop inLoop;
            t->fired = true;
            t->client->Signal();
        },
        &timer);
    // Without a timer the wait would have no bound, so it answers at once with done()'s present
    // value.
    if (!event)
        return done();
    while (!done() && !timer.fired) {
        // pa_threaded_mainloop_wait gives up the loop lock while it sleeps and takes it back
        // before returning, so the hand-over is declared on both sides of it.
        Releasing();
        pa_threaded_mainloop_wait(loop_);
        Acquired();
    }
    // The event is freed before returning because its user data is the Timer on this stack frame.
    api->time_free(event);
    return done();
}

bool Client::Await(pa_operation* op, std::chrono::milliseconds timeout)
{
    if (!op)
        return false;
    const bool finished = WaitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, timeout);
    // Cancelling on timeout keeps late callbacks from writing into the caller's query after it
    // goes out of scope.
    if (!finished)
        pa_operation_cancel(op);
    // A cancelled operation is not DONE, so a timeout gives false here.
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done;
}

std::optional<std::vector<SinkInfo>> Client::Sinks()
{
    SinkQuery query{this, {}};
    // failed catches a negative eol, which can come even when the operation itself ends DONE.
    if (!Await(pa_context_get_sink_info_list(context_, &OnSinkInfo, &query)) || query.failed)
        return std::nullopt;
    return std::move(query.sinks);
}

std::optional<SinkInfo> Client::SinkByName(const std::string& name)
{
    SinkQuery query{this, {}};
    // A name that matches no sink yields an empty list and so nullopt.
    if (!Await(pa_context_get_sink_info_by_name(context_, name.c_str(), &OnSinkInfo, &query)) || query.failed
        || query.sinks.empty())
        return std::nullopt;
    return query.sinks.front();
}

std::optional<std::string> Client::DefaultSinkName()
{
    struct Query
    {
        const Client* client;
        std::optional<std::string> name;
    } query{this, std::nullopt};
    const auto onInfo = [](pa_context*, const pa_server_info* info, void* data) {
        auto* q = static_cast<Query*>(data);
        InLoop inLoop;
        // With no default sink the name stays nullopt, so callers get the same answer as when the
        // server does not reply.
        if (info && info->default_sink_name)
            q->name = info->default_sink_name;
        q->client->Signal();
    };
    if (!Await(pa_context_get_server_info(context_, onInfo, &query)))
        return std::nullopt;
    return query.name;
}

} // namespace zarn::audio::pulse
