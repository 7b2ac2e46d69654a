// The decoder's state machine: the loop over a chunk, the one dispatch on action numbers,
// printing and parameter collection.
//
// The loop carries out the actions of most output itself (text in the ground state, CR, LF,
// CSI with SGR and CUP) exactly as performAction would. Between them the decoder keeps what it
// knows of the screen (cursor, auto-wrap, row count) instead of asking again; performAction and
// the end of a chunk forget it, since anything else may change the screen.

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Vizadera/engine/TTCopyShort.h"
#include "Vizadera/engine/TTVT100Emulator.h"
#include "host/foundation/TTNotificationCenter.h"
#include "host/foundation/TTUnicode.h"

namespace {

// Continuation bytes a UTF-8 lead byte announces (0 for any other byte), as the decoder counts
// them: up to five after 0xFC-0xFD.
inline size_t announcedContinuations(uint8_t byte) {
    if (byte < 0xC0) return 0;
    if (byte < 0xE0) return 1;
    if (byte < 0xF0) return 2;
    if (byte < 0xF8) return 3;
    if (byte < 0xFC) return 4;
    if (byte < 0xFE) return 5;
    return 0;
}

// The continuation bytes that follow the byte at i inside the chunk, at most as many as it
// announces.
inline size_t continuationsAt(const uint8_t* bytes, size_t i, size_t length) {
    const size_t most = announcedContinuations(bytes[i]);
    size_t n = 0;
    while (n < most && i + 1 + n < length && TTUnicodeIsUTF8ContinuationByte(bytes[i + 1 + n])) ++n;
    return n;
}

// The end of a run of bytes that print in the ground state (all but 0x00-0x1F and 0x7F), and
// whether every byte of it is below 0x80 (then it is printable ASCII, a column a byte).
inline size_t groundRunEnd(const uint8_t* bytes, size_t i, size_t length, bool& ascii) {
#if defined(__SSE2__)
    const __m128i controls = _mm_set1_epi8(0x1F);
    const __m128i del = _mm_set1_epi8(0x7F);
    unsigned high = 0;  // high bits of the bytes passed
    // Lines of text are long: 32 bytes a step while they last.
    while (i + 32 <= length) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 16));
        const __m128i stopX =
            _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, controls), x), _mm_cmpeq_epi8(x, del));
        const __m128i stopY =
            _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(y, controls), y), _mm_cmpeq_epi8(y, del));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stopX)) |
                              (static_cast<unsigned>(_mm_movemask_epi8(stopY)) << 16);
        const unsigned highs =
            static_cast<unsigned>(_mm_movemask_epi8(x)) | (static_cast<unsigned>(_mm_movemask_epi8(y)) << 16);
        if (mask != 0) {
            const unsigned n = static_cast<unsigned>(__builtin_ctz(mask));
            ascii = (high | (highs & ((1u << n) - 1))) == 0;
            return i + n;
        }
        high |= highs;
        i += 32;
    }
    while (i + 16 <= length) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        // A byte below 0x20 is its own minimum with 0x1F.
        const __m128i stop =
            _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, controls), x), _mm_cmpeq_epi8(x, del));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
        const unsigned highs = static_cast<unsigned>(_mm_movemask_epi8(x));
        if (mask != 0) {
            const unsigned n = static_cast<unsigned>(__builtin_ctz(mask));
            ascii = (high | (highs & ((1u << n) - 1))) == 0;
            return i + n;
        }
        high |= highs;
        i += 16;
    }
    bool plain = high == 0;
#else
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    uint64_t high = 0;
    while (i + 8 <= length) {
        uint64_t x;
        std::memcpy(&x, bytes + i, 8);
        // Bytes below 0x20 (their high bit clear) and bytes equal to 0x7F.
        const uint64_t below = (x - 0x20 * ones) & ~x & highs;
        const uint64_t y = x ^ (0x7F * ones);
        const uint64_t delete_ = (y - ones) & ~y & highs;
        if (below | delete_) break;
        high |= x & highs;
        i += 8;
    }
    bool plain = high == 0;
#endif
    while (i < length && bytes[i] >= 0x20 && bytes[i] != 0x7F) {
        plain = plain && bytes[i] < 0x80;
        ++i;
    }
    ascii = plain;
    return i;
}

// How many of the 4 bytes from digits on are decimal digits, up to the first that is not.
inline unsigned leadingDigits4(const uint8_t* digits) {
    uint32_t window;
    std::memcpy(&window, digits, 4);
    // A byte is a digit when, less '0', it is below 10: adding 0x76 then sets its high bit
    // exactly when it is not (a carry only follows a byte that is not, past the digits).
    const uint32_t x = window ^ 0x30303030u;
    const uint32_t notDigit = ((x + 0x76767676u) | x) & 0x80808080u;
    return notDigit != 0 ? static_cast<unsigned>(__builtin_ctz(notDigit)) / 8 : 4;
}

// The value of the k decimal digits (1 to 4) at the start of a 4-byte window, without a step per
// digit.
inline uint32_t decimalValue4(const uint8_t* digits, unsigned k) {
    uint32_t v;
    std::memcpy(&v, digits, 4);
    v <<= 8 * (4 - k);  // the digits at the top, zeros before them
    v = ((v & 0x0F0F0F0Fu) * 2561) >> 8;
    v = ((v & 0x00FF00FFu) * 6553601) >> 16;
    return v & 0xFFFF;
}

// ESC "[38;5;n" or ESC "[48;5;n" (n of one to three digits) then "m" from bytes[i] on: its length
// after the ESC "[" (0 for anything else, and when fewer than eleven bytes remain), which colour
// ('3' or '4') and n. ESC, "[", the colour's fixed bytes and its first digit's place are tested in
// one 8-byte word.
struct ExtendedColor {
    size_t length = 0;
    uint8_t which = 0;
    uint32_t index = 0;
};
inline ExtendedColor readColourSequence(const uint8_t* bytes, size_t i, size_t length) {
    if (i + 11 > length) return {};
    uint64_t head;
    std::memcpy(&head, bytes + i, 8);
    if constexpr (std::endian::native == std::endian::big) head = __builtin_bswap64(head);
    // Bytes 2 (the '3' or '4') and 7 (the first digit) are left out of the form.
    constexpr uint64_t mask = 0x00FFFFFFFF00FFFFull;
    constexpr uint64_t form = uint64_t{0x1B} | uint64_t{'['} << 8 | uint64_t{'8'} << 24 |
                              uint64_t{';'} << 32 | uint64_t{'5'} << 40 | uint64_t{';'} << 48;
    const auto which = static_cast<uint8_t>(head >> 16);
    if ((head & mask) != form || static_cast<uint8_t>(which - '3') > 1) return {};
    const unsigned k = leadingDigits4(bytes + i + 7);
    if (k == 0 || k > 3 || bytes[i + 7 + k] != 'm') return {};
    return {5 + k + 1, which, decimalValue4(bytes + i + 7, k)};
}

