#include "host/foundation/TTMainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "host/foundation/TTGuardedCall.h"
#include "host/foundation/TTLog.h"

namespace {

QCoreApplication* mainLoop() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) TTLog(TTLogLevel::Error, "main queue: no QCoreApplication; a queued function was dropped");
    return app;
}

}  // namespace

bool TTMainQueue::isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool TTMainQueue::hasMainLoop() { return QCoreApplication::instance() != nullptr; }

void TTMainQueue::async(std::function<void()> function) {
    QCoreApplication* app = mainLoop();
    if (!app) return;
    QMetaObject::invokeMethod(
        app, [function = std::move(function)] { TTPerformGuarded("main queue", function); }, Qt::QueuedConnection);
}

namespace {

using Deadline = std::chrono::steady_clock::time_point;

// Starts a main-thread timer for the time left until the deadline. Qt timers count whole
// milliseconds and may fire a little early, so a call that wakes early waits again.
void arm(std::shared_ptr<TTDelayedCall::State> state, Deadline deadline) {
    QCoreApplication* app = mainLoop();
    if (!app) return;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    QTimer::singleShot(std::max(left, std::chrono::milliseconds(0)), Qt::PreciseTimer, app, [state, deadline] {
        if (state->finished) return;
        if (std::chrono::steady_clock::now() < deadline) {
            arm(state, deadline);
            return;
        }
        if (state->finished.exchange(true)) return;
        std::function<void()> function = std::move(state->function);
        TTPerformGuarded("main queue (delayed)", function);
    });
}

}  // namespace

TTDelayedCall TTMainQueue::after(std::chrono::milliseconds delay, std::function<void()> function) {
    auto state = std::make_shared<TTDelayedCall::State>();
    state->function = std::move(function);
    Deadline deadline = std::chrono::steady_clock::now() + delay;
    // Qt timers belong to the thread that starts them, so the timer starts on the main thread.
    if (isMainThread()) arm(state, deadline);
    else async([state, deadline] { arm(state, deadline); });
    return TTDelayedCall(state);
}
