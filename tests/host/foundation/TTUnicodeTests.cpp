#include <gtest/gtest.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/foundation/TTUnicode.h"

namespace {

constexpr auto Narrow = TTAmbiguousWidth::Narrow;
constexpr auto Wide = TTAmbiguousWidth::Wide;

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Splits text into (cell text, width) pairs, by UTF-8 and by UTF-16, and checks both agree.
std::vector<std::pair<std::string, int>> cells(const std::string& text) {
    std::vector<std::pair<std::string, int>> result;
    for (uint64_t offset = 0; offset < text.size();) {
        TTTextCell cell = TTUnicodeNextCellUTF8(bytesOf(text), text.size(), offset, Narrow);
        EXPECT_GT(cell.end, offset);
        result.emplace_back(text.substr(offset, cell.end - offset), cell.width);
        offset = cell.end;
    }
    std::u16string utf16 = TTUnicodeUTF16FromUTF8(text);
    std::vector<std::pair<std::string, int>> viaUTF16;
    for (uint64_t offset = 0; offset < utf16.size();) {
        TTTextCell cell = TTUnicodeNextCellUTF16(utf16.data(), utf16.size(), offset, Narrow);
        viaUTF16.emplace_back(TTUnicodeUTF8FromUTF16(utf16.substr(offset, cell.end - offset)), cell.width);
        offset = cell.end;
    }
    EXPECT_EQ(result, viaUTF16) << "UTF-8 and UTF-16 cells differ";
    return result;
}

}  // namespace

TEST(TTUnicode, CharacterWidths) {
    struct Case {
        char32_t c;
        int narrow;
        int wide;
    };
    const Case cases[] = {
        {U'a', 1, 1},    {0x00A7, 1, 2},                    // ambiguous follows the switch
        {0x0301, 0, 0},  {0xFE0F, 0, 0},                    // non-spacing marks
        {0x1160, 0, 0},  {0x11FF, 0, 0},  {0x1100, 2, 2},   // Hangul medial/final 0, initial wide
        {0x4E00, 2, 2},  {0xFF21, 2, 2},  {0x1F600, 2, 2},  // wide and fullwidth
        {0xFF61, 1, 1},  {0x05D0, 1, 1},  {0x00E9, 1, 2},   // halfwidth, neutral, ambiguous
        {0x0007, 1, 1},  {0x200D, 1, 1},  {0x200B, 1, 1},   // controls and format characters
        {0x20DD, 1, 1},  {0x0903, 1, 1},                    // enclosing and spacing marks
        {0x1F1E6, 1, 1},                                    // regional indicator
        {0xF87F, 0, 0},                                     // variant tag joins its character
        {0x20000, 2, 2}, {0xE0100, 0, 0}, {0xE0001, 1, 1},  // planes 2 and 14
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TTUnicodeCharacterWidth(c.c, Narrow), c.narrow) << std::hex << uint32_t(c.c);
        EXPECT_EQ(TTUnicodeCharacterWidth(c.c, Wide), c.wide) << std::hex << uint32_t(c.c);
    }
}

// A block answers a width only when each of its 64 code points has it, under both switches, and
// the blocks of ideographs and Hangul syllables do answer.
TEST(TTUnicode, BlockWidthsHoldForEveryCodePointOfTheirBlock) {
    constexpr unsigned blockSize = 1u << TTUnicodeWidthTable::blockBits;
    // The width of the block (code point >> blockBits), or -1 where it answers none.
    auto blockWidth = [](unsigned block, TTAmbiguousWidth ambiguous) {
        const uint8_t entry = TTUnicodeBlockEntry(TTUnicodeBlockKey(block * blockSize), ambiguous);
        return entry & 0x80 ? entry & 3 : -1;
    };
    for (char32_t c = 0; c < 0x10000; c += 1) TTUnicodeCharacterWidth(c, Narrow);  // fills every page
    for (unsigned block = 0; block < (0x10000 >> TTUnicodeWidthTable::blockBits); ++block) {
        for (TTAmbiguousWidth ambiguous : {Narrow, Wide}) {
            const int width = blockWidth(block, ambiguous);
            if (width < 0) continue;
            for (char32_t c = block * blockSize; c < (block + 1) * blockSize; ++c)
                ASSERT_EQ(TTUnicodeCharacterWidthSlow(c, ambiguous), width) << std::hex << uint32_t(c);
        }
    }
    for (char32_t c : {0x4E00, 0x9FC0, 0xAC00, 0xC000}) {
        EXPECT_EQ(blockWidth(c >> TTUnicodeWidthTable::blockBits, Narrow), 2) << std::hex << uint32_t(c);
        EXPECT_EQ(blockWidth(c >> TTUnicodeWidthTable::blockBits, Wide), 2) << std::hex << uint32_t(c);
    }
    // Hangul initials (wide) and medial vowels (zero) share one block; below U+0800 and among
    // the surrogates no block answers (an ill-formed form must find no width).
    for (char32_t c : {0x1140, 0x0000, 0x0300, 0x07C0, 0xD800, 0xDFC0})
        EXPECT_EQ(blockWidth(c >> TTUnicodeWidthTable::blockBits, Narrow), -1) << std::hex << uint32_t(c);
}

