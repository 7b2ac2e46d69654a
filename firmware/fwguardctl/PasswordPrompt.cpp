// The current-password prompt of the newer firmware, on the controlling terminal with echo off.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "firmware/common/FirmwareStatus.h"
#include "firmware/fwguardctl/ToolState.h"

namespace {

// ECHONL is switched off while the answer is typed, so the user's Enter shows nothing;
// readAnswer() writes the line break itself afterwards.
constexpr const char* kPrompt = "Enter current password: ";
constexpr int kPromptsBeforeDelay = 5;
constexpr std::size_t kMaximumAnswer = 4096;

// Loops because write() may take only part of the text or be interrupted by a signal. Any other
// failure ends the output without telling the caller.
void writeAll(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

// One answer; false at end of input.
bool readAnswer(int tty, SecureString& answer) {
    SecureClear(answer);
    struct termios saved {};
    // When the settings cannot be read there is nothing to put back, so the terminal is left
    // exactly as it is.
    bool restore = ::tcgetattr(tty, &saved) == 0;
    if (restore) {
        struct termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    writeAll(tty, kPrompt, std::strlen(kPrompt));
    bool gotLine = false;
    for (;;) {
        char c;
        ssize_t n = ::read(tty, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (c == '\n') {
            gotLine = true;
            break;
        }
        // Bytes past the limit are still read but dropped, so the tail of an overlong line cannot
        // turn up as the next answer.
        if (answer.size() < kMaximumAnswer) answer.push_back(c);
    }
    if (restore) ::tcsetattr(tty, TCSAFLUSH, &saved);
    writeAll(tty, "\n", 1);
    return gotLine;
}

}  // namespace

int32_t PromptForCurrentPassword(ToolState& state, SecureString& answer) {
    const TrbEfiUserPwListEntry* entry = state.userEntry();
    TrbVersion version;
    if (!entry || state.CachedTrbVersion(version) != kFirmwareSuccess) return kFirmwareInvalidPassword;
    // Opening the terminal by name keeps the prompt working when standard input or output is
    // redirected.
    int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return kFirmwareInvalidPassword;
    int32_t status = kFirmwareInvalidPassword;
    // The count starts at 0, so prompts 0 to 4 come at once and the sixth, at 5, is the first to
    // wait a second.
    for (int prompts = 0;; ++prompts) {
        // Wrong answers are unlimited, but slow after the fifth.
        if (prompts >= kPromptsBeforeDelay) ::sleep(1);
        if (!readAnswer(tty, answer)) break;
        if (!answer.empty() && VerifyPassword(version, answer.c_str(), *entry) == kFirmwareSuccess) {
            status = kFirmwareSuccess;
            break;
        }
    }
    ::close(tty);
    // The caller finds a password in the answer only together with success.
    if (status != kFirmwareSuccess) SecureClear(answer);
    return status;
}
