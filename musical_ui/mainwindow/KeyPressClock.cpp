#include "KeyPressClock.h"

#include <QElapsedTimer>

namespace zarn::qt {

void KeyPressClock::Observe(quint64 stamp, qint64 readAtMs)
{
    if (stamp == 0)
        return;
    const quint32 difference = static_cast<quint32>(readAtMs) - static_cast<quint32>(stamp);
    if (!offset_) {
        offset_ = difference;
        return;
    }
    // Compared as a signed step from the offset known, so that a clock near its wrap still
    // gives the least; a step further back than any delay is another clock's stamp.
    const qint32 step = static_cast<qint32>(difference - *offset_);
    if (step < 0 && step > -kFurthestBackMs)
        offset_ = difference;
}

qint64 KeyPressClock::MadeAt(quint64 stamp, qint64 readAtMs) const
{
    if (stamp == 0 || !offset_)
        return readAtMs;
    const quint32 made = static_cast<quint32>(stamp) + *offset_;
    const qint32 before = static_cast<qint32>(static_cast<quint32>(readAtMs) - made);
    if (before < 0 || before > kFurthestBackMs)
        return readAtMs;
    return readAtMs - before;
}

qint64 KeyPressClock::NowMs()
{
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference();
}

} // namespace zarn::qt
