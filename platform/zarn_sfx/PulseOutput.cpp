#include "PulseOutput.h"

#include "PulseClient.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zarn::audio {

namespace {
constexpr size_t kFrameBytes = sizeof(float) * AudioOutput::kChannels;

// The size of the server's requests for frames (minreq), 0 for the server's own choice. With
// latency adjustment the server asks a quarter of the buffer asked at a time (2.5 ms of 10)
// and gives the sink as much. A larger request wakes this thread less often, but to make room
// for it in the same buffer the server shortens the sink's period (the server wakes more),
// and from half the buffer on it grants more than was asked, so what is pressed while the
// show plays is heard later: bench/engine/minreq_program.sh. A fixed size would also hold back
// the larger buffers asked after underruns (with 10 ms, 15 and 20 ms asked give 20.5 ms).
constexpr double kRequestSeconds = 0.0;

// The bench's override: CORVANE_PULSE_MINREQ_MS asks that many ms (0: the server's choice)
// and has each stream say on standard error what the server granted.
const char* RequestOverride()
{
    static const char* const text = std::getenv("CORVANE_PULSE_MINREQ_MS");
    return text && *text ? text : nullptr;
}

double RequestSeconds()
{
    static const double seconds = [] {
        const char* text = RequestOverride();
        if (!text)
            return kRequestSeconds;
        char* end = nullptr;
        const double ms = std::strtod(text, &end);
        return end != text && ms > 0.0 && ms <= 500.0 ? ms / 1000.0 : 0.0;
    }();
    return seconds;
}

pa_buffer_attr BufferAsked(double seconds, const pa_sample_spec& format)
{
    const auto bytes = [&format](double s) {
        return static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(s * 1e6), &format));
    };
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = bytes(seconds);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = RequestSeconds() > 0.0 ? bytes(RequestSeconds()) : static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    return attr;
}

void SayGranted(pa_stream* stream, const pa_buffer_attr& asked)
{
    const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream);
    const pa_sample_spec* format = pa_stream_get_sample_spec(stream);
    if (!RequestOverride() || !granted || !format)
        return;
    const auto ms = [format](uint32_t bytes) {
        if (bytes == static_cast<uint32_t>(-1))
            return -1.0;
        return static_cast<double>(pa_bytes_to_usec(bytes, format)) / 1000.0;
    };
    std::fprintf(stderr,
                 "Pulse stream buffer: asked tlength %.2f ms minreq %.2f ms; granted tlength %.2f ms minreq %.2f ms "
                 "prebuf %.2f ms maxlength %.2f ms\n",
                 ms(asked.tlength), ms(asked.minreq), ms(granted->tlength), ms(granted->minreq), ms(granted->prebuf),
                 ms(granted->maxlength));
}
} // namespace

PulseOutput::PulseOutput(std::string deviceId, int sampleRate, double targetBufferSeconds)
    : deviceId_(std::move(deviceId))
    , sampleRate_(std::clamp(sampleRate, 8000, 192000))
    , targetBufferSeconds_(std::clamp(targetBufferSeconds, 0.002, 0.5))
    , spare_(static_cast<size_t>(kMaxBlockFrames) * kChannels)
{
}

PulseOutput::~PulseOutput()
{
    Stop();
}

bool PulseOutput::Fail(const std::string& problem)
{
    problem_ = problem;
    TearDown();
    return false;
}

