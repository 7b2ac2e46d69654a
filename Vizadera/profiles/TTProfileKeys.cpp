/*
 * Defines the names and value kinds of the profile settings, and answers lookups on them. Two
 * shared name arrays, the ANSI colours and the title switches, are spliced into hand-written
 * lists, so a name added to one of them reaches each list built from it. The lists are built on
 * first call inside function-local statics and then handed out by const reference, so other static
 * initialisers can call in at any time. kindOfKey() searches the key table, while
 * isObservableKey() uses a sorted copy of the observable list. The three lists are otherwise
 * independent: a new key has to be entered in each one where it belongs.
 */
#include "Vizadera/profiles/TTProfileKeys.h"

#include <algorithm>
#include <set>

namespace {

using K = TTProfileKeyKind;

// Used by the key table, the observable list and the archived list alike; the order here is the
// order in all three.
const char* const kANSIColorKeys[] = {
    "ANSIBlackColor",       "ANSIRedColor",           "ANSIGreenColor",       "ANSIYellowColor",
    "ANSIBlueColor",        "ANSIMagentaColor",       "ANSICyanColor",        "ANSIWhiteColor",
    "ANSIBrightBlackColor", "ANSIBrightRedColor",     "ANSIBrightGreenColor", "ANSIBrightYellowColor",
    "ANSIBrightBlueColor",  "ANSIBrightMagentaColor", "ANSIBrightCyanColor",  "ANSIBrightWhiteColor",
};

// These keys are Boolean by construction, because buildTable() gives the whole array that kind. A
// title setting of another kind belongs in the middle block there instead.
const char* const kTitleKeys[] = {
    "ShowRepresentedURLInTitle",
    "ShowRepresentedURLPathInTitle",
    "ShowActiveProcessInTitle",
    "ShowActiveProcessArgumentsInTitle",
    "ShowShellCommandInTitle",
    "ShowWindowSettingsNameInTitle",
    "ShowTTYNameInTitle",
    "ShowDimensionsInTitle",
    "ShowCommandKeyInTitle",
    "ShowRepresentedURLInTabTitle",
    "ShowRepresentedURLPathInTabTitle",
    "ShowActiveProcessInTabTitle",
    "ShowActiveProcessArgumentsInTabTitle",
    "ShowTTYNameInTabTitle",
    "ShowComponentsWhenTabHasCustomTitle",
    "ShowActivityIndicatorInTab",
};

// Assembles the table in four runs: 19 leading keys, 16 ANSI colours, 38 middle keys and 16 title
// switches, which makes 89. Callers see this order through table(), so a key inserted in the
// middle shifts the ones after it.
std::vector<TTProfileKeyInfo> buildTable() {
    std::vector<TTProfileKeyInfo> table = {
        {"ProfileCurrentVersion", K::Double},
        {"CommandString", K::String},
        {"RunCommandAsShell", K::Boolean},
        {"TerminalType", K::String},
        {"StrictVTKeypad", K::Boolean},
        {"ReverseLinewrap", K::Boolean},
        {"Linewrap", K::Boolean},
        {"CharacterEncoding", K::UInt32},
        {"EscapeNonASCIICharacters", K::Boolean},
        {"SetLanguageEnvironmentVariables", K::Boolean},
        {"ConvertNewlinesOnPaste", K::Boolean},
        {"Font", K::Font},
        {"FontAntialias", K::Boolean},
        {"FontWidthSpacing", K::Float},
        {"FontHeightSpacing", K::Float},
        {"DisableANSIColor", K::Boolean},
        {"TextColor", K::Color},
        {"TextBoldColor", K::Color},
        {"SelectionColor", K::Color},
    };
    for (const char* key : kANSIColorKeys) table.push_back({key, K::Color});
    const TTProfileKeyInfo middle[] = {
        {"BackgroundColor", K::Color},
        {"BackgroundBlur", K::Float},
        {"BackgroundSettingsForInactiveWindows", K::Boolean},
        {"BackgroundAlphaInactive", K::Float},
        {"BackgroundBlurInactive", K::Float},
        {"BlinkText", K::Boolean},
        {"UseBrightBold", K::Boolean},
        {"UseBoldFonts", K::Boolean},
        {"BackgroundImageBookmark", K::Data},
        {"ShowTerminalInDockIcon", K::Boolean},
        {"Bell", K::Boolean},
        {"BellSound", K::String},
        {"VisualBell", K::Boolean},
        {"VisualBellOnlyWhenMuted", K::Boolean},
        {"BellBadge", K::Boolean},
        {"BellBounce", K::Boolean},
        {"BellBounceCritical", K::Boolean},
        {"CursorColor", K::Color},
        {"CursorType", K::Int32},
        {"CursorBlink", K::Boolean},
        {"rowCount", K::Integer},
        {"columnCount", K::Integer},
        {"ScrollbackLines", K::Integer},
        {"ShouldLimitScrollback", K::Boolean},
        {"ShouldRestoreContent", K::Boolean},
        {"RestoreLines", K::Integer},
        {"BookmarkRestorations", K::Boolean},
        {"WideChars", K::Boolean},
        {"EastAsianAmbiguousWide", K::Boolean},
        {"shellExitAction", K::Integer},
        {"noWarnProcesses", K::Array},
        {"warnOnShellCloseAction", K::Integer},
        {"useOptionAsMetaKey", K::Boolean},
        {"ScrollAlternateScreen", K::Boolean},
        {"deleteSendsBackspace", K::Boolean},
        {"keyMapBoundKeys", K::Dictionary},
        {"scrollOnInput", K::Boolean},
        {"WindowTitle", K::String},
    };
    table.insert(table.end(), std::begin(middle), std::end(middle));
    for (const char* key : kTitleKeys) table.push_back({key, K::Boolean});
    return table;
}

// Runs in its own order, which is not that of the table: CommandString, for example, comes second
// there and after BlinkText here. Nothing derives one list from the other, so a key entered only
// in the table has a kind but is not reported as observable. The runs are 10, 16, 42, 16 and 6
// names, 90 in all.
std::vector<std::string> buildObservableKeys() {
    std::vector<std::string> keys = {
        "ProfileCurrentVersion", "Font",
        "FontAntialias",         "FontWidthSpacing",
        "FontHeightSpacing",     "BackgroundImageBookmark",
        "DisableANSIColor",      "TextColor",
        "TextBoldColor",         "SelectionColor",
    };
    keys.insert(keys.end(), std::begin(kANSIColorKeys), std::end(kANSIColorKeys));
    const char* const middle[] = {
        "BackgroundColor",
        "BackgroundBlur",
        "BackgroundSettingsForInactiveWindows",
        "BackgroundAlphaInactive",
        "BackgroundBlurInactive",
        "BlinkText",
        "CommandString",
        "RunCommandAsShell",
        "StrictVTKeypad",
        "ReverseLinewrap",
        "Linewrap",
        "CharacterEncoding",
        "WideChars",
        "EastAsianAmbiguousWide",
        "CursorColor",
        "ShowTerminalInDockIcon",
        "Bell",
        "BellSound",
        "VisualBell",
        "VisualBellOnlyWhenMuted",
        "BellBadge",
        "BellBounce",
        "BellBounceCritical",
        "CursorType",
        "CursorBlink",
        "rowCount",
        "columnCount",
        "ShouldLimitScrollback",
        "ScrollbackLines",
        "ShouldRestoreContent",
        "RestoreLines",
        "BookmarkRestorations",
        "shellExitAction",
        "scrollOnInput",
        "useOptionAsMetaKey",
        "ScrollAlternateScreen",
        "deleteSendsBackspace",
        "noWarnProcesses",
        "warnOnShellCloseAction",
        "UseBrightBold",
        "keyMapBoundKeys",
        "WindowTitle",
    };
    keys.insert(keys.end(), std::begin(middle), std::end(middle));
    keys.insert(keys.end(), std::begin(kTitleKeys), std::end(kTitleKeys));
    // The last two names have no entry in the key table, so isObservableKey() accepts them while
    // isProfileKey() does not.
    const char* const last[] = {
        "EscapeNonASCIICharacters", "UseBoldFonts", "SetLanguageEnvironmentVariables",
        "ConvertNewlinesOnPaste",   "name",         "fontAllowsDisableAntialias",
    };
    keys.insert(keys.end(), std::begin(last), std::end(last));
    return keys;
}

}  // namespace

