/*
 * Converts between UTF-8 and UTF-16, checks and applies NFC through ICU, and finds how many cells
 * a character takes. Malformed text does not stop a conversion; it turns into U+FFFD. Widths are
 * computed a page at a time on demand: the filling function works under the table's lock and then
 * publishes a pointer to the finished row. The cell functions at the end supply that width lookup
 * to overloads that take a width function.
 */
#include "host/foundation/TTUnicode.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>

// Needs offset < length, since the lead byte is read unchecked. Moves offset past what it decoded.
char32_t TTUnicodeNextUTF8Slow(const uint8_t* bytes, uint64_t length, uint64_t& offset) {
    // Well-formed sequences are decoded here; anything else goes to ICU for its U+FFFD rule.
    uint8_t lead = bytes[offset];
    uint64_t left = length - offset;
    auto trail = [](uint8_t byte) { return (byte & 0xC0) == 0x80; };
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (left >= 2 && trail(bytes[offset + 1])) {
            char32_t c = (char32_t{lead & 0x1Fu} << 6) | (bytes[offset + 1] & 0x3Fu);
            offset += 2;
            return c;
        }
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        // E0 needs A0..BF (no overlong forms), ED 80..9F (no surrogates).
        uint8_t second = left >= 3 ? bytes[offset + 1] : 0;
        uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
        uint8_t high = lead == 0xED ? 0x9F : 0xBF;
        // With fewer than three bytes left, second is 0 and fails the range test, so the third
        // byte is not read past the end.
        if (second >= low && second <= high && trail(bytes[offset + 2])) {
            // E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
            char32_t c = (char32_t{lead & 0x0Fu} << 12) | (char32_t{second & 0x3Fu} << 6) |
                         (bytes[offset + 2] & 0x3Fu);
            offset += 3;
            return c;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        // F0 needs 90..BF (no overlong forms), F4 80..8F (nothing past U+10FFFF).
        uint8_t second = left >= 4 ? bytes[offset + 1] : 0;
        uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
        uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
        // As above, a second of 0 marks a sequence cut short and stops the test before the later
        // bytes are read.
        if (second >= low && second <= high && trail(bytes[offset + 2]) && trail(bytes[offset + 3])) {
            // F0 9F 98 80 gives 0x1F000 | 0x600 = U+1F600.
            char32_t c = (char32_t{lead & 0x07u} << 18) | (char32_t{second & 0x3Fu} << 12) |
                         (char32_t{bytes[offset + 2] & 0x3Fu} << 6) | (bytes[offset + 3] & 0x3Fu);
            offset += 4;
            return c;
        }
    }
    UChar32 c;
    // Moves offset on by at least one byte even for malformed input, so callers' loops come to an
    // end. A plain ASCII byte passed to this function is decoded here too.
    U8_NEXT_OR_FFFD(bytes, offset, length, c);
    return static_cast<char32_t>(c);
}

// Returns the number of units written and stops quietly when the destination is full; the result
// does not tell whether input was left over.
uint64_t TTUnicodeConvertUTF8ToUTF16(const uint8_t* source, uint64_t sourceLength, char16_t* destination,
                                     uint64_t destinationCapacity) {
    uint64_t in = 0;
    uint64_t out = 0;
    while (in < sourceLength && out < destinationCapacity) {
        uint8_t lead = source[in];
        if (lead < 0x80) {
            destination[out++] = lead;
            ++in;
            continue;
        }
        uint64_t next = in;
        char32_t c = TTUnicodeNextUTF8Slow(source, sourceLength, next);
        if (c > 0xFFFF) {
            // A surrogate pair is written whole or not at all, so the result may be one unit short
            // of the capacity.
            if (destinationCapacity - out < 2) break;
            destination[out++] = static_cast<char16_t>(U16_LEAD(c));
            destination[out++] = static_cast<char16_t>(U16_TRAIL(c));
        } else {
            destination[out++] = static_cast<char16_t>(c);
        }
        in = next;
    }
    return out;
}

std::u16string TTUnicodeUTF16FromUTF8(std::string_view utf8) {
    // One unit per byte is enough: sequences of one to three bytes become one unit, four bytes
    // become two, and each U+FFFD uses up at least one byte.
    std::u16string result(utf8.size(), u'\0');
    uint64_t n = TTUnicodeConvertUTF8ToUTF16(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(),
                                             result.data(), result.size());
    result.resize(n);
    return result;
}

