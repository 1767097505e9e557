/*
 * Waits until an item can be clicked where it is drawn, then clicks its middle: SettledCentre
 * polls the item's readiness and its scene rectangle, and ClickSettled adds the click.
 */
#include "SettledClick.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace {

bool LayoutPending(const QQuickItem* item)
{
    // Walks up through every ancestor, because a polish pending on any of them can still move the
    // item.
    for (; item; item = item->parentItem()) {
        if (QQuickTest::qIsPolishScheduled(item))
            return true;
    }
    return false;
}

} // namespace

std::optional<QPointF> SettledCentre(QQuickItem* target, QObject* popup, int timeoutMs)
{
    // A list may release a row of its in the layout pass waited for.
    const QPointer<QQuickItem> item(target);
    std::optional<QRectF> last;
    const bool settled = QTest::qWaitFor(
        [&] {
            if (!item)
                return false;
            const QQuickWindow* window = item->window();
            const bool ready = (!popup || popup->property("opened").toBool()) && window && window->isExposed()
                && item->isVisible() && item->width() > 0 && item->height() > 0 && !LayoutPending(item);
            if (!ready) {
                // While not ready the last rectangle is dropped, so stillness is counted afresh
                // once it is ready.
                last.reset();
                return false;
            }
            const QRectF place = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            // Settled only when two looks in a row see the same rectangle, so the first ready look
            // always returns false.
            const bool still = last == place;
            last = place;
            return still;
        },
        timeoutMs);
    if (!settled || !item)
        return std::nullopt;
    // last holds a value here, because the wait succeeds only after one was stored.
    return last->center();
}

bool ClickSettled(QQuickItem* item, QObject* popup, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    const std::optional<QPointF> centre = SettledCentre(item, popup);
    if (!centre)
        return false;
    QTest::mouseClick(item->window(), button, modifiers, centre->toPoint());
    return true;
}
