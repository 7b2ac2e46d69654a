#pragma once
// Unicode helpers on ICU: UTF-8 stepping, lenient UTF-8 to UTF-16 conversion, NFC, the display
// width of a code point and the text cell, the one unit in which columns and text offsets meet.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <mutex>
#include <string>
#include <string_view>

// Ill-formed input decodes to this, one per maximal ill-formed subsequence.
inline constexpr char32_t TTUnicodeReplacementCharacter = 0xFFFD;

// --- UTF-8 stepping ---------------------------------------------------------------------------

// Decodes the code point at bytes[offset] (offset < length) and moves offset past it. Ill-formed
// input yields U+FFFD and moves past the maximal ill-formed subsequence, never past length.
char32_t TTUnicodeNextUTF8Slow(const uint8_t* bytes, uint64_t length, uint64_t& offset);

// E1..EC and EE..EF: leads of three-byte sequences that restrict no continuation byte (E0 and ED
// restrict the second).
inline bool TTUnicodeIsCommonThreeByteLead(uint8_t lead) {
    return static_cast<uint8_t>(lead - 0xE1) <= 0xEF - 0xE1 && lead != 0xED;
}

inline char32_t TTUnicodeNextUTF8(const uint8_t* bytes, uint64_t length, uint64_t& offset) {
    uint8_t lead = bytes[offset];
    if (lead < 0x80) {
        ++offset;
        return lead;
    }
    // Three-byte sequences whose second byte may be any continuation byte: most CJK text.
    if (TTUnicodeIsCommonThreeByteLead(lead) && length - offset >= 3 && (bytes[offset + 1] & 0xC0) == 0x80 &&
        (bytes[offset + 2] & 0xC0) == 0x80) {
        char32_t c = (char32_t{lead & 0x0Fu} << 12) | (char32_t{bytes[offset + 1] & 0x3Fu} << 6) |
                     (bytes[offset + 2] & 0x3Fu);
        offset += 3;
        return c;
    }
    return TTUnicodeNextUTF8Slow(bytes, length, offset);
}

// The number of leading bytes that are printable ASCII (0x20..0x7E), sixteen at a time where
// the vector unit allows, else eight.
inline uint64_t TTUnicodePrintableASCIIPrefixLength(const uint8_t* bytes, uint64_t length) {
    uint64_t n = 0;
#if defined(__SSE2__)
    // As signed bytes, printable ASCII is exactly what lies above 0x1F and is not 0x7F.
    const __m128i space = _mm_set1_epi8(0x1F);
    const __m128i del = _mm_set1_epi8(0x7F);
    for (; n + 16 <= length; n += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n));
        __m128i printable = _mm_andnot_si128(_mm_cmpeq_epi8(v, del), _mm_cmpgt_epi8(v, space));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(printable));
        if (mask != 0xFFFF) return n + static_cast<uint64_t>(__builtin_ctz(~mask));
    }
#endif
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    for (; n + 8 <= length; n += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + n, 8);
        // A byte below 0x20, or one above 0x7E, sets its high bit in one of these.
        uint64_t below = (word - ones * 0x20) & ~word & highs;
        uint64_t above = ((word + ones * (0x7F - 0x7E)) | word) & highs;
        if ((below | above) != 0) break;
    }
    while (n < length && bytes[n] >= 0x20 && bytes[n] <= 0x7E) ++n;
    return n;
}

