#pragma once
// A 128-bit identifier with an upper-case text form ("8-4-4-4-12" hexadecimal groups), used for
// session and session-class identifiers. Immutable apart from the text, which is made once.

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/foundation/TTObject.h"

// The host's 128-bit value, in the order of its text form.
using TTUUIDBytes = std::array<uint8_t, 16>;

class TTUUID : public TTObject {
public:
    // A new random (version 4) identifier; null when no random bytes can be had.
    static std::shared_ptr<TTUUID> UUID();
    static std::shared_ptr<TTUUID> create() { return UUID(); }
    // Null for none.
    static std::shared_ptr<TTUUID> initWithUUIDRef(const TTUUIDBytes* value);
    // Null for none or text that is not the 36-character form (either case is read).
    static std::shared_ptr<TTUUID> initWithString(std::optional<std::string_view> text);
    // The 16 bytes under "Bytes"; any other length or kind gives null.
    static std::shared_ptr<TTUUID> initWithCoder(const TTValue::Dictionary& coder);

    const std::string& string() const;
    const std::string& stringValue() const { return string(); }
    std::string description() const override { return string(); }
    const TTUUIDBytes& UUIDRef() const { return uuid_; }

    // A TTUUID: equal text forms; a string: exactly the text form; another object answering
    // "stringValue" by key: that value equals the text form; anything else: false.
    bool isEqual(const TTValue& other) const;
    bool isEqual(const TTObject& other) const override;
    uint64_t hash() const;
    // 0 when isEqual, else -1 (ascending).
    int compare(const TTValue& other) const { return isEqual(other) ? 0 : -1; }
    std::shared_ptr<TTUUID> copy() const;
    void encodeWithCoder(TTValue::Dictionary& coder) const;

    // Byte-wise order, for sorted containers.
    friend std::strong_ordering operator<=>(const TTUUID& a, const TTUUID& b) { return a.uuid_ <=> b.uuid_; }
    friend bool operator==(const TTUUID& a, const TTUUID& b) { return a.uuid_ == b.uuid_; }

    explicit TTUUID(const TTUUIDBytes& value) : uuid_(value) {}

private:
    TTUUIDBytes uuid_;
    mutable std::string uuidString_;
};
