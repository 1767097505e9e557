// The core and its owner: the published state, commands handed to the render at its block
// boundaries (or run here when it does not come), the render's block, the manual clock's
// steps and the control thread's loop (AudioInterface.h describes the threads).
#include "AudioInterface.h"

#include "AudioOutput.h"
#include "CueScheduler.h"
#include "FrameRing.h"
#include "Futex.h"
#include "MidiCommandCenter.h"
#include "ShowRender.h"
#include "SteadyClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

void AudioInterface::PublishStateLocked(int64_t framesAdded)
{
    // A sequence lock with one writer (the core's owner): odd while it writes. The
    // frames rendered go up inside it, so a reader that sees the same count on both sides of
    // a read of the state has the state of those frames.
    const uint64_t sequence = stateSequence_.load(std::memory_order_relaxed);
    stateSequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    if (framesAdded > 0)
        framesRendered_.fetch_add(framesAdded, std::memory_order_relaxed);
    const uint64_t flags = (core_->IsPlaying() ? 1u : 0u) | (core_->IsPaused() ? 2u : 0u) | (core_->IsFaded() ? 4u : 0u)
        | (core_->AudioShouldSound() ? 8u : 0u);
    stateFlags_.store(flags | uint64_t(uint32_t(core_->CurrentSongIndex())) << 32, std::memory_order_relaxed);
    stateTicks_.store(uint64_t(core_->Tick()) | uint64_t(core_->CurrentStartTick()) << 32, std::memory_order_relaxed);
    stateVolume_.store(core_->Volume(), std::memory_order_relaxed);
    stateFadeGeneration_.store(core_->FadeGeneration(), std::memory_order_relaxed);
    stateSequence_.store(sequence + 2, std::memory_order_release);
}

AudioInterface::State AudioInterface::ReadState() const
{
    State state;
    for (;;) {
        const uint64_t before = stateSequence_.load(std::memory_order_acquire);
        if (before & 1) {
            std::this_thread::yield(); // the writer holds it for a moment
            continue;
        }
        const uint64_t flags = stateFlags_.load(std::memory_order_relaxed);
        const uint64_t ticks = stateTicks_.load(std::memory_order_relaxed);
        state.volume = stateVolume_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (stateSequence_.load(std::memory_order_relaxed) != before)
            continue;
        state.playing = flags & 1;
        state.paused = flags & 2;
        state.faded = flags & 4;
        state.sounding = flags & 8;
        state.song = int32_t(uint32_t(flags >> 32));
        state.tick = uint32_t(ticks);
        state.startTick = uint32_t(ticks >> 32);
        return state;
    }
}

bool AudioInterface::RenderAbsent() const
{
    // A clock in the options steps the render itself, under `mutex_`; an output asked to
    // idle pulls no more (a straggling block finds the core taken and is owed); an output
    // that has not pulled for a while is not there (not yet started, lost, being replaced).
    // Shutting down, the render runs no more commands however long its output still pulls.
    // The look before the request first: a render that has finished its look and asked has
    // set idleAsked_ before it takes the look back.
    if (clockDriven_ || stopping_.load(std::memory_order_acquire) || idleLook_.load() || idleAsked_.load())
        return true;
    const int64_t since = SteadyNanoseconds() - renderBlockAt_.load(std::memory_order_relaxed);
    return since > std::chrono::duration_cast<std::chrono::nanoseconds>(kRenderAbsence).count();
}

void AudioInterface::TakeCore()
{
    // The render holds it for one block and never waits inside it.
    for (int owner = 0; !coreOwner_.compare_exchange_weak(owner, 2, std::memory_order_acquire, std::memory_order_relaxed);
         owner = 0)
        std::this_thread::yield();
}

void AudioInterface::ReleaseCore()
{
    coreOwner_.store(0, std::memory_order_release);
}

