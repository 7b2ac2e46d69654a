/*
 * Each query locks the weak string afresh and works from that one strong reference until it
 * returns, so no text, length or attribute is cached here.
 */
#include "Vizadera/engine/TTLogicalScreenAttributedString.h"

#include "Vizadera/engine/TTLogicalScreen.h"
#include "Vizadera/engine/TTLogicalScreenString.h"

std::shared_ptr<TTLogicalScreenAttributedString> TTLogicalScreenAttributedString::create(
    const std::shared_ptr<TTLogicalScreenString>& string) {
    if (!string) return nullptr;
    // The constructor is private, which std::make_shared could not reach, hence the plain new.
    return std::shared_ptr<TTLogicalScreenAttributedString>(new TTLogicalScreenAttributedString(string));
}

uint64_t TTLogicalScreenAttributedString::length() const {
    std::shared_ptr<TTLogicalScreenString> text = string_.lock();
    return text ? text->length() : 0;
}

// The index is ignored, so one past the end gets the same answer instead of an error.
TTValue::Dictionary TTLogicalScreenAttributedString::attributesAtIndex(uint64_t,
                                                                       TTRange* effectiveRange) const {
    std::shared_ptr<TTLogicalScreenString> text = string_.lock();
    // Set before the early return, so the caller gets a range even without a profile; it is empty
    // once the string is gone.
    if (effectiveRange) *effectiveRange = TTMakeRange(0, text ? text->length() : 0);
    TTValue::Dictionary attributes;
    TTLogicalScreen* screen = text ? text->logicalScreen() : nullptr;
    const TTObject* profile = screen ? screen->profile().get() : nullptr;
    if (!profile) return attributes;
    try {
        // Stored before TextColor is looked up, so a profile lacking just that key still yields
        // its font.
        attributes[TTFontAttributeName] = profile->valueForKey("Font");
        attributes[TTForegroundColorAttributeName] = profile->valueForKey("TextColor");
    } catch (const TTUndefinedKeyException&) {
        // A profile stand-in without the keys gives no attributes.
    }
    return attributes;
}
