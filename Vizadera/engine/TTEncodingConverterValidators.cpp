// The validators of the byte-stream decoder: UTF-8, the EUC-JP and Shift JIS tables, ISO-2022-JP.

#include <array>

#include "Vizadera/engine/TTEncodingConverter.h"
#include "Vizadera/engine/TTStringEncodings.h"

namespace {

constexpr uint8_t kComplete = 0xFE;
constexpr uint8_t kInvalid = 0xFF;

// A byte automaton: per state and byte, the next state, kComplete or kInvalid.
struct Automaton {
    std::array<std::array<uint8_t, 256>, 8> next{};
    std::array<uint8_t, 2> replacement{};
    size_t replacementLength = 0;
};

constexpr void setRange(Automaton& automaton, int state, int first, int last, uint8_t value) {
    for (int byte = first; byte <= last; ++byte) automaton.next[state][byte] = value;
}

constexpr Automaton emptyAutomaton() {
    Automaton automaton;
    for (auto& state : automaton.next) state.fill(kInvalid);
    return automaton;
}

// Exactly the well-formed sequences of the Unicode Standard's table.
constexpr Automaton makeUTF8() {
    Automaton a = emptyAutomaton();
    setRange(a, 0, 0x00, 0x7F, kComplete);
    setRange(a, 0, 0xC2, 0xDF, 1);
    setRange(a, 0, 0xE0, 0xE0, 2);
    setRange(a, 0, 0xE1, 0xEC, 3);
    setRange(a, 0, 0xEE, 0xEF, 3);
    setRange(a, 0, 0xED, 0xED, 7);
    setRange(a, 0, 0xF0, 0xF0, 4);
    setRange(a, 0, 0xF1, 0xF3, 5);
    setRange(a, 0, 0xF4, 0xF4, 6);
    setRange(a, 1, 0x80, 0xBF, kComplete);
    setRange(a, 2, 0xA0, 0xBF, 1);
    setRange(a, 3, 0x80, 0xBF, 1);
    setRange(a, 4, 0x90, 0xBF, 3);
    setRange(a, 5, 0x80, 0xBF, 3);
    setRange(a, 6, 0x80, 0x8F, 3);
    setRange(a, 7, 0x80, 0x9F, 1);
    a.replacement = {'?', 0};
    a.replacementLength = 1;
    return a;
}

// The replacement is the geta mark U+3013 in each encoding.
constexpr Automaton makeEUCJP() {
    Automaton a = emptyAutomaton();
    setRange(a, 0, 0x00, 0x7F, kComplete);
    setRange(a, 0, 0x8E, 0x8E, 3);
    setRange(a, 0, 0x8F, 0x8F, 1);
    setRange(a, 0, 0xA1, 0xFE, 2);
    setRange(a, 1, 0xA1, 0xFE, 2);
    setRange(a, 2, 0xA1, 0xFE, kComplete);
    setRange(a, 3, 0xA1, 0xDF, kComplete);
    a.replacement = {0xA2, 0xAE};
    a.replacementLength = 2;
    return a;
}

constexpr Automaton makeShiftJIS() {
    Automaton a = emptyAutomaton();
    setRange(a, 0, 0x00, 0x7F, kComplete);
    setRange(a, 0, 0xA1, 0xDF, kComplete);
    setRange(a, 0, 0x81, 0x9F, 1);
    setRange(a, 0, 0xE0, 0xFC, 1);
    setRange(a, 1, 0x40, 0x7E, kComplete);
    setRange(a, 1, 0x80, 0xFC, kComplete);
    a.replacement = {0x81, 0xAC};
    a.replacementLength = 2;
    return a;
}

constexpr Automaton kUTF8 = makeUTF8();
constexpr Automaton kEUCJP = makeEUCJP();
constexpr Automaton kShiftJIS = makeShiftJIS();

struct Scan {
    std::vector<uint8_t> output;  // copied bytes and replacements, only when something was replaced
    bool replaced = false;
    size_t tailStart = 0;  // where an unfinished character at the end starts; the size when none
};

// Each broken sequence and each stray byte becomes one replacement; a sequence broken by a byte
// that may start a character gives that byte its own chance.
Scan scan(const Automaton& automaton, std::span<const uint8_t> data, bool holdBack) {
    Scan result;
    const size_t size = data.size();
    size_t validEnd = 0;  // just after the last complete character
    size_t copied = 0;    // bytes before this are in the output (when replacing)
    uint8_t state = 0;

    auto replace = [&](size_t upTo) {
        if (!result.replaced) {
            result.replaced = true;
            result.output.reserve(size + 1024);
        }
        result.output.insert(result.output.end(), data.begin() + copied, data.begin() + upTo);
        result.output.insert(result.output.end(), automaton.replacement.begin(),
                             automaton.replacement.begin() + automaton.replacementLength);
    };

    size_t i = 0;
    while (i < size) {
        const uint8_t next = automaton.next[state][data[i]];
        if (next == kComplete) {
            state = 0;
            validEnd = ++i;
        } else if (next == kInvalid) {
            replace(validEnd);
            if (state == 0) {
                ++i;  // the stray byte itself
            } else {
                state = 0;  // examine the same byte again as a possible start
            }
            validEnd = copied = i;
        } else {
            state = next;
            ++i;
        }
    }

    result.tailStart = size;
    if (validEnd < size) {
        if (holdBack) {
            result.tailStart = validEnd;
        } else {
            replace(validEnd);
            validEnd = copied = size;
        }
    }
    if (result.replaced) {
        result.output.insert(result.output.end(), data.begin() + copied, data.begin() + validEnd);
    }
    return result;
}

// Validates `data` in place: without replacements the result is `data` itself, shortened when a
// tail goes to the holder.
std::vector<uint8_t> validate(const Automaton& automaton, std::vector<uint8_t>&& data,
                              std::vector<uint8_t>* holder) {
    Scan result = scan(automaton, data, holder != nullptr);
    if (holder && result.tailStart < data.size()) {
        holder->insert(holder->begin(), data.begin() + result.tailStart, data.end());
    }
    if (result.replaced) return std::move(result.output);
    data.resize(result.tailStart);
    return std::move(data);
}

// ISO-2022-JP states: 0 ASCII, 1 JIS X 0201 Roman, 2 JIS X 0201 Katakana (also after SO),
// 3 JIS C 6226-1978, 4 JIS X 0208-1983. In the single-byte sets no byte starts a longer
// character, so for what is held back only the double-byte sets need tables of their own.
enum class Iso2022Table { SingleByte, DoubleByteFirst, DoubleByteSecond };

constexpr uint8_t kESC = 0x1B;
constexpr uint8_t kSO = 0x0E;
constexpr uint8_t kSI = 0x0F;

constexpr std::array<std::array<uint8_t, 3>, 5> kDesignations = {{
    {kESC, '(', 'B'},
    {kESC, '(', 'J'},
    {kESC, '(', 'I'},
    {kESC, '$', '@'},
    {kESC, '$', 'B'},
}};

Iso2022Table tableOfState(int32_t state) {
    switch (state) {
        case 3:
        case 4:
            return Iso2022Table::DoubleByteFirst;
        default:
            return Iso2022Table::SingleByte;
    }
}

// The state an escape sequence designates, or -1 when it designates none of ours.
int32_t designatedState(uint8_t first, uint8_t second) {
    for (int32_t state = 0; state < static_cast<int32_t>(kDesignations.size()); ++state) {
        if (kDesignations[state][1] == first && kDesignations[state][2] == second) return state;
    }
    return -1;
}

}  // namespace

