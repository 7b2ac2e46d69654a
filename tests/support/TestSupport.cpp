#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdlib>
#include <thread>

namespace halvex::test {

bool runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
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
    char* made = mkdtemp(pattern.data());
    path_ = made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path sourceDirectory() {
    const char* dir = std::getenv("HALVEX_SOURCE_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::path(HALVEX_SOURCE_DIR);
}

}  // namespace halvex::test
