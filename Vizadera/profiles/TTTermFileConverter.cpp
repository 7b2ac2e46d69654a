/*
 * Turns flat dictionaries of old keys into profiles. profileWithDefaults() walks a dictionary and
 * offers each key first to the key table, which renames and converts single values, then to the
 * special converters, which may read several old keys at once; keys known to neither are dropped.
 * The two command keys are handled after the walk because they write the same profile keys.
 * convertTermFile() chooses between one profile and a window-group record, and building a record
 * can also add profiles to the shared manager.
 */
#include "Vizadera/profiles/TTTermFileConverter.h"

#include <algorithm>

#include "Vizadera/profiles/TTProfile.h"
#include "Vizadera/profiles/TTProfileManager.h"
#include "host/foundation/TTFileBookmark.h"
#include "host/foundation/TTLog.h"
#include "host/foundation/TTPropertyList.h"

namespace {

struct TableEntry {
    const char* oldKey;
    const char* profileKey;
    int type;
};

// Both lookup maps are built from these rows, so a setting that needs only a new name and a plain
// conversion takes one row here. A key listed here never reaches the special converters, so it
// should not appear in both tables.
constexpr TableEntry kTable[] = {
    {"Autowrap", "Linewrap", TTTermFileConverter::Boolean},
    {"Backwrap", "ReverseLinewrap", TTTermFileConverter::Boolean},
    {"StrictEmulation", "StrictVTKeypad", TTTermFileConverter::Boolean},
    {"StringEncoding", "CharacterEncoding", TTTermFileConverter::Integer},
    {"DeleteKeySendsBackspace", "deleteSendsBackspace", TTTermFileConverter::Integer},
    {"FontAntialiasing", "FontAntialias", TTTermFileConverter::Boolean},
    {"BlinkText", "BlinkText", TTTermFileConverter::Boolean},
    {"FontWidthSpacing", "FontWidthSpacing", TTTermFileConverter::Float},
    {"FontHeightSpacing", "FontHeightSpacing", TTTermFileConverter::Float},
    {"Rows", "rowCount", TTTermFileConverter::Integer},
    {"Columns", "columnCount", TTTermFileConverter::Integer},
    {"BlinkCursor", "CursorBlink", TTTermFileConverter::Boolean},
    {"Bell", "Bell", TTTermFileConverter::Boolean},
    {"VisualBell", "VisualBell", TTTermFileConverter::Boolean},
    {"TermCapString", "TerminalType", TTTermFileConverter::Unchanged},
    {"ShellExitAction", "shellExitAction", TTTermFileConverter::Integer},
    {"WindowCloseAction", "warnOnShellCloseAction", TTTermFileConverter::Integer},
};

using Converter = void (*)(const TTValue::Dictionary&, TTProfile&);

// "ExecutionString" and "Shell" are left out: they run last, in that order.
const std::map<std::string, Converter>& specialConverters() {
    // Each converter receives the whole dictionary because some settings are spread over several
    // keys. It runs only when its own key is present, so a companion such as "CustomTitle" is read
    // only alongside "TitleBits".
    static const std::map<std::string, Converter> converters = {
        {"BackgroundImagePath", &TTTermFileConverter::convertBackgroundImagePath},
        {"TextColors", &TTTermFileConverter::convertTextColors},
        {"HXFixedPitchFont", &TTTermFileConverter::convertHXFixedPitchFont},
        {"CursorShape", &TTTermFileConverter::convertCursorShape},
        {"TitleBits", &TTTermFileConverter::convertTitleBits},
        {"Meta", &TTTermFileConverter::convertMeta},
        {"SaveLines", &TTTermFileConverter::convertSaveLines},
    };
    return converters;
}

// A missing key reads as null, which lets converters skip a separate test; use has() where missing
// must differ from a present value. The reference to a found value lasts as long as the
// dictionary.
const TTValue& entry(const TTValue::Dictionary& defaults, const char* key) {
    auto found = defaults.find(key);
    return found == defaults.end() ? TTValue::null() : found->second;
}

bool has(const TTValue::Dictionary& defaults, const char* key) { return defaults.count(key) != 0; }

bool isNonEmptyString(const TTValue& value) { return value.isString() && !value.stringValue().empty(); }

}  // namespace

// Built once, on the first call, and shared from then on.
const std::map<std::string, std::string>& TTTermFileConverter::mappingDictionary() {
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> table;
        for (const auto& e : kTable) table[e.oldKey] = e.profileKey;
        return table;
    }();
    return table;
}