std::vector<uint8_t> TTEncodingConverter::validateUTF8Data(std::span<const uint8_t> data,
                                                           std::vector<uint8_t>* holder) {
    Scan result = scan(kUTF8, data, holder != nullptr);
    if (holder && result.tailStart < data.size()) {
        holder->insert(holder->begin(), data.begin() + result.tailStart, data.end());
    }
    if (result.replaced) return std::move(result.output);
    return std::vector<uint8_t>(data.begin(), data.begin() + result.tailStart);
}

std::vector<uint8_t> TTEncodingConverter::_utf8ValidateData(std::vector<uint8_t> data, bool pushBack) {
    return validate(kUTF8, std::move(data), pushBack ? &_inputBuffer : nullptr);
}

std::vector<uint8_t> TTEncodingConverter::_validateData(std::vector<uint8_t> data, bool pushBack,
                                                        uint64_t encoding) {
    const Automaton* automaton = nullptr;
    switch (TTStringEncodingToCoreEncoding(encoding)) {
        case TTCoreEncodingEUCJP:
            automaton = &kEUCJP;
            break;
        case TTCoreEncodingShiftJIS:
        case TTCoreEncodingDOSJapanese:
            automaton = &kShiftJIS;
            break;
        default:
            return data;
    }
    return validate(*automaton, std::move(data), pushBack ? &_inputBuffer : nullptr);
}

// Never replaces bytes; it keeps escape sequences and double-byte characters whole. Only what can
// still complete is held back (an ESC with fewer than two bytes after it, or a final lead byte):
// bytes that cannot complete, such as a line feed after SO, go out at once instead of waiting,
// possibly forever, for a later byte.
std::vector<uint8_t> TTEncodingConverter::_iso2022jpValidateData(std::vector<uint8_t> data, bool pushBack) {
    int32_t state = (_iso2022jpCSState < 0 || _iso2022jpCSState > 4) ? 0 : _iso2022jpCSState;
    Iso2022Table table = tableOfState(state);

    // A converter that starts afresh learns the character set in force from this prefix.
    std::vector<uint8_t> result(kDesignations[state].begin(), kDesignations[state].end());

    const size_t size = data.size();
    size_t held = size;  // start of the bytes held back
    size_t lead = size;  // position of a lead byte awaiting its second byte
    size_t i = 0;
    while (i < size) {
        const uint8_t byte = data[i];
        if (byte == kESC) {
            if (size - i < 3) {
                held = i;
                break;
            }
            const int32_t designated = designatedState(data[i + 1], data[i + 2]);
            if (designated >= 0) {
                state = designated;
                table = tableOfState(state);
                i += 3;
                continue;
            }
            // Any other escape is an ordinary byte of the current table.
        } else if (byte == kSO) {
            state = 2;
            table = Iso2022Table::SingleByte;
            ++i;
            continue;
        } else if (byte == kSI) {
            state = 0;
            table = Iso2022Table::SingleByte;
            ++i;
            continue;
        }
        const bool graphic = byte >= 0x21 && byte <= 0x7E;
        if (table == Iso2022Table::DoubleByteFirst && graphic) {
            table = Iso2022Table::DoubleByteSecond;
            lead = i;
        } else if (table == Iso2022Table::DoubleByteSecond && graphic) {
            table = Iso2022Table::DoubleByteFirst;
        }
        ++i;
    }
    if (held == size && table == Iso2022Table::DoubleByteSecond && lead == size - 1) held = lead;

    if (pushBack && held < size) _inputBuffer.insert(_inputBuffer.begin(), data.begin() + held, data.end());
    _iso2022jpCSState = state;
    result.insert(result.end(), data.begin(), data.begin() + held);
    return result;
}