// One to three parameters of one to three digits separated by ";" from bytes[i] on: their values
// (absent ones 0), their count and where the byte after them lies; for anything else (no
// digits, longer numbers, a fourth parameter, the chunk's end too near): a count of 0.
struct ShortParameters {
    int32_t values[3] = {};
    uint32_t count = 0;
    size_t end = 0;
};
inline ShortParameters readShortParameters(const uint8_t* bytes, size_t i, size_t length) {
    ShortParameters out;
    for (;;) {
        if (i + 4 > length) return {};
        const unsigned k = leadingDigits4(bytes + i);
        if (k == 0 || k > 3) return {};
        out.values[out.count++] = static_cast<int32_t>(decimalValue4(bytes + i, k));
        i += k;
        if (bytes[i] != ';') break;
        if (out.count == 3) return {};
        ++i;
    }
    out.end = i;
    return out;
}

// Whether a CUP that shortControlSequence reads begins at bytes[i] (what cursorWords takes first;
// after coloured words mostly an SGR comes, which this tells apart without the call).
inline bool startsCursorPosition(const uint8_t* bytes, size_t i, size_t length) {
    if (i + 2 >= length || bytes[i] != 0x1B || bytes[i + 1] != '[') return false;
    const ShortParameters parameters = readShortParameters(bytes, i + 2, length);
    return parameters.count != 0 && bytes[parameters.end] == 'H';
}

// plainWordEnd for a word its 16-byte window does not hold.
[[gnu::noinline]] size_t plainWordEndSlowly(const uint8_t* bytes, size_t i, size_t length) {
    if (i >= length || bytes[i] < 0x20 || bytes[i] >= 0x7F) return i;
    const size_t end = i + TTUnicodePrintableASCIIPrefixLength(bytes + i, length - i);
    return end < length && bytes[end] >= 0x80 ? i : end;
}

// Where printable ASCII from bytes[i] on ends, when it is a word the ground state's run would end
// there too (stopped by a control, DEL or the chunk's end; a byte from 0x80 up would go on with
// it); i when it is not.
inline size_t plainWordEnd(const uint8_t* bytes, size_t i, size_t length) {
#if defined(__SSE2__)
    // Words are short: one 16-byte window holds most with the byte that ends them.
    if (i + 16 < length) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i printable =
            _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)), _mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)));
        const auto stops = ~static_cast<unsigned>(_mm_movemask_epi8(printable)) & 0xFFFF;
        if (stops != 0) {
            const size_t end = i + static_cast<size_t>(__builtin_ctz(stops));
            return bytes[end] >= 0x80 ? i : end;
        }
    }
#endif
    // (Out of line: the words' loops keep their values in registers.)
    return plainWordEndSlowly(bytes, i, length);
}

// Asks for the chunk's cache lines up to `distance` bytes past i that are not asked for yet.
inline void prefetchAhead(const uint8_t* bytes, size_t i, size_t length, size_t distance,
                          size_t& prefetched) {
    for (const size_t limit = std::min(length, i + distance); prefetched < limit; prefetched += 64)
        __builtin_prefetch(bytes + prefetched);
}

}  // namespace

std::vector<uint8_t> TTVT100Emulator::decodeData(std::span<uint8_t> data) {
    decodeData(std::span<const uint8_t>(data.data(), data.size()));
    return {};
}

void TTVT100Emulator::decodeData(std::span<const uint8_t> data) {
    if (data.empty()) return;
    TTNotificationCenter& center = TTNotificationCenter::defaultCenter();
    center.post(_willDecodeData);
    refreshColumnCount();
    // Anything may have changed the screen between chunks.
    forgetScreenState();
    // Text still pending here was left by a chunk that never ended (it threw): its bytes are gone.
    _pendingRunCount = 0;
    _pendingLength = 0;
    const uint8_t* bytes = data.data();
    const size_t length = data.size();
    size_t i = 0;
    // The table stays in a register while parameter bytes are collected, which need no dispatch.
    const TTVT100ActionTable* table = _stateTable;
    const TTVT100ActionTable* const ground = &TTVT100StateTable(TTVT100State::Ground);
    // The chunk is read once, front to back, and may come from memory far from the cache: its
    // lines are asked for ahead of the decoder.
    size_t prefetched = 0;
    while (i < length) {
        prefetchAhead(bytes, i, length, kPrefetchDistance, prefetched);
        const uint8_t byte = bytes[i];
        if (_state == TTActionPrintTranslated) {
            flushPendingText();
            printTranslated(byte);
            ++i;
            table = _stateTable;
            continue;
        }
        const uint8_t action = TTVT100Action(*table, byte);
        if (action == TTActionPrint) {
            // Text needs none of the bookkeeping of the other actions.
            if (table == ground && printsAsItIs()) {
                i = printGroundRun(bytes, i, length);
            } else {
                flushPendingText();
                _state = action;
                i += printRun(bytes, i, length);
            }
        } else if (action == 16) {
            parameterDigit(static_cast<uint8_t>(byte - '0'));
            _state = action;
            ++i;
            continue;
        } else if (action == 17) {
            nextParameter();
            _state = action;
            ++i;
            continue;
        } else if (action == 12) {
            // CR and LF as performAction does them, keeping what is known of the cursor.
            flushPendingText(false);
            _marksJoinLastCharacter = _lastPrintEndedAtCursor = false;
            _state = action;
            carriageReturn();
            ++i;
            if (table == ground) i = plainLines(bytes, i, length, prefetched);
        } else if (action == 11) {
            flushPendingText();
            _marksJoinLastCharacter = _lastPrintEndedAtCursor = false;
            _state = action;
            lineFeed();
            ++i;
        } else if (action == 3 && i + 1 < length && bytes[i + 1] == '[') {
            // ESC [ as one step: the escape table sends "[" to the CSI action, always.
            for (;;) {
                _marksJoinLastCharacter = _lastPrintEndedAtCursor = false;
                bool carriedOut = false;
                size_t n = extendedColorRendition(bytes, i, length);
                if (n == 0) n = shortControlSequence(bytes, i + 2, length);
                if (n != 0) {
                    i += 2 + n;
                    carriedOut = true;
                } else {
                    i += 2 + beginControlSequence(bytes, i + 2, length);
                    // The common finals go straight to their function.
                    if (i < length && (bytes[i] == 'm' || bytes[i] == 'H')) {
                        renditionOrCursorPosition(bytes[i]);
                        ++i;
                        carriedOut = true;
                    }
                }
                if (!carriedOut) break;
                returnToGround();
                // Text mostly follows: printed at once, as the next turn of the loop would.
                if (i < length && bytes[i] >= 0x20 && bytes[i] < 0x7F && _stateTable == ground &&
                    printsAsItIs()) {
                    i = printGroundRun(bytes, i, length);
                    // Text pending now went in through addPendingText.
                    if (_pendingRunCount != 0) i = colouredWords(bytes, i, length, prefetched);
                    if (_pendingRunCount != 0 && startsCursorPosition(bytes, i, length))
                        i = cursorWords(bytes, i, length, prefetched);
                }
                // Coloured output goes SGR, text, SGR, text: the next ESC [ in the ground state
                // is taken here, as the next turn of the loop would take it.
                if (i + 1 >= length || bytes[i] != 0x1B || bytes[i + 1] != '[' || _stateTable != ground)
                    break;
                prefetchAhead(bytes, i, length, kPrefetchDistance, prefetched);
            }
        } else {
            flushPendingText();
            _state = action;
            i += performAction(action, bytes, i, length);
        }
        table = _stateTable;
    }
    flushPendingText();
    settleLastCharacter();  // the chunk is the caller's
    forgetScreenState();    // others may change the screen before the next chunk
    center.post(_didDecodeData);
}