void AudioInterface::RunTaskOnCore(void (*run)(void*), void* context)
{
    // Without allocating: the task and what it runs live on this thread's stack, which
    // waits for them.
    struct Guarded
    {
        void (*run)(void*);
        void* context;
        std::exception_ptr error;
    } guarded{run, context, nullptr};
    CoreTask task{[](void* g) {
                      auto* x = static_cast<Guarded*>(g);
                      try {
                          x->run(x->context);
                      } catch (...) {
                          x->error = std::current_exception();
                      }
                  },
                  &guarded};
    bool ran = false;
    if (!RenderAbsent()) {
        const uint32_t before = coreTasksDone_.load(std::memory_order_acquire);
        coreTask_.store(&task, std::memory_order_release);
        for (;;) {
            zarn::audio::FutexWait(coreTasksDone_, before, std::chrono::milliseconds(5));
            if (coreTasksDone_.load(std::memory_order_acquire) != before) {
                ran = true;
                break;
            }
            if (RenderAbsent()) {
                // Withdrawn before the render took it: it runs here. Otherwise the render is
                // running it now.
                CoreTask* mine = &task;
                if (coreTask_.compare_exchange_strong(mine, nullptr, std::memory_order_acq_rel))
                    break;
            }
        }
    }
    if (!ran) {
        TakeCore();
        // Blocks the output played silent while this thread holds the core came before the
        // command: where time stood then (stopped, paused, held, faded out), the core owes
        // them nothing, and rendering them after a GO would skip the song's first frames.
        const bool timeStood = !core_->NeedsTime();
        ApplyPostedLevels(); // posted before this command: applied before it
        task.run(task.context);
        if (timeStood)
            owedVoid_.store(true, std::memory_order_relaxed);
        ReleaseCore();
    }
    if (guarded.error)
        std::rethrow_exception(guarded.error);
}

void AudioInterface::PostVolumeHeld(double gain)
{
    postedVolume_.store(gain, std::memory_order_relaxed);
    // Sequentially consistent, as the render's look before it idles: either it sees this, or
    // the poster sees it idle (SettlePostedHeld).
    volumesPosted_.fetch_add(1);
}

void AudioInterface::PostFadeToHeld(std::function<void()> completion, double seconds, double target)
{
    PostedFade& back = postedFades_[postedFadeBack_];
    // A request that came back untaken (a newer one replaced it) is freed here, by the poster.
    back.completion = std::move(completion);
    back.seconds = seconds;
    back.target = target;
    postedFadeBack_ = postedFadeMiddle_.exchange(uint8_t(postedFadeBack_ | kPostedFresh)) & 3;
}

bool AudioInterface::LevelsPosted() const
{
    return volumesPosted_.load() != volumesApplied_.load() || (postedFadeMiddle_.load() & kPostedFresh);
}

void AudioInterface::ApplyPostedLevels()
{
    // Validated when posted: nothing here throws on the render thread.
    const uint64_t posted = volumesPosted_.load(std::memory_order_acquire);
    if (posted != volumesApplied_.load(std::memory_order_relaxed)) {
        // A newer level posted meanwhile may be read with this count: it is applied again.
        core_->SetVolume(postedVolume_.load(std::memory_order_relaxed));
        PublishStateLocked(0);
        volumesApplied_.store(posted, std::memory_order_release);
    }
    if (postedFadeMiddle_.load(std::memory_order_acquire) & kPostedFresh) {
        postedFadeFront_ = postedFadeMiddle_.exchange(postedFadeFront_, std::memory_order_acq_rel) & 3;
        PostedFade& fade = postedFades_[postedFadeFront_];
        // Moved, not copied: the completion's captures stay where the poster made them.
        core_->FadeTo(std::move(fade.completion), fade.seconds, fade.target);
    }
}

void AudioInterface::SettlePostedHeld(std::unique_lock<std::mutex>& lock)
{
    // An output that idles (or is not there) takes nothing: a command of this thread applies
    // the level (RunTaskOnCore applies what was posted first) and wakes what must play.
    if (renderMoment_)
        renderMoment_(kLevelPosted);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (RenderAbsent())
        LockedHeld(lock, [] {});
}

uint64_t AudioInterface::CommandStartLocked()
{
    return core_->PositionGeneration();
}

