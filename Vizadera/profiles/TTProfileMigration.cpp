// Bringing profiles written by older versions up to the current form, step by step.

#include <cmath>

#include "Vizadera/profiles/TTProfile.h"
#include "Vizadera/profiles/TTProfileArchive.h"
#include "host/foundation/TTFileBookmark.h"

namespace {

// The page-key mappings older versions stored although they were the defaults of their time.
const TTValue::Dictionary& oldDefaultKeyMappings() {
    // Matched as whole pairs by the 2.03 step: a mapping is dropped only when key and value both
    // agree, so a key the user bound to something else is kept.
    static const TTValue::Dictionary mappings = {
        {"F72C", "scrollPageUp:"},
        {"$F72C", "\x1b[5~"},
        {"F72D", "scrollPageDown:"},
        {"$F72D", "\x1b[6~"},
        {"F729", "scrollToBeginningOfDocument:"},
        {"$F729", "\x1b[H"},
        {"F72B", "scrollToEndOfDocument:"},
        {"$F72B", "\x1b[F"},
    };
    return mappings;
}

}  // namespace

// Runs each step whose version limit lies above the stored version, which is read once at the
// start. A profile at 2.02 skips the image path step but goes through those for 2.03 and 2.04.
// Returns true when the version was raised, so the caller can tell that the profile changed.
bool TTProfile::updateProfileIfNecessary() {
    const TTValue ownVersion = scopeValueForKey("ProfileCurrentVersion");
    // A version that is no finite number counts as the oldest.
    double version = ownVersion.isNumber() ? ownVersion.realValue() : 0.0;
    // NaN would fail every "less than" test below and so skip all the steps, the version stamp
    // included.
    if (!std::isfinite(version)) version = 0.0;
    const bool hasOwnFont = !scopeValueForKey("Font").isNull();

    // A font that is not installed leaves the inherited one in place.
    if (version < 2.01 && !hasOwnFont) {
        if (auto font = TTFont::fontWithName("Tarnholm", 10.0)) {
            setValueForKey(font->value(), "Font");
            setValueForKey(false, "FontAntialias");
        }
    }
    // The range does not overlap the one above, so at most one font is set: 2.0 gets the first,
    // 2.01 up to but not including 2.05 the second.
    if (version >= 2.01 && version < 2.05 && !hasOwnFont) {
        if (auto font = TTFont::fontWithName("Quorrin", 11.0)) setValueForKey(font->value(), "Font");
    }
    if (version < 2.02) {
        TTValue oldPath = scopeValueForKey("BackgroundImagePath");
        if (!oldPath.isNull()) {
            TTValue path = oldPath;
            // An archive that cannot be read becomes a null value, which fails the string test
            // below, so no bookmark is made.
            if (path.isData()) path = TTProfileArchive::unarchiveObjectWithData(path.dataValue()).value_or(TTValue());
            if (path.isString() && !path.stringValue().empty()) {
                if (auto bookmark = TTFileBookmark::bookmarkDataForPath(TTFileBookmark::expandTilde(path.stringValue()))) {
                    setValueForKey(TTValue(std::move(*bookmark)), "BackgroundImageBookmark");
                }
            }
            // Cleared even when no bookmark could be made, so the old key does not outlive this
            // step.
            setValueForKey(TTValue(), "BackgroundImagePath");
        }
    }
    if (version < 2.03) {
        TTValue mappings = scopeValueForKey("keyMapBoundKeys");
        if (mappings.isDictionary()) {
            TTValue::Dictionary kept = mappings.dictionaryValue();
            for (const auto& [key, value] : oldDefaultKeyMappings()) {
                auto found = kept.find(key);
                if (found != kept.end() && found->second == value) kept.erase(found);
            }
            setValueForKey(TTValue(std::move(kept)), "keyMapBoundKeys");
        }
    }
    if (version < 2.04) {
        TTValue visualBell = scopeValueForKey("VisualBell");
        if (!visualBell.isNull()) {
            // A bell that was on stays on and gets an explicit false for the muted-only setting;
            // one that was off has its value replaced by null. A profile without the key is left
            // alone.
            if (visualBell.boolValue()) {
                setValueForKey(false, "VisualBellOnlyWhenMuted");
            } else {
                setValueForKey(TTValue(), "VisualBell");
            }
        }
    }
    // The stamp comes last, after the steps, and keeps them from running again on the next call.
    if (version < kCurrentVersion) {
        setValueForKey(kCurrentVersion, "ProfileCurrentVersion");
        return true;
    }
    return false;
}
