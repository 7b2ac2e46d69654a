#pragma once
// The two window-group records that need nothing of a live window: a one-tab window record for
// a profile at a given origin, and a whole group record. The window-group code and the
// converter of old settings files share them.

#include <string>

#include "host/foundation/TTValue.h"

class TTProfile;
class TTUserDefaults;

struct TTWindowOrigin {
    double x = 0.0;
    double y = 0.0;
};

namespace TTWorkspacePropertyLists {

// The "WindowNumber" of a record made for converted settings rather than a numbered window.
inline constexpr int64_t kUnnumberedWindow = 9223372036854775807;

// The text form of a point: "{x, y}".
std::string stringFromPoint(TTWindowOrigin point);

// {"Origin": the top-left corner, "Window Settings": one selected tab showing the profile,
//  "WindowNumber": kUnnumberedWindow, "ShowsTabBar": the user default ShowTabBar}.
TTValue::Dictionary propertyListForWindowAtPoint(TTWindowOrigin topLeft, const TTProfile& profile,
                                                 const TTUserDefaults& defaults);

// {"WindowList": the windows, "name": the name, "type": "Window Group"}.
TTValue::Dictionary propertyListRepresentationWithName(const std::string& name, const TTValue::Array& windows);

}  // namespace TTWorkspacePropertyLists
