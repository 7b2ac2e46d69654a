/*
 * Makes, parses, prints and compares 128-bit identifiers. The factories validate their input and
 * end in the constructor that takes 16 bytes, returning null instead of a partly filled object.
 * The bytes are the only real state; the text is derived from them on first request and then kept,
 * and equality is decided on that text while hashing, copying and encoding use the bytes.
 */
#include "Vizadera/engine/TTUUID.h"

#include <sys/random.h>

#include <cstdio>

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Loops because getrandom may deliver fewer bytes than asked or be interrupted by a signal; only
// another error gives false.
bool randomBytes(uint8_t* bytes, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t got = getrandom(bytes + done, length - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

std::shared_ptr<TTUUID> TTUUID::UUID() {
    TTUUIDBytes bytes;
    if (!randomBytes(bytes.data(), bytes.size())) return nullptr;
    // The mask keeps the low four random bits: 0xAB becomes 0x4B, so the third text group starts
    // with 4.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return std::make_shared<TTUUID>(bytes);
}

std::shared_ptr<TTUUID> TTUUID::initWithUUIDRef(const TTUUIDBytes* value) {
    if (!value) return nullptr;
    return std::make_shared<TTUUID>(*value);
}

std::shared_ptr<TTUUID> TTUUID::initWithString(std::optional<std::string_view> text) {
    if (!text || text->size() != 36) return nullptr;
    TTUUIDBytes bytes{};
    size_t byte = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if ((*text)[i] != '-') return nullptr;
            ++i;
            continue;
        }
        // Each group between dashes has an even number of digits, so a pair never straddles a
        // dash, and the last pair is read at 34 and 35. "7f" gives 7 << 4 | 15, which is 0x7F.
        int high = hexValue((*text)[i]);
        int low = hexValue((*text)[i + 1]);
        if (high < 0 || low < 0) return nullptr;
        bytes[byte++] = static_cast<uint8_t>(high << 4 | low);
        i += 2;
    }
    return std::make_shared<TTUUID>(bytes);
}

std::shared_ptr<TTUUID> TTUUID::initWithCoder(const TTValue::Dictionary& coder) {
    auto found = coder.find("Bytes");
    if (found == coder.end() || !found->second.isData()) return nullptr;
    const TTValue::Data& data = found->second.dataValue();
    // The copy below fills a fixed array of 16 bytes, so the length must be checked first.
    if (data.size() != 16) return nullptr;
    TTUUIDBytes bytes;
    std::copy(data.begin(), data.end(), bytes.begin());
    return std::make_shared<TTUUID>(bytes);
}

const std::string& TTUUID::string() const {
    // Made text is never empty, so empty means not made yet. The buffer holds 36 characters and
    // the closing zero.
    if (uuidString_.empty()) {
        char text[37];
        const uint8_t* b = uuid_.data();
        std::snprintf(
            text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
            b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
        uuidString_ = text;
    }
    return uuidString_;
}

bool TTUUID::isEqual(const TTValue& other) const {
    // Case matters here: the lower-case spelling of the same identifier parses to an equal TTUUID
    // but is not equal as a string.
    if (other.isString()) return other.stringValue() == string();
    const TTObject* object = other.objectValue();
    return object && isEqual(*object);
}

bool TTUUID::isEqual(const TTObject& other) const {
    if (const auto* uuid = dynamic_cast<const TTUUID*>(&other)) return uuid->string() == string();
    try {
        TTValue value = other.valueForKey("stringValue");
        return value.isString() && value.stringValue() == string();
    } catch (const TTUndefinedKeyException&) {
        return false;
    }
}

uint64_t TTUUID::hash() const {
    // FNV-1a over the 16 bytes.
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : uuid_) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

std::shared_ptr<TTUUID> TTUUID::copy() const { return std::make_shared<TTUUID>(uuid_); }

void TTUUID::encodeWithCoder(TTValue::Dictionary& coder) const {
    coder["Bytes"] = TTValue::data(uuid_.data(), uuid_.size());
}