bool PulseOutput::Start()
{
    if (client_ && !Lost())
        return true;
    TearDown();
    problem_.clear();
    notice_.clear();
    stopping_.store(false);
    streamReady_ = false;
    priorityRaised_ = false; // a new loop thread
    corked_ = false;
    SetIdle(false);
    bufferSeconds_ = 0.0;
    ResetLost();
    client_ = std::make_unique<pulse::Client>("Corvane", "corvane-output");
    client_->SetFailureHandler([this] {
        if (streamReady_ && !stopping_.load())
            ReportLost("Audio device lost: " + deviceName_);
    });
    std::string reason;
    if (!client_->Connect(reason))
        return Fail("PulseAudio cannot be reached: " + reason);

    pulse::Client::Lock lock(*client_);
    std::optional<pulse::SinkInfo> sink;
    if (!deviceId_.empty()) {
        sink = client_->SinkByName(deviceId_);
        if (!sink)
            notice_ = "Audio device not found: " + deviceId_ + "; playing on the default device";
    }
    if (!sink) {
        if (const auto name = client_->DefaultSinkName())
            sink = client_->SinkByName(*name);
    }
    if (!sink)
        return Fail("There is no audio device to play on");
    sinkName_ = sink->name;
    deviceName_ = sink->description.empty() ? sink->name : sink->description;
    if (!notice_.empty())
        notice_ += " (" + deviceName_ + ")";

    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(sampleRate_), static_cast<uint8_t>(kChannels)};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    stream_ = pa_stream_new(client_->Context(), "Corvane", &sampleFormat, &map);
    if (!stream_)
        return Fail("The audio device " + deviceName_ + " cannot open a stream: " + client_->LastError());
    pa_stream_set_state_callback(stream_, &PulseOutput::OnState, this);
    pa_stream_set_write_callback(stream_, &PulseOutput::OnWrite, this);
    pa_stream_set_underflow_callback(stream_, &PulseOutput::OnUnderflow, this);

    const pa_buffer_attr attr = BufferAsked(targetBufferSeconds_, sampleFormat);
    // A stream that may not move fails when its sink goes, which is how the loss is seen;
    // moving on silently to another sink would play the show where nobody listens.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE
                                                      | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
    if (pa_stream_connect_playback(stream_, sinkName_.c_str(), &attr, flags, nullptr, nullptr) < 0)
        return Fail("The audio device " + deviceName_ + " cannot play: " + client_->LastError());
    const bool settled = client_->WaitFor([this] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING; });
    if (!settled)
        return Fail("The audio device " + deviceName_ + " does not answer");
    if (pa_stream_get_state(stream_) != PA_STREAM_READY)
        return Fail("The audio device " + deviceName_ + " cannot play: " + client_->LastError());

    streamReady_ = true;
    if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_))
        bufferSeconds_ = static_cast<double>(pa_bytes_to_usec(granted->tlength, &sampleFormat)) / 1e6;
    SayGranted(stream_, attr);
    audible_ = AudibleUnderruns{};
    audible_.SetWindow(WindowFrames());
    // Until the first timing update the buffer alone stands for the latency.
    if (latencySeconds_.load() <= 0.0)
        latencySeconds_.store(bufferSeconds_);
    return true;
}

bool PulseOutput::SetTargetBuffer(double seconds)
{
    seconds = std::clamp(seconds, 0.002, 0.5);
    targetBufferSeconds_ = seconds;
    if (!client_)
        return false;
    pulse::Client::Lock lock(*client_);
    if (!stream_ || !streamReady_ || pa_stream_get_state(stream_) != PA_STREAM_READY)
        return false;
    const pa_sample_spec* streamFormat = pa_stream_get_sample_spec(stream_);
    const pa_buffer_attr attr = BufferAsked(seconds, *streamFormat);
    const auto done = [](pa_stream*, int, void* client) {
        pulse::Client::InLoop inLoop;
        static_cast<const pulse::Client*>(client)->Signal();
    };
    if (!client_->Await(pa_stream_set_buffer_attr(stream_, &attr, done, client_.get())))
        return false;
    if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_))
        bufferSeconds_ = static_cast<double>(pa_bytes_to_usec(granted->tlength, streamFormat)) / 1e6;
    SayGranted(stream_, attr);
    audible_.SetWindow(WindowFrames());
    return true;
}

