/*
 * Launches a program on a new pseudo-terminal and feeds it input. create() builds the object and
 * runs start(), which works out the launch, opens the terminal, forks and waits on a pipe to learn
 * whether the program could be run. Only after that are the process id, descriptor and handle
 * published and the descriptor passed to the I/O manager. Later input is converted for the
 * session's encoding, held back while buffering is on and no shell process is known, then queued
 * with the I/O manager. lock_ covers the command name, the shell's process handle and resizing.
 */
#include "Vizadera/engine/TTShell.h"

#include "Vizadera/engine/TTIOManager.h"
#include "Vizadera/engine/TTShellProfile.h"
#include "Vizadera/engine/TTApp.h"
#include "Vizadera/engine/TTDataAdditions.h"
#include "Vizadera/engine/TTExitStatusMessage.h"
#include "Vizadera/engine/TTShellLaunch.h"
#include "Vizadera/engine/TTShellTerminalModes.h"
#include "Vizadera/engine/TTShellTabController.h"
#include "host/foundation/TTLog.h"
#include "host/system/TTPseudoTerminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Everything the child needs, prepared before fork: after it, the child calls only
// async-signal-safe functions.
struct ChildPlan {
    // The raw pointers borrow from the launch data in start(), which must stay alive until fork;
    // the child then reads its own copy of that memory.
    const char* executable = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    int terminalFd = -1;
    // The child writes here only when it fails, so silence followed by end of file tells the
    // parent that the program started.
    int reportFd = -1;
    bool utf8 = false;
    const char* workingDirectory = nullptr;  // null for none
    // Composed ahead of time, because building a string may allocate and that is not allowed
    // between fork and exec.
    std::string workingDirectoryMessage;
    const char* homeDirectory = nullptr;     // null for none
    std::string homeDirectoryMessage;
};

// Continues after partial writes and interrupted calls; any other error, or a write of 0 bytes,
// ends it without telling the caller.
void writeAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

[[noreturn]] void runChild(const ChildPlan& plan) {
    // Comes first because the steps below use descriptors 0 and 2 as the terminal.
    if (!TTPseudoTerminalAttachChild(plan.terminalFd)) {
        writeAll(plan.reportFd, "!", 2);
        _exit(1);
    }
    // Only the terminal and the start-report pipe reach the program; nothing of other sessions.
    TTCloseDescriptorsFrom(3, plan.reportFd);
    // Ignored signals and the signal mask survive execve, so the reset has to precede it.
    TTResetSignalsForExec();

    int discipline = 0;
    // Falls back to 0, the ordinary terminal discipline, when the current one cannot be read.
    if (ioctl(0, TIOCGETD, &discipline) != 0) discipline = 0;
    struct termios current {};
    // A failed read leaves zeroed modes, so the computation below never starts from half-filled
    // data.
    if (tcgetattr(0, &current) != 0) std::memset(&current, 0, sizeof current);
    struct termios modes = TTShellTerminalModes(current, plan.utf8);
    ioctl(0, TIOCSETD, &discipline);
    tcsetattr(0, TCSANOW, &modes);

    bool entered = false;
    if (plan.workingDirectory) {
        entered = chdir(plan.workingDirectory) == 0;
        if (!entered) writeAll(2, plan.workingDirectoryMessage.data(), plan.workingDirectoryMessage.size());
    }
    // Home is tried when no working directory was given or it could not be entered. If this fails
    // too, the program still starts, in the directory inherited from the parent.
    if (!entered && plan.homeDirectory) {
        if (chdir(plan.homeDirectory) != 0)
            writeAll(2, plan.homeDirectoryMessage.data(), plan.homeDirectoryMessage.size());
    }
    // Returns only on failure, so the lines after it are the failure path.
    execve(plan.executable, plan.argv, plan.envp);
    writeAll(plan.reportFd, "!", 2);  // "!" and its terminating zero byte
    // Unlike exit(), _exit() does not run the parent's exit handlers or flush its stdio buffers,
    // both of which the child inherited as copies.
    _exit(1);
}

// The text form of a new random session identifier.
std::string newSessionIdentifier() {
    uint8_t raw[16] = {};
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted, so each round continues
    // after the bytes already received.
    while (got < sizeof raw) {
        ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
        else if (errno != EINTR) break;
    }
    // Sets the version digit to 4 and, on the next line, the variant bits to binary 10: 0xAB
    // becomes 0x4B here, and 0xFF becomes 0xBF there.
    raw[6] = static_cast<uint8_t>((raw[6] & 0x0F) | 0x40);
    raw[8] = static_cast<uint8_t>((raw[8] & 0x3F) | 0x80);
    // 32 hex digits, 4 hyphens and the terminating zero.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", raw[0],
                  raw[1], raw[2], raw[3], raw[4], raw[5], raw[6], raw[7], raw[8], raw[9], raw[10], raw[11], raw[12],
                  raw[13], raw[14], raw[15]);
    return text;
}

