// Column changes of a screen with a large history: how long the main thread is held (the call,
// and the pause when the background result is applied), how long the background reflow takes,
// how soon a cancelled job stops, and a storm of resizes 16 ms apart.
//
// Counters: call_ms (the setColumnCount call), apply_ms (the longest main-loop turn while waiting,
// which is where the result is applied), background_ms (call to applied), pause_ms (the storm's
// longest main-thread pause), notices (TTLogicalScreenDidRewrap posts in the storm).

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "Vizadera/engine/TTLogicalScreen.h"
#include "Vizadera/engine/TTScrollbackRewrapJob.h"
#include "Vizadera/engine/TTScrollbackTextStorage.h"
#include "host/foundation/TTNotificationCenter.h"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Shell-like output: lines of 0 to 160 columns, now and then a wide character, as 80-column rows.
std::shared_ptr<TTLogicalScreen> makeScreen(uint64_t lines) {
    auto screen = TTLogicalScreen::create(nullptr, 80, 50);
    screen->setScrollRange(TTMakeRange(0, 50));
    TTScrollbackTextStorage* scrollback = screen->scrollbackStorage();
    std::mt19937_64 random(lines);
    std::string text;
    for (uint64_t i = 0; i < lines;) {
        uint64_t length = random() % 161;
        text = std::to_string(i) + " ";
        while (text.size() < length) text += random() % 50 == 0 ? "\xE4\xB8\x80" : std::string(1, 'a' + random() % 26);
        // As the screen stores rows: 80 columns each, the last one with LF.
        for (size_t start = 0; i < lines;) {
            size_t end = std::min(text.size(), start + 80);
            bool last = end == text.size();
            scrollback->appendUTF8Characters(reinterpret_cast<const uint8_t*>(text.data()) + start, end - start, {},
                                             true);
            if (last) scrollback->appendUTF8Characters(reinterpret_cast<const uint8_t*>("\n"), 1, {}, false);
            ++i;
            if (last) break;
            start = end;
        }
    }
    return screen;
}

// One screen per history size, kept across benchmarks (filling a million lines takes a while).
TTLogicalScreen& screenWith(uint64_t lines) {
    static std::map<uint64_t, std::shared_ptr<TTLogicalScreen>> screens;
    auto& screen = screens[lines];
    if (!screen) screen = makeScreen(lines);
    return *screen;
}

// Turns the main loop until the reflow is applied; answers the longest turn.
double waitForReflow(TTLogicalScreen& screen) {
    double longest = 0;
    while (screen.scrollbackStorage()->isRewrapping()) {
        Clock::time_point start = Clock::now();
        QCoreApplication::processEvents();
        longest = std::max(longest, milliseconds(Clock::now() - start));
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    QCoreApplication::processEvents();
    return longest;
}

// Args: history lines, new column count (80 <-> new, timed both ways).
void BM_ColumnChange(benchmark::State& state) {
    TTLogicalScreen& screen = screenWith(static_cast<uint64_t>(state.range(0)));
    const uint64_t columns = static_cast<uint64_t>(state.range(1));
    waitForReflow(screen);
    double call = 0, apply = 0, background = 0;
    uint64_t changes = 0;
    for (auto _ : state) {
        for (uint64_t to : {columns, uint64_t{80}}) {
            Clock::time_point start = Clock::now();
            screen.setColumnCount(to);
            Clock::duration took = Clock::now() - start;
            apply = std::max(apply, waitForReflow(screen));
            background += milliseconds(Clock::now() - start);
            call += milliseconds(took);
            ++changes;
            state.SetIterationTime(std::chrono::duration<double>(took).count());
        }
    }
    state.counters["call_ms"] = call / static_cast<double>(changes);
    state.counters["apply_ms"] = apply;
    state.counters["background_ms"] = background / static_cast<double>(changes);
}
BENCHMARK(BM_ColumnChange)
    ->ArgsProduct({{1000, 100000, 1000000}, {120, 40}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// How soon a job stops once cancelled: it finishes the block it is on. Arg: history lines.
void BM_CancelReflow(benchmark::State& state) {
    TTLogicalScreen& screen = screenWith(static_cast<uint64_t>(state.range(0)));
    waitForReflow(screen);
    const TTScrollbackTextStorage& scrollback = *screen.scrollbackStorage();
    for (auto _ : state) {
        std::vector<TTScrollbackRewrapJob::Record> records(scrollback.bufferCount() - 1);
        for (uint64_t i = 0; i < records.size(); ++i) records[i].block = scrollback.retainedBufferAtIndex(i);
        auto job = std::make_shared<TTScrollbackRewrapJob>(std::move(records), 47, TTAmbiguousWidth::Narrow);
        bool arrived = false;
        Clock::time_point stopped;
        TTScrollbackRewrapJob::start(job, [&](TTScrollbackRewrapJob&) {
            stopped = Clock::now();
            arrived = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Clock::time_point cancelled = Clock::now();
        job->cancel();
        while (!arrived) QCoreApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(stopped - cancelled).count());
        state.counters["blocks_done"] = static_cast<double>(job->completedCount());
        job->releaseRecords();
    }
}
BENCHMARK(BM_CancelReflow)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// 100 column changes 16 ms apart (each reflow takes longer), the main loop turning in between:
// the longest main-thread pause, and the notices (one, for the last).
void BM_ResizeStorm(benchmark::State& state) {
    TTLogicalScreen& screen = screenWith(static_cast<uint64_t>(state.range(0)));
    waitForReflow(screen);
    int notices = 0;
    TTNotificationObserver token = TTNotificationCenter::defaultCenter().addObserver(
        "TTLogicalScreenDidRewrap", &screen, [&](const TTNotification&) { ++notices; });
    double pause = 0;
    for (auto _ : state) {
        notices = 0;
        Clock::time_point begin = Clock::now();
        for (int i = 0; i < 100; ++i) {
            Clock::time_point start = Clock::now();
            screen.setColumnCount(i == 99 ? 80 : 60 + static_cast<uint64_t>(i % 5) * 20);
            pause = std::max(pause, milliseconds(Clock::now() - start));
            Clock::time_point next = start + std::chrono::milliseconds(16);
            while (Clock::now() < next) {
                Clock::time_point turn = Clock::now();
                QCoreApplication::processEvents();
                pause = std::max(pause, milliseconds(Clock::now() - turn));
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        pause = std::max(pause, waitForReflow(screen));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    }
    state.counters["pause_ms"] = pause;
    state.counters["notices"] = notices;
}
BENCHMARK(BM_ResizeStorm)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
