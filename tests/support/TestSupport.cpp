/*
 * Lets tests wait on the Qt event loop, work in scratch directories and run code in a forked
 * child. runUntil alternates between the predicate and event processing on the calling thread, so
 * callbacks delivered there can make the predicate true. The address space limit lasts for the
 * rest of the process, which a forked child can contain.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

namespace halvex::test {

bool runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The predicate comes before the deadline, so it runs at least once even with a zero timeout.
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvex-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, hence the writable string.
    char* made = mkdtemp(pattern.data());
    path_ = made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string captureChildOutput(const std::function<void()>& child) {
    int out[2];
    if (pipe(out) != 0) return "<pipe failed>";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        child();
        _exit(127);
    }
    // While the parent held this end open, read would never report the end.
    close(out[1]);
    std::string result;
    char buffer[1024];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    // Waiting before reading could hang on a child blocked by a full pipe.
    waitpid(pid, &status, 0);
    return result;
}

void limitAddressSpace(uint64_t room) {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + room;
    setrlimit(RLIMIT_AS, &limit);
}

std::filesystem::path sourceDirectory() {
    const char* dir = std::getenv("HALVEX_SOURCE_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::path(HALVEX_SOURCE_DIR);
}

}  // namespace halvex::test
