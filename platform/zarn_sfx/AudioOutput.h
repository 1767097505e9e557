#pragma once

#include "ThreadPriority.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace zarn::audio {

// Where the engine's sound goes: a device's render thread that pulls blocks of 32-bit float
// interleaved stereo through a callback. The frames it has pulled so far are the engine's
// clock, so musical time follows what is heard, not a wall clock.
//
// Lifetime: set the callbacks, Start(), later Stop() (the destructor stops too). Callbacks
// must not change while the output runs. Stop() may be called after the device was lost and
// returns promptly; it must not be called from inside either callback. Start() on a running
// output does nothing; on one whose device was lost it opens the device again.
class AudioOutput
{
public:
    static constexpr int kChannels = 2;
    // The most frames one render call asks for; a device that wants more is served in
    // several calls, so the renderer's buffers can be sized once.
    static constexpr int kMaxBlockFrames = 1024;

    // Render thread. The buffer (frames * kChannels floats) arrives zeroed, so a renderer may
    // add into it. FramesRendered() read inside the call is the block's first frame.
    using RenderCallback = std::function<void(float* interleavedStereo, int frames)>;
    // The output's thread, at most once per Start(): the device went away and this output
    // renders no more. The message names the device ("Audio device lost: <name>"). The owner
    // hands it on to another thread and switches outputs there.
    using LostCallback = std::function<void(const std::string& message)>;

    AudioOutput() = default;
    virtual ~AudioOutput() = default;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    void SetRenderCallback(RenderCallback callback) { render_ = std::move(callback); }
    void SetLostCallback(LostCallback callback) { lost_ = std::move(callback); }

    // Opens the device and starts pulling. False, with Problem() saying why, when there is
    // nothing to play on; the owner then plays on a NullOutput.
    virtual bool Start() = 0;
    virtual void Stop() = 0;

    virtual int SampleRate() const = 0;
    // From rendering a frame to hearing it (what the device has queued plus its own delay):
    // a cue for a frame rendered now is due this much later. Any thread; read inside the
    // render callback it is the delay of the block's first frame.
    virtual double LatencySeconds() const = 0;
    // What the operator calls the device; empty for an output without one. Caller's thread.
    virtual std::string DeviceName() const = 0;

    // Why the last Start() failed. Caller's thread.
    const std::string& Problem() const { return problem_; }
    // What the operator should know though playback goes on (a device id that is not there
    // any more plays on the default device). Set by Start(); caller's thread.
    const std::string& Notice() const { return notice_; }

    // Frames handed to the device since construction; never goes back. Any thread.
    int64_t FramesRendered() const { return framesRendered_.load(std::memory_order_acquire); }

    // Idling. An output that only plays silence still wakes every few milliseconds, and so
    // does the sound server behind it: the renderer says when nothing more is to be heard and
    // the output stops pulling (a stream is corked, the null output's clock stands) until
    // Wake(). The renderer reads Wakes() inside its callback and hands that count back with
    // its request: a Wake() that comes after the read cancels the request, so a command the
    // renderer had not seen yet is never left waiting behind an idle output.
    // Any thread.
    uint64_t Wakes() const { return wakes_.load(std::memory_order_acquire); }
    // Render thread, inside the callback: idle once this block is out, unless Wake() was
    // called since `wakesSeen` was read.
    void RequestIdle(uint64_t wakesSeen) { idleRequest_ = wakesSeen + 1; }
    // Render thread, inside the callback: a later block of the same callback has sound after
    // all (a command came between): no idling after it.
    void WithdrawIdleRequest() { idleRequest_ = 0; }
    // Any thread but the output's own (never from a callback): pull again at once. Cheap
    // when the output is not idle. Must not race Stop() or the destructor.
    void Wake();
    // Whether the output stands idle (for tests and measurements). Any thread.
    bool Idle() const { return idle_.load(std::memory_order_acquire); }

    // The real-time priority a render thread asks for. Any real-time priority puts it ahead
    // of every ordinary thread, which is what keeps a busy machine from making it late; among
    // real-time threads it stays just below the sound server's (PulseAudio's 5), which mixes
    // what it renders, and above the cue sender's (1), which has little to do.
    static constexpr int kRenderPriority = 4;
    // How the render thread got scheduled (Unknown until its first block). Any thread.
    ThreadPriority RenderPriority() const { return ThreadPriority::Unpack(priority_.load(std::memory_order_acquire)); }

protected:
    // Render thread: zeroes the block, has the callback fill it, counts it. frames is at
    // most kMaxBlockFrames.
    void RenderBlock(float* out, int frames);
    // The output's thread: reports the loss once per ResetLost().
    void ReportLost(const std::string& message);
    void ResetLost() { lostReported_.store(false, std::memory_order_relaxed); }
    bool Lost() const { return lostReported_.load(std::memory_order_acquire); }
    // Render thread, after a block, serialised with Resume(): whether to go idle now (a
    // request stands and no Wake() came since). Clears the request.
    bool TakeIdleRequest();
    // Called by Wake() after it counted the wake: leave the idle state if in it. Serialise it
    // with TakeIdleRequest() and going idle (the output's lock), so no wake is lost.
    virtual void Resume() {}
    void SetIdle(bool idle) { idle_.store(idle, std::memory_order_release); }
    // Render thread, once as it starts its work: real-time scheduling where the process may,
    // else a raised priority, else none; RenderPriority() says which.
    void RaiseRenderThread() { priority_.store(RaiseThisThread(kRenderPriority).Pack(), std::memory_order_release); }

    std::string problem_;
    std::string notice_;

private:
    RenderCallback render_;
    LostCallback lost_;
    std::atomic<int64_t> framesRendered_{0};
    std::atomic<bool> lostReported_{false};
    std::atomic<uint64_t> wakes_{0};
    uint64_t idleRequest_ = 0; // render thread: one past the wakes seen; 0 for none
    std::atomic<bool> idle_{false};
    std::atomic<int> priority_{ThreadPriority{}.Pack()};
};

} // namespace zarn::audio