namespace TTProfileKeys {

const std::vector<TTProfileKeyInfo>& table() {
    static const std::vector<TTProfileKeyInfo> table = buildTable();
    return table;
}

// Compares contents, exactly and with regard to case: "rowCount" gives Integer, "RowCount" gives
// nothing. The search is linear over 89 entries and an unknown name costs a full pass.
std::optional<TTProfileKeyKind> kindOfKey(std::string_view key) {
    for (const auto& info : table()) {
        if (key == info.key) return info.kind;
    }
    return std::nullopt;
}

bool isProfileKey(std::string_view key) { return kindOfKey(key).has_value(); }

const std::vector<std::string>& observableKeys() {
    static const std::vector<std::string> keys = buildObservableKeys();
    return keys;
}

bool isObservableKey(std::string_view key) {
    // The transparent comparator std::less<> lets find() take the string_view directly; with the
    // default comparator each lookup would need a temporary std::string.
    static const std::set<std::string, std::less<>> keys(observableKeys().begin(), observableKeys().end());
    return keys.find(key) != keys.end();
}

// The 4 leading names, 16 ANSI colours and 3 closing names are exactly the table's keys of kind
// Color, Font and Data. That match is kept by hand, so a new key of one of these kinds needs an
// entry here too.
const std::vector<std::string>& archivedKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> keys = {"Font", "TextColor", "TextBoldColor", "SelectionColor"};
        keys.insert(keys.end(), std::begin(kANSIColorKeys), std::end(kANSIColorKeys));
        keys.insert(keys.end(), {"BackgroundColor", "CursorColor", "BackgroundImageBookmark"});
        return keys;
    }();
    return keys;
}

}  // namespace TTProfileKeys