// Decodes each sequence and checks its value as well as its byte pattern; empty input counts as
// valid.
bool isValidUTF8(const std::vector<uint8_t>& bytes) {
    size_t i = 0, n = bytes.size();
    while (i < n) {
        uint8_t b = bytes[i];
        size_t extra;
        uint32_t cp;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        // i + extra is the index of the last byte needed. With i = 5, extra = 2 and n = 7 that
        // index is 7, one past the data, so the sequence is cut short.
        if (i + extra >= n) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (bytes[i + k] & 0x3F);
        }
        static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms, surrogates and values past the Unicode range: C0 AF decodes to
        // 0x2F, below the 0x80 minimum for two bytes.
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

TTShell::TTShell(Token) {}

TTShell::~TTShell() { terminate(); }

// Returns null when there is no I/O manager or the launch fails. The shared_ptr must exist before
// start() runs, since start() calls shared_from_this().
std::shared_ptr<TTShell> TTShell::create(TTShellOutputTarget* target, TTShellProfile* profile,
                                         TTShellTabController* controller, const std::string& customShell,
                                         bool commandAsShell, const std::string& workingDirectoryURL,
                                         const std::string& sessionClass, const std::string& restoreSession) {
    installChildExitHandling();
    if (!TTIOManager::sharedIOManager()) return nullptr;
    auto shell = std::make_shared<TTShell>(Token{});
    shell->commandAsShell_ = commandAsShell;
    shell->target_.store(target);
    shell->controller_ = controller;
    shell->setProfile(profile);
    shell->sessionClassID_ = sessionClass;
    shell->sessionRestorationID_ = restoreSession.empty() ? newSessionIdentifier() : restoreSession;
    if (!shell->start(customShell, workingDirectoryURL)) return nullptr;
    return shell;
}

// Returns false on every failure before the child is registered or handed to the I/O manager, so a
// failed start leaves nothing to undo there.
bool TTShell::start(const std::string& customShell, const std::string& workingDirectoryURL) {
    if (!profile_) return false;
    TTShellLaunchInputs inputs;
    inputs.environment.terminalType = profile_->terminalType();
    inputs.environment.profileName = profile_->name();
    inputs.environment.setLanguageEnvironmentVariables = profile_->setLanguageEnvironmentVariables();
    inputs.environment.characterEncoding = profile_->characterEncoding();
    if (!sessionClassID_.empty()) inputs.environment.sessionClassID = sessionClassID_;
    inputs.environment.sessionID = sessionRestorationID_;
    if (!workingDirectoryURL.empty()) inputs.environment.workingDirectoryURL = workingDirectoryURL;
    inputs.customCommand = customShell;
    inputs.commandAsShell = commandAsShell_;
    inputs.userInfo = TTPasswordEntryForCurrentUser();
    TTShellLaunch launch = TTPrepareShellLaunch(TTApp(), inputs);
    if (controller_) {
        // Shown before the executable is checked, so the messages reach the screen even when there
        // is nothing to run.
        for (const std::string& message : launch.screenMessages) controller_->writeDirectToScreen(message);
    }
    if (!launch.executable) return false;
    commandAsShell_ = launch.commandAsShell;
    usrbinlogin_ = launch.usrbinlogin;
    loginCommand_ = launch.loginCommand;

    uint32_t encoding = profile_ ? profile_->characterEncoding() : TTEncodingUTF8;
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = 80;
    if (controller_) {
        // A controller reporting 0 rows or columns still yields a terminal of at least 1 by 1.
        size.ws_row = static_cast<unsigned short>(std::max(1, controller_->screenRowCount()));
        size.ws_col = static_cast<unsigned short>(std::max(1, controller_->screenColumnCount()));
        double width = 0, height = 0;
        if (profile_) controller_->unpaddedContentSize(*profile_, width, height);
        size.ws_xpixel = static_cast<unsigned short>(std::max(0.0, width));
        size.ws_ypixel = static_cast<unsigned short>(std::max(0.0, height));
    }

    // Takes the error as an argument so that errno is read at the failing call, before later calls
    // can change it.
    auto forkFailed = [this](int error) {
        char text[256];
        std::snprintf(text, sizeof text, "[forkpty: %s]", strerror(error));
        if (controller_) controller_->writeDirectToScreen(text);
        return false;
    };
    std::optional<TTPseudoTerminal> pty = TTPseudoTerminal::open(size);
    if (!pty) return forkFailed(errno);
    TTFileDescriptor reportRead, reportWrite;
    if (!TTMakePipe(reportRead, reportWrite)) return forkFailed(errno);

    ChildPlan plan;
    plan.executable = launch.executable->c_str();
    plan.argv = launch.argv.data();
    plan.envp = launch.envp.data();
    plan.terminalFd = pty->terminal.get();
    plan.reportFd = reportWrite.get();
    plan.utf8 = encoding == TTEncodingUTF8;
    if (launch.workingDirectory) {
        plan.workingDirectory = launch.workingDirectory->c_str();
        plan.workingDirectoryMessage = "## cd " + *launch.workingDirectory + " ##\n";
    }
    if (launch.homeDirectory) {
        plan.homeDirectory = launch.homeDirectory->c_str();
        plan.homeDirectoryMessage = "## cd " + *launch.homeDirectory + " ##\n";
    }

    pid_t child = fork();
    if (child == 0) runChild(plan);
    if (child < 0) return forkFailed(errno);

    // Held from the start: the id cannot be reused before we collect the child ourselves.
    auto handle = std::make_shared<TTProcessHandle>(TTProcessHandle::open(child));
    pty->terminal.reset();
    // The parent's write end must be closed before the read below; while it stayed open, the pipe
    // would never reach end of file and a successful start would block here.
    reportWrite.reset();
    char report = 0;
    long got = TTReadRetrying(reportRead.get(), &report, 1);
    reportRead.reset();
    // 0 means every write end closed without a report, taken as a successful start. A report byte
    // or a read error lands here, and the child is collected on the spot because it has not been
    // registered yet.
    if (got != 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        TTLog(TTLogLevel::Error, "Could not start %s", launch.executable->c_str());
        return false;
    }

    childTerminated_.store(false);
    pipeClosed_.store(false);
    pid_.store(child);
    // Keeps only the number; ownership moves to the I/O manager below, so this must be read before
    // the move.
    fd_.store(pty->master.get());
    ptyPath_ = pty->terminalPath;
    childHandle_ = handle;
    registerChild(child, handle);
    TTIOManager::sharedIOManager()->addShell(shared_from_this(), std::move(pty->master));
    addRunningShell(child);
    basePid_ = child;
    {
        std::lock_guard guard(lock_);
        shellCommandName_.clear();
    }
    isDirty();
    return true;
}

void TTShell::setProfile(TTShellProfile* profile) {
    if (profile == profile_) return;
    // Saved while the old profile is still at hand, so shellExitAction() has an answer after the
    // profile is set to null.
    if (profile_) lastExitAction_ = profile_->shellExitAction();
    profile_ = profile;
}

// An explicit override wins, then the current profile, then the action remembered from the last
// one.
int TTShell::shellExitAction() const {
    if (exitActionOverride_) return *exitActionOverride_;
    return profile_ ? profile_->shellExitAction() : lastExitAction_;
}

void TTShell::setShellExitActionOverride(int action) { exitActionOverride_ = action; }

void TTShell::writeData(std::span<const uint8_t> bytes) {
    writeData(bytes, profile_ && profile_->escapeNonASCIICharacters());
}

// The order matters: characters are mapped first, the result is escaped, and only then is it
// buffered or sent, so buffered bytes are already in final form.
void TTShell::writeData(std::span<const uint8_t> bytes, bool escapingCharacters) {
    if (childTerminated_.load() || bytes.empty()) return;
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    uint32_t encoding = profile_ ? profile_->characterEncoding() : TTEncodingUTF8;
    // Typed text in these sessions arrives as UTF-8 already; other bytes pass unchanged.
    if ((encoding == TTEncodingShiftJIS || encoding == TTEncodingTorvaneJapanese) && isValidUTF8(out)) {
        std::vector<uint8_t> mapped;
        mapped.reserve(out.size());
        // Going byte by byte is sound because every byte of a multi-byte UTF-8 sequence is 0x80 or
        // above and cannot equal a backslash or tilde. Backslash grows from one byte to two, so
        // "a\b" becomes 61 C2 A5 62.
        for (uint8_t b : out) {
            if (b == '\\') {
                mapped.insert(mapped.end(), {0xC2, 0xA5});  // U+00A5 YEN SIGN
            } else if (b == '~' && encoding == TTEncodingShiftJIS) {
                mapped.insert(mapped.end(), {0xE2, 0x80, 0xBE});  // U+203E OVERLINE
            } else {
                mapped.push_back(b);
            }
        }
        out.swap(mapped);
    }
    if (escapingCharacters) out = TTDataAdditions::dataByEscapingEightBitCharacters(out);
    if (writeBuffer_) {
        if (shellPid_.load() == 0) isDirty();
        // Loaded afresh after isDirty() instead of reusing the first value. Bytes are held only
        // while no positive shell id is known.
        if (shellPid_.load() < 1) {
            writeBuffer_->insert(writeBuffer_->end(), out.begin(), out.end());
            return;
        }
    }
    sendToIOManager(std::move(out));
}

// Skips mapping, escaping and the write buffer, so the bytes are queued exactly as given, even
// ahead of input still being held.
void TTShell::writeProtocolData(std::span<const uint8_t> bytes) {
    if (childTerminated_.load() || bytes.empty()) return;
    sendToIOManager(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void TTShell::sendToIOManager(std::vector<uint8_t> bytes) {
    if (TTIOManager* io = TTIOManager::sharedIOManager()) io->writeData(std::move(bytes), this);
}

// The optional itself is the switch: engaged means buffering. Turning it on twice keeps what is
// already held; turning it off sends the contents, or drops them if the child has ended.
void TTShell::setShouldBufferWrites(bool buffer) {
    if (buffer) {
        if (!writeBuffer_) writeBuffer_.emplace();
        return;
    }
    if (!writeBuffer_) return;
    std::vector<uint8_t> contents = std::move(*writeBuffer_);
    writeBuffer_.reset();
    if (!childTerminated_.load()) sendToIOManager(std::move(contents));
}

void TTShell::updateContentSize(double width, double height, int rowCount, int columnCount) {
    std::lock_guard guard(lock_);  // terminate() cannot close the descriptor meanwhile
    if (!isRunning() || fd_.load() < 0) return;
    struct winsize size {};
    // Clamped before narrowing, since 65537 would otherwise wrap round to 1.
    size.ws_row = static_cast<unsigned short>(std::clamp(rowCount, 0, 0xFFFF));
    size.ws_col = static_cast<unsigned short>(std::clamp(columnCount, 0, 0xFFFF));
    size.ws_xpixel = static_cast<unsigned short>(std::clamp(width, 0.0, 65535.0));
    size.ws_ypixel = static_cast<unsigned short>(std::clamp(height, 0.0, 65535.0));
    // The kernel signals the terminal's foreground process group with SIGWINCH when the size
    // changes.
    ioctl(fd_.load(), TIOCSWINSZ, &size);
}

std::optional<std::string> TTShell::exitStatusMessage(int waitStatus) const {
    return TTExitStatusMessage(waitStatus, shellExitAction());
}

std::string TTShell::shellCommandName() const {
    std::lock_guard guard(lock_);
    return shellCommandName_;
}

void TTShell::setShellCommandName(const std::string& name) {
    std::lock_guard guard(lock_);
    shellCommandName_ = name;
}

// Looked up on first use and cached. A failed lookup leaves -1, so the next call tries again.
int TTShell::ttyDevice() {
    if (ttyDevice_ == -1 && !ptyPath_.empty()) {
        struct stat st {};
        // st_rdev identifies the terminal itself; st_dev would name the file system holding its
        // node.
        if (stat(ptyPath_.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) ttyDevice_ = static_cast<int>(st.st_rdev);
    }
    return ttyDevice_;
}

std::string TTShell::description() const {
    char text[128];
    std::snprintf(text, sizeof text, "<TTShell: %p> fileDescriptor=%d pid=%d", static_cast<const void*>(this),
                  fd_.load(), pid_.load());
    return text;
}

// For our own child the handle opened at launch is shared; another process gets a new one. If that
// cannot be opened, the previous shell stays in place. The id is stored last, after its handle,
// and a positive id is what lets writeData() stop holding input.
void TTShell::setShellProcess(int pid) {
    if (pid <= 0) return;
    std::lock_guard guard(lock_);
    if (pid == pid_.load()) {
        shellHandle_ = childHandle_;
    } else {
        auto handle = std::make_shared<TTProcessHandle>(TTProcessHandle::open(pid));
        if (!handle->isValid()) return;
        shellHandle_ = std::move(handle);
    }
    shellPid_.store(pid);
}