// True for 10xxxxxx, a byte that never starts a character.
inline bool TTUnicodeIsUTF8ContinuationByte(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// --- Conversion -------------------------------------------------------------------------------

// Converts UTF-8 to UTF-16 leniently (ill-formed input becomes U+FFFD). Writes at most
// destinationCapacity code units and answers how many were written; a capacity of sourceLength
// always suffices, since no byte yields more than one code unit.
uint64_t TTUnicodeConvertUTF8ToUTF16(const uint8_t* source, uint64_t sourceLength, char16_t* destination,
                                     uint64_t destinationCapacity);

std::u16string TTUnicodeUTF16FromUTF8(std::string_view utf8);
std::string TTUnicodeUTF8FromUTF16(std::u16string_view utf16);

// --- Normalisation ----------------------------------------------------------------------------

// True when the text is already in NFC (ICU's quick check, settled by a full check when it is
// not sure).
bool TTUnicodeIsNFC(const char16_t* characters, uint64_t length);

// Writes the NFC form into destination (when capacity allows) and answers its full length, so a
// first call with capacity 0 sizes the second.
uint64_t TTUnicodeNormalizeNFC(const char16_t* characters, uint64_t length, char16_t* destination,
                               uint64_t destinationCapacity);

// --- Display width ----------------------------------------------------------------------------

enum class TTAmbiguousWidth { Narrow, Wide };

// ICU's property lookups cost more than the rest of a row write, so the widths of planes 0 to 3
// (all but the rarest code points) are looked up once, 256 at a time, and kept: each entry packs
// the narrow width in bits 0-1 and the wide one in bits 2-3. Pages are filled under the lock and
// published through their row pointer (null until filled), so any thread may read. A page whose
// entries are all alike (the ideographs, for one) points at a shared row of that value, so that
// text spread over many such pages keeps a few rows in the cache rather than one per page.
struct TTUnicodeWidthTable {
    static constexpr char32_t limit = 0x40000;
    static constexpr unsigned pageBits = 8;
    static constexpr unsigned pageSize = 1u << pageBits;
    static constexpr size_t pageCount = limit >> pageBits;
    std::mutex filling;
    std::atomic<const uint8_t*> rows[pageCount] = {};
    uint8_t widths[pageCount][pageSize] = {};
    uint8_t uniformRows[16][pageSize] = {};
    bool uniformFilled[16] = {};  // under the lock
    // The characters UTF-8 writes in three bytes (U+0800..U+FFFF but the surrogates) in blocks
    // of 64 whose forms share their first two bytes: for each switch setting, the block's width
    // with bit 7 set when all 64 have it (written with their page), else 0. Most CJK text is
    // measured by these without decoding it. Indexed by the block's key, its first two bytes as a
    // little-endian word holds them, masked to the bits that tell the block (blockKeyMask: the
    // lead's low four, the second's low six), so the index comes straight from the text. The
    // blocks below U+0800 and those of the surrogates stay 0, so that no ill-formed sequence
    // finds a width.
    static constexpr unsigned blockBits = 6;
    static constexpr unsigned blockKeyMask = 0x3F0F;
    std::atomic<uint8_t> blockWidths[2][blockKeyMask + 1] = {};
};
extern TTUnicodeWidthTable TTUnicodeWidths;

// The width rule below, filling the code point's page first (ICU alone beyond the table).
int TTUnicodeCharacterWidthFilling(char32_t character, TTAmbiguousWidth ambiguous);

// Columns a code point takes: non-spacing marks 0; then by East Asian Width: neutral 1 (Hangul
// medial vowels and final consonants U+1160..U+11FF 0), ambiguous 1 or 2 by the switch,
// fullwidth and wide 2, halfwidth and narrow 1. Controls, format characters and spacing or
// enclosing marks therefore take 1.
inline int TTUnicodeCharacterWidthSlow(char32_t character, TTAmbiguousWidth ambiguous) {
    if (character < TTUnicodeWidthTable::limit) {
        const uint8_t* row =
            TTUnicodeWidths.rows[character >> TTUnicodeWidthTable::pageBits].load(std::memory_order_acquire);
        if (row) {
            uint8_t packed = row[character & (TTUnicodeWidthTable::pageSize - 1)];
            return ambiguous == TTAmbiguousWidth::Wide ? packed >> 2 : packed & 3;
        }
    }
    return TTUnicodeCharacterWidthFilling(character, ambiguous);
}

// The key of the block of a code point of U+0800..U+FFFF but the surrogates (see
// TTUnicodeWidthTable).
inline constexpr unsigned TTUnicodeBlockKey(char32_t character) {
    return ((character >> 12) & 0x0F) | (((character >> 6) & 0x3F) << 8);
}

// The entry of a block by its key: its width with bit 7 set, or 0 when its code points' widths
// differ, it is no such block or its page is not yet filled (TTUnicodeCharacterWidthSlow decides
// then).
inline uint8_t TTUnicodeBlockEntry(unsigned key, TTAmbiguousWidth ambiguous) {
    return TTUnicodeWidths.blockWidths[ambiguous == TTAmbiguousWidth::Wide][key].load(
        std::memory_order_relaxed);
}

inline int TTUnicodeCharacterWidth(char32_t character, TTAmbiguousWidth ambiguous) {
    if (character >= 0x20 && character <= 0x7E) return 1;  // printable ASCII pays no lookup
    return TTUnicodeCharacterWidthSlow(character, ambiguous);
}

// --- Text cells -------------------------------------------------------------------------------
//
// A text cell is one code point of width 1 or more followed by every code point of width 0 after
// it. Everything that maps between columns and text walks cells by this rule, so conversions
// round-trip: combining and variation marks stay with their base, while spacing and enclosing
// marks, joiners and regional indicators (width 1 by the rule) are cells of their own.
//
// Zero-width code points with no base before them (possible only at the start of a row) form one
// cell of width 0 that occupies no column: column 0 lies after it.

struct TTTextCell {
    uint64_t end = 0;  // offset just past the cell
    int width = 0;     // width of its first code point
};

// The cell starting at offset (< length) of UTF-8 text. widthOf maps a code point that is not
// printable ASCII to its width (the screen's width switch lives behind it).
template <typename WidthFunction>
TTTextCell TTUnicodeNextCellUTF8(const uint8_t* bytes, uint64_t length, uint64_t offset,
                                 WidthFunction&& widthOf) {
    TTTextCell cell;
    char32_t first = TTUnicodeNextUTF8(bytes, length, offset);
    cell.width = (first >= 0x20 && first <= 0x7E) ? 1 : widthOf(first);
    while (offset < length) {
        uint8_t lead = bytes[offset];
        if (lead >= 0x20 && lead <= 0x7E) break;  // printable ASCII is never zero-width
        uint64_t next = offset;
        char32_t c = TTUnicodeNextUTF8(bytes, length, next);
        if (widthOf(c) != 0) break;
        offset = next;
    }
    cell.end = offset;
    return cell;
}

// One code point of UTF-16 (a surrogate pair whole; a lone surrogate as itself).
inline char32_t TTUnicodeNextUTF16(const char16_t* units, uint64_t length, uint64_t& offset) {
    char32_t c = units[offset++];
    if (c >= 0xD800 && c <= 0xDBFF && offset < length && units[offset] >= 0xDC00 && units[offset] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (units[offset++] - 0xDC00);
    }
    return c;
}

template <typename WidthFunction>
TTTextCell TTUnicodeNextCellUTF16(const char16_t* units, uint64_t length, uint64_t offset,
                                  WidthFunction&& widthOf) {
    TTTextCell cell;
    char32_t first = TTUnicodeNextUTF16(units, length, offset);
    cell.width = (first >= 0x20 && first <= 0x7E) ? 1 : widthOf(first);
    while (offset < length) {
        uint64_t next = offset;
        char32_t c = TTUnicodeNextUTF16(units, length, next);
        if ((c >= 0x20 && c <= 0x7E) || widthOf(c) != 0) break;
        offset = next;
    }
    cell.end = offset;
    return cell;
}

// Convenience forms with the width rule above.
TTTextCell TTUnicodeNextCellUTF8(const uint8_t* bytes, uint64_t length, uint64_t offset,
                                 TTAmbiguousWidth ambiguous);
TTTextCell TTUnicodeNextCellUTF16(const char16_t* units, uint64_t length, uint64_t offset,
                                  TTAmbiguousWidth ambiguous);
