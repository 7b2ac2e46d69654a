#include "host/system/TTProcessEventSource.h"

#include "host/foundation/TTGuardedCall.h"
#include "host/foundation/TTMainQueue.h"
#include "host/system/TTFileDescriptor.h"

#include <QObject>
#include <QSocketNotifier>

#include <atomic>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct WatchState {
    std::atomic<bool> finished{false};  // told, or cancelled
    std::function<void()> handler;
};

// Lives on the main thread: the notifier and the pidfd it polls. A pidfd turns readable once the
// process has ended and stays so, hence the notifier goes quiet after the first notice.
class PidfdWatch : public QObject {
public:
    PidfdWatch(TTFileDescriptor fd, std::shared_ptr<WatchState> state)
        : fd_(std::move(fd)), state_(std::move(state)), notifier_(new QSocketNotifier(fd_.get(), QSocketNotifier::Read)) {
        QObject::connect(notifier_, &QSocketNotifier::activated, [this] {
            notifier_->setEnabled(false);
            if (state_->finished.exchange(true)) return;
            std::function<void()> handler = std::move(state_->handler);
            TTPerformGuarded("process exit source", handler);
        });
    }
    ~PidfdWatch() override { delete notifier_; }  // unregistered before the descriptor closes

private:
    TTFileDescriptor fd_;
    std::shared_ptr<WatchState> state_;
    QSocketNotifier* notifier_;
};

class PidfdSource : public TTProcessEventSource {
public:
    PidfdSource(PidfdWatch* watch, std::shared_ptr<WatchState> state) : watch_(watch), state_(std::move(state)) {}
    ~PidfdSource() override { cancel(); }
    void cancel() override {
        state_->finished.store(true);
        // deleteLater is safe from any thread and never deletes inside the watch's own handler.
        if (PidfdWatch* watch = std::exchange(watch_, nullptr)) watch->deleteLater();
    }

private:
    PidfdWatch* watch_;
    std::shared_ptr<WatchState> state_;
};

}  // namespace

std::unique_ptr<TTProcessEventSource> TTWatchProcessExit(pid_t pid, std::function<void()> handler) {
    if (pid <= 0 || !TTMainQueue::isMainThread()) return nullptr;
    TTFileDescriptor fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));  // close-on-exec
    if (!fd.isValid()) return nullptr;
    auto state = std::make_shared<WatchState>();
    state->handler = std::move(handler);
    auto* watch = new PidfdWatch(std::move(fd), state);
    return std::make_unique<PidfdSource>(watch, std::move(state));
}