TEST(TTUnicode, LenientUTF8ToUTF16) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"a\xFF"
         "b",
         u"a\uFFFDb"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},      // surrogate pair
        {"x\xE2\x82", u"x\uFFFD"},                // truncated at the end: one U+FFFD
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
        {"\xE2\x82z", u"\uFFFDz"},                // truncated mid-text
        {"", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(TTUnicodeUTF16FromUTF8(c.utf8), c.utf16) << c.utf8;

    // The capacity bounds the output and never splits a surrogate pair.
    std::string emoji = "a\xF0\x9F\x98\x80";
    char16_t out[2] = {0, 0};
    EXPECT_EQ(TTUnicodeConvertUTF8ToUTF16(bytesOf(emoji), emoji.size(), out, 2), 1u);
}

TEST(TTUnicode, SteppingNeverPassesTheEnd) {
    std::string text = "\xE4\xB8";  // a 3-byte lead cut short
    uint64_t offset = 0;
    EXPECT_EQ(TTUnicodeNextUTF8(bytesOf(text), text.size(), offset), TTUnicodeReplacementCharacter);
    EXPECT_EQ(offset, 2u);
    std::string han = "\xE4\xB8\x80!";
    offset = 0;
    EXPECT_EQ(TTUnicodeNextUTF8(bytesOf(han), han.size(), offset), U'\u4E00');
    EXPECT_EQ(offset, 3u);
}

TEST(TTUnicode, NFC) {
    std::u16string decomposed = u"e\u0301";
    EXPECT_FALSE(TTUnicodeIsNFC(decomposed.data(), decomposed.size()));
    uint64_t needed = TTUnicodeNormalizeNFC(decomposed.data(), decomposed.size(), nullptr, 0);
    ASSERT_EQ(needed, 1u);
    std::u16string composed(needed, u'\0');
    EXPECT_EQ(TTUnicodeNormalizeNFC(decomposed.data(), decomposed.size(), composed.data(), composed.size()),
              1u);
    EXPECT_EQ(composed, u"\u00E9");
    EXPECT_TRUE(TTUnicodeIsNFC(composed.data(), composed.size()));

    // A lone mark is "maybe" for the quick check; the full check settles it.
    std::u16string mark = u"\u0301";
    EXPECT_TRUE(TTUnicodeIsNFC(mark.data(), mark.size()));
    std::u16string jamo = u"\u1100\u1161";
    EXPECT_FALSE(TTUnicodeIsNFC(jamo.data(), jamo.size()));
}

