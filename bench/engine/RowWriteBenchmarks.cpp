// Row writes: how many bytes per second a screen row takes in, for plain ASCII text, text whose
// attributes change at every character or word, words overwritten at random places, and CJK
// text with emoji and combining marks written through the active area (fitting and widths).

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "Vizadera/engine/TTActiveTextStorage.h"
#include "Vizadera/engine/TTAttributedString.h"
#include "bench/engine/BenchStorageScreen.h"
#include "host/foundation/TTUnicode.h"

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

// Cursor addressing: a short word at a random column of a full 200-column row, in one of
// `colours` colours (with more than one, runs split and merge at every write); plainText as the
// decoder says it for printable ASCII.
void overwriteWordAtRandomColumns(benchmark::State& state, uint64_t colours, bool plainText = false) {
    TTAttributedString row(nullptr);
    std::string line;
    while (line.size() < 200) line += "lorem ipsum dolor sit amet ";
    line.resize(200);
    row.overwriteUTF8Characters(reinterpret_cast<const uint8_t*>(line.data()), line.size(), line.size(),
                                TTVT100DefaultAttributes, 0);
    std::mt19937 random(1);
    std::vector<uint64_t> columns(1024);
    for (uint64_t& c : columns) c = random() % 195;
    std::vector<TTVT100Attributes> attributes(colours);
    for (uint64_t i = 0; i < colours; ++i) attributes[i].ansiForegroundColor = colours > 1 ? i : 0;
    const auto* word = reinterpret_cast<const uint8_t*>("dolor");
    uint64_t i = 0;
    for (auto _ : state) {
        row.overwriteUTF8Characters(word, 5, 5, attributes[i % colours], columns[i % columns.size()],
                                    plainText);
        ++i;
        benchmark::DoNotOptimize(row.width());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 5));
}

void RowOverwriteWordAtRandomColumn(benchmark::State& state) { overwriteWordAtRandomColumns(state, 1); }
BENCHMARK(RowOverwriteWordAtRandomColumn);

void RowOverwritePlainWordAtRandomColumn(benchmark::State& state) {
    overwriteWordAtRandomColumns(state, 1, true);
}
BENCHMARK(RowOverwritePlainWordAtRandomColumn);

void RowOverwriteColouredWordAtRandomColumn(benchmark::State& state) { overwriteWordAtRandomColumns(state, 4); }
BENCHMARK(RowOverwriteColouredWordAtRandomColumn);

// A word per colour (256-colour codes) and a space in the default colour, along an 80-column row.
void RowWriteWordPerColour(benchmark::State& state) {
    TTAttributedString row(nullptr);
    const char* words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "elit", "sed"};
    TTVT100Attributes colours[7];
    for (uint64_t i = 0; i < 7; ++i) colours[i].ansiForegroundColor = TTANSIColorExtendedBase + 37 * i;
    uint64_t written = 0;
    for (auto _ : state) {
        uint64_t column = 0;
        for (uint64_t w = 0; column < 72; ++w) {
            const char* word = words[w % 8];
            uint64_t n = std::char_traits<char>::length(word);
            row.overwriteUTF8Characters(reinterpret_cast<const uint8_t*>(word), n, n, colours[w % 7], column);
            row.overwriteUTF8Characters(reinterpret_cast<const uint8_t*>(" "), 1, 1, TTVT100DefaultAttributes,
                                        column + n);
            column += n + 1;
            written += n + 1;
        }
        row.deleteAllCharacters();
    }
    state.SetBytesProcessed(static_cast<int64_t>(written));
}
BENCHMARK(RowWriteWordPerColour);

// CJK lines with emoji and combining marks written at the start of emptied rows of a 200-column
// area: the fitting prefix, its width and the row write.
void StorageWriteCJKLines(benchmark::State& state) {
    BenchStorageScreen screen(200);
    auto active = TTActiveTextStorage::create(&screen, 200, 50);
    std::mt19937 random(2);
    std::vector<std::string> lines(64);
    for (std::string& line : lines) {
        uint64_t count = 10 + random() % 51;
        for (uint64_t i = 0; i < count; ++i) {
            uint64_t r = random() % 10;
            if (r == 0) {
                line += TTUnicodeUTF8FromUTF16(
                    std::u16string{char16_t(0xD83D), char16_t(0xDE00 + random() % 64)});
            } else if (r == 1) {
                line += "e\xCC\x81";
            } else {
                line += TTUnicodeUTF8FromUTF16(std::u16string(1, char16_t(0x4E00 + random() % 400)));
            }
        }
    }
    uint64_t written = 0;
    uint64_t i = 0;
    for (auto _ : state) {
        const std::string& line = lines[i % lines.size()];
        uint64_t row = i++ % 50;
        active->deleteCharactersInLineRange({row, 1}, 0);
        active->overwriteUTF8Characters(reinterpret_cast<const uint8_t*>(line.data()), line.size(),
                                        TTVT100DefaultAttributes, {row, 0});
        written += line.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(written));
}
BENCHMARK(StorageWriteCJKLines);

}  // namespace

BENCHMARK_MAIN();