std::string TTUnicodeUTF8FromUTF16(std::u16string_view utf16) {
    std::string result;
    // A lower bound, as each unit yields at least one byte; other than ASCII text makes the string
    // grow.
    result.reserve(utf16.size());
    uint64_t i = 0;
    while (i < utf16.size()) {
        char32_t c = TTUnicodeNextUTF16(utf16.data(), utf16.size(), i);
        if (c >= 0xD800 && c <= 0xDFFF) c = TTUnicodeReplacementCharacter;  // lone surrogate
        uint8_t encoded[4];
        int32_t n = 0;
        // This macro checks nothing, so surrogates must have been replaced before. Four bytes are
        // enough up to U+10FFFF.
        U8_APPEND_UNSAFE(encoded, n, c);
        result.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(n));
    }
    return result;
}

namespace {

// The instance belongs to ICU and must not be closed. Null when ICU cannot provide it.
const UNormalizer2* nfc() {
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizer2* normalizer = unorm2_getNFCInstance(&error);
    return U_SUCCESS(error) ? normalizer : nullptr;
}

}  // namespace

// False also stands for a failure in ICU or a text too long for its 32-bit lengths.
bool TTUnicodeIsNFC(const char16_t* characters, uint64_t length) {
    const UNormalizer2* normalizer = nfc();
    if (!normalizer || length > INT32_MAX) return false;
    UErrorCode error = U_ZERO_ERROR;
    auto text = reinterpret_cast<const UChar*>(characters);
    auto n = static_cast<int32_t>(length);
    UNormalizationCheckResult quick = unorm2_quickCheck(normalizer, text, n, &error);
    if (U_FAILURE(error)) return false;
    // The quick check cannot decide about a mark that might combine with what precedes it: "e"
    // with U+0301 is not NFC, "x" with U+0301 is. Only such texts need the full check below.
    if (quick != UNORM_MAYBE) return quick == UNORM_YES;
    error = U_ZERO_ERROR;
    UBool normalized = unorm2_isNormalized(normalizer, text, n, &error);
    return U_SUCCESS(error) && normalized;
}

// Returns the length the whole result needs, which may exceed the capacity; the destination is
// then incomplete and the caller has to retry with more room. Zero means failure or an empty text.
uint64_t TTUnicodeNormalizeNFC(const char16_t* characters, uint64_t length, char16_t* destination,
                               uint64_t destinationCapacity) {
    const UNormalizer2* normalizer = nfc();
    if (!normalizer || length > INT32_MAX) return 0;
    if (destinationCapacity > INT32_MAX) destinationCapacity = INT32_MAX;
    UErrorCode error = U_ZERO_ERROR;
    int32_t needed = unorm2_normalize(normalizer, reinterpret_cast<const UChar*>(characters),
                                      static_cast<int32_t>(length), reinterpret_cast<UChar*>(destination),
                                      static_cast<int32_t>(destinationCapacity), &error);
    // On overflow ICU still reports the full length, so that error is let through.
    if (U_FAILURE(error) && error != U_BUFFER_OVERFLOW_ERROR) return 0;
    return needed < 0 ? 0 : static_cast<uint64_t>(needed);
}

namespace {

int lookUpWidth(char32_t character, TTAmbiguousWidth ambiguous) {
    auto c = static_cast<UChar32>(character);
    // Tested before the East Asian width, because marks such as U+0301 are classed as ambiguous
    // and would otherwise take cells of their own.
    if (u_charType(c) == U_NON_SPACING_MARK) return 0;
    // The private variant tag that follows a character drawn in its alternate form (the VT52
    // graphics set) belongs to that character's cell.
    if (c == 0xF87F) return 0;
    switch (u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH)) {
        case U_EA_NEUTRAL:
            // These are the Hangul vowels and final consonants that join the syllable begun by a
            // leading consonant, whose two cells already cover them.
            return (c >= 0x1160 && c <= 0x11FF) ? 0 : 1;
        case U_EA_AMBIGUOUS:
            return ambiguous == TTAmbiguousWidth::Wide ? 2 : 1;
        case U_EA_FULLWIDTH:
        case U_EA_WIDE:
            return 2;
        default:  // halfwidth, narrow
            return 1;
    }
}

}  // namespace

// Constant-initialized, so it is ready even for lookups made by static initializers elsewhere.
constinit TTUnicodeWidthTable TTUnicodeWidths;

