#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "TestScreen.h"
#include "tests/support/TestSupport.h"
#include "Vizadera/engine/TTAttributedString.h"
#include "Vizadera/engine/TTScrollbackTextStorage.h"
#include "host/foundation/TTLog.h"

namespace {

constexpr uint64_t kBlock = TTMultiLineBuffer::kCapacity;

TTVT100Attributes fore(uint64_t color) {
    TTVT100Attributes a;
    a.ansiForegroundColor = color;
    return a;
}

// A line as read back: its bytes and its runs as "length{attributes}" joined by spaces.
struct Line {
    std::string text;
    std::string runs;
    friend bool operator==(const Line&, const Line&) = default;
};

std::ostream& operator<<(std::ostream& out, const Line& line) {
    return out << line.text.size() << " bytes [" << line.text.substr(0, 40) << "] runs "
               << line.runs.substr(0, 200);
}

std::string runsText(const TTBuffer* runs) {
    std::string result;
    const auto* run = TTBufferElements<TTAttributeRun>(runs);
    for (uint64_t i = 0; i < runs->count; ++i) {
        if (!result.empty()) result += " ";
        result += std::to_string(run[i].length) + TTVT100AttributesDescription(run[i].attributes);
    }
    return result;
}

// The model the storage is checked against: lines of text with merged runs.
struct ModelLine {
    std::string text;
    std::vector<TTAttributeRun> runs;

    void append(const std::string& bytes, const TTVT100Attributes& a) {
        text += bytes;
        if (!runs.empty() && TTAttributesMerge(runs.back().attributes, a)) {
            runs.back().length += bytes.size();
        } else {
            runs.push_back({bytes.size(), a});
        }
    }
    Line line() const {
        TTBufferPtr buffer(TTBufferCreate(sizeof(TTAttributeRun)));
        for (const TTAttributeRun& run : runs)
            *static_cast<TTAttributeRun*>(TTBufferAppendObjects(buffer.get(), 1)) = run;
        return {text, runsText(buffer.get())};
    }
};

struct Scrollback {
    TestScreen screen{80};
    std::unique_ptr<TTScrollbackTextStorage> storage = TTScrollbackTextStorage::create(&screen);

    void append(const std::string& bytes, const TTVT100Attributes& a, bool begin) {
        storage->appendUTF8Characters(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), a, begin);
    }
    // One row of text, then LF: a complete line.
    void appendLine(const std::string& text, const TTVT100Attributes& a = {}) {
        append(text, a, true);
        append("\n", {}, false);
    }
    Line line(uint64_t n) {
        TTBufferPtr chars(TTBufferCreate(1));
        TTBufferPtr runs(TTBufferCreate(sizeof(TTAttributeRun)));
        storage->getLine(n, chars.get(), runs.get());
        return {std::string(reinterpret_cast<const char*>(chars->bytes), chars->count), runsText(runs.get())};
    }
};

std::string numbered(uint64_t i, uint64_t length) {
    std::string text = std::to_string(i) + ":";
    while (text.size() < length) text += static_cast<char>('a' + (i + text.size()) % 26);
    return text;
}

}  // namespace

TEST(TTScrollbackTextStorage, LinesComeBackExactly) {
    Scrollback s;
    s.append("ab", fore(1), true);
    s.append("cd", fore(2), false);
    s.append("\n", {}, false);
    s.append("wrapped row", fore(3), true);  // no LF: continues on the next line
    s.appendLine("next");
    EXPECT_EQ(s.storage->lineCount(), 3u);
    EXPECT_EQ(s.line(0), (Line{"abcd\n", "2{fore 1} 2{fore 2} 1{}"}));
    EXPECT_EQ(s.line(1), (Line{"wrapped row", "11{fore 3}"}));
    EXPECT_EQ(s.line(2), (Line{"next\n", "5{}"}));
    EXPECT_EQ(s.line(3), (Line{"", ""}));
    EXPECT_EQ(s.storage->characterCount(), 21u);
}

