/*
 * Replaces a file by way of a temporary sibling: missing parent directories come first, then the
 * temporary file gets its mode, its bytes and a flush before it is renamed over the target. A
 * failure up to and including the rename fills in the caller's message and returns false. The
 * directory flush afterwards is best effort and does not change the result.
 */
#include "host/foundation/TTAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

// Always returns false, so a caller can report and return in one statement.
bool fail(std::string* error, const std::string& what, int code) {
    if (error) *error = what + ": " + std::strerror(code);
    return false;
}

// Like mkdir -p, with the given mode for the directories it makes.
bool makeDirectories(const std::filesystem::path& directory, mode_t mode, std::string* error) {
    // A bare file name has an empty parent path, meaning the current directory.
    if (directory.empty()) return true;
    struct stat info {};
    if (stat(directory.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        return fail(error, "not a directory: " + directory.string(), ENOTDIR);
    }
    if (errno != ENOENT) return fail(error, "cannot reach " + directory.string(), errno);
    // With only /a present, /a/b/c recurses up to /a, then makes b and c on the way back. The
    // comparison stops at a root that is its own parent.
    if (directory.has_parent_path() && directory.parent_path() != directory &&
        !makeDirectories(directory.parent_path(), mode, error)) {
        return false;
    }
    // EEXIST is accepted because another process may make the directory after the stat above.
    if (mkdir(directory.c_str(), mode) != 0 && errno != EEXIST) {
        return fail(error, "cannot create " + directory.string(), errno);
    }
    return true;
}

// write may take only part of the bytes, so the loop advances by what was accepted.
bool writeAll(int fd, const void* bytes, size_t length) {
    const char* at = static_cast<const char*>(bytes);
    while (length > 0) {
        ssize_t written = write(fd, at, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

bool TTWriteFileAtomically(const std::filesystem::path& file, const void* bytes, size_t length, std::string* error,
                           mode_t mode, mode_t directoryMode) {
    std::filesystem::path directory = file.parent_path();
    if (!makeDirectories(directory, directoryMode, error)) return false;

    // Same directory, so the rename stays within one filesystem. mkostemp fills in the X's in
    // place, after which pattern holds the real name.
    std::string pattern = (directory / ("." + file.filename().string() + ".XXXXXX")).string();
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return fail(error, "cannot create a file in " + directory.string(), errno);
    auto discard = [&](const std::string& what) {
        // Saved first, since close and unlink may overwrite errno.
        int code = errno;
        close(fd);
        unlink(pattern.c_str());
        return fail(error, what, code);
    };
    if (fchmod(fd, mode) != 0) return discard("cannot set the mode of " + pattern);
    if (!writeAll(fd, bytes, length)) return discard("cannot write " + pattern);
    if (fsync(fd) != 0) return discard("cannot flush " + pattern);
    // Handled without discard, which would close the descriptor a second time.
    if (close(fd) != 0) {
        int code = errno;
        unlink(pattern.c_str());
        return fail(error, "cannot close " + pattern, code);
    }
    if (rename(pattern.c_str(), file.c_str()) != 0) {
        int code = errno;
        unlink(pattern.c_str());
        return fail(error, "cannot replace " + file.string(), code);
    }
    // The rename is only durable once the directory is flushed too.
    int directoryFd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        fsync(directoryFd);
        close(directoryFd);
    }
    return true;
}
