// The main queue at the end of a program: another thread keeps queueing work while the
// application is destroyed, after it, and while the program exits. Nothing may reach the dying
// application, and nothing is logged once it has gone (the log's own state is destroyed at exit;
// the sanitizers see any use of either). Work queued before the end runs; a second application,
// made at the same place, takes work again.

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "host/foundation/TTLog.h"
#include "host/foundation/TTMainQueue.h"

namespace {

std::atomic<long> ran{0};
std::atomic<long> logged{0};

void postUntil(const std::atomic<bool>& stop) {
    while (!stop.load()) {
        TTMainQueue::async([] { ran.fetch_add(1); });
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

// One application's life with a thread queueing all the while, and on after it has gone.
bool lifetime(int argc, char** argv) {
    const long before = ran.load();
    std::atomic<bool> stop{false};
    std::thread poster;
    {
        QCoreApplication app(argc, argv);
        poster = std::thread([&stop] { postUntil(stop); });
        QTimer::singleShot(100, &app, &QCoreApplication::quit);
        app.exec();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    poster.join();
    return ran.load() > before;
}

}  // namespace

int main(int argc, char** argv) {
    TTLogSetSink([](TTLogLevel, const std::string&) { logged.fetch_add(1); });
    for (int round = 0; round < 2; ++round) {
        if (!lifetime(argc, argv)) {
            std::fprintf(stderr, "round %d: no queued function ran\n", round);
            return 1;
        }
        if (logged.load() != 0) {
            std::fprintf(stderr, "round %d: %ld messages logged for work dropped after the end\n", round,
                         logged.load());
            return 1;
        }
    }
    // Still queueing while the program exits and its static objects are destroyed.
    static std::atomic<bool> never{false};
    std::thread(postUntil, std::cref(never)).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 0;
}
