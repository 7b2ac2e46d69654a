#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TestScreen.h"
#include "Vizadera/engine/TTActiveTextStorage.h"
#include "Vizadera/engine/TTScrollbackTextStorage.h"

namespace {

const char* kHan = "\xE4\xB8\x80";  // 2 columns

struct Active {
    TestScreen screen;
    std::unique_ptr<TTScrollbackTextStorage> scrollback;
    std::unique_ptr<TTActiveTextStorage> storage;

    Active(uint64_t columns, uint64_t rows) : screen(columns) {
        scrollback = TTScrollbackTextStorage::create(&screen);
        screen.scrollback = scrollback.get();
        storage = TTActiveTextStorage::create(&screen, columns, rows);
    }
    TTDisplayPosition write(const std::string& text, uint64_t row, uint64_t column,
                            TTVT100Attributes a = {}) {
        return storage->overwriteUTF8Characters(reinterpret_cast<const uint8_t*>(text.data()), text.size(), a,
                                                {row, column});
    }
    TTDisplayPosition insert(const std::string& text, uint64_t row, uint64_t column) {
        return storage->insertUTF8Characters(reinterpret_cast<const uint8_t*>(text.data()), text.size(), {},
                                             {row, column});
    }
    std::string row(uint64_t r) const {
        TTBufferPtr chars(TTBufferCreate(1));
        storage->getLine(r, chars.get(), nullptr);
        return std::string(reinterpret_cast<const char*>(chars->bytes), chars->count);
    }
    std::string scrollbackLine(uint64_t n) {
        TTBufferPtr chars(TTBufferCreate(1));
        scrollback->getLine(n, chars.get(), nullptr);
        return std::string(reinterpret_cast<const char*>(chars->bytes), chars->count);
    }
    // Rows 0..n-1 as "text|text|...", without their LFs, for compact expectations.
    std::string rows() const {
        std::string result;
        for (uint64_t r = 0; r < storage->rowCount(); ++r) {
            std::string text = row(r);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            result += (r ? "|" : "") + text;
        }
        return result;
    }
    std::vector<uint64_t> flags() const {
        return std::vector<uint64_t>(storage->wrappedIndices().begin(), storage->wrappedIndices().end());
    }
};

std::string letters(uint64_t n) {
    std::string text;
    for (uint64_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

}  // namespace

TEST(TTActiveTextStorage, CreationNeedsAScreenAndSize) {
    TestScreen screen;
    EXPECT_EQ(TTActiveTextStorage::create(nullptr, 80, 24), nullptr);
    EXPECT_EQ(TTActiveTextStorage::create(&screen, 0, 24), nullptr);
    EXPECT_EQ(TTActiveTextStorage::create(&screen, 80, 0), nullptr);
    auto storage = TTActiveTextStorage::create(&screen, 80, 24);
    EXPECT_EQ(storage->rowCount(), 24u);
    EXPECT_TRUE(storage->isWrappingEnabled());
}

TEST(TTActiveTextStorage, WritingWrapsOntoAContinuationRow) {
    Active a(80, 5);
    std::string text = letters(100);
    EXPECT_EQ(a.write(text, 1, 0), (TTDisplayPosition{2, 20}));
    EXPECT_EQ(a.row(1), text.substr(0, 80));  // no LF: row 2 continues it
    EXPECT_EQ(a.row(2), text.substr(80) + "\n");
    EXPECT_EQ(a.flags(), (std::vector<uint64_t>{2}));
    EXPECT_EQ(a.screen.dirtyRows, (std::set<uint64_t>{2}));

    a.storage->setWrappingEnabled(false);
    EXPECT_EQ(a.write(text, 3, 0), (TTDisplayPosition{3, 80}));
    EXPECT_EQ(a.row(3), text.substr(0, 80) + "\n");
    EXPECT_EQ(a.row(4), "\n");

    // Outside the area nothing happens and the position comes back.
    EXPECT_EQ(a.write("x", 5, 0), (TTDisplayPosition{5, 0}));
    EXPECT_EQ(a.write("x", 0, 80), (TTDisplayPosition{0, 80}));
    EXPECT_EQ(a.write("", 0, 0), (TTDisplayPosition{0, 0}));
}

TEST(TTActiveTextStorage, WideCharactersWrapWhole) {
    Active a(5, 3);
    EXPECT_EQ(a.write(std::string("abcd") + kHan, 0, 0), (TTDisplayPosition{1, 2}));
    EXPECT_EQ(a.row(0), "abcd");
    EXPECT_EQ(a.row(1), std::string(kHan) + "\n");

    // On a 1-column area a wide character fits nowhere: it is dropped instead of wrapping forever.
    Active narrow(1, 3);
    EXPECT_EQ(narrow.write(std::string(kHan) + "x" + kHan, 0, 0), (TTDisplayPosition{1, 0}));
    EXPECT_EQ(narrow.rows(), "x||");
}

TEST(TTActiveTextStorage, WrappingAtTheBottomOfTheScrollRegion) {
    // Region from row 0 on the main screen: the top row goes to the scrollback.
    Active main(10, 4);
    main.screen.range = {0, 4};
    for (uint64_t r = 0; r < 4; ++r) main.write(std::string(1, 'A' + r), r, 0);
    main.write(letters(15), 3, 0);
    EXPECT_EQ(main.rows(), "B|C|abcdefghij|klmno");
    EXPECT_EQ(main.scrollback->lineCount(), 1u);
    EXPECT_EQ(main.scrollbackLine(0), "A\n");
    EXPECT_EQ(main.flags(), (std::vector<uint64_t>{3}));

    // Region from row 2: its top row is discarded and nothing reaches the scrollback.
    Active region(10, 5);
    region.screen.range = {2, 2};
    for (uint64_t r = 0; r < 5; ++r) region.write(std::string(1, 'A' + r), r, 0);
    region.write(letters(15), 3, 0);
    EXPECT_EQ(region.rows(), "A|B|abcdefghij|klmno|E");
    EXPECT_EQ(region.scrollback->lineCount(), 0u);

    // On the last row with the region ending higher up, the rest goes over the same row.
    Active below(10, 5);
    below.screen.range = {0, 3};
    EXPECT_EQ(below.write(letters(15), 4, 0), (TTDisplayPosition{4, 5}));
    EXPECT_EQ(below.row(4), "klmnofghij\n");
}

TEST(TTActiveTextStorage, InsertPushesCellsPastTheMarginOut) {
    Active a(80, 2);
    a.write(letters(80), 0, 0);
    EXPECT_EQ(a.insert(kHan, 0, 0), (TTDisplayPosition{0, 2}));
    EXPECT_EQ(a.row(0), kHan + letters(78) + "\n");
    EXPECT_EQ(a.storage->attributedStringForLine(0)->width(), 80u);
}

TEST(TTActiveTextStorage, LinesEndInLFUnlessTheNextRowContinues) {
    Active a(4, 3);
    a.storage->setWrappedFlag(true, 1);
    a.storage->setWrappedFlag(true, 7);  // past the end: ignored
    a.storage->attributedStringForLine(2)->setAnsiBackgroundColor(6);
    TTBufferPtr chars(TTBufferCreate(1));
    TTBufferPtr runs(TTBufferCreate(sizeof(TTAttributeRun)));
    a.storage->getLine(0, chars.get(), runs.get());
    EXPECT_EQ(chars->count, 0u);
    a.storage->getLine(2, chars.get(), runs.get());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(chars->bytes), chars->count), "\n");
    ASSERT_EQ(runs->count, 1u);
    EXPECT_EQ(TTBufferElements<TTAttributeRun>(runs.get())[0].attributes.ansiBackgroundColor, 6u);
    a.storage->getLine(3, chars.get(), runs.get());
    EXPECT_EQ(chars->count, 1u);
}