[[gnu::always_inline]] inline size_t TTVT100Emulator::printGroundRun(const uint8_t* bytes, size_t i,
                                                                     size_t length) {
    // All but the C0 controls and DEL print in the ground state.
    bool ascii;
    const size_t j = groundRunEnd(bytes, i + 1, length, ascii);
    // (What follows sets the state before anything reads it.)
    _state = TTActionPrint;
    const uint8_t* run = bytes + i;
    size_t runLength = j - i;
    if (bytes[i] >= 0x80) {
        ascii = false;
        flushPendingText();
        stripLeadingMarks(run, runLength);
        if (runLength == 0) return j;
    }
    if (!ascii || !addPendingText(run, runLength)) {
        flushPendingText();
        if (_isCursorInMargin) handlePendingWrap();
        writeRun(run, runLength, ascii);
    }
    rememberLastCharacterOfChunk(run, runLength);
    return j;
}

[[gnu::always_inline]] inline bool TTVT100Emulator::addPendingText(const uint8_t* bytes, size_t length) {
    // Only text that writeRun would write over the screen with auto-wrap on and leave the cursor
    // after, inside the row.
    if (!writesPlainlyAtCursor()) return false;
    if (!_cursorKnown) {
        flushPendingText();  // (never pending then: the cursor is known while text is)
        _knownCursor = _screen->cursorPosition();
        _cursorKnown = true;
    }
    const TTDisplayPosition at = _knownCursor;
    if (!endsBeforeLastColumn(at.column, length)) return false;
    if (_pendingRunCount != 0) {
        if (at.line == _pendingAt.line && at.column == _pendingAt.column + _pendingLength &&
            _pendingLength + length <= kPendingBytes && _pendingRunCount < kPendingRuns) {
            if (_pendingBytes != _pendingBuffer) {
                TTCopyShort(_pendingBuffer, _pendingBytes, _pendingLength);
                _pendingBytes = _pendingBuffer;
            }
            TTCopyShort(_pendingBuffer + _pendingLength, bytes, length);
            _pendingRuns[_pendingRunCount++] = {length, _currentAttributes};
            _pendingLength += length;
        } else {
            flushPendingTextSlowly();
        }
    }
    if (_pendingRunCount == 0) {
        _pendingBytes = bytes;
        _pendingLength = length;
        _pendingAt = at;
        _pendingRuns[0] = {length, _currentAttributes};
        _pendingRunCount = 1;
    }
    // As placeCursor after text that ends before the last column.
    _marksJoinLastCharacter = false;
    _lastPrintEndedAtCursor = true;
    _isCursorInMargin = false;
    _knownCursor.column = at.column + length;
    return true;
}

void TTVT100Emulator::flushPendingTextSlowly(bool moveCursor) {
    const TTDisplayPosition at = _pendingAt;
    _screen->overwritePrintableASCIIRuns(_pendingBytes, _pendingLength, _pendingRuns, _pendingRunCount, at);
    _pendingRunCount = 0;
    if (moveCursor) _screen->setCursorColumn(at.column + _pendingLength);
    _pendingLength = 0;
}

size_t TTVT100Emulator::performAction(uint8_t action, const uint8_t* bytes, size_t i, size_t length) {
    const uint8_t byte = bytes[i];
    switch (action) {
        case TTActionPrint:
            return printRun(bytes, i, length);
        case TTActionOSCText:
            return collectOperatingSystemCommand(bytes, i, length);
        default:
            break;
    }
    forgetScreenState();
    settleLastCharacter();  // REP and the rest may need it

    if (action != 8) _marksJoinLastCharacter = _lastPrintEndedAtCursor = false;
    const bool fromEscape = _stateTable == &TTVT100StateTable(TTVT100State::Escape);
    bool toGround = true;
    switch (action) {
        case 3:
            setStateTable(TTVT100State::Escape);
            toGround = false;
            break;
        case 4:
            // The parameters usually follow at once; they are collected here without the table.
            return 1 + beginControlSequence(bytes, i + 1, length);
        case 5:
            setStateTable(TTVT100State::Private);
            toGround = false;
            break;
        case 6:
            setStateTable(TTVT100State::ControlBang);
            toGround = false;
            break;
        case 7:
            setStateTable(TTVT100State::EscapeHash);
            toGround = false;
            break;
        case 8:
            toGround = false;
            break;
        case 9:
            backspace();
            toGround = false;
            break;
        case 10:
            horizontalTab();
            break;
        case 11:
            lineFeed();
            toGround = false;
            break;
        case 12:
            carriageReturn();
            toGround = false;
            break;
        case 13:
            beep();
            toGround = false;
            break;
        case 14:
            lockingShift(0);
            toGround = false;
            break;
        case 15:
            lockingShift(1);
            toGround = false;
            break;
        case 16:
            parameterDigit(static_cast<uint8_t>(byte - '0'));
            toGround = false;
            break;
        case 17:
            nextParameter();
            toGround = false;
            break;
        case 18:
            resetScrollRegion();
            break;
        case 19:
            setTopBottomMargins(unshiftedCursorRow(), _screen->rowCount());
            break;
        case 20:
            setScrollRegionFromParameters();
            break;
        case 21:
            scrollRegion(0);
            break;
        case 22:
            scrollRegion(1);
            break;
        case 23:
            cursorUp();
            break;
        case 24:
            cursorDown();
            break;
        case 25:
            cursorForward();
            break;
        case 26:
            cursorBackward();
            break;
        case 27:
            cursorPosition();
            break;
        case 28:
            setCursorStyleFromParameters();
            break;
        case 29:
            setStateTable(TTVT100State::ControlSpace);
            toGround = false;
            break;
        case 30:
            index();
            break;
        case 31:
            reverseIndex();
            break;
        case 32:
            nextLine();
            break;
        case 33:
            saveCursorState();
            break;
        case 34:
            restoreCursorState();
            break;
        case 35:
            setANSIModes(true);
            break;
        case 36:
            setANSIModes(false);
            break;
        case 37:
            setDECModes(1);
            break;
        case 38:
            setDECModes(0);
            break;
        case 39:
            setDECModes(2);
            break;
        case 40:
            _modes.applicationKeypad = true;
            break;
        case 41:
            _modes.applicationKeypad = false;
            break;
        case 42:
            eraseInDisplay();
            break;
        case 43:
            eraseInLine();
            break;
        case 44:
            selectGraphicRendition();
            break;
        case 45:
            deleteCharacters();
            break;
        case 46:
            eraseCharacters();
            break;
        case 47:
            insertOrDeleteLines(1);
            break;
        case 48:
            insertOrDeleteLines(0);
            break;
        case 49:
            deviceStatusReport();
            break;
        case 50:
            deviceAttributes(fromEscape);
            break;
        case 51:
            setStateTable(TTVT100State::Secondary);
            toGround = false;
            break;
        case 52:
            secondaryDeviceAttributes();
            break;
        case 53:
            requestTerminalParameters();
            break;
        case 54:
        case 55:
        case 56:
        case 57:
            designateCharacterSet(action - 54u);
            setStateTable(TTVT100State::Designate);
            toGround = false;
            break;
        case 58:
            _percentCharSet = true;
            setStateTable(TTVT100State::DesignatePercent);
            toGround = false;
            break;
        case 59:
            loadDesignatedCharacterSet(byte);
            break;
        case 61:
            singleShift(2);
            break;
        case 62:
            singleShift(3);
            break;
        case 63:
            lockingShift(2);
            break;
        case 64:
            lockingShift(3);
            break;
        case 65:
            screenAlignment();
            break;
        case 66:
            insertCharacters();
            break;
        case 67:
            cursorNextLine();
            break;
        case 68:
            cursorPreviousLine();
            break;
        case 69:
            cursorHorizontalAbsolute();
            break;
        case 70:
            cursorVerticalAbsolute();
            break;
        case 71:
            cursorForwardTab();
            break;
        case 72:
            cursorBackwardTab();
            break;
        case 73:
            hardReset();
            break;
        case 74:
            softReset();
            break;
        case 75:
            setTabStop();
            break;
        case 76:
            clearTabStop();
            break;
        case 91:
            beginOperatingSystemCommand();
            toGround = false;
            break;
        case 92:
            startOperatingSystemCommandText();
            toGround = false;
            break;
        case 94:
            setStateTable(TTVT100State::OSCEscape);
            toGround = false;
            break;
        case 95:
            performOperatingSystemCommand();
            break;
        case 96:
            setLineSize(TTLineSizeDoubleHighTop);
            break;
        case 97:
            setLineSize(TTLineSizeDoubleHighBottom);
            break;
        case 98:
            setLineSize(TTLineSizeNormal);
            break;
        case 99:
            setLineSize(TTLineSizeDoubleWide);
            break;
        case 100:
            windowOperation();
            break;
        case 101:
            repeatCharacter();
            break;
        default:
            if (action >= 77 && action <= 90) {
                performVT52Action(action, byte);
                toGround = false;  // the VT52 actions choose their next state themselves
            }
            break;  // 2, 60 and anything unknown cancel
    }
    if (toGround) returnToGround();
    // The action may have changed the screen in ways the decoder does not follow.
    forgetScreenState();
    // A character the action ignored or cancelled goes whole.
    return 1 + continuationsAt(bytes, i, length);
}

