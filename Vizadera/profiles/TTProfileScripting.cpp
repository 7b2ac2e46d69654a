// The scripting face of a profile (a "settings set" to scripts): a few keys under
// script-friendly names, and the profile's identity in object specifiers. Getters read by key
// (effective values, checked), setters write by key (own values).

#include <cmath>
#include <limits>

#include "Vizadera/profiles/TTProfile.h"

// Numbers are handed out on first request from one counter shared by the profiles, then kept in
// scriptUniqueID_. The first profile asked gets 1000, the next 1001, and the first still answers
// 1000 when asked again. The counter starts over with each run, so the number must not be stored
// as a lasting identity.
uint64_t TTProfile::scriptUniqueID() const {
    static uint64_t nextUniqueID = 1000;
    if (!scriptUniqueID_) scriptUniqueID_ = nextUniqueID++;
    return *scriptUniqueID_;
}

// Refers to the profile by number rather than by name, so a rename does not break a specifier a
// script holds. Asking for the specifier assigns the number if there is none yet.
std::optional<TTObjectSpecifier> TTProfile::objectSpecifier() const {
    TTObjectSpecifier specifier;
    specifier.form = TTObjectSpecifier::Form::UniqueID;
    specifier.key = "scriptSettings";
    specifier.uniqueID = TTValue::unsignedInteger(scriptUniqueID());
    return specifier;
}

// Reads go through rowCount() and columnCount(), which clamp, while the setters hand over the
// number as given. With 5000 stored, a script reads 2048.
int64_t TTProfile::scriptNumberOfRows() const { return rowCount(); }
void TTProfile::setScriptNumberOfRows(int64_t rows) { setValueForKey(rows, "rowCount"); }
int64_t TTProfile::scriptNumberOfColumns() const { return columnCount(); }
void TTProfile::setScriptNumberOfColumns(int64_t columns) { setValueForKey(columns, "columnCount"); }

TTColor TTProfile::scriptCursorColor() const { return colorForKey("CursorColor"); }
void TTProfile::setScriptCursorColor(const TTColor& color) { setValueForKey(color.value(), "CursorColor"); }
TTColor TTProfile::scriptBackgroundColor() const { return colorForKey("BackgroundColor"); }
void TTProfile::setScriptBackgroundColor(const TTColor& color) {
    setValueForKey(color.value(), "BackgroundColor");
}
TTColor TTProfile::scriptNormalTextColor() const { return colorForKey("TextColor"); }
void TTProfile::setScriptNormalTextColor(const TTColor& color) { setValueForKey(color.value(), "TextColor"); }
TTColor TTProfile::scriptBoldTextColor() const { return colorForKey("TextBoldColor"); }
void TTProfile::setScriptBoldTextColor(const TTColor& color) {
    setValueForKey(color.value(), "TextBoldColor");
}

std::string TTProfile::scriptFontName() const { return fontForKey("Font").fontName(); }

// Carries the current point size over to the new face. When no font is found for the name, the key
// keeps what it had.
void TTProfile::setScriptFontName(const std::string& fontName) {
    if (auto font = TTFont::fontWithName(fontName, fontForKey("Font").pointSize()))
        setValueForKey(font->value(), "Font");
}

// Drops the fraction, so 12.7 points reads as 12. The upper bound is tested before the cast
// because converting a double beyond the range of int32_t is undefined.
int32_t TTProfile::scriptFontSize() const {
    double size = std::trunc(fontForKey("Font").pointSize());
    if (size > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(size);
}

// Starts from the effective font, so the face stays and only the size changes. A size for which
// fontWithSize() gives no font leaves the key as it was.
void TTProfile::setScriptFontSize(int64_t size) {
    if (auto font = fontForKey("Font").fontWithSize(static_cast<double>(size)))
        setValueForKey(font->value(), "Font");
}

bool TTProfile::scriptFontAntialiasing() const { return boolForKey("FontAntialias"); }
void TTProfile::setScriptFontAntialiasing(bool antialias) { setValueForKey(antialias, "FontAntialias"); }

// Entries whose "ProcessName" is not a string are skipped, so the list may be shorter than the
// stored array.
std::vector<std::string> TTProfile::scriptCleanCommands() const {
    std::vector<std::string> names;
    for (const auto& entry : arrayForKey("noWarnProcesses")) {
        const TTValue& name = entry.at("ProcessName");
        if (name.isString()) names.push_back(name.stringValue());
    }
    return names;
}

// Replaces the whole list: {"vi", "top"} becomes two dictionaries with one key each, and anything
// else the old entries held is dropped. An empty list is still an array, so it passes the check in
// arrayForKey() and does not bring back the built-in list.
void TTProfile::setScriptCleanCommands(const std::vector<std::string>& processNames) {
    TTValue::Array entries;
    entries.reserve(processNames.size());
    for (const auto& name : processNames) entries.push_back(TTValue::Dictionary{{"ProcessName", name}});
    setValueForKey(TTValue(std::move(entries)), "noWarnProcesses");
}

bool TTProfile::scriptTitleDisplaysDeviceName() const { return boolForKey("ShowTTYNameInTitle"); }
void TTProfile::setScriptTitleDisplaysDeviceName(bool value) { setValueForKey(value, "ShowTTYNameInTitle"); }
bool TTProfile::scriptTitleDisplaysShellPath() const { return boolForKey("ShowShellCommandInTitle"); }
void TTProfile::setScriptTitleDisplaysShellPath(bool value) {
    setValueForKey(value, "ShowShellCommandInTitle");
}
bool TTProfile::scriptTitleDisplaysWindowSize() const { return boolForKey("ShowDimensionsInTitle"); }
void TTProfile::setScriptTitleDisplaysWindowSize(bool value) {
    setValueForKey(value, "ShowDimensionsInTitle");
}
bool TTProfile::scriptTitleDisplaysSettingsName() const {
    return boolForKey("ShowWindowSettingsNameInTitle");
}
void TTProfile::setScriptTitleDisplaysSettingsName(bool value) {
    setValueForKey(value, "ShowWindowSettingsNameInTitle");
}

// There is no flag for this; it is derived from the title text. The effective value is read
// without the typed fallback, so a title of the wrong kind counts as no title instead of giving
// way to the built-in one.
bool TTProfile::scriptTitleDisplaysCustomTitle() const {
    TTValue title = effectiveValueForKey("WindowTitle");
    return title.isString() && !title.stringValue().empty();
}

// Turning it off writes an empty title. Turning it on changes nothing, because the text itself has
// to come from setScriptCustomTitle().
void TTProfile::setScriptTitleDisplaysCustomTitle(bool value) {
    if (!value) setValueForKey("", "WindowTitle");
}

std::string TTProfile::scriptCustomTitle() const { return stringForKey("WindowTitle"); }
void TTProfile::setScriptCustomTitle(const std::string& title) { setValueForKey(title, "WindowTitle"); }