// Built from the same rows as mappingDictionary(), so a key found in one map is in the other.
const std::map<std::string, int>& TTTermFileConverter::typeMappingDictionary() {
    static const std::map<std::string, int> table = [] {
        std::map<std::string, int> table;
        for (const auto& e : kTable) table[e.oldKey] = e.type;
        return table;
    }();
    return table;
}

// Returning false means the key is not in the table, which tells profileWithDefaults() to try the
// special converters.
bool TTTermFileConverter::convertKey(const std::string& key, const TTValue& value, TTProfile& profile) {
    auto mapped = mappingDictionary().find(key);
    if (mapped == mappingDictionary().end()) return false;
    TTValue converted;
    // at() cannot throw here, since the key was just found in the map that has the same keys.
    switch (typeMappingDictionary().at(key)) {
        case Boolean:
            converted = convertBooleanValue(value);
            break;
        case Integer:
            converted = convertIntegerValue(value);
            break;
        case Float:
            converted = convertFloatValue(value);
            break;
        // Reached by Unchanged, the one remaining type code: "TermCapString" goes over as it is.
        default:
            converted = value;
            break;
    }
    // Counts from old files are brought within bounds like those set in the preferences.
    profile.validateValueForKey(converted, mapped->second);
    // Must follow the validation, which adjusts the converted value in place: 5000 rows are stored
    // as 2048.
    profile.setValueForKey(converted, mapped->second);
    return true;
}

// ---- Special converters ----

void TTTermFileConverter::convertBackgroundImagePath(const TTValue::Dictionary& defaults, TTProfile& profile) {
    // The profile keeps a bookmark instead of a path. An empty path, a value that is not a string
    // or a file that yields no bookmark leaves the key unset.
    const TTValue& path = entry(defaults, "BackgroundImagePath");
    if (!isNonEmptyString(path)) return;
    if (auto bookmark = TTFileBookmark::bookmarkDataForPath(TTFileBookmark::expandTilde(path.stringValue()))) {
        profile.setValueForKey(TTValue(std::move(*bookmark)), "BackgroundImageBookmark");
    }
}

void TTTermFileConverter::convertTextColors(const TTValue::Dictionary& defaults, TTProfile& profile) {
    const TTValue& text = entry(defaults, "TextColors");
    if (!text.isString()) return;
    std::vector<float> values;
    // Split at single spaces, dropping the empty pieces that runs of spaces leave.
    const std::string& s = text.stringValue();
    // Stepping to end + 1 passes the end of the string after the last piece, which stops the loop.
    // "0.1  0.2" with two spaces gives three pieces, and the empty middle one is dropped.
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(' ', start);
        if (end == std::string::npos) end = s.size();
        if (end > start) values.push_back(convertFloatValue(TTValue(s.substr(start, end - start))));
        start = end + 1;
    }
    // Eight colors of three components each make 24 numbers. With any other count no color is set,
    // since the positions could not be relied on.
    if (values.size() != 24) return;
    // Counts from 1, so v(1) is values[0] and v(24) is values[23].
    auto v = [&](int n) { return static_cast<double>(values[static_cast<size_t>(n - 1)]); };
    // Without the key the background is opaque, while a stored 0 is kept as fully transparent. The
    // clamp brings 1.5 down to 1; only the background color takes this alpha.
    double alpha = has(defaults, "TerminalOpaqueness") ? convertFloatValue(entry(defaults, "TerminalOpaqueness")) : 1.0;
    alpha = std::clamp(alpha, 0.0, 1.0);
    profile.setValueForKey(TTColor::calibratedRGB(v(1), v(2), v(3)).value(), "TextColor");
    profile.setValueForKey(TTColor::calibratedRGB(v(7), v(8), v(9)).value(), "TextBoldColor");
    profile.setValueForKey(TTColor::calibratedRGB(v(19), v(20), v(21)).value(), "SelectionColor");
    profile.setValueForKey(TTColor::calibratedRGB(v(22), v(23), v(24)).value(), "CursorColor");
    profile.setValueForKey(TTColor::calibratedRGB(v(13), v(14), v(15), alpha).value(), "BackgroundColor");
}