// --- Printing ------------------------------------------------------------------------------------

size_t TTVT100Emulator::printRun(const uint8_t* bytes, size_t i, size_t length) {
    const TTVT100ActionTable& table = *_stateTable;
    const bool singleShift = _shiftCharSet != 0;
    const uint32_t rememberedSet = _currentCharSet;
    if (singleShift) _currentCharSet = _shiftCharSet;
    const bool identity = _identitySet[_currentCharSet];
    const bool highBytesPrint = table[128] == TTActionPrint;

    // Single-byte translations go into a copy of the run: the chunk is the caller's.
    bool translated = false;
    if (singleShift) _savedCharSetForShift = rememberedSet;

    size_t j = i;
    bool ascii = false;
    if (identity && !singleShift && &table == &TTVT100StateTable(TTVT100State::Ground)) {
        // The hot path. In the ground state every byte but the C0 controls and DEL prints, so
        // the run ends at the first of those; eight bytes are tested at a time.
        j = groundRunEnd(bytes, i, length, ascii);
        _state = j < length ? TTVT100Action(table, bytes[j]) : uint8_t{TTActionPrint};
    } else if (identity && !singleShift) {
        // Only the table lookup per byte.
        for (;;) {
            while (j < length) {
                const uint8_t c = bytes[j];
                if (c >= 0x80 || table[c] != TTActionPrint) break;
                ++j;
            }
            if (j >= length || bytes[j] < 0x80 || !highBytesPrint) break;
            j += 1 + continuationsAt(bytes, j, length);
        }
        _state = j < length ? TTVT100Action(table, bytes[j]) : uint8_t{TTActionPrint};
    } else {
        for (;;) {
            const uint8_t c = bytes[j];
            const size_t from = j;
            uint8_t replacement = c;
            if (c >= 0x80) {
                j += 1 + continuationsAt(bytes, j, length);
            } else if (identity) {
                ++j;
            } else {
                const TTTranslationEntry* entry = _translationTable[_currentCharSet][c];
                if (entry->length != 1 || entry->custom) {
                    _state = TTActionPrintTranslated;
                    break;
                }
                replacement = entry->translated[0];
                ++j;
            }
            // The copy starts with the first byte that changes and then takes every byte.
            if (!translated && replacement != c) {
                translated = true;
                _translatedRun.assign(bytes + i, bytes + from);
            }
            if (translated) {
                _translatedRun.push_back(replacement);
                _translatedRun.insert(_translatedRun.end(), bytes + from + 1, bytes + j);
            }
            if (singleShift || j >= length) {
                _state = j < length ? TTVT100Action(table, bytes[j]) : uint8_t{TTActionPrint};
                break;
            }
            _state = TTVT100Action(table, bytes[j]);
            if (_state != TTActionPrint) break;
        }
    }

    const uint8_t* run = translated ? _translatedRun.data() : bytes + i;
    size_t runLength = j - i;
    if (runLength > 0 && run[0] >= 0x80) stripLeadingMarks(run, runLength);
    if (runLength > 0) {
        handlePendingWrap();
        writeRun(run, runLength, ascii && !translated);
        if (translated) {
            rememberLastCharacter(run, runLength, false);
        } else {
            rememberLastCharacterOfChunk(run, runLength);
        }
    }
    if (singleShift && _state != TTActionPrintTranslated) {
        _currentCharSet = rememberedSet;
        _shiftCharSet = 0;
    }
    return j - i;
}

void TTVT100Emulator::printTranslated(uint8_t byte) {
    handlePendingWrap();
    const uint32_t set = _shiftCharSet != 0 ? _shiftCharSet : _currentCharSet;
    const TTTranslationEntry* entry = _translationTable[set][byte & 0x7F];
    const bool custom = entry->custom;
    if (custom) _currentAttributes.custom = 1;
    writeText(entry->translated, entry->length);
    rememberLastCharacter(entry->translated, entry->length, custom);
    if (_shiftCharSet != 0) {
        // The set was made current for the shift by printRun; the remembered one comes back.
        _currentCharSet = _savedCharSetForShift;
        _shiftCharSet = 0;
    }
    if (custom) _currentAttributes.custom = 0;
    _state = TTActionPrint;
}