// A row keeps track of whether its runs stay apart, to spare the scrollback its check: a row
// whose change brought two alike side by side still comes in with them merged.
TEST(TTScrollbackTextStorage, RowsComeInMergedWhetherOrNotTheirRunsStayedApart) {
    Scrollback s;
    TTAttributedString row(&s.screen);
    const TTAttributeRun runs[] = {{2, fore(1)}, {2, fore(2)}, {2, fore(1)}};
    row.overwritePrintableASCIIRuns(reinterpret_cast<const uint8_t*>("abcdef"), 6, runs, 3, 0);
    // (Enough lines first for the run buffer to have room: rows that need it go run by run.)
    for (int i = 0; i < 20; ++i) row.appendToStorageManager(s.storage.get(), true);
    EXPECT_EQ(s.line(19), (Line{"abcdef\n", "2{fore 1} 2{fore 2} 2{fore 1} 1{}"}));
    row.deleteCharactersInColumnRange({2, 2});
    row.appendToStorageManager(s.storage.get(), true);
    EXPECT_EQ(s.line(20), (Line{"abef\n", "4{fore 1} 1{}"}));
    // As stored, not only as read back (a read merges runs alike).
    const std::string stored = runsText(s.storage->bufferAtIndex(0)->runs());
    EXPECT_TRUE(stored.ends_with("1{} 4{fore 1} 1{}")) << stored;
}

TEST(TTScrollbackTextStorage, RowsFromTheActiveAreaCarryTheirLineEnd) {
    Scrollback s;
    TTAttributedString row(&s.screen);
    row.setAnsiBackgroundColor(4);
    row.appendToStorageManager(s.storage.get(), true);  // an empty row still makes a line
    EXPECT_EQ(s.storage->lineCount(), 1u);
    EXPECT_EQ(s.line(0), (Line{"\n", "1{back 4}"}));

    row.insertUTF8Characters(reinterpret_cast<const uint8_t*>("hi"), 2, 2, TTVT100EraseAttributes(4), 0);
    row.setMark(2);
    row.setSize(3);
    row.appendToStorageManager(s.storage.get(), true);
    EXPECT_EQ(s.line(1), (Line{"hi\n", "3{back 4}"}));  // the LF run merges into the last run
    EXPECT_EQ(s.storage->markForLine(1), 2u);
    EXPECT_EQ(s.storage->sizeForLine(1), 3u);
    row.appendToStorageManager(s.storage.get(), false);
    EXPECT_EQ(s.line(2), (Line{"hi", "2{back 4}"}));
}

TEST(TTScrollbackTextStorage, ABlockFilledExactlyIsNotWrapped) {
    Scrollback s;
    s.appendLine(std::string(kBlock - 1, 'x'));
    EXPECT_EQ(s.storage->bufferCount(), 1u);
    s.appendLine("next");
    ASSERT_EQ(s.storage->bufferCount(), 2u);
    EXPECT_FALSE(s.storage->bufferAtIndex(0)->isTextWrapped());
    EXPECT_EQ(s.line(0).text.size(), kBlock);
    EXPECT_EQ(s.line(1), (Line{"next\n", "5{}"}));
    s.storage->checkInvariants();
}

TEST(TTScrollbackTextStorage, CharactersAreNeverCutAtABlockBoundary) {
    Scrollback s;
    s.appendLine(std::string(kBlock - 10, 'x'));
    std::string row = std::string(8, 'y') + "\xE4\xB8\x80" + "zz";  // the 3-byte character straddles
    s.append(row, fore(2), true);
    s.append("\n", {}, false);
    ASSERT_EQ(s.storage->bufferCount(), 2u);
    EXPECT_TRUE(s.storage->bufferAtIndex(0)->isTextWrapped());
    EXPECT_EQ(s.storage->bufferAtIndex(0)->length(), kBlock - 1);
    EXPECT_EQ(s.storage->lineCount(), 2u);
    EXPECT_EQ(s.line(1), (Line{row + "\n", "13{fore 2} 1{}"}));
    s.storage->checkInvariants();
}

// Text views see a tab run as one tab: cut in two, it would read back as two.
TEST(TTScrollbackTextStorage, TabRunsAreNeverCutAtABlockBoundary) {
    Scrollback s;
    s.appendLine(std::string(kBlock - 10, 'x'));
    TTVT100Attributes tab;
    tab.tab = 1;
    s.append("yy", {}, true);
    s.append(std::string(10, ' '), tab, false);  // 7 bytes of it would still fit
    s.append("\n", {}, false);
    ASSERT_EQ(s.storage->bufferCount(), 2u);
    EXPECT_TRUE(s.storage->bufferAtIndex(0)->isTextWrapped());
    EXPECT_EQ(s.line(1), (Line{"yy" + std::string(10, ' ') + "\n", "2{} 10{tab} 1{}"}));
    s.storage->checkInvariants();
}

