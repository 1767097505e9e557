#pragma once

#include "AudioOutput.h"
#include "UnderrunWatch.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct pa_stream;

namespace zarn::audio {

namespace pulse {
class Client;
}

// A PulseAudio sink as the engine's clock: one playback stream of float stereo with its own
// threaded main loop, rendering in the stream's write callback on that loop's thread, with
// about 10 ms of buffer. The stream runs from Start() to Stop() and plays silence while the
// renderer has nothing, so starting playback never waits for a stream to open; when the
// renderer asks to idle (RequestIdle) the stream is corked, and Wake() uncorks it, dropping
// the silence it still held, so the next frames rendered are the next heard.
//
// The stream stays on its sink: when the sink goes away the stream fails (within about
// 11 ms), and the lost callback says "Audio device lost: <name>". It does the same when the
// server itself goes away.
class PulseOutput final : public AudioOutput
{
public:
    // deviceId is a sink's name, the id Qt Multimedia gives the device on PulseAudio; empty
    // means the default sink, and so does an id no sink has (with a Notice()).
    explicit PulseOutput(std::string deviceId, int sampleRate = 48000, double targetBufferSeconds = 0.010);
    ~PulseOutput() override;

    bool Start() override;
    void Stop() override;

    int SampleRate() const override { return sampleRate_; }
    double LatencySeconds() const override { return latencySeconds_.load(std::memory_order_relaxed); }
    std::string DeviceName() const override { return deviceName_; }

    // The sink the stream plays on (after Start()). Caller's thread.
    const std::string& SinkName() const { return sinkName_; }
    // The buffer the server granted (after Start()). Any thread.
    double BufferSeconds() const { return bufferSeconds_.load(std::memory_order_relaxed); }
    // Times the device ran dry while it played sound (AudibleUnderruns): what the underrun
    // watch answers. Any thread.
    int64_t Underruns() const { return underruns_.load(std::memory_order_relaxed); }
    // Every underflow the server reported, heard or not (starting, flushed, playing
    // silence): to compare with another stream's raw count. Any thread.
    int64_t Underflows() const { return underflows_.load(std::memory_order_relaxed); }
    // Asks the server for another buffer while the stream plays (a larger one after
    // underruns); false when it does not answer or the stream is not playing. Kept for a
    // later Start(). BufferSeconds() then says what the server granted. Not the output's
    // own thread; never with a lock the renderer takes.
    bool SetTargetBuffer(double seconds);

private:
    static void OnWrite(pa_stream* stream, size_t bytes, void* self);
    static void OnState(pa_stream* stream, void* self);
    static void OnUnderflow(pa_stream* stream, void* self);
    void Resume() override;
    bool Fail(const std::string& problem);
    void TearDown();
    int64_t WindowFrames() const;

    const std::string deviceId_;
    const int sampleRate_;
    double targetBufferSeconds_;
    std::unique_ptr<pulse::Client> client_;
    pa_stream* stream_ = nullptr;
    std::string sinkName_;
    std::string deviceName_;
    std::atomic<double> bufferSeconds_{0.0};
    bool streamReady_ = false; // under the loop's lock: a failure from now on is a loss
    bool corked_ = false;      // under the loop's lock
    bool priorityRaised_ = false; // under the loop's lock
    bool writtenWhileCorked_ = false; // under the loop's lock: a request came after the cork
    std::vector<float> spare_; // when the server lends no buffer to write into
    std::atomic<bool> stopping_{false};
    std::atomic<double> latencySeconds_{0.0};
    std::atomic<int64_t> underruns_{0};
    std::atomic<int64_t> underflows_{0};
    AudibleUnderruns audible_; // under the loop's lock
};

} // namespace zarn::audio