void TTVT100Emulator::handlePendingWrap() {
    if (_isCursorInMargin && screenAutoWrap()) {
        advanceCursorRow();
        _screen->setCursorRowWrapped(true);
        setCursorColumn(1);
        _cursorKnown = false;
    }
}

void TTVT100Emulator::writeText(const uint8_t* bytes, size_t length) { writeRun(bytes, length); }

[[gnu::always_inline]] inline void TTVT100Emulator::writeRun(const uint8_t* bytes, size_t length,
                                                             bool ascii) {
    if (length == 0) return;
    const TTDisplayPosition at = _cursorKnown ? _knownCursor : _screen->cursorPosition();
    if (!screenAutoWrap()) {
        placeCursor(writeWithoutWrapping(bytes, length, at), at.line);
        return;
    }
    placeCursor(_modes.insertMode ? _screen->insertUTF8Characters(bytes, length, _currentAttributes, at)
                : ascii           ? _screen->overwritePrintableASCII(bytes, length, _currentAttributes, at)
                                  : _screen->overwriteUTF8Characters(bytes, length, _currentAttributes, at),
                at.line);
}

TTDisplayPosition TTVT100Emulator::writeWithoutWrapping(const uint8_t* bytes, size_t length,
                                                        TTDisplayPosition at) {
    // What fits goes in as usual. Every character past the margin then lands in the last
    // column, each over the one before, as if it had come on its own: so what the row ends with
    // never depends on where the chunks split. Only the last wide one and the last one can
    // still show.
    const uint64_t columns = _screen->columnCount();
    auto widthOf = [this](char32_t c) { return _screen->logicalWidthForCharacter(c); };
    uint64_t offset =
        _screen->fittingTextLength(bytes, length, at.column < columns ? columns - at.column : 0, nullptr);
    TTDisplayPosition end = at;
    if (offset > 0) {
        end = _modes.insertMode ? _screen->insertUTF8Characters(bytes, offset, _currentAttributes, at)
                                : _screen->overwriteUTF8Characters(bytes, offset, _currentAttributes, at);
    }
    if (offset == length) return end;

    TTTextCell last{}, lastWide{};
    uint64_t lastStart = 0, lastWideStart = 0;
    bool hasWide = false;
    while (offset < length) {
        const TTTextCell cell = TTUnicodeNextCellUTF8(bytes, length, offset, widthOf);
        if (cell.width > 0 && static_cast<uint64_t>(cell.width) <= columns) {
            if (cell.width > 1) {
                hasWide = true;
                lastWide = cell;
                lastWideStart = offset;
            }
            last = cell;
            lastStart = offset;
        }
        offset = cell.end;
    }
    if (last.width == 0) return end;
    if (hasWide && lastWideStart != lastStart) {
        _screen->overwriteUTF8Characters(bytes + lastWideStart, lastWide.end - lastWideStart,
                                         _currentAttributes,
                                         {at.line, columns - static_cast<uint64_t>(lastWide.width)});
    }
    _screen->overwriteUTF8Characters(bytes + lastStart, last.end - lastStart, _currentAttributes,
                                     {at.line, columns - static_cast<uint64_t>(last.width)});
    return {at.line, columns};
}

[[gnu::always_inline]] inline void TTVT100Emulator::placeCursor(TTDisplayPosition position,
                                                                uint64_t cursorLine) {
    const uint64_t c = _columnCount;
    _marksJoinLastCharacter = position.column >= c;
    _lastPrintEndedAtCursor = true;
    if (position.column > c) {
        setCursorColumn(c);
    } else if (position.column == c) {
        setCursorColumn(c);
        _isCursorInMargin = _modes.autoWrap;
    } else {
        setCursorColumn(position.column + 1);
    }
    // Writing leaves the screen's cursor where it was, so its line is still the one written at.
    if (position.line != cursorLine) {
        _screen->setCursorLine(position.line);
        _cursorKnown = false;
    } else {
        // The screen takes a column inside it as given: the next text starts there.
        _knownCursor = {cursorLine, std::min(position.column, c - 1)};
        _cursorKnown = _screenHasColumns;
    }
}

void TTVT100Emulator::settleLastCharacterSlowly() {
    const uint8_t* bytes = _pendingLastRun;
    const size_t length = _pendingLastRunLength;
    _pendingLastRun = nullptr;
    // Longer than the character can be, so never marks to add to the one before (see below).
    int width = 0;
    size_t start = lastCharacterStart(bytes, length, &width);
    if (length - start > _lastPrintedCharacter.size()) {
        start = length - _lastPrintedCharacter.size();
        while (start < length && TTUnicodeIsUTF8ContinuationByte(bytes[start])) ++start;
    }
    std::memcpy(_lastPrintedCharacter.data(), bytes + start, length - start);
    _lastPrintedLength = static_cast<uint8_t>(length - start);
}

void TTVT100Emulator::rememberLastCharacterSlowly(const uint8_t* bytes, size_t length, bool custom) {
    settleLastCharacter();  // marks alone join it
    int width = 0;
    size_t start = lastCharacterStart(bytes, length, &width);
    if (width == 0 && _lastPrintedLength + length <= _lastPrintedCharacter.size()) {
        // Only marks: they went onto the character before them.
        std::memcpy(_lastPrintedCharacter.data() + _lastPrintedLength, bytes, length);
        _lastPrintedLength = static_cast<uint8_t>(_lastPrintedLength + length);
        return;
    }
    if (length - start > _lastPrintedCharacter.size()) {
        start = length - _lastPrintedCharacter.size();
        while (start < length && TTUnicodeIsUTF8ContinuationByte(bytes[start])) ++start;
    }
    std::memcpy(_lastPrintedCharacter.data(), bytes + start, length - start);
    _lastPrintedLength = static_cast<uint8_t>(length - start);
    _lastPrintedCustom = custom;
    _lastPrintedAttributes = _currentAttributes;
}

size_t TTVT100Emulator::lastCharacterStart(const uint8_t* bytes, size_t length, int* width) const {
    if (length > 0 && bytes[length - 1] >= 0x20 && bytes[length - 1] < 0x7F) {
        *width = 1;  // printable ASCII takes no marks after it
        return length - 1;
    }
    size_t start = length;
    *width = 0;
    // A base and at most a few dozen marks after it; a longer run of marks counts from its end.
    for (int guard = 0; guard < 32 && start > 0 && *width == 0; ++guard) {
        size_t c = start - 1;
        while (c > 0 && start - c < 6 && TTUnicodeIsUTF8ContinuationByte(bytes[c])) --c;
        uint64_t offset = c;
        const char32_t ch = TTUnicodeNextUTF8(bytes, start, offset);
        *width = ch >= 0x20 && ch < 0x7F ? 1 : _screen->logicalWidthForCharacter(ch);
        start = c;
    }
    return start;
}

