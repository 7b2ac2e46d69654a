/*
 * Hands work to the thread that owns the Qt application object by posting it to that object's
 * event loop. Both posting functions wrap the work in runGuarded, and without an application they
 * drop it.
 */
#include "Vizadera/engine/TTMainThread.h"

#include "host/foundation/TTLog.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <exception>

namespace {

// Nothing thrown by queued work may reach the event loop.
void runGuarded(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        TTLog(TTLogLevel::Error, "Exception in main-thread work: %s", e.what());
    }
}

}  // namespace

void TTPerformOnMainThread(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // Queued even when the caller is already on the main thread, so the work never runs inside
    // this call.
    QMetaObject::invokeMethod(app, [work = std::move(work)] { runGuarded(work); }, Qt::QueuedConnection);
}

void TTPerformOnMainThreadAfter(std::chrono::milliseconds delay, std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QTimer::singleShot(delay, app, [work = std::move(work)] { runGuarded(work); });
}

bool TTIsMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