TEST(TTUnicode, CellRule) {
    using Cells = std::vector<std::pair<std::string, int>>;
    // Non-spacing marks stay with their base.
    EXPECT_EQ(cells("e\xCC\x81x"), (Cells{{"e\xCC\x81", 1}, {"x", 1}}));
    EXPECT_EQ(cells("\xE4\xB8\x80\xEF\xB8\x8F"), (Cells{{"\xE4\xB8\x80\xEF\xB8\x8F", 2}}));
    // A surrogate-pair base with a mark is one cell.
    EXPECT_EQ(cells("\xF0\x9F\x98\x80\xCC\x81"), (Cells{{"\xF0\x9F\x98\x80\xCC\x81", 2}}));
    // Enclosing marks, joiners and regional indicators are cells of their own.
    EXPECT_EQ(cells("a\xE2\x83\x9D"), (Cells{{"a", 1}, {"\xE2\x83\x9D", 1}}));
    EXPECT_EQ(cells("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"),
              (Cells{{"\xF0\x9F\x91\xA8", 2}, {"\xE2\x80\x8D", 1}, {"\xF0\x9F\x91\xA9", 2}}));
    EXPECT_EQ(cells("\xF0\x9F\x87\xA6\xF0\x9F\x87\xA7"),
              (Cells{{"\xF0\x9F\x87\xA6", 1}, {"\xF0\x9F\x87\xA7", 1}}));
    // Zero-width code points with no base form one cell of width 0 ahead of column 0.
    EXPECT_EQ(cells("\xCC\x81\xCC\x82"
                    "ab"),
              (Cells{{"\xCC\x81\xCC\x82", 0}, {"a", 1}, {"b", 1}}));
    // Hangul jamo: the initial takes both columns, the medial and final join it.
    EXPECT_EQ(cells("\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8"),
              (Cells{{"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", 2}}));
}

// The stepping conversion agrees with ICU's own lenient conversion on any bytes.
TEST(TTUnicode, ConversionMatchesICUOnRandomBytes) {
    std::mt19937 random(3);
    const uint8_t interesting[] = {0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xE1,
                                   0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0xA0, 0x9F, 0x8F, 0x90};
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        uint64_t length = random() % 24;
        for (uint64_t i = 0; i < length; ++i) {
            bytes += static_cast<char>(random() % 2 ? interesting[random() % std::size(interesting)]
                                                    : random() % 256);
        }
        std::u16string expected(bytes.size() + 1, u'\0');
        int32_t produced = 0;
        UErrorCode error = U_ZERO_ERROR;
        u_strFromUTF8WithSub(reinterpret_cast<UChar*>(expected.data()), static_cast<int32_t>(expected.size()),
                             &produced, bytes.data(), static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr,
                             &error);
        ASSERT_TRUE(U_SUCCESS(error));
        expected.resize(static_cast<size_t>(produced));
        ASSERT_EQ(TTUnicodeUTF16FromUTF8(bytes), expected) << "round " << round;
    }
}

// Decoding one code point agrees with ICU for every lead and second byte, with trail bytes just
// inside and outside the continuation range, including sequences cut short by the length.
TEST(TTUnicode, NextUTF8MatchesICUAtEveryByteBoundary) {
    const uint8_t trails[] = {0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0};
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned second = 0; second <= 0xFF; ++second) {
            for (uint8_t third : trails) {
                for (uint8_t fourth : trails) {
                    const uint8_t bytes[] = {static_cast<uint8_t>(lead), static_cast<uint8_t>(second), third,
                                             fourth};
                    for (uint64_t length = 1; length <= 4; ++length) {
                        uint64_t offset = 0;
                        char32_t ours = TTUnicodeNextUTF8(bytes, length, offset);
                        int32_t icuOffset = 0;
                        UChar32 icu;
                        U8_NEXT_OR_FFFD(bytes, icuOffset, static_cast<int32_t>(length), icu);
                        ASSERT_EQ(ours, static_cast<char32_t>(icu))
                            << std::hex << lead << " " << second << " " << unsigned(third) << " " << length;
                        ASSERT_EQ(offset, static_cast<uint64_t>(icuOffset));
                    }
                }
            }
        }
    }
}

// The plain prefix stops at the first byte outside 0x20..0x7E, wherever it lies in a word.
TEST(TTUnicode, PrintableASCIIPrefix) {
    EXPECT_EQ(TTUnicodePrintableASCIIPrefixLength(nullptr, 0), 0u);
    for (uint8_t stop : {0x00, 0x1F, 0x7F, 0x80, 0xFF}) {
        for (uint64_t length = 1; length <= 20; ++length) {
            std::string text(length, ' ');
            text[length - 1] = '~';
            EXPECT_EQ(TTUnicodePrintableASCIIPrefixLength(bytesOf(text), length), length);
            for (uint64_t at = 0; at < length; ++at) {
                std::string bad = text;
                bad[at] = static_cast<char>(stop);
                EXPECT_EQ(TTUnicodePrintableASCIIPrefixLength(bytesOf(bad), length), at)
                    << int(stop) << " at " << at << " of " << length;
            }
        }
    }
}
