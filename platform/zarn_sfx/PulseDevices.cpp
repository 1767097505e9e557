/*
 * Keeps a listener told of the server's sinks coming, going and the default sink changing, over a
 * Client of its own. The constructor connects and installs the subscription callback, then
 * subscribes to sink and server events. After that it fills known_ (keyed by sink index) and
 * defaultSink_. From then on, OnEvent runs on the loop thread and turns events into Added, Removed
 * and DefaultChanged reports, using known_ so each sink is reported once. Sinks and DefaultSink
 * ask the server afresh under the lock rather than read known_. After a failed connection they
 * return empty results.
 */
#include "PulseDevices.h"

#include "PulseClient.h"

namespace zarn::audio {

namespace {

// The label falls back to the sink's name when its description is empty; the name is always the
// uid.
AudioDevice ToDevice(const pulse::SinkInfo& sink)
{
    return {sink.description.empty() ? sink.name : sink.description, sink.name};
}

// The same mapping for the raw info a callback receives, with null strings read as empty.
AudioDevice ToDevice(const pa_sink_info& info)
{
    const std::string name = info.name ? info.name : "";
    const std::string description = info.description ? info.description : "";
    return {description.empty() ? name : description, name};
}

} // namespace

PulseDevices::PulseDevices(Listener listener)
    : listener_(std::move(listener))
    , client_(std::make_unique<pulse::Client>("Corvane devices", "corvane-devices"))
{
    std::string reason;
    if (!client_->Connect(reason)) {
        problem_ = "PulseAudio cannot be reached: " + reason;
        // Connect can fail after the loop has started, so the loop is stopped here.
        client_->Shutdown();
        return;
    }
    connected_ = true;
    // Without a listener nothing is subscribed, yet Sinks and DefaultSink still work.
    if (!listener_)
        return;
    pulse::Client::Lock lock(*client_);
    pa_context_set_subscribe_callback(
        client_->Context(),
        [](pa_context*, pa_subscription_event_type_t type, uint32_t index, void* self) {
            static_cast<PulseDevices*>(self)->OnEvent(type, index);
        },
        this);
    // Subscribed before listing, so a sink that comes in between is not missed; one listed
    // and announced both is reported once.
    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
    const auto onSubscribed = [](pa_context*, int, void* c) {
        const auto* client = static_cast<const pulse::Client*>(c);
        pulse::Client::InLoop inLoop;
        client->Signal();
    };
    // A failed subscription leaves connected_ true, so queries still go to the server, but known_
    // stays empty.
    if (!client_->Await(pa_context_subscribe(client_->Context(), mask, onSubscribed, client_.get()))) {
        problem_ = "PulseAudio does not report its devices: " + client_->LastError();
        return;
    }
    // If the listing fails, known_ stays empty and sinks are learnt only from later events.
    if (const auto sinks = client_->Sinks())
        for (const pulse::SinkInfo& sink : *sinks)
            known_[sink.index] = ToDevice(sink);
    defaultSink_ = client_->DefaultSinkName().value_or("");
}

PulseDevices::~PulseDevices()
{
    client_->Shutdown();
}

void PulseDevices::Report(Change change, const AudioDevice& device) const
{
    if (listener_)
        listener_(change, device);
}

void PulseDevices::OnEvent(int type, uint32_t index)
{
    pulse::Client::InLoop inLoop;
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    pa_context* context = client_->Context();
    // OnEvent runs on the loop thread and must not wait, so the sink's info is fetched without
    // waiting. The operation's reference is dropped at once, and the reply arrives in onInfo.
    if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_NEW) {
        auto onInfo = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            auto* self = static_cast<PulseDevices*>(data);
            pulse::Client::InLoop inLoop;
            // A nonzero eol marks the closing call, which carries no sink.
            if (eol != 0 || !info || self->known_.count(info->index))
                return;
            const AudioDevice device = ToDevice(*info);
            self->known_[info->index] = device;
            self->Report(Change::Added, device);
        };
        if (pa_operation* op = pa_context_get_sink_info_by_index(context, index, onInfo, this))
            pa_operation_unref(op);
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        // Removals of indices never seen are ignored. The entry is copied before erasing because
        // Report takes it by reference.
        const auto it = known_.find(index);
        if (it == known_.end())
            return;
        const AudioDevice device = it->second;
        known_.erase(it);
        Report(Change::Removed, device);
    } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        auto onInfo = [](pa_context*, const pa_server_info* info, void* data) {
            auto* self = static_cast<PulseDevices*>(data);
            pulse::Client::InLoop inLoop;
            const std::string name = info && info->default_sink_name ? info->default_sink_name : "";
            // Server events come for other changes too. A report is made only when the default
            // name differs from the last one seen: a change from sink A to B reports B once.
            if (!info || name == self->defaultSink_)
                return;
            self->defaultSink_ = name;
            AudioDevice device{name, name};
            // A default whose sink is not in known_ yet is reported with its name as both label
            // and uid.
            for (const auto& [i, known] : self->known_)
                if (known.uid == name)
                    device = known;
            self->Report(Change::DefaultChanged, device);
        };
        if (pa_operation* op = pa_context_get_server_info(context, onInfo, this))
            pa_operation_unref(op);
    }
}

std::vector<AudioDevice> PulseDevices::Sinks() const
{
    std::vector<AudioDevice> devices;
    if (!connected_)
        return devices;
    pulse::Client::Lock lock(*client_);
    // Each call lists the sinks anew from the server; if the server does not answer, the result is
    // empty.
    if (const auto sinks = client_->Sinks())
        for (const pulse::SinkInfo& sink : *sinks)
            devices.push_back(ToDevice(sink));
    return devices;
}

AudioDevice PulseDevices::DefaultSink() const
{
    if (!connected_)
        return {};
    pulse::Client::Lock lock(*client_);
    const auto name = client_->DefaultSinkName();
    if (!name || name->empty())
        return {};
    // If the named sink cannot be found, the name itself serves as both label and uid.
    if (const auto sink = client_->SinkByName(*name))
        return ToDevice(*sink);
    return {*name, *name};
}

} // namespace zarn::audio
