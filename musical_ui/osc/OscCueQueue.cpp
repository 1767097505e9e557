#include "OscCueQueue.h"

#include "Interface.h"
#include "PlayerOscCallback.h"

#include <utility>

namespace zarn::qt {

namespace {

bool SameCue(const CL::Osc& a, const CL::Osc& b)
{
    if (a.EventId() != b.EventId())
        return false;
    // Without an id only the whole cue tells one from another.
    return !a.EventId().empty()
        || (a.start() == b.start() && a.osc_properties().Message() == b.osc_properties().Message()
            && a.osc_properties().NetworkId() == b.osc_properties().NetworkId());
}

} // namespace

void OscCueQueue::Hold(const CL::Osc& osc, std::uint32_t delay, Interface* engine, PlayerOscCallback& sender)
{
    if (engine && engine->GetIsPlaying()) {
        sender.ExecuteEvent(osc, delay);
        return;
    }
    Keep(osc, engine);
}

void OscCueQueue::Keep(const CL::Osc& osc, Interface* engine)
{
    std::string song = engine ? engine->GetCurrentSongNumber() : std::string();
    // The engine hands a cue over each time the stopped playhead comes to it; held already, it
    // is still one cue for one pass. The newer copy carries any edit made since.
    for (QueuedOscCommand& entry : queue_) {
        if (entry.song == song && SameCue(entry.osc, osc)) {
            entry.osc = osc;
            return;
        }
    }
    queue_.push_back({osc, 0, std::move(song)});
}

void OscCueQueue::SendCurrentSong(Interface* engine, PlayerOscCallback* sender)
{
    if (!sender || queue_.empty())
        return;
    // Asked once: nothing below lets the engine change its song.
    std::string firstSong;
    std::string currentSong;
    if (engine) {
        const Interface::SongNameMap songs = engine->GetSongNamesBySongNumber();
        if (!songs.empty())
            firstSong = songs.begin()->first;
        currentSong = engine->GetCurrentSongNumber();
    }
    const bool atFirstSong = !firstSong.empty() && firstSong == currentSong;

    // Taken off before sending, so a sender that calls back here finds a consistent queue.
    std::deque<QueuedOscCommand> held;
    held.swap(queue_);
    for (const QueuedOscCommand& entry : held) {
        if (entry.song == currentSong || (entry.song.empty() && atFirstSong))
            sender->ExecuteEvent(entry.osc, entry.delay);
    }
}

void OscCueQueue::Clear()
{
    queue_.clear();
}

} // namespace zarn::qt
