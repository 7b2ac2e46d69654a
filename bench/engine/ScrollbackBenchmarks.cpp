// Scrollback: memory per stored line, allocations per block, sequential line reads and the front
// truncation a redraw applies at the scrollback limit.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "Vizadera/engine/TTScrollbackTextStorage.h"
#include "bench/engine/BenchStorageScreen.h"

// Every allocation of the process is counted, so that the benchmarks can report allocations per
// block.
namespace {
// Atomic because the replaced functions can be called from any thread; relaxed order is enough for
// a plain count. It is initialized at compile time, so allocations made before main find it ready.
std::atomic<uint64_t> allocations{0};
}
// glibc's own entry points. The functions below take over the public names, so calling malloc from
// inside them would recurse without end.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_realloc(void* pointer, size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void __libc_free(void* pointer);
extern "C" void* malloc(size_t size) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
// Counts as one allocation even when the block grows where it stands, and also when the pointer is
// null.
extern "C" void* realloc(void* pointer, size_t size) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
extern "C" void* calloc(size_t count, size_t size) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
// Not counted, but replaced together with the others so that the whole family goes to the same
// allocator.
extern "C" void free(void* pointer) noexcept { __libc_free(pointer); }

namespace {

const std::string kRow = "drwxr-xr-x  2 user user  4096 Dec 21 07:53 some-directory-name-of-moderate-length";

// One row as the active storage hands it over: its text in one or many runs, then the LF.
void appendRow(TTScrollbackTextStorage& storage, bool manyRuns) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(kRow.data());
    if (!manyRuns) {
        storage.appendUTF8Characters(bytes, kRow.size(), TTVT100DefaultAttributes, true);
    } else {
        // A coloured listing: a colour change every 8 bytes.
        for (uint64_t offset = 0; offset < kRow.size(); offset += 8) {
            // The row is 81 bytes, so it makes 11 pieces, the last of a single byte. Colours run
            // from 1 to 6 and start again at offset 48, so two neighbouring pieces never share
            // one. The last argument is true for the first piece only, as it is for the single run
            // above.
            TTVT100Attributes attributes;
            attributes.ansiForegroundColor = 1 + (offset / 8) % 6;
            storage.appendUTF8Characters(bytes + offset, std::min<uint64_t>(8, kRow.size() - offset),
                                         attributes, offset == 0);
        }
    }
    const uint8_t lf = '\n';
    // The LF is a separate append in the default attributes and passes false, since it continues
    // the row just written.
    storage.appendUTF8Characters(&lf, 1, TTVT100DefaultAttributes, false);
}

// Works from unitCount, not from count, which a reader sets to 0 to use a buffer again.
uint64_t allocatedBytes(const TTBuffer* buffer) { return buffer->unitCount * buffer->unitSize; }