[[gnu::always_inline]] inline void TTVT100Emulator::stripLeadingMarks(const uint8_t*& run, size_t& length) {
    // Most runs start with a base character.
    uint64_t next = 0;
    if (_screen->logicalWidthForCharacter(TTUnicodeNextUTF8(run, length, next)) != 0) return;
    // Marks split from their base by a chunk boundary still join it, also at the margin; marks
    // with no base of theirs go, as they would have in one write with their base.
    const size_t marks = next + leadingMarksLength(run + next, length - next);
    if (marks > 0 && (_marksJoinLastCharacter || !_lastPrintEndedAtCursor)) {
        if (_marksJoinLastCharacter) joinMarksToLastCharacter(run, marks);
        run += marks;
        length -= marks;
    }
}

size_t TTVT100Emulator::leadingMarksLength(const uint8_t* bytes, size_t length) const {
    uint64_t offset = 0;
    while (offset < length && bytes[offset] >= 0x80) {
        uint64_t next = offset;
        const char32_t ch = TTUnicodeNextUTF8(bytes, length, next);
        if (_screen->logicalWidthForCharacter(ch) != 0) break;
        offset = next;
    }
    return offset;
}

void TTVT100Emulator::joinMarksToLastCharacter(const uint8_t* marks, size_t length) {
    settleLastCharacter();
    if (_lastPrintedLength == 0 || _lastPrintedLength + length > _lastPrintedCharacter.size()) return;
    _cursorKnown = false;
    int width = 0;
    lastCharacterStart(_lastPrintedCharacter.data(), _lastPrintedLength, &width);
    const uint64_t columns = _screen->columnCount();
    if (width <= 0 || static_cast<uint64_t>(width) > columns) return;
    std::memcpy(_lastPrintedCharacter.data() + _lastPrintedLength, marks, length);
    _lastPrintedLength = static_cast<uint8_t>(_lastPrintedLength + length);
    // The cursor stays where it is, and so does a pending wrap.
    const bool pending = _isCursorInMargin;
    const TTDisplayPosition cursor = _screen->cursorPosition();
    TTVT100Attributes attributes = _lastPrintedAttributes;
    if (_lastPrintedCustom) attributes.custom = 1;
    _screen->overwriteUTF8Characters(_lastPrintedCharacter.data(), _lastPrintedLength, attributes,
                                     {cursor.line, columns - static_cast<uint64_t>(width)});
    _screen->setCursorPosition(cursor);
    _isCursorInMargin = pending;
}

// --- Parameters ----------------------------------------------------------------------------------

void TTVT100Emulator::clearParameters() {
    // Slots past the count are never read, and each is made absent as it comes into use.
    _params[0] = kAbsent;
    _numParams = 1;
}

[[gnu::always_inline]] inline size_t TTVT100Emulator::shortControlSequence(const uint8_t* bytes, size_t i,
                                                                           size_t length) {
    // One to three parameters of one to three digits, separated by ";" and ended by "m" or "H":
    // read without the general collection, leaving the parameters and state it would leave.
    // Anything else (no digits, longer numbers, more parameters, a control or the chunk's end
    // inside) is left to it.
    const ShortParameters parameters = readShortParameters(bytes, i, length);
    if (parameters.count == 0) return 0;
    const uint8_t final = bytes[parameters.end];
    if (final != 'm' && final != 'H') return 0;
    // Slots past the count are never read: all three are stored, with no loop.
    _params[0] = parameters.values[0];
    _params[1] = parameters.values[1];
    _params[2] = parameters.values[2];
    _numParams = parameters.count;
    renditionOrCursorPosition(final);
    return parameters.end + 1 - i;
}

[[gnu::always_inline]] inline void TTVT100Emulator::renditionOrCursorPosition(uint8_t final) {
    if (final == 'm') {
        _state = 44;
        selectGraphicRendition();
    } else {
        flushPendingText(false);
        _state = 27;
        cursorPosition();
    }
}

[[gnu::always_inline]] inline size_t TTVT100Emulator::extendedColorRendition(const uint8_t* bytes, size_t i,
                                                                             size_t length) {
    // ESC "[38;5;n" or ESC "[48;5;n" with n of one to three digits, then "m": what collecting the
    // parameters and SGR would do, with the same parameters and state left behind.
    const ExtendedColor colour = readColourSequence(bytes, i, length);
    if (colour.length == 0) return 0;
    _params[0] = colour.which == '3' ? 38 : 48;
    _params[1] = 5;
    _params[2] = static_cast<int32_t>(colour.index);
    _numParams = 3;
    _state = 44;
    (colour.which == '3' ? _currentAttributes.ansiForegroundColor : _currentAttributes.ansiBackgroundColor) =
        TTANSIColorExtendedBase + colour.index;
    return colour.length;
}

size_t TTVT100Emulator::colouredWords(const uint8_t* bytes, size_t i, size_t length, size_t& prefetched) {
    // What addPendingText checked for the text just added holds for every word here: SGR changes
    // neither the modes, the character sets, the cursor's row nor the screen. The cursor is
    // where the pending text ends, so the text may grow while it ends before the last column.
    const uint64_t most = std::min<uint64_t>(kPendingBytes, _columnCount - 1 - _pendingAt.column);
    uint64_t pendingLength = _pendingLength;
    if (_pendingBytes != _pendingBuffer) {
        TTCopyShort(_pendingBuffer, _pendingBytes, pendingLength);
        _pendingBytes = _pendingBuffer;
    }
    // Only the colours change from word to word. A run is stored as its four words, the
    // attributes' bit-field word kept in a register (copying the structure goes through memory).
    // The loop keeps as few values as it can, so that they stay in registers.
    static_assert(sizeof(TTAttributeRun) == 4 * sizeof(uint64_t));
    uint64_t flags;
    std::memcpy(&flags, &_currentAttributes, sizeof flags);
    uint64_t foreground = _currentAttributes.ansiForegroundColor;
    uint64_t background = _currentAttributes.ansiBackgroundColor;
    TTAttributeRun* const firstRecord = _pendingRuns + _pendingRunCount;
    TTAttributeRun* record = firstRecord;
    size_t ahead = prefetched;
    size_t last = i;  // the last sequence taken
    for (;;) {
        const ExtendedColor sequence = readColourSequence(bytes, i, length);
        if (sequence.length == 0) break;
        const size_t text = i + 2 + sequence.length;
        const size_t end = plainWordEnd(bytes, text, length);
        const uint64_t n = end - text;
        // A word that does not simply join the pending text goes the general way.
        if (n == 0 || pendingLength + n > most || record == _pendingRuns + kPendingRuns) break;
        // Words' lengths follow no pattern a branch could learn: a short one is copied as 16
        // bytes when the chunk has them (the buffer has the room).
        if (n <= 16 && text + 16 <= length) {
            std::memcpy(_pendingBuffer + pendingLength, bytes + text, 16);
        } else {
            std::memcpy(_pendingBuffer + pendingLength, bytes + text, n);
        }
        const uint64_t colour = TTANSIColorExtendedBase + sequence.index;
        if (sequence.which == '3') {
            foreground = colour;
        } else {
            background = colour;
        }
        auto* fields = reinterpret_cast<unsigned char*>(record++);
        std::memcpy(fields, &n, 8);
        std::memcpy(fields + 8, &flags, 8);
        std::memcpy(fields + 16, &foreground, 8);
        std::memcpy(fields + 24, &background, 8);
        pendingLength += n;
        last = i;
        i = end;
        prefetchAhead(bytes, i, length, kPrefetchDistance, ahead);
    }
    prefetched = ahead;
    if (record == firstRecord) return i;
    // As the last SGR and the text after it leave them.
    const ExtendedColor lastSequence = readColourSequence(bytes, last, length);
    _params[0] = lastSequence.which == '3' ? 38 : 48;
    _params[1] = 5;
    _params[2] = static_cast<int32_t>(lastSequence.index);
    _numParams = 3;
    _currentAttributes.ansiForegroundColor = foreground;
    _currentAttributes.ansiBackgroundColor = background;
    _state = TTActionPrint;
    _knownCursor.column += pendingLength - _pendingLength;
    _pendingLength = pendingLength;
    _pendingRunCount = static_cast<uint32_t>(record - _pendingRuns);
    rememberLastASCIICharacter(bytes, i, false);
    return i;
}