void TTTermFileConverter::convertHXFixedPitchFont(const TTValue::Dictionary& defaults, TTProfile& profile) {
    const TTValue& name = entry(defaults, "HXFixedPitchFont");
    // The default of 10 points applies only when the size key is missing; a malformed size goes
    // through the conversion and is then clamped.
    double size = has(defaults, "HXFixedPitchFontSize") ? convertFloatValue(entry(defaults, "HXFixedPitchFontSize"))
                                                        : 10.0;
    std::optional<TTFont> font;
    if (name.isString()) font = TTFont::fontWithName(name.stringValue(), TTFont::clampPointSize(size));
    // When the name is not a string or no such font is found, a null value is set, and
    // fontForKey() then falls back to the built-in font.
    profile.setValueForKey(font ? font->value() : TTValue(), "Font");
}

void TTTermFileConverter::convertCursorShape(const TTValue::Dictionary& defaults, TTProfile& profile) {
    int64_t shape = convertIntegerValue(entry(defaults, "CursorShape"));
    // Only 1 and 2 carry over; every other number, such as 5, becomes 0.
    profile.setValueForKey(shape == 1 || shape == 2 ? static_cast<int32_t>(shape) : 0, "CursorType");
}

void TTTermFileConverter::convertTitleBits(const TTValue::Dictionary& defaults, TTProfile& profile) {
    int64_t bits = convertIntegerValue(entry(defaults, "TitleBits"));
    // Each flag is written whether its bit is on or off, so the old file decides all six. Bits of
    // 21 (16 + 4 + 1) turn on the settings name, the dimensions and the shell command, and turn
    // off the other three. The bit of value 8 has no entry and is ignored.
    const std::pair<int64_t, const char*> flags[] = {
        {1, "ShowShellCommandInTitle"},        {2, "ShowTTYNameInTitle"},   {4, "ShowDimensionsInTitle"},
        {16, "ShowWindowSettingsNameInTitle"}, {32, "ShowCommandKeyInTitle"}, {64, "ShowActiveProcessInTitle"},
    };
    for (const auto& [bit, key] : flags) profile.setValueForKey((bits & bit) != 0, key);
    // The title text is copied whatever the bits say, and without conversion.
    if (has(defaults, "CustomTitle")) profile.setValueForKey(entry(defaults, "CustomTitle"), "WindowTitle");
}

void TTTermFileConverter::convertMeta(const TTValue::Dictionary& defaults, TTProfile& profile) {
    // Exactly 27 turns the option on; any other number turns it off.
    profile.setValueForKey(convertIntegerValue(entry(defaults, "Meta")) == 27, "useOptionAsMetaKey");
}

// Runs whenever the key is present, even with an empty string; convertShell() may then replace
// both values.
void TTTermFileConverter::convertExecutionString(const TTValue::Dictionary& defaults, TTProfile& profile) {
    profile.setValueForKey(entry(defaults, "ExecutionString"), "CommandString");
    profile.setValueForKey(false, "RunCommandAsShell");
}

void TTTermFileConverter::convertShell(const TTValue::Dictionary& defaults, TTProfile& profile) {
    const TTValue& shell = entry(defaults, "Shell");
    const TTValue& execution = entry(defaults, "ExecutionString");
    // A non-empty "ExecutionString" wins over the shell. With "ExecutionString" empty and "Shell"
    // set to "/bin/zsh", the command becomes "/bin/zsh" and is run as a shell.
    if (!isNonEmptyString(shell) || isNonEmptyString(execution)) return;
    profile.setValueForKey(shell, "CommandString");
    profile.setValueForKey(true, "RunCommandAsShell");
}

void TTTermFileConverter::convertSaveLines(const TTValue::Dictionary& defaults, TTProfile& profile) {
    // The old on/off switch is a separate key, and the line count matters only when it is on.
    if (convertBooleanValue(entry(defaults, "Scrollback"))) {
        int64_t lines = convertIntegerValue(entry(defaults, "SaveLines"));
        // A negative count stands for no limit, so -1 turns the limit off and leaves
        // "ScrollbackLines" alone, while 1000 turns it on at 1000 lines.
        if (lines < 0) {
            profile.setValueForKey(false, "ShouldLimitScrollback");
            return;
        }
        profile.setValueForKey(true, "ShouldLimitScrollback");
        profile.setValueForKey(lines, "ScrollbackLines");
        return;
    }
    // Scrollback that was off becomes a limit of zero lines.
    profile.setValueForKey(true, "ShouldLimitScrollback");
    profile.setValueForKey(0, "ScrollbackLines");
}

