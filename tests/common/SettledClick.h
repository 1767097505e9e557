#pragma once

#include <QPointF>
#include <Qt>

#include <optional>

class QObject;
class QQuickItem;

// The middle of `item`, in scene coordinates, once the item can take the mouse where it is
// drawn; nothing when that has not come within the time.
//
// A popup (a combo box's list, a menu, a prompt) that opens may run an enter transition, is
// placed in its window's next layout pass (and again by what its onOpened defers), and a list
// lays out its rows in that pass: a click before lands where a row is not yet, or not any
// more. A window just shown is laid out in its first pass alike. So this waits until `popup`
// (when given) has opened, the item's window is exposed, nothing the item hangs in waits for
// a layout pass, the item is visible with a size, and it stands at the same place on two
// looks with the event loop run between them.
std::optional<QPointF> SettledCentre(QQuickItem* item, QObject* popup = nullptr, int timeoutMs = 5000);

// A click (press and release) in the middle of `item` once SettledCentre gives it; false,
// with nothing clicked, when it never does.
bool ClickSettled(QQuickItem* item, QObject* popup = nullptr, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = {});
