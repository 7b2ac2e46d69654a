// Process tables as a racing /proc reader may see them: ids repeated, parents that loop, groups
// and terminals in any combination, names with any bytes. The scan must list each process once,
// with sane indents, a frontmost process from the list and well-formed texts; the stat parser
// must take any line.

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "Vizadera/engine/TTProcessScan.h"
#include "Vizadera/engine/TTStringAdditions.h"
#include "tests/Vizadera/engine/FakeProcessTable.h"

using halvex::test::FakeProcessTable;
using halvex::test::kFakeTTY;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

std::string validated(std::string text) {
    return TTStringAdditions::isValidUTF8(text) ? text : std::string("??");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TTProcessRecord parsed;
    TTParseProcessStat(std::string_view(reinterpret_cast<const char*>(data), size), parsed);
    if (size < 2) return 0;

    FakeProcessTable table;
    TTProcessScanInputs in;
    in.basePid = 1 + data[0] % 8;
    in.childPid = in.basePid;
    in.rootPid = data[0] & 0x40 ? 1 : in.basePid;
    in.usrbinlogin = data[0] & 0x80;
    in.commandAsShell = data[1] & 0x80;
    in.ttyDevice = kFakeTTY;
    in.noWarnProcesses = {TTValue::Dictionary{{"ProcessName", "b"}}};
    for (size_t at = 2; at + 8 <= size; at += 8) {
        const uint8_t* r = data + at;
        std::string word(reinterpret_cast<const char*>(r + 6), 2);
        auto& p = table.add(r[0] % 32, r[1] % 32, {validated("/x/" + word), validated(word), ""},
                            static_cast<int8_t>(r[3] % 6), r[2] % 32);
        p.record.hasCTTY = r[4] & 1;
        p.record.tdev = r[4] & 2 ? kFakeTTY : -1;
        p.record.startTime = r[5];
        p.record.tpgid = r[4] & 4 ? p.record.pgid : -1;
        p.record.comm = word;
        if (r[4] & 8) p.argv->clear();
        if (r[4] & 16) p.argv.reset();
    }
    in.foregroundGroup = data[1] % 32;
    TTProcessScanResult result = TTScanProcesses(table, in);

    std::set<pid_t> seen;
    for (const auto& process : result.processes) {
        check(seen.insert(process->pid()).second);
        check(process->indent() >= 0 && process->indent() <= static_cast<int64_t>(result.processes.size()));
        check(TTStringAdditions::isValidUTF8(process->name()) && !process->name().empty());
        check(TTStringAdditions::isValidUTF8(process->displayCommand()));
        check(TTStringAdditions::isValidUTF8(process->command()));
    }
    check(result.processesByPID.size() == result.processes.size());
    check(result.processes.empty() ? result.frontmostPID == 0 : seen.count(result.frontmostPID) == 1);
    check(TTStringAdditions::isValidUTF8(result.frontmostProcess));
    check(TTStringAdditions::isValidUTF8(result.frontmostProcessShortName));
    return 0;
}
