#include "host/foundation/TTMainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <mutex>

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

namespace {

// Other threads (the child-exit and I/O threads) may queue work while the application is being
// destroyed at the end of the program. Its destructor first runs Qt's post routines: ours closes
// the queue under the lock that every hand-off holds while it posts, so none reaches a dying object.
struct Closing {
    std::mutex lock;
    QCoreApplication* open = nullptr;    // the application whose post routine is registered
    QCoreApplication* closed = nullptr;  // the application being destroyed (compared, never used)
    bool ended = false;
};

Closing& closing() {
    static auto* state = new Closing();  // outlives every static destructor
    return *state;
}

void closeMainQueue() {
    Closing& state = closing();
    std::lock_guard guard(state.lock);
    state.closed = state.open;
    state.open = nullptr;
    state.ended = true;
}

}  // namespace

void TTMainQueue::async(std::function<void()> function) {
    Closing& state = closing();
    std::lock_guard guard(state.lock);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app == state.closed) {
        // After the application has gone, work queued by the last threads is dropped quietly: the
        // program may be exiting, and the log's own state with it.
        if (!state.ended)
            TTLog(TTLogLevel::Error, "main queue: no QCoreApplication; a queued function was dropped");
        return;
    }
    if (app != state.open) {
        qAddPostRoutine(closeMainQueue);
        // A later application may be made at the same address.
        QObject::connect(app, &QObject::destroyed, [] {
            Closing& state = closing();
            std::lock_guard guard(state.lock);
            state.closed = nullptr;
        });
        state.open = app;
    }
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