TEST(TTActiveTextStorage, RowCountChangesAtTheTop) {
    Active a(10, 24);
    a.write("bottom", 23, 0);
    a.storage->setWrappedFlag(true, 23);
    a.storage->setRowCount(30);
    EXPECT_EQ(a.row(29), "bottom\n");
    EXPECT_EQ(a.flags(), (std::vector<uint64_t>{29}));
    a.storage->setWrappedFlag(true, 3);
    a.storage->setRowCount(24);
    EXPECT_EQ(a.row(23), "bottom\n");
    EXPECT_EQ(a.flags(), (std::vector<uint64_t>{23}));  // the flag of a removed row drops
}

TEST(TTActiveTextStorage, Deleting) {
    Active a(80, 3);
    a.write(letters(100), 0, 0);
    a.storage->deleteAndReverseWrapUTF8Characters(10, {0, 75});
    EXPECT_EQ(a.row(0), letters(75));  // nothing is pulled back from the next row
    EXPECT_EQ(a.row(1), letters(100).substr(85) + "\n");

    a.write("xyz", 2, 0);
    a.storage->deleteUTF8Characters(1, {2, 1}, 4);
    EXPECT_EQ(a.row(2), "xz\n");
    EXPECT_EQ(a.storage->attributedStringForLine(2)->ansiBackgroundColor(), 4u);

    a.storage->setWrappedFlag(true, 2);
    a.storage->deleteCharactersInLineRange({1, 5}, 3);
    EXPECT_EQ(a.rows(), letters(75) + "||");
    EXPECT_TRUE(a.flags().empty());
    EXPECT_EQ(a.storage->attributedStringForLine(2)->ansiBackgroundColor(), 3u);
}