TEST(TTScrollbackTextStorage, ALineLongerThanTwoBlocksReadsBackWhole) {
    Scrollback s;
    s.appendLine("before");
    std::string huge;
    for (uint64_t i = 0; huge.size() < 2 * kBlock + 5000; ++i) huge += numbered(i, 50);
    s.append(huge, fore(1), true);
    s.append("\n", {}, false);
    s.appendLine("after");
    EXPECT_EQ(s.storage->bufferCount(), 3u);
    EXPECT_EQ(s.storage->lineCount(), 3u);
    EXPECT_EQ(s.line(1), (Line{huge + "\n", std::to_string(huge.size()) + "{fore 1} 1{}"}));
    EXPECT_EQ(s.line(2), (Line{"after\n", "6{}"}));
    EXPECT_EQ(s.line(0), (Line{"before\n", "7{}"}));  // a backwards jump
    s.storage->checkInvariants();
}

TEST(TTScrollbackTextStorage, MarksAndSizesExcludeEachOther) {
    Scrollback s;
    for (int i = 0; i < 4; ++i) s.appendLine("row");
    s.storage->setSize(1, 2);
    s.storage->setSize(3, 2);
    EXPECT_EQ(s.storage->sizeForLine(2), 3u);
    s.storage->setSize(0, 2);
    EXPECT_EQ(s.storage->sizeForLine(2), 0u);
    s.storage->setMark(1, 3);
    s.storage->setMark(2, 3);
    EXPECT_EQ(s.storage->markForLine(3), 2u);
    s.storage->setMark(1, 3);
    EXPECT_EQ(s.storage->markForLine(3), 1u);
    s.storage->truncateToExactLineLength(3);
    EXPECT_EQ(s.storage->markForLine(3), 0u);  // marks past the end go
}

TEST(TTScrollbackTextStorage, FrontTruncationKeepsExactlyTheLastLinesWithTheirMarks) {
    Scrollback s;
    for (uint64_t i = 0; i < 5000; ++i) s.appendLine(numbered(i, 40 + i % 70), fore(i % 3));
    for (uint64_t i = 4890; i < 5000; i += 7) s.storage->setMark(i % 2 + 1, i);
    s.storage->setSize(3, 4999);
    s.storage->setSize(1, 10);
    ASSERT_GT(s.storage->bufferCount(), 2u);

    s.storage->truncateFromBeginningToExactLineLength(100);
    ASSERT_EQ(s.storage->lineCount(), 100u);
    for (uint64_t i = 0; i < 100; ++i) {
        ASSERT_EQ(s.line(i).text, numbered(4900 + i, 40 + (4900 + i) % 70) + "\n") << i;
        uint64_t old = 4900 + i;
        EXPECT_EQ(s.storage->markForLine(i), (old - 4890) % 7 == 0 ? old % 2 + 1 : 0u) << i;
    }
    EXPECT_EQ(s.storage->sizeForLine(99), 3u);
    EXPECT_EQ(s.storage->freeListCount(), 1u);
    s.storage->checkInvariants();

    // Appending goes on after the kept lines.
    s.appendLine("new");
    EXPECT_EQ(s.line(100).text, "new\n");
}

// The cut lands everywhere around a line that straddles two blocks.
TEST(TTScrollbackTextStorage, ExactTruncationsAroundAStraddlingLine) {
    auto build = [](Scrollback& s) {
        for (uint64_t i = 0; i < 10; ++i) s.appendLine(numbered(i, kBlock / 10 + 3));  // line 9 straddles
        for (uint64_t i = 10; i < 14; ++i) s.appendLine(numbered(i, 20));
    };
    {
        Scrollback probe;
        build(probe);
        ASSERT_EQ(probe.storage->bufferCount(), 2u);
        ASSERT_TRUE(probe.storage->bufferAtIndex(0)->isTextWrapped());
    }
    for (uint64_t n = 1; n < 14; ++n) {
        SCOPED_TRACE("keep first " + std::to_string(n));
        Scrollback s;
        build(s);
        s.storage->truncateToExactLineLength(n);
        ASSERT_EQ(s.storage->lineCount(), n);
        s.storage->checkInvariants();
        s.appendLine("appended");
        for (uint64_t i = 0; i < n; ++i)
            ASSERT_EQ(s.line(i).text, numbered(i, i < 10 ? kBlock / 10 + 3 : 20) + "\n");
        EXPECT_EQ(s.line(n), (Line{"appended\n", "9{}"}));
    }
    for (uint64_t n = 1; n < 14; ++n) {
        SCOPED_TRACE("keep last " + std::to_string(n));
        Scrollback s;
        build(s);
        s.storage->truncateFromBeginningToExactLineLength(n);
        ASSERT_EQ(s.storage->lineCount(), n);
        s.storage->checkInvariants();
        for (uint64_t i = 0; i < n; ++i) {
            uint64_t old = 14 - n + i;
            ASSERT_EQ(s.line(i).text, numbered(old, old < 10 ? kBlock / 10 + 3 : 20) + "\n");
        }
    }
}

