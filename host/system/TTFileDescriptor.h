#pragma once
// Sole owner of one file descriptor: closes it once, on reset or destruction.

#include <utility>

class TTFileDescriptor {
public:
    TTFileDescriptor() = default;
    explicit TTFileDescriptor(int fd) : fd_(fd) {}
    ~TTFileDescriptor() { reset(); }
    TTFileDescriptor(TTFileDescriptor&& other) noexcept : fd_(other.release()) {}
    TTFileDescriptor& operator=(TTFileDescriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    TTFileDescriptor(const TTFileDescriptor&) = delete;
    TTFileDescriptor& operator=(const TTFileDescriptor&) = delete;

    int get() const { return fd_; }
    bool isValid() const { return fd_ >= 0; }
    explicit operator bool() const { return isValid(); }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// A pipe whose two ends are close-on-exec; false with errno set on failure.
bool TTMakePipe(TTFileDescriptor& readEnd, TTFileDescriptor& writeEnd, int extraFlags = 0);

// read() and write() that repeat when a signal interrupts them.
long TTReadRetrying(int fd, void* buffer, unsigned long length);
long TTWriteRetrying(int fd, const void* buffer, unsigned long length);
