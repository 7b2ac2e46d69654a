// Row writes: how many bytes per second a screen row takes in, for plain ASCII text and for
// text whose attributes change at every character.

#include <benchmark/benchmark.h>

#include <string>

#include "Vizadera/engine/TTAttributedString.h"

namespace {

const std::string kLine =
    "The quick brown fox jumps over the lazy dog; 0123456789 abcdefghijklmnopqrstuvw";  // 80 columns

void RowWriteASCII(benchmark::State& state) {
    TTAttributedString row(nullptr);
    const auto* bytes = reinterpret_cast<const uint8_t*>(kLine.data());
    for (auto _ : state) {
        row.overwriteUTF8Characters(bytes, kLine.size(), kLine.size(), TTVT100DefaultAttributes, 0);
        benchmark::DoNotOptimize(row.width());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLine.size()));
}
BENCHMARK(RowWriteASCII);

// A shell prompt redrawn character by character: each write goes to the next column.
void RowWriteASCIIByCharacter(benchmark::State& state) {
    TTAttributedString row(nullptr);
    const auto* bytes = reinterpret_cast<const uint8_t*>(kLine.data());
    for (auto _ : state) {
        for (uint64_t c = 0; c < kLine.size(); ++c) {
            row.overwriteUTF8Characters(bytes + c, 1, 1, TTVT100DefaultAttributes, c);
        }
        row.deleteAllCharacters();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLine.size()));
}
BENCHMARK(RowWriteASCIIByCharacter);

// Colour changes at every character: 80 runs per row.
void RowWriteManyRuns(benchmark::State& state) {
    TTAttributedString row(nullptr);
    const auto* bytes = reinterpret_cast<const uint8_t*>(kLine.data());
    TTVT100Attributes attributes[8];
    for (uint64_t i = 0; i < 8; ++i) attributes[i].ansiForegroundColor = i + 1;
    for (auto _ : state) {
        for (uint64_t c = 0; c < kLine.size(); ++c) {
            row.overwriteUTF8Characters(bytes + c, 1, 1, attributes[c % 8], c);
        }
        benchmark::DoNotOptimize(row.runs()->count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLine.size()));
}
BENCHMARK(RowWriteManyRuns);

// CJK text: every character needs a width lookup.
void RowWriteWide(benchmark::State& state) {
    std::string line;
    for (int i = 0; i < 40; ++i) line += "\xE4\xB8\x80";
    TTAttributedString row(nullptr);
    const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
    for (auto _ : state) {
        row.overwriteUTF8Characters(bytes, line.size(), 80, TTVT100DefaultAttributes, 0);
        benchmark::DoNotOptimize(row.width());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(RowWriteWide);

}  // namespace

BENCHMARK_MAIN();