TEST(TTScrollbackTextStorage, WholeBlockTruncations) {
    Scrollback s;
    for (uint64_t i = 0; i < 4000; ++i) s.appendLine(numbered(i, 99));  // 100 bytes a line, 4 blocks
    ASSERT_EQ(s.storage->bufferCount(), 4u);

    s.storage->truncateToLineLength(2000);  // whole blocks from the end: about 2000 lines remain
    EXPECT_GE(s.storage->lineCount(), 2000u);
    EXPECT_EQ(s.storage->bufferCount(), 2u);
    s.storage->checkInvariants();
    EXPECT_EQ(s.line(1000).text, numbered(1000, 99) + "\n");

    uint64_t before = s.storage->lineCount();
    s.storage->truncateToCharacterLength(1000);  // whole blocks from the front
    EXPECT_EQ(s.storage->bufferCount(), 1u);
    uint64_t dropped = before - s.storage->lineCount();
    s.storage->checkInvariants();
    // The line that straddled out of the released block keeps its tail as line 0.
    std::string straddled = numbered(dropped, 99) + "\n";
    std::string tail = s.line(0).text;
    ASSERT_LT(tail.size(), straddled.size());
    EXPECT_EQ(straddled.substr(straddled.size() - tail.size()), tail);
    EXPECT_EQ(s.line(1).text, numbered(dropped + 1, 99) + "\n");

    s.storage->truncateToLineLength(0);
    EXPECT_EQ(s.storage->lineCount(), 0u);
    EXPECT_EQ(s.storage->characterCount(), 0u);
    EXPECT_EQ(s.storage->bufferCount(), 1u);
    EXPECT_EQ(s.storage->bufferAtIndex(0)->length(), 0u);
    s.appendLine("fresh");
    EXPECT_EQ(s.line(0).text, "fresh\n");
}

// Random rows of random lengths and scripts against a model, with exact truncations between.
TEST(TTScrollbackTextStorage, RandomAppendsAndTruncationsMatchAModel) {
    const std::string pieces[] = {"a", "bcd", "\xE4\xB8\x80", "\xF0\x9F\x98\x80", "e\xCC\x81", "\t"};
    std::mt19937 random(11);
    Scrollback s;
    std::vector<ModelLine> model;
    uint64_t mostBlocks = 0;
    for (int step = 0; step < 3000; ++step) {
        uint64_t choice = random() % 100;
        if (choice < 96) {
            std::string text;
            uint64_t length = random() % 4 == 0 ? random() % 6000 : random() % 120;
            while (text.size() < length) text += pieces[random() % std::size(pieces)];
            TTVT100Attributes a = fore(random() % 3);
            bool begin = model.empty() || random() % 3 != 0;
            if (begin) model.emplace_back();
            if (text.empty()) text = "x";
            s.append(text, a, begin);
            model.back().append(text, a);
            if (random() % 2) {
                s.append("\n", {}, false);
                model.back().append("\n", {});
            }
        } else if (choice < 98 && !model.empty()) {
            uint64_t n = random() % 8 == 0 ? random() % (model.size() + 1)
                                           : model.size() - random() % (model.size() / 8 + 1);
            s.storage->truncateToExactLineLength(n);
            if (n < model.size()) model.resize(n);
        } else if (!model.empty()) {
            uint64_t n = random() % 8 == 0 ? random() % (model.size() + 1)
                                           : model.size() - random() % (model.size() / 8 + 1);
            s.storage->truncateFromBeginningToExactLineLength(n);
            if (n < model.size()) model.erase(model.begin(), model.end() - static_cast<std::ptrdiff_t>(n));
        }
        ASSERT_EQ(s.storage->lineCount(), model.size()) << "step " << step;
        mostBlocks = std::max(mostBlocks, s.storage->bufferCount());
        if (step % 50 == 0 || choice >= 96) {
            s.storage->checkInvariants();
            for (uint64_t i = 0; i < model.size(); ++i)
                ASSERT_EQ(s.line(i), model[i].line()) << "step " << step << " line " << i;
        }
    }
    EXPECT_GE(mostBlocks, 3u);
}