size_t TTVT100Emulator::plainLines(const uint8_t* bytes, size_t i, size_t length, size_t& prefetched) {
    const TTVT100ActionTable* const ground = &TTVT100StateTable(TTVT100State::Ground);
    // After CR nothing is pending and the flags the LF clears are clear.
    while (i < length && bytes[i] == '\n' && _stateTable == ground) {
        // (Text after the LF first: most lines that are not plain begin with a sequence.)
        if (i + 1 < length && bytes[i + 1] >= 0x20 && bytes[i + 1] != 0x7F) {
            if (const size_t end = scrollingLines(bytes, i, length, prefetched); end != i) {
                i = end;
                continue;
            }
        }
        _state = 11;
        lineFeed();
        ++i;
        if (i >= length || bytes[i] < 0x20 || bytes[i] >= 0x7F || _stateTable != ground || !printsAsItIs())
            break;
        bool ascii;
        const size_t j = groundRunEnd(bytes, i + 1, length, ascii);
        const size_t n = j - i;
        if (ascii && j < length && bytes[j] == '\r' && writesPlainlyAtCursor() && _cursorKnown &&
            endsBeforeLastColumn(_knownCursor.column, n)) {
            // A line of text that the CR ends goes to the screen at once, in the one-run call that
            // the pending text would make at the CR; the CR then sets all that text would.
            const TTAttributeRun run{n, _currentAttributes};
            _screen->overwritePrintableASCIIRuns(bytes + i, n, &run, 1, _knownCursor);
            rememberLastCharacterOfChunk(bytes + i, n);
            i = j;
        } else {
            i = printGroundRun(bytes, i, length);
            if (i >= length || bytes[i] != '\r') break;
            flushPendingText(false);
        }
        _marksJoinLastCharacter = _lastPrintEndedAtCursor = false;
        _state = 12;
        carriageReturn();
        ++i;
        prefetchAhead(bytes, i, length, kPrefetchDistance, prefetched);
    }
    return i;
}

bool TTVT100Emulator::measuresBeforeLastColumn(const uint8_t* text, size_t length, uint64_t& width) {
    // Other text as printGroundRun writes it: a line that begins with a mark (which the line
    // would drop) or reaches the last column goes the general way.
    if (!screenAutoWrap()) return false;
    uint64_t next = 0;
    if (text[0] >= 0x80 && _screen->logicalWidthForCharacter(TTUnicodeNextUTF8(text, length, next)) == 0)
        return false;
    return _screen->fittingTextLength(text, length, _columnCount - 1, &width) == length;
}

size_t TTVT100Emulator::scrollingLines(const uint8_t* bytes, size_t i, size_t length, size_t& prefetched) {
    // What plainLines checks for each line holds for all of them: LF and CR leave the column at
    // 0, the attributes, modes and character sets as they are and the cursor at the bottom, and
    // no line reaches the last column (the others' width measured as the screen writes them). With
    // no more lines than the region has rows, each line's text is in a row when the last line
    // feed has been made, and the rows that leave the region are the ones that were there
    // before: scrolling once by the count of lines, then writing each line into its row, leaves
    // the screen as the lines one by one would.
    if (!_cursorKnown || _knownCursor.column != 0 || _modes.linefeedNewline || _modes.insertMode ||
        !_screenHasColumns || !printsAsItIs() ||
        _knownCursor.line + 1 != _scrollRange.location + _scrollRange.length - 1)
        return i;
    TTRange* const lines = _scrolledLines;
    uint64_t* const widths = _scrolledWidths;
    const size_t most = std::min<size_t>(kMostScrollingLines, _scrollRange.length);
    size_t count = 0;
    size_t j = i;
    bool measured = false;  // some line is not all ASCII
    while (count < most && j < length && bytes[j] == '\n') {
        const size_t start = j + 1;
        if (start >= length || bytes[start] < 0x20 || bytes[start] == 0x7F) break;
        bool ascii;
        const size_t end = groundRunEnd(bytes, start, length, ascii);
        const uint64_t n = end - start;
        if (end >= length || bytes[end] != '\r') break;
        uint64_t width = n;
        if (ascii) {
            if (!endsBeforeLastColumn(0, n)) break;
        } else {
            if (!measuresBeforeLastColumn(bytes + start, n, width)) break;
            measured = true;
        }
        lines[count] = {start, n};
        widths[count] = width;
        ++count;
        j = end + 1;
        prefetchAhead(bytes, j, length, kPrefetchDistance, prefetched);
    }
    if (count < 2) return i;
    shiftRegionRows({_scrollRange.location - 1, _scrollRange.length}, 0, count);
    const uint64_t firstRow = _knownCursor.line + 1 - count;
    if (measured) {
        _screen->overwriteMeasuredLines(bytes, lines, widths, count, _currentAttributes, firstRow);
    } else {
        _screen->overwritePlainLines(bytes, lines, count, _currentAttributes, firstRow);
    }
    rememberLastCharacterOfChunk(bytes + lines[count - 1].location, lines[count - 1].length);
    _isCursorInMargin = _marksJoinLastCharacter = _lastPrintEndedAtCursor = false;
    _state = 12;
    carriageReturn();
    return j;
}

