#pragma once
// Helpers shared by the test binaries.

#include <chrono>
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

// The source tree, for fixtures.
std::filesystem::path sourceDirectory();

}  // namespace halvex::test
