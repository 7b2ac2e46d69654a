// fwguardctl: reads and changes the firmware password and its mode, and copies firmware
// variables to and from its standard streams. Run as root.

#include <getopt.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "firmware/common/FirmwareStatus.h"
#include "firmware/common/VariableStore.h"
#include "firmware/fwguardctl/ToolState.h"

namespace {

constexpr const char* kOptionString = "+cdg:hm:o:p:Ps:";
constexpr std::size_t kMaximumInputLine = 4096;

int32_t usageError() {
    std::fprintf(stderr, "Error, invalid arguments.\n\n");
    PrintUsage();
    return kUsageError;
}

int32_t invalidPassword() {
    std::fprintf(stderr, "Error, invalid password.\n\n");
    return kFirmwareInvalidPassword;
}

// The argument's bytes are copied and then overwritten, so the password leaves the process's
// argument list (visible in /proc) as soon as it is parsed.
void takeArgument(char* argument, SecureString& slot) {
    SecureClear(slot);
    slot.assign(argument);
    OPENSSL_cleanse(argument, std::strlen(argument));
}

// -P: one line of standard input, without its line end. False at end of input before a line.
bool readPasswordLine(SecureString& line) {
    SecureClear(line);
    // Typed at a terminal, the password is not shown.
    struct termios saved {};
    bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        struct termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    bool sawAnything = false;
    for (;;) {
        char c;
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sawAnything = true;
        if (c == '\n') break;
        if (line.size() >= kMaximumInputLine) {
            // Far beyond the rule's length: keep one byte too many so the rule refuses it.
            continue;
        }
        line.push_back(c);
    }
    if (terminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return sawAnything;
}

int32_t run(int argc, char** argv) {
    if (geteuid() != 0) {
        std::fprintf(stderr, "Error: this tool must be run as root.\n");
        return kUsageError;
    }

    std::string problem;
    int32_t status;
    auto store = VariableStore::openFromEnvironment(status, problem);
    if (!store) {
        std::fprintf(stderr, "Error: %s (%x).\n", problem.c_str(), static_cast<uint32_t>(status));
        return status;
    }
    SetCurrentVariableStore(std::move(store));

    ToolState state;
    state.hasTRB = DetectTRB();
    if (state.hasTRB) {
        TrbVersion version;
        uint64_t nonce;
        status = state.CachedTrbVersion(version);
        if (status == kFirmwareSuccess) status = state.CachedTrbNonce(nonce);
        if (status != kFirmwareSuccess) {
            std::fprintf(stderr,
                         "Error getting required data, the firmware on this machine is not supported.\n");
            return status;
        }
    }

    ToolOptions& options = state.options;
    opterr = 0;
    int option;
    while ((option = getopt(argc, argv, kOptionString)) != -1) {
        switch (option) {
        case 'c':
            return state.IsPasswordSet() ? 0 : 1;
        case 'd':
            options.deletePassword = true;
            break;
        case 'g':
            options.haveGet = true;
            options.getName = optarg;
            break;
        case 'h':
            PrintUsage();
            return 0;
        case 'm':
            if (std::strcmp(optarg, "full") == 0) {
                options.mode = 2;
            } else if (std::strcmp(optarg, "command") == 0) {
                options.mode = 1;
            } else if (std::strcmp(optarg, "none") == 0) {
                std::fprintf(stderr, "Error, use \"-d\" to disable the Firmware Password.\n");
                return kUsageError;
            } else {
                std::fprintf(stderr, "Error, invalid mode.\n\n");
                PrintUsage();
                return kUsageError;
            }
            break;
        case 'o':
            takeArgument(optarg, options.oldPassword);
            break;
        case 'p':
            takeArgument(optarg, options.newPassword);
            if (!IsValidPassword(options.newPassword.c_str(), options.newPassword.size())) return invalidPassword();
            break;
        case 'P':
            // Both -P and -s read standard input.
            if (options.haveSet) return usageError();
            options.passwordFromInput = true;
            if (!readPasswordLine(options.newPassword)) return invalidPassword();
            if (!IsValidPassword(options.newPassword.c_str(), options.newPassword.size())) return invalidPassword();
            break;
        case 's':
            if (options.passwordFromInput) return usageError();
            options.haveSet = true;
            options.setName = optarg;
            break;
        default:
            return usageError();
        }
    }

    if (options.haveGet) return CopyVariableToOutput(options.getName);
    if (options.haveSet) return StoreInputInVariable(options.setName);
    return RunPasswordOperation(state);
}

}  // namespace

int main(int argc, char** argv) {
    // Passwords pass through this process: no core dumps, no tracing by the user.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // A closed output pipe is a write error to report, not a reason to die silently.
    std::signal(SIGPIPE, SIG_IGN);
    int32_t status = run(argc, argv);
    std::fflush(stdout);
    return status & 0xFF;
}