size_t TTVT100Emulator::cursorWords(const uint8_t* bytes, size_t i, size_t length, size_t& prefetched) {
    // As in colouredWords, what addPendingText checked holds for every word; CUP changes only
    // the cursor. Outside origin mode a row counts from the top of the screen.
    const uint64_t rows = screenRowCount();
    if (_modes.scrollRegionOrigin || rows == 0) return i;
    const size_t start = i;
    const uint64_t columns = _columnCount;
    const uint8_t* pendingBytes = _pendingBytes;
    uint64_t pendingLength = _pendingLength;
    TTDisplayPosition pendingAt = _pendingAt;
    size_t placed = 0;  // words waiting in _placedWords
    size_t last = i;    // the last sequence taken
    while (i + 1 < length && bytes[i] == 0x1B && bytes[i + 1] == '[') {
        // As shortControlSequence reads a CUP.
        const ShortParameters parameters = readShortParameters(bytes, i + 2, length);
        if (parameters.count == 0 || bytes[parameters.end] != 'H') break;
        const size_t text = parameters.end + 1;
        const size_t end = plainWordEnd(bytes, text, length);
        const uint64_t n = end - text;
        if (n == 0) break;
        const int32_t* v = parameters.values;
        const uint64_t row = v[0] <= 0 ? 1 : static_cast<uint64_t>(v[0]);
        const uint64_t column = parameters.count < 2 || v[1] <= 0 ? 1 : static_cast<uint64_t>(v[1]);
        const TTDisplayPosition place{std::min(row, rows) - 1, std::min(column, columns) - 1};
        // A word that reaches the last column goes the general way.
        if (place.column + n >= columns) break;
        if (i == start) {
            // What was pending before, in the call it would have made.
            _screen->overwritePrintableASCIIRuns(_pendingBytes, _pendingLength, _pendingRuns,
                                                 _pendingRunCount, _pendingAt);
        } else {
            // A word of this loop (one run, in the chunk): handed over with others.
            _placedWords[placed] = {static_cast<uint64_t>(pendingBytes - bytes), pendingLength};
            _wordPlaces[placed] = pendingAt;
            if (++placed == kMostPlacedWords) {
                _screen->overwritePlacedWords(bytes, _placedWords, _wordPlaces, placed, _currentAttributes);
                placed = 0;
            }
        }
        pendingBytes = bytes + text;
        pendingLength = n;
        pendingAt = place;
        last = i;
        i = end;
        prefetchAhead(bytes, i, length, kPrefetchDistance, prefetched);
    }
    if (i == start) return i;
    if (placed != 0)
        _screen->overwritePlacedWords(bytes, _placedWords, _wordPlaces, placed, _currentAttributes);
    // The screen's cursor goes to the last place only: each place before it has its word written
    // there, which marks its row as the cursor's move to it would, and nothing reads the cursor
    // in between.
    _screen->setCursorPosition(pendingAt);
    // As the last CUP and the text after it leave them.
    const ShortParameters lastSequence = readShortParameters(bytes, last + 2, length);
    _params[0] = lastSequence.values[0];
    _params[1] = lastSequence.values[1];
    _params[2] = lastSequence.values[2];
    _numParams = lastSequence.count;
    _state = TTActionPrint;
    _pendingBytes = pendingBytes;
    _pendingLength = pendingLength;
    _pendingRuns[0] = {pendingLength, _currentAttributes};
    _pendingRunCount = 1;
    _pendingAt = pendingAt;
    _knownCursor = {pendingAt.line, pendingAt.column + pendingLength};
    rememberLastASCIICharacter(bytes, i, false);
    return i;
}

[[gnu::always_inline]] inline size_t TTVT100Emulator::beginControlSequence(const uint8_t* bytes, size_t i,
                                                                           size_t length) {
    // The parameters are cleared by their collection: every slot it opens starts absent, and
    // nothing reads a slot past the count. Digits and ";" act as actions 16 and 17 do.
    _stateTable = &TTVT100StateTable(TTVT100State::Control);
    const size_t start = i;
    uint32_t count = 1;
    int32_t* slot = &_params[0];
    // The open slot's value stays in a register until the slot closes.
    int64_t value = kAbsent;
    uint64_t last = 4;
#if defined(__SSE2__)
    // Parameters that end within the next 16 bytes, each of at most 8 digits, are read without a
    // branch per byte; anything else (and what is left when the slots run out) goes byte by byte.
    // (24 bytes at hand, so that every 8-byte window of the block lies in the chunk.)
    if (i + 24 <= length && (bytes[i] == ';' || static_cast<uint8_t>(bytes[i] - '0') <= 9)) {
        const uint8_t* const block = bytes + i;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
        const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8('0'));
        const unsigned digits =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)));
        const unsigned separators =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(';'))));
        const unsigned end = static_cast<unsigned>(__builtin_ctz(~(digits | separators)));
        if (end < 16) {
            // At most 15 separators: the slots cannot run out here.
            unsigned separatorsLeft = separators & ((1u << end) - 1);
            unsigned at = 0;
            for (;;) {
                const unsigned segmentEnd =
                    separatorsLeft != 0 ? static_cast<unsigned>(__builtin_ctz(separatorsLeft)) : end;
                const unsigned k = segmentEnd - at;
                if (k > 8) break;  // may overflow: byte by byte from the start of this one
                if (k > 4) {
                    uint64_t v;
                    std::memcpy(&v, block + at, 8);
                    v <<= 8 * (8 - k);  // the digits at the top, zeros before them
                    v = ((v & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;
                    v = ((v & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
                    v = ((v & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
                    value = static_cast<int64_t>(v);
                } else if (k > 0) {
                    value = decimalValue4(block + at, k);
                }
                at = segmentEnd;
                if (separatorsLeft == 0) break;
                separatorsLeft &= separatorsLeft - 1;
                *slot = static_cast<int32_t>(value);
                slot = &_params[count++];
                value = kAbsent;
                ++at;
            }
            if (at > 0) last = block[at - 1] == ';' ? 17 : 16;
            i += at;
        }
    }
#endif
    for (; i < length; ++i) {
        const uint8_t c = bytes[i];
        const uint32_t digit = static_cast<uint32_t>(c) - '0';
        if (digit <= 9) {
            if (value != kOverflow) {
                value = (value == kAbsent ? 0 : value) * 10 + digit;
                if (value > INT32_MAX) value = kOverflow;
            }
            last = 16;
        } else if (c == ';') {
            if (count < kMaxParameters) {
                *slot = static_cast<int32_t>(value);
                slot = &_params[count++];
                value = kAbsent;
            }
            last = 17;
        } else {
            break;
        }
    }
    *slot = static_cast<int32_t>(value);
    _numParams = count;
    _state = last;
    return i - start;
}

void TTVT100Emulator::parameterDigit(uint8_t digit) {
    int32_t& slot = _params[_numParams - 1];
    if (slot == kOverflow) return;
    const int64_t value = (slot == kAbsent ? 0 : static_cast<int64_t>(slot)) * 10 + digit;
    slot = value > INT32_MAX ? kOverflow : static_cast<int32_t>(value);
}

void TTVT100Emulator::nextParameter() {
    if (_numParams >= kMaxParameters) return;
    _params[_numParams++] = kAbsent;
}

uint64_t TTVT100Emulator::countParameter() const {
    const int32_t value = parameter(0);
    return value <= 0 ? 1 : static_cast<uint64_t>(value);
}

void TTVT100Emulator::beep() { TTNotificationCenter::defaultCenter().post(TTEmulatorDidBeep, this); }
