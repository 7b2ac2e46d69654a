#include "host/system/TTPseudoTerminal.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

std::optional<TTPseudoTerminal> TTPseudoTerminal::open(const struct winsize& size) {
    TTPseudoTerminal pty;
    pty.master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pty.master) return std::nullopt;
    if (::grantpt(pty.master.get()) != 0 || ::unlockpt(pty.master.get()) != 0) return std::nullopt;
    char name[128];
    if (::ptsname_r(pty.master.get(), name, sizeof name) != 0) return std::nullopt;
    pty.terminalPath = name;
    pty.terminal.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pty.terminal) return std::nullopt;
    if (::ioctl(pty.terminal.get(), TIOCSWINSZ, &size) != 0) return std::nullopt;
    return pty;
}

bool TTPseudoTerminalAttachChild(int terminalFd) {
    if (::setsid() < 0) return false;
    if (::ioctl(terminalFd, TIOCSCTTY, 0) != 0) return false;
    for (int target = 0; target <= 2; ++target) {
        if (::dup2(terminalFd, target) < 0) return false;  // dup2 clears close-on-exec on the copy
    }
    return true;
}

void TTCloseDescriptorsFrom(int lowest, int keep) {
    if (keep < lowest) {
        ::close_range(static_cast<unsigned>(lowest), UINT_MAX, 0);
        return;
    }
    if (keep > lowest) ::close_range(static_cast<unsigned>(lowest), static_cast<unsigned>(keep - 1), 0);
    ::close_range(static_cast<unsigned>(keep + 1), UINT_MAX, 0);
}

void TTResetSignalsForExec() {
    // The raw call: the C library refuses the signals it reserves for itself, but an inherited
    // "ignore" on them would still reach the program.
    struct KernelAction {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        unsigned long mask;
    } action{SIG_DFL, 0, nullptr, 0};
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        ::syscall(SYS_rt_sigaction, sig, &action, nullptr, sizeof action.mask);
    }
    sigset_t empty;
    sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);
}
