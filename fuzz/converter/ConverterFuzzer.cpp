// Feeds arbitrary bytes to the byte-stream decoder in every offered encoding, whole and in random
// chunks, and checks that every output is well-formed UTF-8, that the chunking changes nothing and
// that no more than one character's bytes are ever held back.

#include <cstdint>
#include <cstdlib>
#include <random>
#include <span>
#include <vector>

#include "Vizadera/engine/TTEncodingConverter.h"
#include "Vizadera/engine/TTStringEncodings.h"

namespace {

// An encoding number we cannot convert, for the pass-through path.
constexpr uint64_t kUnknownEncoding = 0x8FFFFFF0;

// Ends in complete ASCII in every validated encoding, so that nothing stays held back.
constexpr uint8_t kTerminator[] = {0x1B, '(', 'B', 'x'};

uint64_t encodingAt(uint8_t selector) {
    const auto encodings = TTAvailableStringEncodings();
    const size_t index = selector % (encodings.size() + 1);
    return index == encodings.size() ? kUnknownEncoding : encodings[index].stringEncoding;
}

void check(bool condition) {
    if (!condition) std::abort();
}

void append(std::vector<uint8_t>& all, TTEncodingConverter& converter, std::span<const uint8_t> chunk,
            bool checkHeldBack) {
    std::vector<uint8_t> copy(chunk.begin(), chunk.end());
    const std::vector<uint8_t> output = converter.decodeData(copy);
    check(TTEncodingConverter::validateUTF8Data(output, nullptr) == output);
    check(!checkHeldBack || converter.inputBuffer().size() <= 3);
    all.insert(all.end(), output.begin(), output.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint64_t encoding = encodingAt(data[0]);
    const bool changesEncoding = data[1] & 0x80;
    std::minstd_rand random(data[1]);
    const std::span<const uint8_t> payload(data + 2, size - 2);

    if (changesEncoding) {
        // Encoding changes between chunks: only well-formed output is promised.
        TTEncodingConverter converter(encoding);
        std::vector<uint8_t> all;
        for (size_t start = 0; start < payload.size();) {
            const size_t length = std::min<size_t>(payload.size() - start, random() % 24);
            append(all, converter, payload.subspan(start, length), false);
            start += length;
            if (random() % 4 == 0)
                converter.setStringEncoding(static_cast<uint32_t>(encodingAt(random() & 0xFF)));
        }
        append(all, converter, kTerminator, false);
        return 0;
    }

    TTEncodingConverter whole(encoding);
    std::vector<uint8_t> expected;
    append(expected, whole, payload, true);
    append(expected, whole, kTerminator, true);

    TTEncodingConverter chunked(encoding);
    std::vector<uint8_t> actual;
    for (size_t start = 0; start < payload.size();) {
        const size_t length = std::min<size_t>(payload.size() - start, random() % 9);
        append(actual, chunked, payload.subspan(start, length), true);
        start += length;
    }
    append(actual, chunked, kTerminator, true);
    check(actual == expected);
    return 0;
}
