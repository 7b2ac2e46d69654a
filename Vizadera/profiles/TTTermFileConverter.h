#pragma once
// TTTermFileConverter: settings written by much older versions, ".term" files and the old
// preference dictionary, turned into profiles or window-group records. Both hold a window's
// settings as a flat dictionary of old keys; a ".term" file is a property list whose
// "WindowSettings" array holds one such dictionary per window.
//
// Nothing here raises: an unreadable file gives none, a malformed dictionary none, a malformed
// value the conversion's zero or NO. Rows, columns and font sizes are brought within bounds.

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Vizadera/profiles/TTWorkspacePropertyLists.h"
#include "host/foundation/TTValue.h"

class TTProfile;

class TTTermFileConverter {
public:
    // Type codes of the key table.
    enum TypeCode : int { Boolean = 800, Integer = 200, Float = 600, Unchanged = 700 };

    // A profile (one window, as an object value), a window-group record (several windows or
    // forceWorkspace, as a dictionary), or none.
    static TTValue convertTermFile(const std::filesystem::path& path, bool forceWorkspace = false);

    // A new profile, not in the store; none when the argument is not a dictionary. The window
    // position goes to `origin`, and whether it was measured from the top to `isUpperLeftOrigin`.
    static std::shared_ptr<TTProfile> profileWithDefaults(const TTValue& defaults, const std::string& name,
                                                          TTWindowOrigin* origin = nullptr,
                                                          bool* isUpperLeftOrigin = nullptr);
    // A window-group record; a window whose settings equal a managed profile reuses it, any
    // other is added to the shared profile manager under a unique name.
    static TTValue::Dictionary workspaceRepresentationWithDefaultsArray(const TTValue::Array& defaultsArray,
                                                                        const std::string& name);

    // True when the key is in the key table and its value was set.
    static bool convertKey(const std::string& key, const TTValue& value, TTProfile& profile);

    static bool convertBooleanValue(const TTValue& value);
    static int64_t convertIntegerValue(const TTValue& value);
    static float convertFloatValue(const TTValue& value);

    static void convertBackgroundImagePath(const TTValue::Dictionary& defaults, TTProfile& profile);
    static void convertTextColors(const TTValue::Dictionary& defaults, TTProfile& profile);
    static void convertHXFixedPitchFont(const TTValue::Dictionary& defaults, TTProfile& profile);
    static void convertCursorShape(const TTValue::Dictionary& defaults, TTProfile& profile);
    static void convertTitleBits(const TTValue::Dictionary& defaults, TTProfile& profile);
    static void convertMeta(const TTValue::Dictionary& defaults, TTProfile& profile);
    static void convertExecutionString(const TTValue::Dictionary& defaults, TTProfile& profile);
    static void convertShell(const TTValue::Dictionary& defaults, TTProfile& profile);
    static void convertSaveLines(const TTValue::Dictionary& defaults, TTProfile& profile);

    // Old key -> profile key, and old key -> type code.
    static const std::map<std::string, std::string>& mappingDictionary();
    static const std::map<std::string, int>& typeMappingDictionary();
};