// A row appended whole stores exactly what appending its runs one by one stores: rows whose runs
// stay apart, merge with a neighbour, hold an empty run or tab runs, or join the block's last run,
// with and without their LF, across run-buffer growth and block boundaries.
TEST(TTScrollbackTextStorage, RowsAppendedWholeMatchRunByRunAppends) {
    TTVT100Attributes tab;
    tab.tab = 1;
    const std::vector<std::vector<TTAttributeRun>> rows = {
        {{5, fore(1)}},
        {{3, fore(1)}, {4, fore(2)}, {2, fore(3)}},
        {{3, fore(1)}, {2, fore(1)}, {4, fore(2)}},
        {{3, fore(1)}, {0, fore(2)}, {3, fore(1)}},
        {{8, tab}, {8, tab}},
        {{4, {}}, {3, fore(2)}},
        {},
        {{60, fore(4)}, {1, fore(5)}, {60, fore(4)}},
    };
    Scrollback whole;
    Scrollback pieces;
    uint64_t row = 0;
    while (whole.storage->bufferCount() < 3) {
        const std::vector<TTAttributeRun>& runs = rows[row % rows.size()];
        const bool newline = row % 3 != 0;
        const TTVT100Attributes lineEnd = TTVT100EraseAttributes(row % 2);
        std::string text;
        for (const TTAttributeRun& run : runs)
            text += std::string(run.length, static_cast<char>('a' + row % 26));
        ++row;
        whole.storage->appendLine(reinterpret_cast<const uint8_t*>(text.data()), text.size(), runs.data(),
                                  runs.size(), newline, lineEnd);
        bool first = true;
        uint64_t offset = 0;
        for (const TTAttributeRun& run : runs) {
            if (run.length == 0) continue;
            pieces.append(text.substr(offset, run.length), run.attributes, first);
            offset += run.length;
            first = false;
        }
        if (newline) pieces.append("\n", lineEnd, first);
    }
    ASSERT_EQ(whole.storage->lineCount(), pieces.storage->lineCount());
    ASSERT_EQ(whole.storage->characterCount(), pieces.storage->characterCount());
    ASSERT_EQ(whole.storage->bufferCount(), pieces.storage->bufferCount());
    auto contents = [](const TTBuffer* buffer) {
        return std::string(reinterpret_cast<const char*>(buffer->bytes), buffer->count * buffer->elementSize);
    };
    for (uint64_t i = 0; i < whole.storage->bufferCount(); ++i) {
        const TTMultiLineBuffer* a = whole.storage->bufferAtIndex(i);
        const TTMultiLineBuffer* b = pieces.storage->bufferAtIndex(i);
        EXPECT_EQ(contents(a->chars()), contents(b->chars())) << "block " << i;
        EXPECT_EQ(contents(a->lineOffsets()), contents(b->lineOffsets())) << "block " << i;
        EXPECT_EQ(runsText(a->runs()), runsText(b->runs())) << "block " << i;
        EXPECT_EQ(a->isTextWrapped(), b->isTextWrapped()) << "block " << i;
    }
    whole.storage->checkInvariants();
}