uint8_t AudioInterface::CommandDoneLocked(uint64_t generation)
{
    // A command that moved the position (a seek, a stop, another song) leaves no cue timed
    // for the old place.
    if (cueScheduler_ && core_->PositionGeneration() != generation)
        cueScheduler_->CancelAll();
    NoteWishLocked();
    QueueOutputLocked();
    PublishStateLocked(0);
    // Time moves again (a play, a continue, a fade): an idle output pulls again. Seen by the
    // core's owner, who alone asks to idle, so the two cannot miss each other.
    if (!core_->NeedsTime())
        return 0;
    return kTimeMoves | (idleAsked_.load() ? kWakeOutputs : 0);
}

void AudioInterface::FinishCommand(std::unique_lock<std::mutex>& lock, uint8_t done)
{
    PrepareSoundHeld();
    // Taken back only now: while it stands, the songs made ready above were put in place by
    // this thread rather than waiting for a block of the idle output.
    const bool wake = done & kWakeOutputs;
    if (wake)
        idleAsked_.store(false);
    lock.unlock();
    if (wake)
        WakeOutputs();
    else if ((done & kTimeMoves) && steadyClock_ && controlAsleep_.load())
        steadyClock_->Wake(); // a GO the render ran: songs to make ready, underruns to answer
    DropParkedCompletions();
}

double AudioInterface::ClockSeconds() const
{
    return std::chrono::duration<double>(clock_->Now()).count();
}

void AudioInterface::ClockLoop(zarn::player::Clock::Duration last)
{
    // Without a clock of its own the output renders; this thread only keeps the next songs'
    // streams ready (a song that follows by itself needs the one after it).
    constexpr auto kPrepareInterval = std::chrono::milliseconds(50);
    // How often the devices' underruns are looked at (counted, said, answered).
    constexpr auto kUnderrunLookInterval = std::chrono::milliseconds(250);
    auto lastPrepare = last;
    auto lastUnderrunLook = last;
    int64_t preparedKey = -1;
    while (!stopping_) {
        // With the output idle nothing here needs time: no song plays on into the next, no
        // learning MIDI command runs out. What changes that (a command, a device coming or
        // going, a learn) wakes this thread.
        // Said before the look at idleAsked_, both sequentially consistent: a command after
        // which time moves either finds this thread asleep and wakes it, or came before the
        // look, and an idling it took back is seen.
        bool idle = false;
        if (steadyClock_ && !MidiLearning()) {
            controlAsleep_.store(true);
            idle = idleAsked_.load();
            if (!idle)
                controlAsleep_.store(false);
        }
        if (idle)
            LookAtUnderruns(true); // the minute's count is said before the thread sleeps
        // While the output renders, this thread sleeps until its next look is due: the output
        // is the clock, and everything that needs this thread sooner (a lost or returning
        // device, a new default, a learn, the end) wakes it. Only a clock in the options is
        // stepped.
        const auto nextLook = std::min(lastPrepare + kPrepareInterval, lastUnderrunLook + kUnderrunLookInterval);
        const auto now = idle            ? steadyClock_->WaitForWake()
                         : steadyClock_ ? steadyClock_->WaitUntil(nextLook)
                                        : clock_->WaitForNextStep(last);
        controlAsleep_.store(false);
        if (stopping_)
            break;
        DropParkedCompletions();
        const double seconds = std::chrono::duration<double>(now - last).count();
        last = now;
        bool queued = false;
        if (clockDriven_) {
            std::lock_guard lock(mutex_);
            auto step = [&] {
                RenderStepLocked(seconds);
                NoteWishLocked();
                queued = QueueOutputLocked();
            };
            RunOnCore(step);
            PrepareSoundHeld();
        } else if (outputLost_.exchange(false)) {
            PlayOnAfterLoss();
        } else if (pathOutputLost_.exchange(false)) {
            DropLostPathOutputs();
        } else if (deviceAdded_.exchange(false)) {
            ReopenReturnedDevices();
        } else if (defaultChanged_.exchange(false)) {
            FollowDefault();
        } else if (now - lastPrepare >= kPrepareInterval) {
            lastPrepare = now;
            // Only when playback moved on by itself to what needs other songs ready (the
            // song after an attacca needs the one after it) or halted where it will start
            // again from: it runs as a command, at a block's start.
            const State state = ReadState();
            const int64_t key = int64_t(state.song) * 2 + (state.sounding ? 1 : 0);
            if (key != preparedKey) {
                preparedKey = key;
                std::lock_guard lock(mutex_);
                auto wish = [this] { NoteWishLocked(); };
                RunOnCore(wish);
                PrepareSoundHeld();
            }
        }
        if (!clockDriven_ && now - lastUnderrunLook >= kUnderrunLookInterval) {
            lastUnderrunLook = now;
            LookAtUnderruns(false);
        }
        if (auto* midi = Midi())
            midi->ExpireLearning(std::chrono::duration<double>(now).count());
        // A step is done once what it produced has been handed out (a manual clock's
        // Advance returns then); steps that produced nothing need no hand-over.
        if (queued)
            WaitForDeliveries();
        clock_->StepDone(now);
    }
    clock_->Detach();
}

