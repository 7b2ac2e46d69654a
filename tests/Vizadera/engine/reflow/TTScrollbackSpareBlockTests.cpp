// Scrollback blocks made ahead on the background queue. These tests also run under
// ThreadSanitizer (`make tsan`).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Vizadera/engine/TTScrollbackSpareBlock.h"
#include "Vizadera/engine/TTScrollbackTextStorage.h"
#include "tests/Vizadera/engine/TestScreen.h"

namespace {

// A few blocks per request, each empty, with at least the room asked for, and taken once; a
// request while blocks are being made adds none. A spare that goes away while its blocks are
// made leaves them to the queue's function (the sanitizer runs check that nothing leaks or races).
TEST(TTScrollbackSpareBlock, MakesAFewEmptyBlocksAheadWithTheRoomAskedFor) {
    TTScrollbackSpareBlock spare;
    EXPECT_EQ(spare.take(), nullptr);
    spare.prepare(80, 1000, 5000);
    spare.prepare(80, 1, 1);
    {
        TTScrollbackSpareBlock gone;
        gone.prepare(60, 10, 10);
    }
    std::vector<std::unique_ptr<TTMultiLineBuffer>> blocks;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (blocks.size() < TTScrollbackSpareBlock::kBlocksPerRequest &&
           std::chrono::steady_clock::now() < deadline) {
        if (auto block = spare.take()) {
            blocks.push_back(std::move(block));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_EQ(blocks.size(), TTScrollbackSpareBlock::kBlocksPerRequest);
    for (const auto& block : blocks) {
        EXPECT_EQ(block->length(), 0u);
        EXPECT_EQ(block->entryCount(), 0u);
        EXPECT_EQ(block->runs()->count, 0u);
        EXPECT_GE(block->lineOffsets()->capacity, 1000u);
        EXPECT_GE(block->runs()->capacity, 5000u);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(spare.take(), nullptr);
}

// A history that grows block after block, with time between blocks so that each next block comes
// made ahead: every line and run reads back as appended, through blocks of changing run counts.
TEST(TTScrollbackSpareBlock, AHistoryGrownFromBlocksMadeAheadReadsBackExactly) {
    TestScreen screen;
    std::unique_ptr<TTScrollbackTextStorage> storage = TTScrollbackTextStorage::create(&screen);
    struct Line {
        std::string text;
        std::vector<uint64_t> runs;  // lengths; colours alternate
    };
    std::vector<Line> lines;
    uint64_t blocks = storage->bufferCount();
    for (uint64_t i = 0; storage->bufferCount() < 12; ++i) {
        // Runs per row rise and fall from block to block.
        const uint64_t words = 1 + (i / 700) % 3 * 10;
        Line line;
        for (uint64_t w = 0; w < words; ++w) {
            const std::string word = std::to_string(i) + "-" + std::to_string(w) + " ";
            TTVT100Attributes colour;
            colour.ansiForegroundColor = 1 + w % 2;
            storage->appendUTF8Characters(reinterpret_cast<const uint8_t*>(word.data()), word.size(), colour,
                                          w == 0);
            line.text += word;
            line.runs.push_back(word.size());
        }
        const uint8_t lf = '\n';
        storage->appendUTF8Characters(&lf, 1, {}, false);
        line.text += "\n";
        line.runs.push_back(1);
        lines.push_back(std::move(line));
        if (storage->bufferCount() != blocks) {
            blocks = storage->bufferCount();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    storage->checkInvariants();
    ASSERT_EQ(storage->lineCount(), lines.size());
    for (uint64_t i = 0; i < lines.size(); ++i) {
        TTBufferPtr chars(TTBufferCreate(1));
        TTBufferPtr runs(TTBufferCreate(sizeof(TTAttributeRun)));
        storage->getLine(i, chars.get(), runs.get());
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(chars->bytes), chars->count), lines[i].text) << i;
        const auto* run = TTBufferElements<TTAttributeRun>(runs.get());
        std::vector<uint64_t> lengths;
        for (uint64_t r = 0; r < runs->count; ++r) lengths.push_back(run[r].length);
        ASSERT_EQ(lengths, lines[i].runs) << i;
    }
}

}  // namespace
