/*
 * Replaces and closes owned descriptors, creates pipes, and wraps read() and write() so that
 * callers do not see EINTR.
 */
#include "host/system/TTFileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void TTFileDescriptor::reset(int fd) {
    int old = std::exchange(fd_, fd);
    // Linux releases the descriptor even when close() reports EINTR: never retry it.
    if (old >= 0) ::close(old);
}

bool TTMakePipe(TTFileDescriptor& readEnd, TTFileDescriptor& writeEnd, int extraFlags) {
    int fds[2];
    // pipe2() sets close-on-exec as it creates the pipe, leaving no gap in which another thread's
    // fork and exec could inherit the ends.
    if (::pipe2(fds, O_CLOEXEC | extraFlags) != 0) return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return true;
}

long TTReadRetrying(int fd, void* buffer, unsigned long length) {
    long n;
    do {
        n = ::read(fd, buffer, length);
    } while (n < 0 && errno == EINTR);
    return n;
}

long TTWriteRetrying(int fd, const void* buffer, unsigned long length) {
    long n;
    do {
        n = ::write(fd, buffer, length);
    } while (n < 0 && errno == EINTR);
    return n;
}