// ---- Dictionaries and files ----

std::shared_ptr<TTProfile> TTTermFileConverter::profileWithDefaults(const TTValue& defaultsValue,
                                                                    const std::string& name, TTWindowOrigin* origin,
                                                                    bool* isUpperLeftOrigin) {
    if (!defaultsValue.isDictionary()) return nullptr;
    const TTValue::Dictionary& defaults = defaultsValue.dictionaryValue();
    auto profile = TTProfile::create();
    // The order of the keys does not matter here, because the table and the special converters
    // write different profile keys.
    for (const auto& [key, value] : defaults) {
        if (convertKey(key, value, *profile)) continue;
        auto special = specialConverters().find(key);
        if (special != specialConverters().end()) special->second(defaults, *profile);
    }
    // Both calls write "CommandString" and "RunCommandAsShell", so their order counts: the shell
    // comes second and takes over only from an empty command.
    if (has(defaults, "ExecutionString")) convertExecutionString(defaults, *profile);
    if (has(defaults, "Shell")) convertShell(defaults, *profile);

    TTWindowOrigin point;
    point.x = convertFloatValue(entry(defaults, "WinLocX"));
    // When both vertical positions are present, the one measured from the top is used. Callers
    // need the flag to tell which of the two they received.
    bool upperLeft = has(defaults, "WinLocULY");
    point.y = convertFloatValue(entry(defaults, upperLeft ? "WinLocULY" : "WinLocY"));
    if (origin) *origin = point;
    if (isUpperLeftOrigin) *isUpperLeftOrigin = upperLeft;

    // The name is set as given, without a check against the managed profiles; the caller settles
    // duplicates.
    profile->setName(name);
    return profile;
}

TTValue::Dictionary TTTermFileConverter::workspaceRepresentationWithDefaultsArray(const TTValue::Array& defaultsArray,
                                                                                  const std::string& name) {
    TTProfileManager& manager = TTProfileManager::sharedProfileManager();
    TTValue::Array windows;
    for (const auto& defaults : defaultsArray) {
        TTWindowOrigin origin;
        auto converted = profileWithDefaults(defaults, name, &origin);
        // An entry that is not a dictionary is skipped, so the record may hold fewer windows than
        // the array.
        if (!converted) continue;
        std::shared_ptr<TTProfile> used;
        // Profiles are matched by their complete effective values, and the first match in the
        // manager's order is taken. The values are read once, before the loop, as they stay the
        // same for each comparison.
        const TTValue::Dictionary values = converted->effectiveValues();
        for (const auto& managed : manager.profiles()) {
            if (managed->effectiveValues() == values) {
                used = managed;
                break;
            }
        }
        // Adding the profile now lets later windows of the same array match it, so two windows
        // with equal settings share one profile.
        if (!used) {
            manager.setProfileForName(converted, manager.uniqueProfileNameWithBase(name));
            used = converted;
        }
        // The stored position is taken as the window's top-left corner whether it was measured
        // from the top or not: the old files give no window height to convert with.
        windows.push_back(
            TTValue(TTWorkspacePropertyLists::propertyListForWindowAtPoint(origin, *used, manager.userDefaults())));
    }
    return TTWorkspacePropertyLists::propertyListRepresentationWithName(name, windows);
}

TTValue TTTermFileConverter::convertTermFile(const std::filesystem::path& path, bool forceWorkspace) {
    // Each check guards the next step: the file must be readable and a dictionary before
    // "WindowSettings" is looked up, and that must be an array before it is counted.
    std::optional<TTValue> file = TTPropertyList::readFile(path);
    if (!file || !file->isDictionary()) return TTValue();
    const TTValue& windows = file->at("WindowSettings");
    if (!windows.isArray()) return TTValue();
    // The file name without its extension names the result: "Work.term" gives "Work".
    std::string name = path.stem().string();
    if (windows.count() == 0) {
        TTLog(TTLogLevel::Warning, "Importing .term with no windows or multiple windows");
        return TTValue();
    }
    // A single window also becomes a record when forceWorkspace is set, which keeps its position.
    if (forceWorkspace || windows.count() > 1) {
        return TTValue(workspaceRepresentationWithDefaultsArray(windows.arrayValue(), name));
    }
    // No origin is passed, so the position of a lone window is dropped, and the profile is not
    // added to the manager.
    return TTValue(profileWithDefaults(windows.at(size_t(0)), name));
}
