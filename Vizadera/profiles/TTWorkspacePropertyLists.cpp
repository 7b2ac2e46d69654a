/*
 * Builds the nested dictionaries of a window group from plain values, with no live window
 * involved. A window record wraps the profile's own property list in a one-element tab array and
 * adds the origin as text; the group record then takes an array of such windows. Nothing is shared
 * between calls, so the caller builds the window records first and passes them on.
 */
#include "Vizadera/profiles/TTWorkspacePropertyLists.h"

#include <charconv>
#include <cmath>

#include "Vizadera/profiles/TTProfile.h"
#include "host/foundation/TTUserDefaults.h"

namespace {

// The shortest text that reads back as the same number.
std::string shortest(double value) {
    // to_chars would write "inf" or "nan" here; zero keeps the point's text numeric.
    if (!std::isfinite(value)) value = 0.0;
    char text[32];
    // A double's shortest form takes at most 24 characters, so the buffer is large enough and the
    // error code needs no test. No terminator is written, hence the end pointer: 100.0 gives "100"
    // and 50.5 gives "50.5".
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

namespace TTWorkspacePropertyLists {

std::string stringFromPoint(TTWindowOrigin point) { return "{" + shortest(point.x) + ", " + shortest(point.y) + "}"; }

TTValue::Dictionary propertyListForWindowAtPoint(TTWindowOrigin topLeft, const TTProfile& profile,
                                                 const TTUserDefaults& defaults) {
    TTValue::Dictionary tab = {
        {"Tab Settings", TTValue(profile.propertyListRepresentation())},
        {"Tab Settings Name", profile.name()},
        {"TabSelected", true},
    };
    return {
        {"Origin", stringFromPoint(topLeft)},
        {"Window Settings", TTValue(TTValue::Array{TTValue(std::move(tab))})},
        {"WindowNumber", kUnnumberedWindow},
        {"ShowsTabBar", defaults.boolForKey("ShowTabBar")},
    };
}

TTValue::Dictionary propertyListRepresentationWithName(const std::string& name, const TTValue::Array& windows) {
    return {{"WindowList", TTValue(windows)}, {"name", name}, {"type", "Window Group"}};
}

}  // namespace TTWorkspacePropertyLists