// Flags of rows that stay in the range move with them, emptied rows have none, rows outside keep
// theirs, for any amount.
TEST(TTActiveTextStorage, ScrollingMovesContinuationFlagsWithTheirRows) {
    struct Case {
        TTRange range;
        TTShiftDirection direction;
        uint64_t amount;
        std::vector<uint64_t> before;
        std::vector<uint64_t> after;
        std::string rows;
    };
    const Case cases[] = {
        {{0, 5}, TTShiftDirection::Down, 2, {2}, {4}, "||A|B|C|F|G|H"},
        {{1, 5}, TTShiftDirection::Up, 2, {0, 2, 3, 4, 6}, {0, 1, 2, 6}, "A|D|E|F|||G|H"},
        {{2, 4}, TTShiftDirection::Down, 3, {1, 2, 3, 5, 7}, {1, 5, 7}, "A|B||||C|G|H"},
        {{3, 9}, TTShiftDirection::Up, 1, {4, 7}, {3, 6}, "A|B|C|E|F|G|H|"},
        {{3, 2}, TTShiftDirection::Up, 5, {3, 4, 5}, {5}, "A|B|C|||F|G|H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.description() + (c.direction == TTShiftDirection::Up ? " up " : " down ") +
                     std::to_string(c.amount));
        Active a(10, 8);
        a.screen.alternate = true;  // no scrollback: rows inside the range are discarded
        for (uint64_t r = 0; r < 8; ++r) a.write(std::string(1, 'A' + r), r, 0);
        for (uint64_t r : c.before) a.storage->setWrappedFlag(true, r);
        a.storage->shiftLineRange(c.range, c.direction, c.amount, 5);
        EXPECT_EQ(a.flags(), c.after);
        EXPECT_EQ(a.rows(), c.rows);
        EXPECT_EQ(a.scrollback->lineCount(), 0u);
    }
}

TEST(TTActiveTextStorage, ScrollingIntoTheScrollback) {
    Active a(10, 6);
    for (uint64_t r = 0; r < 6; ++r) a.write(std::string(1, 'A' + r), r, 0);
    a.storage->setWrappedFlag(true, 1);  // B continues A
    a.storage->setWrappedFlag(true, 3);  // D continues C: C leaves, D keeps the flag
    a.storage->setWrappedFlag(true, 5);
    a.storage->attributedStringForLine(0)->setMark(1);
    a.storage->shiftLineRange({0, 6}, TTShiftDirection::Up, 3, 2);
    EXPECT_EQ(a.rows(), "D|E|F|||");
    EXPECT_EQ(a.scrollback->lineCount(), 3u);
    EXPECT_EQ(a.scrollbackLine(0), "A");  // continued by B: no LF
    EXPECT_EQ(a.scrollbackLine(1), "B\n");
    EXPECT_EQ(a.scrollbackLine(2), "C");
    EXPECT_EQ(a.scrollback->markForLine(0), 1u);
    EXPECT_EQ(a.flags(), (std::vector<uint64_t>{0, 2}));
    EXPECT_EQ(a.storage->attributedStringForLine(5)->ansiBackgroundColor(), 2u);
    ASSERT_EQ(a.screen.dirtyRanges.size(), 1u);
    EXPECT_EQ(a.screen.dirtyRanges[0], (TTRange{3, 6}));
    EXPECT_TRUE(a.screen.blitSafe);

    // A range that ends above the bottom redraws everything from the scrollback's end.
    a.storage->shiftLineRange({0, 4}, TTShiftDirection::Up, 1, 0);
    EXPECT_EQ(a.screen.dirtyRanges.back(), (TTRange{4, 6}));
    EXPECT_FALSE(a.screen.blitSafe);
    EXPECT_EQ(a.rows(), "E|F||||");
    EXPECT_EQ(a.scrollbackLine(3), "D\n");
}

