#include "host/foundation/TTThread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host/foundation/TTGuardedCall.h"

namespace {

std::string& threadName() {
    thread_local std::string name = (static_cast<pid_t>(syscall(SYS_gettid)) == getpid()) ? "main" : "";
    return name;
}

}  // namespace

TTThread::TTThread(std::string name, std::function<void()> body) : name_(std::move(name)) {
    thread_ = std::thread([name = name_, body = std::move(body)] {
        setCurrentName(name);
        TTPerformGuarded(name.c_str(), body);
    });
}

TTThread::~TTThread() { join(); }

TTThread& TTThread::operator=(TTThread&& other) noexcept {
    if (this != &other) {
        join();
        name_ = std::move(other.name_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

void TTThread::join() {
    if (!thread_.joinable()) return;
    // A thread cannot wait for itself; one that drops its own handle runs on, detached.
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
}

void TTThread::detach() {
    if (thread_.joinable()) thread_.detach();
}

void TTThread::setCurrentName(const std::string& name) {
    threadName() = name;
    pthread_setname_np(pthread_self(), kernelName(name).c_str());
}

const std::string& TTThread::currentName() { return threadName(); }

std::string TTThread::kernelName(std::string_view name) {
    size_t dot = name.rfind('.');
    // A name that ends in a dot keeps its whole text.
    if (dot != std::string_view::npos && dot + 1 < name.size()) name.remove_prefix(dot + 1);
    if (name.size() <= 15) return std::string(name);
    size_t cut = 15;
    // Do not split a UTF-8 sequence: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut));
}