TEST(TTScrollbackTextStorage, ReflowsTheLastLines) {
    Scrollback s;
    for (int i = 0; i < 3; ++i) s.appendLine(std::string(80, 'a' + i));
    s.storage->wrapLinesFromEnd(10, 40);  // the only block holds every line: it is still reflowed
    EXPECT_EQ(s.storage->lineCount(), 6u);
    EXPECT_EQ(s.line(0), (Line{std::string(40, 'a'), "40{}"}));
    EXPECT_EQ(s.line(1), (Line{std::string(40, 'a') + "\n", "41{}"}));
    EXPECT_EQ(s.storage->columnCount(), 80u);  // the storage's own count is not changed here
    ASSERT_FALSE(s.screen.cacheCuts.empty());
    EXPECT_EQ(s.screen.cacheCuts.back(), 0u);

    // One long line alone in its block is split as well.
    Scrollback single;
    single.append(std::string(100, 'q'), {}, true);
    single.storage->wrapLinesFromEnd(1, 30);
    EXPECT_EQ(single.storage->lineCount(), 4u);
    EXPECT_EQ(single.line(3).text, std::string(10, 'q'));

    // Wide characters on a 1-column storage: one per row, no empty rows, no endless loop.
    Scrollback narrow;
    narrow.appendLine("\xE4\xB8\x80\xE4\xB8\x80x");
    narrow.storage->wrapLinesFromEnd(1, 1);
    EXPECT_EQ(narrow.storage->lineCount(), 3u);
    EXPECT_EQ(narrow.line(0).text, "\xE4\xB8\x80");
    EXPECT_EQ(narrow.line(2).text, "x\n");

    // A tab run moves to the next row whole; a cell is never split from its marks.
    Scrollback tabs;
    TTVT100Attributes tab;
    tab.tab = 1;
    tabs.append("abc", {}, true);
    tabs.append("   ", tab, false);
    tabs.append("e\xCC\x81z\n", {}, false);
    tabs.storage->wrapLinesFromEnd(1, 5);
    EXPECT_EQ(tabs.storage->lineCount(), 2u);
    EXPECT_EQ(tabs.line(0).text, "abc");
    EXPECT_EQ(tabs.line(1).text, "   e\xCC\x81z\n");

    // One wider than the row is broken like its spaces: no row comes out wider than the screen.
    Scrollback wide;
    wide.append("ab", {}, true);
    wide.append(std::string(12, ' '), tab, false);
    wide.append("z\n", {}, false);
    wide.storage->wrapLinesFromEnd(1, 5);
    EXPECT_EQ(wide.storage->lineCount(), 3u);
    EXPECT_EQ(wide.line(0).text, "ab   ");
    EXPECT_EQ(wide.line(1).text, "     ");
    EXPECT_EQ(wide.line(2).text, "    z\n");
}

TEST(TTScrollbackTextStorage, BadEntriesReadAsFillerAndAreLogged) {
    std::vector<std::string> log;
    TTLogSetSink([&log](TTLogLevel, const std::string& line) { log.push_back(line); });
    Scrollback s;
    s.appendLine("abc");
    const TTMultiLineBuffer* block = s.storage->bufferAtIndex(0);
    TTBufferPtr chars(TTBufferCreate(1));
    TTBufferPtr runs(TTBufferCreate(sizeof(TTAttributeRun)));
    block->getLine(5, chars.get(), runs.get());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(chars->bytes), chars->count), "foshnizzle");
    EXPECT_EQ(runsText(runs.get()), "10{}");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "TTMultiLineBuffer:getLine: Requested lineOffset exceeds valid range!");

    std::unique_ptr<TTMultiLineBuffer> broken = TTMultiLineBuffer::create(80);
    broken->appendUTF8Characters(reinterpret_cast<const uint8_t*>("abcdef"), 6, {}, true);
    TTBufferPtr offsets(TTBufferCreateWithUnitSize(8, 512));
    auto* entries = static_cast<uint64_t*>(TTBufferAppendObjects(offsets.get(), 2));
    entries[0] = 4;
    entries[1] = 2;
    broken->setLineOffsets(std::move(offsets));
    chars->count = 0;
    broken->getLine(0, chars.get(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(chars->bytes), chars->count), "noshfizzle");
    EXPECT_EQ(log.back(), "TTMultiLineBuffer:getLine: Calculated End of Line exceeds Start of Line!");
    TTLogSetSink({});
}

