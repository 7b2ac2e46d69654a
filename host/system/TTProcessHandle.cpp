/*
 * Signals, awaits and reaps one process through a pidfd. open() obtains the descriptor, and the
 * other calls act on it and not on the numeric id. When open() fails the handle stays invalid, and
 * each call then has a fixed answer: signal not sent, already ended, not a child.
 */
#include "host/system/TTProcessHandle.h"

#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

TTProcessHandle TTProcessHandle::open(pid_t pid) {
    TTProcessHandle handle;
    if (pid <= 0) return handle;
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // close-on-exec by default
    if (fd < 0) return handle;
    handle.fd_.reset(fd);
    handle.pid_ = pid;
    return handle;
}

bool TTProcessHandle::sendSignal(int signal) const {
    if (!isValid()) return false;
    return ::syscall(SYS_pidfd_send_signal, fd_.get(), signal, nullptr, 0) == 0;
}

bool TTProcessHandle::waitForExit(std::chrono::milliseconds timeout) const {
    if (!isValid()) return true;
    // A fixed deadline bounds the total wait across interruptions: if a signal arrives 30 ms into
    // a 100 ms wait, the next poll() gets about 70.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        struct pollfd p {fd_.get(), POLLIN, 0};
        int n = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return true;
    }
}

TTProcessHandle::Collect TTProcessHandle::tryCollect(int& waitStatus) const {
    if (!isValid()) return Collect::NotAChild;
    siginfo_t info {};
    int r;
    do {
        r = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(fd_.get()), &info, WEXITED | WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r != 0) return Collect::NotAChild;
    // With WNOHANG, waitid() also returns 0 when the child has not ended; the zeroed info then
    // still has si_pid 0.
    if (info.si_pid == 0) return Collect::Running;
    // Rebuild the classic wait status that the exit messages decode.
    switch (info.si_code) {
    case CLD_EXITED: waitStatus = (info.si_status & 0xFF) << 8; break;
    case CLD_KILLED: waitStatus = info.si_status & 0x7F; break;
    // Bit 7 marks the core dump: signal 11 gives 0x8B, while exit code 3 above gives 0x0300.
    case CLD_DUMPED: waitStatus = (info.si_status & 0x7F) | 0x80; break;
    default: waitStatus = 0; break;
    }
    return Collect::Collected;
}
