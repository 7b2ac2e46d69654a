#pragma once
// The screen's text with one set of attributes for every index: the profile's font and text
// colour. It holds the screen's string without retaining it; once the string is gone it is empty.

#include <cstdint>
#include <memory>

#include "host/foundation/TTRange.h"
#include "host/foundation/TTValue.h"

class TTLogicalScreenString;

// Attribute names of the dictionary attributesAtIndex answers.
inline constexpr const char* TTFontAttributeName = "Font";
inline constexpr const char* TTForegroundColorAttributeName = "ForegroundColor";

class TTLogicalScreenAttributedString {
public:
    // Null for a null string.
    static std::shared_ptr<TTLogicalScreenAttributedString> create(
        const std::shared_ptr<TTLogicalScreenString>& string);
    static std::shared_ptr<TTLogicalScreenAttributedString> attributedStringWithLogicalScreenStringNoCopy(
        const std::shared_ptr<TTLogicalScreenString>& string) {
        return create(string);
    }

    // Null once the screen string is gone.
    std::shared_ptr<TTLogicalScreenString> string() const { return string_.lock(); }
    uint64_t length() const;
    // {TTFontAttributeName: the profile's Font, TTForegroundColorAttributeName: its TextColor};
    // the effective range is the whole string.
    TTValue::Dictionary attributesAtIndex(uint64_t index, TTRange* effectiveRange) const;

private:
    explicit TTLogicalScreenAttributedString(const std::shared_ptr<TTLogicalScreenString>& string)
        : string_(string) {}

    std::weak_ptr<TTLogicalScreenString> string_;
};
