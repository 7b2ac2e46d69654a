#pragma once
// Helpers shared by the test binaries.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace halvex::test {

// Runs the main thread's event loop until the predicate holds or the timeout passes.
bool runUntil(const std::function<bool()>& predicate,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// A fresh temporary directory, removed with the object.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Forks; the child writes its standard output into a pipe and runs `child`, which must exec or
// _exit. Returns all the child wrote, once it has ended.
std::string captureChildOutput(const std::function<void()>& child);

// Limits the process's address space to what it uses now and `room` bytes more, so that the
// allocations after it fail (not in sanitizer builds, whose shadow memory does not mix with it).
void limitAddressSpace(uint64_t room);

// The source tree, for fixtures.
std::filesystem::path sourceDirectory();

}  // namespace halvex::test