void ScrollbackMemoryPerLine(benchmark::State& state) {
    bool manyRuns = state.range(0) != 0;
    BenchStorageScreen screen(80);
    uint64_t lines = 100000;
    double perLine = 0;
    double blockAllocations = 0;
    for (auto _ : state) {
        auto storage = TTScrollbackTextStorage::create(&screen);
        // Read after the storage has been created, so that only allocations caused by appending
        // rows are counted.
        uint64_t before = allocations.load();
        for (uint64_t i = 0; i < lines; ++i) appendRow(*storage, manyRuns);
        uint64_t made = allocations.load() - before;
        uint64_t bytes = 0;
        // The blocks are walked after made has been taken. Text, attribute runs and line offsets
        // are added together; the block objects themselves are left out.
        for (uint64_t i = 0; i < storage->bufferCount(); ++i) {
            const TTMultiLineBuffer* block = storage->bufferAtIndex(i);
            bytes += allocatedBytes(block->chars()) + allocatedBytes(block->runs()) +
                     allocatedBytes(block->lineOffsets());
        }
        perLine = static_cast<double>(bytes) / static_cast<double>(lines);
        blockAllocations = static_cast<double>(made) / static_cast<double>(storage->bufferCount());
    }
    // Each pass starts with a new storage and overwrites these figures, so the counters report the
    // last pass.
    state.counters["bytes_per_line"] = perLine;
    state.counters["text_bytes_per_line"] = static_cast<double>(kRow.size() + 1);
    state.counters["allocations_per_block"] = blockAllocations;
}
BENCHMARK(ScrollbackMemoryPerLine)->ArgName("manyRuns")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Reading every line in order: the cost per line must not grow with the line count.
void ScrollbackSequentialRead(benchmark::State& state) {
    BenchStorageScreen screen(80);
    auto storage = TTScrollbackTextStorage::create(&screen);
    auto lines = static_cast<uint64_t>(state.range(0));
    // Filled once, outside the measured loop, with coloured rows, so each read has several runs to
    // deliver.
    for (uint64_t i = 0; i < lines; ++i) appendRow(*storage, true);
    TTBufferPtr chars(TTBufferCreate(1));
    TTBufferPtr runs(TTBufferCreate(sizeof(TTAttributeRun)));
    for (auto _ : state) {
        for (uint64_t i = 0; i < lines; ++i) {
            // Both buffers serve for all lines and are emptied before each read, so that no line
            // is added to the one before it.
            chars->count = 0;
            runs->count = 0;
            storage->getLine(i, chars.get(), runs.get());
        }
        benchmark::DoNotOptimize(chars->count);
    }
    // One item is one line, which makes the rates for 10,000 and 1,000,000 lines directly
    // comparable.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines));
}
BENCHMARK(ScrollbackSequentialRead)
    ->ArgName("lines")
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// The redraw's scrollback limit: new rows arrive, then the oldest go. The cost per call must follow
// what is released, whatever the limit.
void ScrollbackFrontTruncation(benchmark::State& state) {
    BenchStorageScreen screen(80);
    auto storage = TTScrollbackTextStorage::create(&screen);
    auto limit = static_cast<uint64_t>(state.range(0));
    auto arriving = static_cast<uint64_t>(state.range(1));
    // Brings the storage to the limit first, so that each timed call has exactly the newly arrived
    // rows to release.
    for (uint64_t i = 0; i < limit; ++i) appendRow(*storage, false);
    uint64_t truncationAllocations = 0;
    for (auto _ : state) {
        // Appending is kept off the clock, and before is read only after it, so neither the time
        // nor the allocation count includes the arriving rows.
        state.PauseTiming();
        for (uint64_t i = 0; i < arriving; ++i) appendRow(*storage, false);
        uint64_t before = allocations.load();
        state.ResumeTiming();
        storage->truncateFromBeginningToExactLineLength(limit);
        state.PauseTiming();
        truncationAllocations += allocations.load() - before;
        state.ResumeTiming();
    }
    state.counters["lines_released_per_call"] = static_cast<double>(arriving);
    state.counters["allocations_per_call"] =
        static_cast<double>(truncationAllocations) / static_cast<double>(state.iterations());
}
// Two limits are crossed with two release sizes: times should differ between 1 and 100 released
// rows, but hardly between the limits.
BENCHMARK(ScrollbackFrontTruncation)
    ->ArgNames({"limit", "released"})
    ->Args({10000, 1})
    ->Args({10000, 100})
    ->Args({1000000, 1})
    ->Args({1000000, 100});

// Output at the limit, the steady state of a busy session: blocks come back from the free list.
void ScrollbackSteadyStateAllocations(benchmark::State& state) {
    bool manyRuns = state.range(0) != 0;
    BenchStorageScreen screen(80);
    auto storage = TTScrollbackTextStorage::create(&screen);
    const uint64_t limit = 10000;
    // Warms up with 30,000 rows, three times the limit, cutting back every 30 rows as the measured
    // loop does. The storage is then full and has already released blocks before counting begins.
    for (uint64_t i = 0; i < 3 * limit; ++i) {
        appendRow(*storage, manyRuns);
        if (i % 30 == 0) storage->truncateFromBeginningToExactLineLength(limit);
    }
    uint64_t before = allocations.load();
    uint64_t rows = 0;
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i) appendRow(*storage, manyRuns);
        storage->truncateFromBeginningToExactLineLength(limit);
        rows += 30;
    }
    // The number of blocks is worked out from the text written, 82 bytes a row with its LF,
    // because bufferCount at the limit tells how many blocks are held and not how many were
    // filled. A batch of 30 rows is 2460 bytes.
    double blocks =
        static_cast<double>(rows * (kRow.size() + 1)) / static_cast<double>(TTMultiLineBuffer::kCapacity);
    state.counters["allocations_per_block"] = static_cast<double>(allocations.load() - before) / blocks;
    state.SetItemsProcessed(static_cast<int64_t>(rows));
}
BENCHMARK(ScrollbackSteadyStateAllocations)->ArgName("manyRuns")->Arg(0)->Arg(1);

}  // namespace