void PulseOutput::TearDown()
{
    if (!client_)
        return;
    stopping_.store(true);
    if (stream_) {
        pulse::Client::Lock lock(*client_);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    client_->Shutdown();
    client_.reset();
}

void PulseOutput::Stop()
{
    TearDown();
}

void PulseOutput::OnWrite(pa_stream* stream, size_t bytes, void* data)
{
    auto* self = static_cast<PulseOutput*>(data);
    pulse::Client::InLoop inLoop;
    if (!self->priorityRaised_) {
        // The loop's thread is this stream's render thread from here on.
        self->priorityRaised_ = true;
        self->RaiseRenderThread();
    }
    // What is queued ahead of this write, so what the renderer reads in the callback is the
    // delay of the very block it renders.
    pa_usec_t latency = 0;
    int negative = 0;
    double ahead = -1.0;
    if (pa_stream_get_latency(stream, &latency, &negative) == 0)
        ahead = negative ? 0.0 : static_cast<double>(latency) / 1e6;
    while (bytes >= kFrameBytes) {
        size_t size = std::min(bytes, kFrameBytes * kMaxBlockFrames);
        void* buffer = nullptr;
        if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer || size < kFrameBytes) {
            if (buffer)
                pa_stream_cancel_write(stream);
            buffer = self->spare_.data();
            size = std::min(bytes, kFrameBytes * kMaxBlockFrames);
        }
        const int frames = static_cast<int>(std::min(size, kFrameBytes * kMaxBlockFrames) / kFrameBytes);
        if (ahead >= 0.0) {
            self->latencySeconds_.store(ahead, std::memory_order_relaxed);
            ahead += static_cast<double>(frames) / self->sampleRate_;
        }
        self->RenderBlock(static_cast<float*>(buffer), frames);
        self->audible_.Written(frames, AudibleUnderruns::Sounding(static_cast<const float*>(buffer), int64_t(frames) * kChannels));
        if (self->corked_)
            self->writtenWhileCorked_ = true;
        if (pa_stream_write(stream, buffer, static_cast<size_t>(frames) * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= static_cast<size_t>(frames) * kFrameBytes;
    }
    if (self->TakeIdleRequest() && !self->corked_) {
        // Corked, the server stops taking frames and asks for none: neither it nor this
        // thread wakes until the stream is uncorked.
        if (pa_operation* op = pa_stream_cork(stream, 1, nullptr, nullptr))
            pa_operation_unref(op);
        self->corked_ = true;
        self->writtenWhileCorked_ = false;
        self->audible_.Reset();
        self->SetIdle(true);
    }
}

void PulseOutput::Resume()
{
    if (!client_)
        return;
    pulse::Client::Lock lock(*client_);
    if (!stream_ || !corked_)
        return;
    // What waits in the buffer is the silence rendered before the cork: dropped, so the first
    // frames rendered now are heard at once. Frames a request rendered after the cork was
    // sent (it takes effect on the server's side) may carry sound and are kept.
    if (!writtenWhileCorked_) {
        if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr))
            pa_operation_unref(op);
    }
    if (pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr))
        pa_operation_unref(op);
    // The latency the next render reads is that of a stream that plays again.
    if (pa_operation* op = pa_stream_update_timing_info(stream_, nullptr, nullptr))
        pa_operation_unref(op);
    corked_ = false;
    audible_.Reset();
    SetIdle(false);
}

void PulseOutput::OnState(pa_stream* stream, void* data)
{
    auto* self = static_cast<PulseOutput*>(data);
    pulse::Client::InLoop inLoop;
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // Only a stream that was playing can be lost; one that never became ready is a Start()
    // failure, reported there.
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && self->streamReady_ && !self->stopping_.load())
        self->ReportLost("Audio device lost: " + self->deviceName_);
    self->client_->Signal();
}

void PulseOutput::OnUnderflow(pa_stream*, void* data)
{
    auto* self = static_cast<PulseOutput*>(data);
    pulse::Client::InLoop inLoop;
    self->underflows_.fetch_add(1, std::memory_order_relaxed);
    if (!self->corked_ && self->audible_.Audible())
        self->underruns_.fetch_add(1, std::memory_order_relaxed);
}

int64_t PulseOutput::WindowFrames() const
{
    return static_cast<int64_t>(bufferSeconds_.load(std::memory_order_relaxed) * sampleRate_ + 0.5) + kMaxBlockFrames;
}

} // namespace zarn::audio
