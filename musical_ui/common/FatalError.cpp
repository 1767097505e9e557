/*
 * Keeps the first fatal exception of the run under a mutex and ends the event loop with exit code
 * 1. Capture stores it and queues the exit, and RethrowIfCaptured takes it out and throws it after
 * the loop has returned.
 */
#include "FatalError.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mutex>

namespace zarn::qt {

namespace {
std::mutex capturedMutex;
std::exception_ptr captured;
}

void FatalError::Capture(std::exception_ptr exception)
{
    {
        const std::lock_guard lock(capturedMutex);
        // Later exceptions are dropped, and only the first asks the loop to end.
        if (captured)
            return;
        captured = std::move(exception);
    }
    // The exit is queued so it runs from the event loop rather than inside the capturing frame or
    // thread. Before the application exists, the exception is only kept.
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

bool FatalError::HasCaptured()
{
    const std::lock_guard lock(capturedMutex);
    return static_cast<bool>(captured);
}

void FatalError::RethrowIfCaptured()
{
    std::exception_ptr exception;
    {
        const std::lock_guard lock(capturedMutex);
        // Taking the exception and clearing it under the lock means it is thrown only once, and it
        // is thrown with the mutex released.
        std::swap(exception, captured);
    }
    if (exception)
        std::rethrow_exception(exception);
}

} // namespace zarn::qt
