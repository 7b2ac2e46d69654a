/*
 * Converts firmware GUIDs between a struct, their 16 stored bytes and their 36-character text. In
 * the byte form the three integers are little-endian, while the text prints them most significant
 * digit first, so the two directions use different byte orders; data4 is copied unchanged in both.
 * The namespace constants at the end go through the same parser as other text.
 */
#include "firmware/common/EfiGuid.h"

#include <cstdio>
#include <cstring>

// For data1 = 0x8d3f6a10 the first four bytes are 10 6a 3f 8d. The shifts give this order whatever
// the host's byte order.
std::array<uint8_t, EfiGuid::kSize> EfiGuid::bytes() const {
    std::array<uint8_t, kSize> out{};
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) out[4 + i] = static_cast<uint8_t>(data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) out[6 + i] = static_cast<uint8_t>(data3 >> (8 * i));
    std::memcpy(out.data() + 8, data4.data(), 8);
    return out;
}

// Inverse of bytes(). The caller must supply at least 16 readable bytes, as no length is passed.
EfiGuid EfiGuid::fromBytes(const uint8_t* b) {
    EfiGuid g;
    g.data1 = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    g.data2 = static_cast<uint16_t>(b[4] | b[5] << 8);
    g.data3 = static_cast<uint16_t>(b[6] | b[7] << 8);
    std::memcpy(g.data4.data(), b + 8, 8);
    return g;
}

void FormatGuidString(const EfiGuid& g, char* buffer, std::size_t size) {
    if (!buffer || size < kGuidTextLength + 1) return;
    std::snprintf(buffer, size, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.data1, g.data2, g.data3,
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
}

std::string FormatGuidString(const EfiGuid& guid) {
    char text[kGuidTextLength + 1];
    FormatGuidString(guid, text, sizeof text);
    return std::string(text, kGuidTextLength);
}

static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length check makes the unchecked indexing below sound: with 36 characters and dashes at 8,
// 13, 18 and 23, digit pairs never straddle a dash, text[i + 1] stays in range, and exactly 16
// bytes reach raw.
std::optional<EfiGuid> ParseGuidString(std::string_view text) {
    if (text.size() != kGuidTextLength) return std::nullopt;
    uint8_t raw[16];
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int high = hexValue(text[i]), low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        raw[out++] = static_cast<uint8_t>(high << 4 | low);
        i += 2;
    }
    // The text shows the integers most significant digit first.
    EfiGuid g;
    g.data1 = uint32_t(raw[0]) << 24 | uint32_t(raw[1]) << 16 | uint32_t(raw[2]) << 8 | raw[3];
    g.data2 = static_cast<uint16_t>(raw[4] << 8 | raw[5]);
    g.data3 = static_cast<uint16_t>(raw[6] << 8 | raw[7]);
    std::memcpy(g.data4.data(), raw + 8, 8);
    return g;
}

bool GuidsAreEqual(const EfiGuid& a, const EfiGuid& b) {
    auto ab = a.bytes(), bb = b.bytes();
    uint32_t difference = 0;
    for (int word = 0; word < 4; ++word) {
        uint32_t x, y;
        std::memcpy(&x, ab.data() + 4 * word, 4);
        std::memcpy(&y, bb.data() + 4 * word, 4);
        // A differing bit stays set in the accumulator, so the result is known only after the
        // fourth word.
        difference |= x ^ y;
    }
    return difference == 0;
}

// The result is dereferenced unchecked, so the literals below must be well-formed GUID text.
static EfiGuid guid(const char* text) { return *ParseGuidString(text); }

const EfiGuid kPlainVariableNamespace = guid("8d3f6a10-2b7c-4e59-b1a4-6f0c9e27d513");
const EfiGuid kTrbMarkerNamespace = guid("c41b7e02-95d3-4a6f-8e21-07f5ad3c9b64");
const EfiGuid kTrbPasswordListNamespace = guid("2e9a5c47-b810-4d3e-a6f9-5b13c0e8d721");
const EfiGuid kTrbCommandNamespace = guid("f07d3b91-4c2e-4a85-9d16-e8b45a2f06c3");
const EfiGuid kTrbUserIdentifier = guid("5f2c8a31-7e44-4b9d-9a0e-3c61d8b2f047");
