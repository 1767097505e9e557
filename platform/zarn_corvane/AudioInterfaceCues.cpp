// Cues while the output is the clock: timed to the frame by the core's owner, sent by the
// scheduler's thread through the OSC callback (a sink the engine owns: PlayerOscCallback),
// with the change log's destinations published for it.
#include "AudioInterface.h"

#include "CueScheduler.h"

#include <chrono>
#include <cmath>

using zarn::player::FlowEvent;
using zarn::player::PlaybackCore;

void AudioInterface::OnRenderPiece(void* self, int64_t frame)
{
    static_cast<AudioInterface*>(self)->ScheduleCuesLocked(frame);
}

void AudioInterface::ScheduleCuesLocked(int64_t frame)
{
    if (!cueScheduler_)
        return;
    const auto& cues = core_->PendingCues();
    for (; cuesTimed_ < cues.size(); ++cuesTimed_) {
        const PlaybackCore::CueDispatch& dispatch = cues[cuesTimed_];
        if (!dispatch.execute)
            continue;
        std::chrono::steady_clock::time_point due;
        if (frame >= 0) {
            // Inside a block: the core stands at `frame` of it, the cue that many seconds on.
            const int64_t cueFrame = blockStartFrame_ + frame + std::llround(dispatch.delaySeconds * kSampleRate);
            due = zarn::audio::CueDeadline(cueFrame, blockStartFrame_, blockTime_, blockLatency_, kSampleRate);
        } else {
            // A command's: the position is the next frame the output renders.
            due = std::chrono::steady_clock::now()
                + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(
                    outputLatency_.load(std::memory_order_relaxed) + dispatch.delaySeconds));
        }
        const uint32_t generation = cueScheduler_->Generation();
        CueSlot* slot = nullptr;
        for (int i = 0; i < kCueSlots && !slot; ++i) {
            CueSlot& candidate = cueSlots_[(cueSequence_ + uint64_t(i)) % kCueSlots];
            int state = candidate.state.load(std::memory_order_acquire);
            // A scheduled cue of an older generation was cancelled: its slot is free again.
            if ((state == 0 || (state == 1 && candidate.generation != generation))
                && candidate.state.compare_exchange_strong(state, 3, std::memory_order_acquire))
                slot = &candidate;
        }
        if (!slot)
            continue; // more cues in flight than slots: this one is not sent
        const FlowEvent& e = dispatch.cue;
        slot->sequence = ++cueSequence_;
        slot->generation = generation;
        slot->start = e.start;
        slot->halts = haltCount_.load(std::memory_order_relaxed);
        slot->pass = core_->PositionGeneration();
        slot->id.assign(e.id);
        slot->message.assign(e.oscMessage);
        slot->networkId.assign(e.oscNetworkId);
        slot->state.store(1, std::memory_order_release);
        zarn::audio::CueScheduler::Cue cue;
        cue.id = slot->sequence;
        cue.payload = static_cast<uint32_t>(slot - cueSlots_.get());
        cue.generation = generation;
        cue.deadline = due;
        if (!cueScheduler_->Schedule(cue))
            slot->state.store(0, std::memory_order_release);
    }
}

void AudioInterface::SendCue(uint32_t index, uint64_t sequence, std::chrono::steady_clock::time_point due)
{
    CueSlot& slot = cueSlots_[index];
    int expected = 1;
    if (!slot.state.compare_exchange_strong(expected, 2, std::memory_order_acquire))
        return;
    if (slot.sequence != sequence) {
        slot.state.store(1, std::memory_order_release); // another cue's now
        return;
    }
    if (slot.halts != haltCount_.load(std::memory_order_acquire)
        && double(slot.start) > haltTick_.load(std::memory_order_relaxed)) {
        slot.state.store(0, std::memory_order_release);
        return;
    }
    // Only this thread sends, so the record needs no lock.
    const uint64_t idHash = std::hash<std::string>{}(slot.id);
    for (const SentCue& sentCue : sentCues_) {
        if (sentCue.used && sentCue.pass == slot.pass && sentCue.start == slot.start && sentCue.idHash == idHash) {
            slot.state.store(0, std::memory_order_release);
            return;
        }
    }
    sentCues_[sentCueNext_] = {slot.pass, idHash, slot.start, true};
    sentCueNext_ = (sentCueNext_ + 1) % sentCues_.size();
    const CL::Osc cue(slot.start, slot.id, CL::OscProperties(slot.message, slot.networkId));
    slot.state.store(0, std::memory_order_release);
    const auto networks = std::atomic_load(&networks_);
    const CL::NetworkPath* destination = nullptr;
    for (const auto& n : *networks) {
        if (n.NetworkId() == cue.osc_properties().NetworkId()) {
            destination = &n;
            break;
        }
    }
    if (cueTap_)
        cueTap_(cue, due);
    if (osc_)
        osc_->SendCueNow(cue, destination);
}

void AudioInterface::PublishNetworksLocked()
{
    std::atomic_store(&networks_, std::shared_ptr<const std::vector<CL::NetworkPath>>(
                                      std::make_shared<std::vector<CL::NetworkPath>>(editor_->GetNetworks())));
}

const std::vector<CL::NetworkPath>& AudioInterface::GetNetworks()
{
    std::lock_guard lock(mutex_);
    return editor_->GetNetworks();
}

CL::NetworkPath AudioInterface::GetNetwork(const std::string& networkId)
{
    std::lock_guard lock(mutex_);
    return editor_->GetNetwork(networkId);
}

void AudioInterface::UpdateNetworks(const std::vector<CL::NetworkPath>& networks)
{
    // The cue thread reads the destinations from the copy published here.
    std::lock_guard lock(mutex_);
    editor_->UpdateNetworks(networks);
    PublishNetworksLocked();
}

void AudioInterface::SetOscControlDefaultPort(uint16_t port)
{
    std::shared_ptr<zarn::PlayerOscCallback> osc;
    {
        std::lock_guard lock(mutex_);
        osc = osc_;
    }
    if (osc)
        osc->SetDefaultPort(port);
}

void AudioInterface::DoOscProcessing(bool on)
{
    Locked([&] { core_->SetOscProcessing(on); });
}
