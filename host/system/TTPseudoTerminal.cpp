/*
 * Opens a pseudo-terminal pair and takes a forked child through the steps before exec. The child
 * attaches the terminal before closing other descriptors, since the one it is given may lie in the
 * range to be closed. The child steps share no state and take no locks.
 */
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
    // The terminal side cannot be opened until the master is unlocked.
    if (::grantpt(pty.master.get()) != 0 || ::unlockpt(pty.master.get()) != 0) return std::nullopt;
    char name[128];
    if (::ptsname_r(pty.master.get(), name, sizeof name) != 0) return std::nullopt;
    pty.terminalPath = name;
    pty.terminal.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pty.terminal) return std::nullopt;
    // Sized before the pair is handed out, so a program started on it reads the right size from
    // the outset.
    if (::ioctl(pty.terminal.get(), TIOCSWINSZ, &size) != 0) return std::nullopt;
    return pty;
}

bool TTPseudoTerminalAttachChild(int terminalFd) {
    // TIOCSCTTY needs a session leader without a controlling terminal, which setsid provides;
    // setsid itself fails in a process group leader.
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
    // With lowest 3 and keep 7 this closes 3 to 6, and the next call 8 upwards. When keep equals
    // lowest there is nothing below it to close.
    if (keep > lowest) ::close_range(static_cast<unsigned>(lowest), static_cast<unsigned>(keep - 1), 0);
    ::close_range(static_cast<unsigned>(keep + 1), UINT_MAX, 0);
}

void TTResetSignalsForExec() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        if (::sigaction(sig, &action, nullptr) != 0) {
            // The C library refuses the numbers it reserves for itself, yet an ignored one
            // inherited from whoever started us would pass on to the program: ask the kernel.
            struct {
                void (*handler)(int);
                unsigned long flags;
                void (*restorer)();
                unsigned long mask;
            } kernelAction{SIG_DFL, 0, nullptr, 0};
            ::syscall(SYS_rt_sigaction, sig, &kernelAction, nullptr, sizeof kernelAction.mask);
        }
    }
    // Exec passes the signal mask on, so a signal left blocked here would stay blocked in the new
    // program.
    sigset_t empty;
    sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);
}
