// The delivery queue: what the core's owner hands to the delivery thread without a lock,
// and that thread's hand-out, in order, to the notification hub and the OSC callback.
#include "AudioInterface.h"

#include "AudioOutput.h"
#include "EngineOutputQueue.h"
#include "Futex.h"
#include "zarn_core/EngineEventHub.h"

#include <algorithm>
#include <chrono>

using zarn::player::EngineEventKind;
using zarn::player::PlaybackCore;

namespace {

notify::EngineEvent ToHubKind(EngineEventKind kind)
{
    switch (kind) {
    case EngineEventKind::PlaybackStarted: return notify::EngineEvent::PlaybackStarted;
    case EngineEventKind::PlaybackStopped: return notify::EngineEvent::PlaybackStopped;
    case EngineEventKind::PlaybackPaused: return notify::EngineEvent::PlaybackPaused;
    case EngineEventKind::PlaybackFading: return notify::EngineEvent::PlaybackFading;
    case EngineEventKind::StatusFlowControl: return notify::EngineEvent::StatusFlowControl;
    case EngineEventKind::Key: return notify::EngineEvent::Key;
    case EngineEventKind::Tempo: return notify::EngineEvent::Tempo;
    case EngineEventKind::Meter: return notify::EngineEvent::Meter;
    case EngineEventKind::Transposition: return notify::EngineEvent::Transposition;
    case EngineEventKind::TempoScale: return notify::EngineEvent::TempoScale;
    case EngineEventKind::BarBeat: return notify::EngineEvent::BarBeat;
    case EngineEventKind::Marker: return notify::EngineEvent::Marker;
    case EngineEventKind::PageNum: return notify::EngineEvent::PageNum;
    case EngineEventKind::Playhead: return notify::EngineEvent::Playhead;
    case EngineEventKind::SongTitle: return notify::EngineEvent::SongTitle;
    case EngineEventKind::SongLoaded: return notify::EngineEvent::SongLoaded;
    case EngineEventKind::LearnedMidiCommand: return notify::EngineEvent::LearnedMIDICommand;
    case EngineEventKind::MidiCommandCanceled: return notify::EngineEvent::MIDICommandCanceled;
    case EngineEventKind::MidiNotification: return notify::EngineEvent::MidiNotification;
    case EngineEventKind::VampOn: return notify::EngineEvent::VampOn;
    case EngineEventKind::VampOff: return notify::EngineEvent::VampOff;
    case EngineEventKind::StatusVolume: return notify::EngineEvent::StatusVolume;
    }
    return notify::EngineEvent::Playhead;
}

} // namespace

void AudioInterface::ClearQueue()
{
    // What was never handed out (completions keep what they captured) goes now. The
    // producers have stopped: the output closed, the clock thread joined.
    std::lock_guard lock(queueMutex_);
    for (uint64_t i = popped_.load(); i < pushed_.load(); ++i)
        QueuedAt(i) = Delivery{};
    popped_.store(pushed_.load());
    for (Handoff* h = latest_.data(); h != latest_.data() + latest_.size(); ++h) {
        for (Delivery& d : h->buffers)
            d = Delivery{};
        h->middle.store(h->middle.load() & 3);
        h->frontWaiting = false;
    }
    for (Delivery& d : overflowCompletion_.buffers)
        d = Delivery{};
    overflowCompletion_.middle.store(overflowCompletion_.middle.load() & 3);
    overflowCompletion_.frontWaiting = false;
    overflowScratch_ = Delivery{};
    midiActivity_.store(0);
    midiBlink_ = 0;
    DropParkedCompletions();
}

