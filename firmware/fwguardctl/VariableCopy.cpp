// -g and -s: a firmware variable to standard output, standard input into a variable.

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "firmware/common/FirmwareStatus.h"
#include "firmware/fwguardctl/ToolState.h"

namespace {
constexpr std::size_t kInputChunk = 1024;
// The limit is inclusive: 65536 bytes are accepted, and one more ends the run before anything is
// stored.
constexpr std::size_t kMaximumInput = 64 * 1024;
}  // namespace

// The whole variable is read before the first byte goes out, so a failed read leaves standard
// output empty.
int32_t CopyVariableToOutput(const std::string& name) {
    SecureBytes value;
    if (int32_t status = AppendDataFromNvram(&name, &value)) return status;
    std::size_t done = 0;
    while (done < value.size()) {
        ssize_t n = ::write(STDOUT_FILENO, value.data() + done, value.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that accepts nothing is reported as EIO, since trying again could loop forever.
        if (n <= 0) return FirmwareHostStatus(n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    return kFirmwareSuccess;
}

int32_t StoreInputInVariable(const std::string& name) {
    SecureBytes value;
    uint8_t chunk[kInputChunk];
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int32_t status = FirmwareHostStatus(errno);
            std::fprintf(stderr, "Error reading standard input: %x\n", static_cast<uint32_t>(status));
            return status;
        }
        // Only end of input leads to the save, so a read error midway leaves the variable
        // untouched. Empty input saves an empty value.
        if (n == 0) break;
        // Firmware variables are small; more than this is a mistake, not a value.
        if (value.size() + static_cast<std::size_t>(n) > kMaximumInput) {
            OPENSSL_cleanse(chunk, sizeof chunk);
            std::fprintf(stderr, "Error, the input is larger than %zu bytes.\n", kMaximumInput);
            return kFirmwareBadArgument;
        }
        value.insert(value.end(), chunk, chunk + n);
    }
    // The chunk is a plain stack array and would keep the last input bytes after the return.
    OPENSSL_cleanse(chunk, sizeof chunk);
    return SaveDataToNvram(name, value);
}
