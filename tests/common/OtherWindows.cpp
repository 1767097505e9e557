#include "OtherWindows.h"

#include <QGuiApplication>
#include <QQuickWindow>

// Gathers the visible Qt Quick top-level windows other than the given main window, and picks out
// the single one when there is exactly one.
QList<QQuickWindow*> VisibleDialogs(QWindow* main)
{
    QList<QQuickWindow*> dialogs;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (quick && quick != main && quick->isVisible())
            dialogs.append(quick);
    }
    return dialogs;
}

QQuickWindow* OnlyDialog(QWindow* main)
{
    const auto dialogs = VisibleDialogs(main);
    // Null for none and for two or more, so a test can wait until exactly one is up.
    return dialogs.size() == 1 ? dialogs.first() : nullptr;
}
