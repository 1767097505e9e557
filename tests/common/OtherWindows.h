#pragma once

#include <QList>

class QQuickWindow;
class QWindow;

// The program's Qt Quick windows on screen besides its main window: the notices, dialogs and
// tools that stand over it, for end-to-end tests that answer them as the operator would.
QList<QQuickWindow*> VisibleDialogs(QWindow* main);
// The one such window, once it is on screen; null while there is none or more than one.
QQuickWindow* OnlyDialog(QWindow* main);