// Fills the page of the character if need be, then answers from the table. Characters at or past
// the limit have no page and are computed on each call.
int TTUnicodeCharacterWidthFilling(char32_t character, TTAmbiguousWidth ambiguous) {
    if (character >= TTUnicodeWidthTable::limit) return lookUpWidth(character, ambiguous);
    size_t page = character >> TTUnicodeWidthTable::pageBits;
    {
        std::lock_guard lock(TTUnicodeWidths.filling);
        // Tested again under the lock, since another thread may have filled the page while this
        // one waited. The lock gives the ordering, so a relaxed load is enough.
        if (!TTUnicodeWidths.rows[page].load(std::memory_order_relaxed)) {
            char32_t first = static_cast<char32_t>(page << TTUnicodeWidthTable::pageBits);
            uint8_t* widths = TTUnicodeWidths.widths[page];
            for (unsigned i = 0; i < TTUnicodeWidthTable::pageSize; ++i) {
                int narrow = lookUpWidth(first + i, TTAmbiguousWidth::Narrow);
                int wide = lookUpWidth(first + i, TTAmbiguousWidth::Wide);
                // Both widths share a byte, narrow in bits 0-1 and wide in bits 2-3: an ambiguous
                // character gives 1 | 2 << 2 = 9, a wide one 2 | 2 << 2 = 10.
                widths[i] = static_cast<uint8_t>(narrow | (wide << 2));
            }
            const uint8_t* row = widths;
            // A page with one packed value throughout points at the row shared by all pages of
            // that value.
            if (std::all_of(widths, widths + TTUnicodeWidthTable::pageSize,
                            [&](uint8_t w) { return w == widths[0]; })) {
                // Filled once, before any page points at it: readers never see it change.
                uint8_t* uniform = TTUnicodeWidths.uniformRows[widths[0]];
                if (!TTUnicodeWidths.uniformFilled[widths[0]]) {
                    std::memset(uniform, widths[0], TTUnicodeWidthTable::pageSize);
                    TTUnicodeWidths.uniformFilled[widths[0]] = true;
                }
                row = uniform;
            }
            // Stored after the row's bytes are complete; the release makes them visible to a
            // reader that acquires the pointer.
            TTUnicodeWidths.rows[page].store(row, std::memory_order_release);
            constexpr unsigned blockSize = 1u << TTUnicodeWidthTable::blockBits;
            // Blocks of one width also get an entry per ambiguity setting, 0x80 plus the width:
            // packed 9 gives 0x81 for narrow and 0x82 for wide. The high bit keeps a width of 0
            // distinct from a zero byte.
            for (unsigned i = 0; first + i < 0x10000 && i < TTUnicodeWidthTable::pageSize; i += blockSize) {
                // True for what UTF-8 encodes in three bytes, U+0800 to U+FFFF without the
                // surrogates, judged by the first character of the block.
                const bool threeBytes = first + i >= 0x800 && (first + i < 0xD800 || first + i >= 0xE000);
                // Each entry holds its width whole, so no order with the page is needed.
                if (threeBytes && std::all_of(widths + i, widths + i + blockSize,
                                              [&](uint8_t w) { return w == widths[i]; }))
                    for (unsigned wide = 0; wide < 2; ++wide)
                        TTUnicodeWidths.blockWidths[wide][TTUnicodeBlockKey(first + i)].store(
                            static_cast<uint8_t>(0x80 | ((widths[i] >> (2 * wide)) & 3)),
                            std::memory_order_relaxed);
            }
        }
    }
    return TTUnicodeCharacterWidthSlow(character, ambiguous);
}

TTTextCell TTUnicodeNextCellUTF8(const uint8_t* bytes, uint64_t length, uint64_t offset,
                                 TTAmbiguousWidth ambiguous) {
    // The lambda selects the overload that takes a width function, so this does not call itself.
    return TTUnicodeNextCellUTF8(bytes, length, offset,
                                 [ambiguous](char32_t c) { return TTUnicodeCharacterWidth(c, ambiguous); });
}

TTTextCell TTUnicodeNextCellUTF16(const char16_t* units, uint64_t length, uint64_t offset,
                                  TTAmbiguousWidth ambiguous) {
    return TTUnicodeNextCellUTF16(units, length, offset,
                                  [ambiguous](char32_t c) { return TTUnicodeCharacterWidth(c, ambiguous); });
}
