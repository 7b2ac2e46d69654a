// Output through the active area: text written at the bottom row wraps, scrolls the top row into
// the scrollback and keeps the history at a 10,000-line limit, as a session under `cat` does.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Vizadera/engine/TTActiveTextStorage.h"
#include "Vizadera/engine/TTScrollbackTextStorage.h"
#include "bench/engine/BenchStorageScreen.h"

namespace {

// An 80x24 screen whose scroll range sends the top row into its own scrollback.
class StreamScreen : public BenchStorageScreen {
public:
    StreamScreen() : BenchStorageScreen(80, {0, 24}) { scrollback = owned.get(); }

    std::unique_ptr<TTScrollbackTextStorage> owned = TTScrollbackTextStorage::create(this);
};

void ActiveStorageStream(benchmark::State& state) {
    bool manyRuns = state.range(0) != 0;
    StreamScreen screen;
    auto active = TTActiveTextStorage::create(&screen, 80, 24);
    std::string chunk;
    while (chunk.size() < 4096) chunk += "lorem ipsum dolor sit amet, consectetur adipiscing elit ";
    const auto* bytes = reinterpret_cast<const uint8_t*>(chunk.data());
    TTVT100Attributes colours[6];
    for (uint64_t i = 0; i < 6; ++i) colours[i].ansiForegroundColor = i + 1;
    uint64_t written = 0;
    for (auto _ : state) {
        TTDisplayPosition position{23, 0};
        if (!manyRuns) {
            position =
                active->overwriteUTF8Characters(bytes, chunk.size(), TTVT100DefaultAttributes, position);
        } else {
            // A colour change every 6 bytes, written as the decoder hands over each piece.
            for (uint64_t offset = 0; offset < chunk.size(); offset += 6) {
                if (position.column >= 80) {
                    active->shiftLineRange({0, 24}, TTShiftDirection::Up, 1, 0);
                    position = {23, 0};
                }
                position = active->overwriteUTF8Characters(bytes + offset,
                                                           std::min<uint64_t>(6, chunk.size() - offset),
                                                           colours[offset / 6 % 6], position);
            }
        }
        written += chunk.size();
        screen.scrollback->truncateFromBeginningToExactLineLength(10000);
    }
    state.SetBytesProcessed(static_cast<int64_t>(written));
}
BENCHMARK(ActiveStorageStream)->ArgName("manyRuns")->Arg(0)->Arg(1);

}  // namespace
