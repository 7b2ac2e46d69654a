// One process scan over a fake table of 50, 500 and 2000 processes: a session of ten processes in
// a busy system (the usual case: the whole table is read, a few are described), and every
// process described (show-all). And one scan of this system's /proc, for comparison.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include "Vizadera/engine/TTProcessScan.h"
#include "tests/Vizadera/engine/FakeProcessTable.h"

using halvex::test::FakeProcessTable;
using halvex::test::kFakeTTY;

namespace {

constexpr pid_t kBase = 1000;

// init, then processes under earlier ones (a deterministic spread of parents), with a session
// whose base is kBase: a shell, a pipeline and an editor.
void fill(FakeProcessTable& table, int count) {
    table.add(1, 0, {"/sbin/init", "splash"}).record.hasCTTY = false;
    uint32_t seed = 12345;
    for (int i = 2; i <= count - 10; ++i) {
        seed = seed * 1103515245u + 12345u;
        pid_t parent = static_cast<pid_t>(1 + (seed >> 8) % static_cast<uint32_t>(i - 1));
        auto& p = table.add(static_cast<pid_t>(i + 2000), parent == 1 ? 1 : parent + 2000,
                            {"/usr/lib/daemon" + std::to_string(i % 40), "--config", "/etc/daemon.conf"});
        p.record.hasCTTY = false;
        p.record.tdev = -1;
    }
    table.add(kBase, 1, {"/usr/bin/vizadera"}).record.hasCTTY = false;
    table.add(kBase + 1, kBase, {"-bash"});
    table.add(kBase + 2, kBase + 1, {"make", "-j8"}, TTProcessStatusSleeping, kBase + 2);
    for (int i = 3; i < 8; ++i)
        table.add(kBase + i, kBase + 2, {"/usr/bin/cc", "-O2", "-c", "file" + std::to_string(i) + ".c"},
                  TTProcessStatusRunning, kBase + 2);
    table.add(kBase + 8, kBase + 1, {"vim", "/home/me/notes.txt"}, TTProcessStatusStopped);
    table.add(kBase + 9, kBase + 8, {"/bin/sh", "-c", "ctags -R"});
    table.setForeground(kBase + 2);
}

void scan(benchmark::State& state, bool showAll) {
    FakeProcessTable table;
    fill(table, static_cast<int>(state.range(0)));
    TTProcessScanInputs in;
    in.basePid = kBase;
    in.childPid = kBase;
    in.rootPid = showAll ? 1 : kBase;
    in.ttyDevice = kFakeTTY;
    in.foregroundGroup = table.foreground;
    in.noWarnProcesses = {TTValue::Dictionary{{"ProcessName", "screen"}}, TTValue::Dictionary{{"ProcessName", "tmux"}}};
    size_t listed = 0;
    for (auto _ : state) {
        TTProcessScanResult result = TTScanProcesses(table, in);
        listed = result.processes.size();
        benchmark::DoNotOptimize(result.dirty);
    }
    state.counters["listed"] = static_cast<double>(listed);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void ScanSessionInTable(benchmark::State& state) { scan(state, false); }
BENCHMARK(ScanSessionInTable)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

void ScanWholeTable(benchmark::State& state) { scan(state, true); }
BENCHMARK(ScanWholeTable)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// This system: every /proc/PID/stat read, this process's tree described.
void ScanThisSystem(benchmark::State& state) {
    TTProcessScanInputs in;
    in.basePid = getpid();
    in.childPid = getpid();
    in.rootPid = getpid();
    for (auto _ : state) {
        TTProcessScanResult result = TTScanProcesses(TTProcessTable::system(), in);
        benchmark::DoNotOptimize(result.dirty);
    }
}
BENCHMARK(ScanThisSystem)->Unit(benchmark::kMicrosecond);

// The part of it that reads the table.
void ListThisSystem(benchmark::State& state) {
    std::vector<TTProcessRecord> records;
    for (auto _ : state) {
        TTProcessTable::system().listProcesses(records);
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["processes"] = static_cast<double>(records.size());
}
BENCHMARK(ListThisSystem)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
