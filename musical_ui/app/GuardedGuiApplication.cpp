/*
 * Routes every event delivery through FatalError::Guard.
 */
#include "GuardedGuiApplication.h"

#include "FatalError.h"

namespace zarn::qt {

GuardedGuiApplication::GuardedGuiApplication(int& argc, char** argv)
    : QGuiApplication(argc, argv)
{
}

bool GuardedGuiApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    // handled stays false whenever the base notify does not return normally.
    FatalError::Guard([&] { handled = QGuiApplication::notify(receiver, event); });
    return handled;
}

} // namespace zarn::qt