TEST(TTActiveTextStorage, MovingEverythingToTheScrollback) {
    Active a(10, 3);
    a.write(letters(15), 0, 0);
    a.write("last", 2, 0);
    a.storage->moveToStorageManager(a.scrollback.get());
    EXPECT_EQ(a.scrollback->lineCount(), 3u);
    EXPECT_EQ(a.scrollbackLine(0), letters(10));
    EXPECT_EQ(a.scrollbackLine(1), "klmno\n");
    EXPECT_EQ(a.scrollbackLine(2), "last\n");  // the last row always gets its newline
    EXPECT_EQ(a.rows(), "||");
    EXPECT_TRUE(a.flags().empty());
}

TEST(TTActiveTextStorage, Widths) {
    Active a(80, 1);
    std::string text = std::string("ab") + kHan + "e\xCC\x81" + "c";
    auto bytes = reinterpret_cast<const uint8_t*>(text.data());
    EXPECT_EQ(a.storage->widthOfString(bytes, text.size()), 6u);
    EXPECT_EQ(a.storage->truncateLength(text.size(), bytes, 3), 2u);  // the wide character does not fit
    EXPECT_EQ(a.storage->truncateLength(text.size(), bytes, 5), 8u);  // the mark comes with its base
    EXPECT_EQ(a.storage->truncateLength(text.size(), bytes, 80), text.size());
    uint64_t width = 0;
    EXPECT_EQ(a.storage->truncateLength(text.size(), bytes, 4, &width), 5u);
    EXPECT_EQ(width, 4u);
    // A plain stretch that ends exactly at the last column keeps the mark on its last letter.
    std::string marked = "abe\xCC\x81x";
    auto markedBytes = reinterpret_cast<const uint8_t*>(marked.data());
    EXPECT_EQ(a.storage->truncateLength(marked.size(), markedBytes, 3, &width), 5u);
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(a.storage->truncateLength(marked.size(), markedBytes, 2, &width), 2u);
    EXPECT_EQ(width, 2u);
    // Marks with no base take no column, even when none is left; a wide character that just fits
    // keeps its mark.
    std::string leading = std::string("\xCC\x81\xCC\x82") + kHan + "\xCC\x81" + "a";
    auto leadingBytes = reinterpret_cast<const uint8_t*>(leading.data());
    EXPECT_EQ(a.storage->truncateLength(leading.size(), leadingBytes, 0, &width), 4u);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(a.storage->truncateLength(leading.size(), leadingBytes, 2, &width), 9u);
    EXPECT_EQ(width, 2u);
}