void AudioInterface::RenderStepLocked(double seconds)
{
    // Whole frames only, the rest carried to the next step, so the position is the frames
    // rendered however the steps fall.
    carryFrames_ += seconds * kSampleRate;
    int64_t frames = std::llround(carryFrames_);
    if (std::abs(carryFrames_ - double(frames)) > 1e-6)
        frames = static_cast<int64_t>(std::floor(carryFrames_));
    carryFrames_ -= double(frames);
    float* buffer = stepBuffer_.data();
    zarn::audio::RenderTargets targets;
    targets.click = buffer;
    targets.stems.fill(buffer);
    while (frames > 0) {
        const int n = static_cast<int>(std::min<int64_t>(frames, zarn::audio::AudioOutput::kMaxBlockFrames));
        std::fill(buffer, buffer + 2 * n, 0.0f);
        render_->Render(n, targets);
        PublishStateLocked(n);
        if (renderTap_)
            renderTap_(buffer, n);
        frames -= n;
    }
}

void AudioInterface::RenderDeviceBlock(zarn::audio::AudioOutput& output, float* out, int frames)
{
    const auto now = std::chrono::steady_clock::now();
    const double latencySeconds = output.LatencySeconds();
    outputLatency_.store(latencySeconds, std::memory_order_relaxed);
    // Only ever tried: a command's thread holds the core only when it found the output idle
    // or absent, and the render never waits for it.
    int owner = 0;
    if (!coreOwner_.compare_exchange_strong(owner, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        // The block plays silent; the core is caught up by these frames at the next block,
        // so a jump among them is not lost and the position stays what the device played.
        owedFrames_.fetch_add(frames, std::memory_order_relaxed);
        silentBlocks_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Before the block's time is noted: a render that goes on after shutdown began must not
    // seem present to a command, which would wait for it in vain.
    if (stopping_) {
        ReleaseCore();
        return;
    }
    renderBlockAt_.store(SteadyNanoseconds(), std::memory_order_relaxed);
    // A block boundary: the levels posted and the command waiting for it run now, before the
    // block, in the order they came, and the command's caller (sleeping with `mutex_` held)
    // is told. The command is taken first: a level posted before it was posted before it
    // reached the mailbox and is applied ahead of it; one posted after it waits for its
    // caller to let go of `mutex_`, after it ran. (Levels looked at before the command is
    // taken would miss one posted between the two, applied a block after the command: a
    // fade that outlives a Stop, or replaces the fade-out that was to halt the show.)
    if (renderMoment_)
        renderMoment_(kBlockBoundary);
    CoreTask* task = coreTask_.exchange(nullptr, std::memory_order_acq_rel);
    ApplyPostedLevels();
    if (task) {
        task->run(task->context);
        coreTasksDone_.fetch_add(1, std::memory_order_release);
        zarn::audio::FutexWakeAll(coreTasksDone_);
    }
    const uint64_t wakes = output.Wakes();
    int64_t owed = owedFrames_.exchange(0, std::memory_order_relaxed);
    if (owedVoid_.exchange(false, std::memory_order_relaxed))
        owed = 0;
    blockLatency_ = latencySeconds;
    if (owed > 0) {
        // These frames were played (silent) before this block.
        blockStartFrame_ = framesRendered_.load(std::memory_order_relaxed);
        blockTime_ = now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(double(owed) / kSampleRate));
        render_->Render(owed, zarn::audio::RenderTargets{});
        PublishStateLocked(owed);
    }
    blockStartFrame_ = framesRendered_.load(std::memory_order_relaxed);
    blockTime_ = now;
    zarn::audio::RenderTargets targets;
    targets.click = out;
    targets.stems.fill(out);
    Routing* routing = routing_.get();
    if (routing) {
        for (auto& staging : routing->staging)
            std::fill(staging.begin(), staging.begin() + 2 * frames, 0.0f);
        // The song current at the block's start decides; a block that runs into the next
        // song plays that song's first frames the same way.
        const int song = core_->CurrentSongIndex();
        if (song >= 0 && size_t(song) < routing->stemLanes.size()) {
            const auto& lanes = routing->stemLanes[size_t(song)];
            for (size_t i = 0; i < lanes.size() && i < targets.stems.size(); ++i) {
                if (lanes[i] > 0)
                    targets.stems[i] = routing->staging[size_t(lanes[i] - 1)].data();
            }
        }
    }
    render_->Render(frames, targets);
    PublishStateLocked(frames);
    bool quiet = !core_->NeedsTime() && IsSilent(out, frames);
    if (routing) {
        for (size_t k = 0; k < routing->rings.size(); ++k) {
            routing->rings[k]->Write(routing->staging[k].data(), frames);
            quiet = quiet && IsSilent(routing->staging[k].data(), frames);
        }
    }
    QueueOutputLocked();
    // Nothing heard and nothing to come until a command: once what was rendered has played
    // out (the fade-out, the click's ring), the output may stop pulling. A block that sounds
    // after an earlier block of the same request asked to idle (a GO taken between the two)
    // takes the request back: corked with that sound in it, the wake's flush would drop the
    // GO's first frames.
    quietFrames_ = quiet ? quietFrames_ + frames : 0;
    if (!quiet)
        output.WithdrawIdleRequest();
    if (quietFrames_ >= int64_t(kIdleAfterSeconds * kSampleRate)) {
        // A level posted since this block began is taken at the next: a poster that saw the
        // output still pulling does not wait for it. The look is said first (sequentially
        // consistent, as the poster's look): either it is seen here, or the poster sees the
        // look and applies the level itself. idleAsked_ is set only once idling is decided:
        // the control thread that read it would sleep until woken, and a block the render
        // then plays runs its commands without waking anything.
        idleLook_.store(true);
        if (renderMoment_)
            renderMoment_(kIdleDecision);
        if (!LevelsPosted()) {
            idleAsked_.store(true);
            output.RequestIdle(wakes);
        }
        idleLook_.store(false);
    }
    ReleaseCore();
    if (renderTap_)
        renderTap_(out, frames);
}

void AudioInterface::NoteWishLocked()
{
    if (sound_)
        wish_ = render_->Wanted();
}

void AudioInterface::PrepareSoundHeld()
{
    if (!sound_)
        return;
    // Files opened, grids and cue points built here, on the caller's thread; only putting
    // them in place (and taking back what is no longer wanted) is the core owner's.
    if (render_->Build(wish_)) {
        auto install = [this] { render_->Install(); };
        RunOnCore(install);
    }
    render_->DropReleased();
    TakeSoundProblemsLocked();
}

void AudioInterface::TakeSoundProblemsLocked()
{
    if (!sound_)
        return;
    for (auto& problem : render_->TakeProblems()) {
        if (std::find(soundProblems_.begin(), soundProblems_.end(), problem) == soundProblems_.end())
            soundProblems_.push_back(std::move(problem));
    }
}

void AudioInterface::WakeOutputs()
{
    {
        std::lock_guard lock(outputMutex_);
        if (output_)
            output_->Wake();
        for (auto& p : pathOutputs_)
            p.output->Wake();
    }
    if (steadyClock_)
        steadyClock_->Wake();
}

bool AudioInterface::MidiLearning()
{
    auto* midi = Midi();
    return midi && midi->Learning();
}

bool AudioInterface::IsSilent(const float* samples, int frames)
{
    for (int i = 0; i < 2 * frames; ++i) {
        if (samples[i] != 0.0f)
            return false;
    }
    return true;
}