void AudioInterface::ParkCompletion(std::function<void()>& completion)
{
    if (!completion)
        return;
    const uint64_t in = parkedIn_.load(std::memory_order_relaxed);
    if (in - parkedOut_.load(std::memory_order_acquire) == kParkedCapacity) {
        // Never seen: each parked completion was a fade some command or post started, and
        // those drain what waits. Counted among the lost, as a notice that did not fit.
        completion = nullptr;
        lostDeliveries_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Into an empty place: a move, neither made nor freed here.
    parked_[size_t(in & (kParkedCapacity - 1))] = std::move(completion);
    completion = nullptr;
    parkedIn_.store(in + 1, std::memory_order_release);
}

void AudioInterface::DropParkedCompletions()
{
    // One at a time, destroyed outside the lock: what a completion captured may take locks
    // of its own as it goes.
    for (;;) {
        std::function<void()> dropped;
        {
            std::lock_guard lock(parkedMutex_);
            const uint64_t out = parkedOut_.load(std::memory_order_relaxed);
            if (parkedIn_.load(std::memory_order_acquire) == out)
                return;
            auto& place = parked_[size_t(out & (kParkedCapacity - 1))];
            dropped = std::move(place);
            place = nullptr;
            parkedOut_.store(out + 1, std::memory_order_release);
        }
    }
}

bool AudioInterface::QueueOutputLocked()
{
    ScheduleCuesLocked(-1);
    cuesTimed_ = 0;
    // Playback halted where it stands (a pause, a fade's end): cues timed for music not yet
    // rendered must not go while it is silent, and playing on times them again. Those already
    // rendered are in the device's buffer and go as it plays out.
    const bool playing = core_->IsPlaying();
    if (cuesRunning_ && !playing) {
        haltTick_.store(core_->Position(), std::memory_order_relaxed);
        haltCount_.fetch_add(1, std::memory_order_release);
    }
    cuesRunning_ = playing;
    core_->SwapOutput(taken_);
    auto& out = taken_;
    if (cueScheduler_) {
        // Timed and sent by the cue thread; those held back for playback go on below.
        out.cues.erase(std::remove_if(out.cues.begin(), out.cues.end(),
                                      [](const PlaybackCore::CueDispatch& c) { return c.execute; }),
                       out.cues.end());
    }
    // Before its completions are queued: the delivery thread checks each against it.
    stateFadeGeneration_.store(core_->FadeGeneration(), std::memory_order_relaxed);
    if (out.Empty() || stopping_)
        return false;
    for (auto& n : out.notices)
        PushNoticeQueued(std::move(n));
    for (auto& c : out.cues) {
        Delivery& d = QueuedSlot();
        d.type = Delivery::Type::Cue;
        d.cue = std::move(c);
        PushQueued(d);
    }
    // A replaced or cancelled fade's completion is destroyed on the delivery thread, not here:
    // it goes as a completion of generation 0, which no fade has (they count from 1), so it
    // never runs. Ahead of the finished ones: a completion that can still run came after the
    // last fade was dropped, so only it may take the place beside a full ring.
    for (auto& f : out.retired) {
        Delivery& d = QueuedSlot();
        d.type = Delivery::Type::Completion;
        d.completion = {std::move(f), 0};
        PushQueued(d);
    }
    for (auto& c : out.completions) {
        Delivery& d = QueuedSlot();
        d.type = Delivery::Type::Completion;
        d.completion = std::move(c);
        PushQueued(d);
    }
    // The moved-from items keep their buffers for the core's next output.
    out.notices.clear();
    out.cues.clear();
    out.completions.clear();
    out.retired.clear();
    SignalDelivery();
    return true;
}

void AudioInterface::QueueNotice(EngineEventKind kind, int value)
{
    // As a command, so it keeps its place among the playback notices.
    std::lock_guard engineLock(mutex_);
    auto push = [&] {
        if (stopping_)
            return;
        PushNoticeQueued({kind, value, {}});
        SignalDelivery();
    };
    RunOnCore(push);
}

void AudioInterface::NoteMidiActivity()
{
    // A keyboard's clock or a fader's sweep sends hundreds of messages a second: none of
    // them may wait for the render (the engine's lock would be held across a block, and a
    // mapped Stop behind them would wait too). The number keeps the blink in its place among
    // the notices; a newer one replaces one not yet handed out.
    if (stopping_)
        return;
    const uint64_t mine = nextSequence_.fetch_add(1, std::memory_order_relaxed) + 1;
    uint64_t waiting = midiActivity_.load(std::memory_order_relaxed);
    while (waiting < mine && !midiActivity_.compare_exchange_weak(waiting, mine, std::memory_order_release)) {
    }
    // A blink still waiting was signalled when it came: a burst wakes the delivery thread once.
    if (waiting == 0)
        SignalDelivery();
}

AudioInterface::Delivery& AudioInterface::QueuedAt(uint64_t index)
{
    return queued_[size_t(index & (kQueueCapacity - 1))];
}

AudioInterface::Delivery& AudioInterface::QueuedSlot()
{
    // The slot the next ordered item goes to, filled in place, so nothing is built and moved
    // twice; the ring full, the producer's scratch item (PushQueued sorts it).
    const uint64_t pushed = pushed_.load(std::memory_order_relaxed);
    if (pushed - popped_.load(std::memory_order_acquire) == kQueueCapacity)
        return overflowScratch_;
    return QueuedAt(pushed);
}

void AudioInterface::PushQueued(Delivery& d)
{
    d.sequence = nextSequence_.fetch_add(1, std::memory_order_relaxed);
    if (&d == &overflowScratch_) {
        // Full: the pusher (the render thread among them) never waits, nothing grows, and no
        // completion is destroyed here. Only the latest finished fade can still run its
        // completion, so it waits beside the ring, in its place in the order; the one it
        // replaces there (never taken) and a retired one (generation 0) can never run and are
        // parked for a thread that may free them. Anything else is counted and said once the
        // receiver takes notices again.
        if (d.type == Delivery::Type::Completion && d.completion.generation != 0) {
            Delivery& beside = overflowCompletion_.buffers[overflowCompletion_.back];
            ParkCompletion(beside.completion.function);
            beside.type = d.type;
            beside.sequence = d.sequence;
            beside.completion = std::move(d.completion);
            d.completion.function = nullptr;
            Publish(overflowCompletion_, d.sequence);
        } else if (d.type == Delivery::Type::Completion) {
            ParkCompletion(d.completion.function);
        } else {
            d = Delivery{};
            lostDeliveries_.fetch_add(1, std::memory_order_relaxed);
        }
        return;
    }
    pushed_.store(pushed_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void AudioInterface::Publish(Handoff& handoff, uint64_t sequence)
{
    handoff.sequence.store(sequence, std::memory_order_relaxed);
    handoff.back = handoff.middle.exchange(uint8_t(handoff.back | Handoff::kFresh), std::memory_order_acq_rel) & 3;
}

void AudioInterface::PushNoticeQueued(zarn::player::EngineNotice&& notice)
{
    // A value that only matters as the latest (the playhead, bar and beat, volume, ...) waits
    // in its kind's hand-over, replacing the value before it: however long the receiver
    // stalls, it gets the latest value, in its place among the ordered items (never before
    // one queued ahead of it, never after one queued behind it), and such values take no
    // room in the ring.
    if (zarn::player::EngineOutputQueue::IsCoalesced(notice.kind)) {
        Handoff& latest = latest_[static_cast<size_t>(notice.kind)];
        Delivery& d = latest.buffers[latest.back];
        d.type = Delivery::Type::Notice;
        d.sequence = nextSequence_.fetch_add(1, std::memory_order_relaxed);
        d.notice = std::move(notice);
        Publish(latest, d.sequence);
        return;
    }
    Delivery& d = QueuedSlot();
    d.type = Delivery::Type::Notice;
    d.notice = std::move(notice);
    PushQueued(d);
}

void AudioInterface::SignalDelivery()
{
    // The delivery thread sleeps only after it said so and looked once more: either it sees
    // this bump or this sees it asleep (both sequentially consistent).
    queueSignal_.fetch_add(1);
    if (deliverySleeping_.load())
        zarn::audio::FutexWakeAll(queueSignal_);
}

void AudioInterface::TakeFresh()
{
    const auto take = [](Handoff& h) {
        if (!(h.middle.load(std::memory_order_acquire) & Handoff::kFresh))
            return;
        // A value taken before and not yet handed out is replaced by the newer one.
        h.front = h.middle.exchange(h.front, std::memory_order_acq_rel) & 3;
        h.frontWaiting = true;
    };
    for (Handoff& h : latest_)
        take(h);
    take(overflowCompletion_);
    if (const uint64_t blink = midiActivity_.exchange(0, std::memory_order_acquire))
        midiBlink_ = std::max(midiBlink_, blink);
}

bool AudioInterface::DeliveryWaiting()
{
    return FirstWaitingSequence() != UINT64_MAX;
}

uint64_t AudioInterface::FirstWaitingSequence()
{
    TakeFresh();
    uint64_t first = UINT64_MAX;
    const uint64_t popped = popped_.load(std::memory_order_relaxed);
    if (pushed_.load(std::memory_order_acquire) != popped)
        first = QueuedAt(popped).sequence;
    for (const Handoff& h : latest_) {
        if (h.frontWaiting)
            first = std::min(first, h.buffers[h.front].sequence);
    }
    if (overflowCompletion_.frontWaiting)
        first = std::min(first, overflowCompletion_.buffers[overflowCompletion_.front].sequence);
    if (midiBlink_ != 0)
        first = std::min(first, midiBlink_ - 1);
    return first;
}

void AudioInterface::TakeNextDelivery(Delivery& d)
{
    const uint64_t first = FirstWaitingSequence();
    const uint64_t popped = popped_.load(std::memory_order_relaxed);
    if (pushed_.load(std::memory_order_acquire) != popped && QueuedAt(popped).sequence == first) {
        d = std::move(QueuedAt(popped));
        QueuedAt(popped) = Delivery{};
        popped_.store(popped + 1, std::memory_order_release);
        return;
    }
    const auto take = [&](Handoff& h) {
        if (!h.frontWaiting || h.buffers[h.front].sequence != first)
            return false;
        d = std::move(h.buffers[h.front]);
        h.frontWaiting = false;
        return true;
    };
    if (take(overflowCompletion_))
        return;
    if (midiBlink_ != 0 && midiBlink_ - 1 == first) {
        d = Delivery{};
        d.type = Delivery::Type::Notice;
        d.sequence = first;
        d.notice.kind = EngineEventKind::MidiNotification;
        midiBlink_ = 0;
        return;
    }
    for (Handoff& h : latest_) {
        if (take(h))
            return;
    }
}

void AudioInterface::WaitForDeliveries()
{
    std::unique_lock lock(queueMutex_);
    if (std::this_thread::get_id() == deliveryThread_.get_id())
        return;
    queueIdle_.wait(lock, [this] { return (!DeliveryWaiting() && !delivering_) || stopping_; });
}

bool AudioInterface::WaitForHandOvers(std::chrono::milliseconds patience)
{
    std::unique_lock lock(queueMutex_);
    if (std::this_thread::get_id() == deliveryThread_.get_id())
        return false;
    // Only what was queued before the call: notices that keep coming while the show plays
    // must not hold the caller up.
    const uint64_t target = nextSequence_.load(std::memory_order_acquire);
    return queueIdle_.wait_for(lock, patience, [&] {
        return stopping_ || (FirstWaitingSequence() >= target && !(delivering_ && deliveringSequence_ < target));
    });
}

void AudioInterface::DeliveryLoop()
{
    while (true) {
        Delivery d;
        uint64_t lost = 0;
        bool taken = false;
        const uint32_t seen = queueSignal_.load();
        {
            std::unique_lock lock(queueMutex_);
            if (stopping_)
                break;
            if (DeliveryWaiting()) {
                TakeNextDelivery(d);
                taken = true;
            } else if ((lost = lostDeliveries_.exchange(0)) > 0) {
                taken = true;
            }
            if (taken) {
                delivering_ = true;
                deliveringSequence_ = d.sequence;
            }
        }
        if (!taken) {
            DropParkedCompletions();
            deliverySleeping_.store(true);
            if (queueSignal_.load() == seen && !stopping_)
                zarn::audio::FutexWait(queueSignal_, seen);
            deliverySleeping_.store(false);
            continue;
        }
        if (lost > 0) {
            // Said once the receiver has taken everything that was kept.
            lostTotal_.fetch_add(lost, std::memory_order_relaxed);
            ConsoleLine("Engine notices lost: " + std::to_string(lost)
                        + " arrived while the screens took none and the queue was full.");
        } else {
            try {
                Deliver(d);
            } catch (...) {
                // A failing receiver must not take the engine down; the next delivery goes on.
            }
        }
        {
            std::lock_guard lock(queueMutex_);
            delivering_ = false;
        }
        queueIdle_.notify_all();
    }
    {
        std::lock_guard lock(queueMutex_);
        delivering_ = false;
    }
    queueIdle_.notify_all();
}

void AudioInterface::Deliver(Delivery& d)
{
    switch (d.type) {
    case Delivery::Type::Notice:
        notify::EngineEventHub::Post(ToHubKind(d.notice.kind), d.notice.value, d.notice.text);
        break;
    case Delivery::Type::Cue: {
        std::shared_ptr<zarn::PlayerOscCallback> osc;
        {
            std::lock_guard lock(mutex_);
            osc = osc_;
        }
        if (!osc)
            return;
        const CL::Osc cue(d.cue.cue.start, d.cue.cue.id,
                          CL::OscProperties(d.cue.cue.oscMessage, d.cue.cue.oscNetworkId));
        if (d.cue.execute)
            osc->ExecuteEvent(cue, d.cue.delayMs);
        else
            osc->EnqueueEvent(cue, d.cue.delayMs);
        break;
    }
    case Delivery::Type::Completion: {
        // The core's owner stored its fade generation before it queued this completion.
        const bool current
            = !shutDown_ && stateFadeGeneration_.load(std::memory_order_relaxed) == d.completion.generation;
        if (current && d.completion.function)
            d.completion.function();
        break;
    }
    }
}