// Whatever the decoder asks, in range or not, rows stay consistent and nothing throws.
TEST(TTActiveTextStorage, RandomOperationsKeepEveryRowConsistent) {
    const std::string pieces[] = {
        "a", "hello world", kHan, "e\xCC\x81", "\xCC\x81", std::string(30, 'z'), "\xF0\x9F\x98\x80"};
    std::mt19937 random(5);
    Active a(12, 6);
    auto any = [&random](uint64_t bound) {
        return random() % 8 == 0 ? bound + random() % 3 : random() % bound;
    };
    for (int step = 0; step < 4000; ++step) {
        a.screen.range = {random() % 6, random() % 7};
        a.screen.alternate = random() % 4 == 0;
        a.storage->setWrappingEnabled(random() % 5 != 0);
        const std::string& text = pieces[random() % std::size(pieces)];
        TTDisplayPosition at{any(a.storage->rowCount()), any(12)};
        TTVT100Attributes attributes;
        attributes.ansiForegroundColor = random() % 3;
        switch (random() % 8) {
            case 0:
            case 1:
                a.write(text, at.line, at.column, attributes);
                break;
            case 2:
                a.insert(text, at.line, at.column);
                break;
            case 3:
                a.storage->deleteUTF8Characters(random() % 14, at, random() % 2);
                break;
            case 4:
                a.storage->deleteAndReverseWrapUTF8Characters(random() % 30, at);
                break;
            case 5:
                a.storage->shiftLineRange({any(6), any(7)},
                                          random() % 2 ? TTShiftDirection::Up : TTShiftDirection::Down,
                                          random() % 8, 1);
                break;
            case 6:
                a.storage->deleteCharactersInLineRange({any(6), any(7)}, 2);
                break;
            default:
                if (random() % 10 == 0) a.storage->setRowCount(1 + random() % 8);
        }
        for (uint64_t r = 0; r < a.storage->rowCount(); ++r) {
            TTAttributedString* row = a.storage->attributedStringForLine(r);
            row->validate();
            ASSERT_LE(row->width(), 12u) << "step " << step << " row " << r << ": " << row->description();
        }
        for (uint64_t r : a.storage->wrappedIndices()) ASSERT_LT(r, a.storage->rowCount());
        if (step % 100 == 0) a.scrollback->checkInvariants();
    }
    EXPECT_GT(a.scrollback->lineCount(), 20u) << a.scrollback->lineCount();
}

// Rows keep their order through long runs of scrolls of every shape (the whole area, regions
// that take most or few of the rows, by one row or more, both ways), and the rows that leave the
// top of the main screen reach the scrollback in order: against a plain list of the rows.
TEST(TTActiveTextStorage, LongRunsOfScrollsKeepTheRowsInOrder) {
    std::mt19937 random(11);
    const uint64_t rows = 9;
    Active a(10, rows);
    std::vector<std::string> model(rows);
    std::vector<std::string> scrollback;
    uint64_t label = 0;
    // Every emptied row gets a new label, so that a row out of place shows.
    auto relabel = [&] {
        for (uint64_t r = 0; r < rows; ++r) {
            if (!model[r].empty()) continue;
            model[r] = std::to_string(label++);
            a.write(model[r], r, 0);
        }
    };
    relabel();
    for (int step = 0; step < 3000; ++step) {
        uint64_t start = 0;
        uint64_t length = rows;
        switch (random() % 4) {
            case 0:  // the whole area
                break;
            case 1:  // a region that takes most of the rows
                start = random() % 2;
                length = rows - start - random() % 2;
                break;
            default:
                start = random() % rows;
                length = 1 + random() % (rows - start);
        }
        const uint64_t amount = random() % 3 == 0 ? 1 + random() % 4 : 1;
        const bool up = random() % 5 != 0;
        a.screen.alternate = random() % 3 == 0;
        const uint64_t k = std::min(amount, length);
        auto first = model.begin() + static_cast<std::ptrdiff_t>(start);
        auto last = first + static_cast<std::ptrdiff_t>(length);
        if (up) {
            if (start == 0 && !a.screen.alternate)
                for (auto it = first; it != first + static_cast<std::ptrdiff_t>(k); ++it)
                    scrollback.push_back(*it);
            std::rotate(first, first + static_cast<std::ptrdiff_t>(k), last);
            std::fill(last - static_cast<std::ptrdiff_t>(k), last, std::string());
        } else {
            std::rotate(first, last - static_cast<std::ptrdiff_t>(k), last);
            std::fill(first, first + static_cast<std::ptrdiff_t>(k), std::string());
        }
        a.storage->shiftLineRange({start, length}, up ? TTShiftDirection::Up : TTShiftDirection::Down, amount,
                                  0);
        relabel();
        std::string expected;
        for (uint64_t r = 0; r < rows; ++r) expected += (r ? "|" : "") + model[r];
        ASSERT_EQ(a.rows(), expected) << "step " << step;
    }
    ASSERT_EQ(a.scrollback->lineCount(), scrollback.size());
    EXPECT_GT(scrollback.size(), 500u);
    for (uint64_t n = 0; n < scrollback.size(); ++n) ASSERT_EQ(a.scrollbackLine(n), scrollback[n] + "\n");
}