TEST(TTScrollbackTextStorage, Description) {
    Scrollback s;
    s.appendLine("ab", fore(5));
    std::string text = s.storage->description();
    EXPECT_EQ(text.rfind("<TTScrollbackTextStorage: 0x", 0), 0u);
    EXPECT_NE(text.find("> 1 lines, 1 chunks:\n<TTMultiLineBuffer: 0x"), std::string::npos) << text;
    EXPECT_NE(text.find("> 3 chars, 3 chars covered by runs, columnCount=80, wrapped=0\n\t2 runs:{len=2, "
                        "attributes={fore 5}}, {len=1, attributes={}}\n\ttext: ab\n$\n"),
              std::string::npos)
        << text;
    s.appendLine("cd");
    s.storage->truncateFromBeginningToExactLineLength(1);  // the dropped head is not shown
    EXPECT_NE(s.storage->description().find("> 3 chars, 3 chars covered by runs"), std::string::npos);
    EXPECT_NE(s.storage->description().find("text: cd\n$\n"), std::string::npos);
}

// A block held by a reader (the coming background reflow) never changes under it.
TEST(TTScrollbackTextStorage, HeldBlocksAreNeverChangedOrReused) {
    Scrollback s;
    for (uint64_t i = 0; i < 3000; ++i) s.appendLine(numbered(i, 99));  // 3 blocks
    ASSERT_EQ(s.storage->bufferCount(), 3u);
    auto first = s.storage->retainedBufferAtIndex(0);
    auto middle = s.storage->retainedBufferAtIndex(1);  // released unchanged, then must not be reused
    auto last = s.storage->retainedBufferAtIndex(2);
    std::string middleText = middle->description().substr(middle->description().find('>'));
    std::string firstText = first->description().substr(first->description().find('>'));
    std::string lastText = last->description().substr(last->description().find('>'));

    s.appendLine("more");                                     // appends to the held last block
    s.storage->truncateFromBeginningToExactLineLength(2900);  // drops lines from the held first block
    EXPECT_EQ(s.line(0).text, numbered(101, 99) + "\n");
    EXPECT_EQ(s.line(2900 - 1).text, "more\n");
    s.storage->checkInvariants();

    s.storage->truncateToCharacterLength(1000);                         // releases the (copied) front blocks
    for (uint64_t i = 0; i < 4000; ++i) s.appendLine(numbered(i, 99));  // new blocks from the free list
    s.storage->truncateToLineLength(0);
    s.storage->checkInvariants();

    EXPECT_EQ(first->description().substr(first->description().find('>')), firstText);
    EXPECT_EQ(last->description().substr(last->description().find('>')), lastText);
    EXPECT_EQ(middle->description().substr(middle->description().find('>')), middleText);
    EXPECT_EQ(first->entryCount(), 1311u);
}

TEST(TTScrollbackTextStorage, ReflowsEveryLineToANewColumnCount) {
    Scrollback s;
    std::vector<std::string> rows;
    for (uint64_t i = 0; i < 3000; ++i) rows.push_back(numbered(i, 80));  // full rows, across three blocks
    for (const std::string& row : rows) s.appendLine(row);
    s.storage->setColumnCount(40);
    EXPECT_EQ(s.storage->columnCount(), 40u);
    ASSERT_TRUE(halvex::test::runUntil([&] { return !s.storage->isRewrapping(); }));
    ASSERT_EQ(s.storage->lineCount(), 6000u);
    for (uint64_t i = 0; i < 3000; ++i) {
        ASSERT_EQ(s.line(2 * i).text, rows[i].substr(0, 40)) << i;
        ASSERT_EQ(s.line(2 * i + 1).text, rows[i].substr(40) + "\n") << i;
    }
    // Widening joins the rows again.
    s.storage->setColumnCount(80);
    ASSERT_TRUE(halvex::test::runUntil([&] { return !s.storage->isRewrapping(); }));
    ASSERT_EQ(s.storage->lineCount(), 3000u);
    for (uint64_t i = 0; i < 3000; ++i) ASSERT_EQ(s.line(i).text, rows[i] + "\n") << i;
    s.storage->checkInvariants();
}

#if !defined(__SANITIZE_ADDRESS__)
// With no memory left for a spare block the process ends with status 12 (address-space limits and
// the address sanitizer's shadow memory do not mix, so not in sanitizer builds).
TEST(TTScrollbackTextStorageDeathTest, NoSpareBlockEndsTheProcessWithStatus12) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            Scrollback s;
            s.appendLine(std::string(kBlock - 10, 'x'));
            halvex::test::limitAddressSpace(64 * 1024);
            s.appendLine(std::string(100, 'y'));  // needs a new block, and with it a new spare
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(12), "");
}
#endif
