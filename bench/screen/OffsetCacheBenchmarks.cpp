// The UTF-16 offset cache over a long history: the first conversion computes the end offset of
// every line once; after one row changes, only the lines from that row on are computed again.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Vizadera/engine/TTLogicalScreen.h"

namespace {

constexpr uint64_t kHistoryLines = 1'000'000;

// One screen with a million lines of history, made once: filling it is not what is measured.
TTLogicalScreen& longScreen() {
    static std::shared_ptr<TTLogicalScreen> screen = [] {
        auto made = TTLogicalScreen::create(nullptr, 80, 24);
        made->setScrollRange(TTMakeRange(0, 24));
        TTScrollbackTextStorage* scrollback = made->scrollbackStorage();
        std::string text;
        for (uint64_t i = 0; i < kHistoryLines; ++i) {
            text =
                "line " + std::to_string(i) + ": caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 the quick brown fox\n";
            scrollback->appendUTF8Characters(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                             TTVT100DefaultAttributes, true);
        }
        made->truncateUnicharOffsetCacheAtLine(0);
        return made;
    }();
    return *screen;
}

void OffsetCacheFirstConversion(benchmark::State& state) {
    TTLogicalScreen& screen = longScreen();
    for (auto _ : state) {
        screen.truncateUnicharOffsetCacheAtLine(0);
        benchmark::DoNotOptimize(screen.unicharLength());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * screen.lineCount()));
    state.counters["lines"] = static_cast<double>(screen.lineCount());
}
BENCHMARK(OffsetCacheFirstConversion)->Unit(benchmark::kMillisecond);

void OffsetCacheAfterOneRowChanges(benchmark::State& state) {
    TTLogicalScreen& screen = longScreen();
    screen.unicharLength();
    const uint8_t x = 'x';
    uint64_t column = 0;
    for (auto _ : state) {
        screen.overwriteUTF8Characters(&x, 1, TTVT100DefaultAttributes, TTMakeDisplayPosition(12, column));
        column = (column + 1) % 80;
        benchmark::DoNotOptimize(screen.unicharLength());
    }
}
BENCHMARK(OffsetCacheAfterOneRowChanges)->Unit(benchmark::kMicrosecond);

// Stepping through offsets near each other (a selection being drawn) walks from the
// remembered line.
void OffsetCacheSequentialConversions(benchmark::State& state) {
    TTLogicalScreen& screen = longScreen();
    uint64_t length = screen.unicharLength();
    uint64_t offset = length / 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen.displayPositionForUnicharOffset(offset));
        offset += 37;
        if (offset >= length) offset = length / 2;
    }
}
BENCHMARK(OffsetCacheSequentialConversions);

}  // namespace

BENCHMARK_MAIN();
