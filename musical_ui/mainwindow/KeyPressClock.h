#pragma once

#include <QtGlobal>

#include <optional>

namespace zarn::qt {

// When an input event was made, on the program's own monotonic clock (milliseconds), however
// late the event was read. The window system stamps each event in its own clock (an X server's
// milliseconds since it started, 32 bits that wrap); the two clocks differ by a constant, which
// is learnt from the events themselves: no event is read before it was made, so the smallest
// difference between reading and stamp seen so far is the offset plus the least delay there was.
// An event read promptly (a pointer move, an idle key) makes it exact to a few milliseconds.
// Until one is seen, or for a stamp that cannot be in the learnt clock, an event counts as made
// when it was read.
class KeyPressClock
{
public:
    // A stamp this far before its reading comes from another clock, not from a busy program.
    static constexpr qint64 kFurthestBackMs = 60 * 1000;

    // Learns from an event of the window system, stamped `stamp` (0: unstamped), read at
    // `readAtMs` on the program's clock.
    void Observe(quint64 stamp, qint64 readAtMs);
    // When the event stamped `stamp`, read at `readAtMs`, was made on the program's clock:
    // never after its reading.
    qint64 MadeAt(quint64 stamp, qint64 readAtMs) const;

    // The program's clock now (milliseconds, monotonic).
    static qint64 NowMs();

private:
    // Reading minus stamp, in the stamp's 32 bits: the least seen.
    std::optional<quint32> offset_;
};

} // namespace zarn::qt
