/*
 * Builds the dictionary of default settings that profiles fall back on, with colours and fonts
 * wrapped as values. Each call makes a new dictionary from constants, system colours, a font
 * lookup, a localized title and the key mappings handed in, so the result reflects the system at
 * the time of the call.
 */
#include "Vizadera/profiles/TTProfileDefaults.h"

#include "Vizadera/profiles/TTColor.h"
#include "Vizadera/profiles/TTFont.h"
#include "Vizadera/profiles/TTProfileStrings.h"

namespace TTProfileDefaults {

// The first named face that can be had at 11 points wins, in list order; the user's fixed-pitch
// font ends the search, so the key gets a value even with neither installed.
TTValue defaultFont() {
    for (const char* name : {"BrisdenMono-Regular", "Quorrin-Regular"}) {
        if (auto font = TTFont::fontWithName(name, 11.0)) return font->value();
    }
    return TTFont::userFixedPitchFontOfSize(11.0).value();
}

TTValue::Dictionary builtinDefaults(const TTValue::Dictionary& keyMappings) {
    auto rgb = [](double red, double green, double blue) {
        return TTColor::deviceRGB(red, green, blue).value();
    };
    // Floats are stored at float precision, as their kind says.
    auto f = [](float value) { return TTValue(value); };

    TTValue::Dictionary d;
    // The same number as TTProfile::kCurrentVersion; the two must be changed together.
    d["ProfileCurrentVersion"] = 2.05;
    // Each process is a dictionary of its own with a single "ProcessName" entry, not a bare
    // string.
    d["noWarnProcesses"] = TTValue::Array{TTValue::Dictionary{{"ProcessName", "screen"}},
                                          TTValue::Dictionary{{"ProcessName", "tmux"}}};
    d["Font"] = defaultFont();
    d["FontAntialias"] = true;
    d["FontWidthSpacing"] = f(1.0f);
    d["FontHeightSpacing"] = f(1.0f);
    d["DisableANSIColor"] = false;
    d["TextColor"] = TTColor::textColor().value();
    d["TextBoldColor"] = TTColor::textColor().value();
    d["SelectionColor"] = TTColor::selectedControlColor().value();
    d["ANSIBlackColor"] = rgb(0, 0, 0);
    d["ANSIRedColor"] = rgb(0.6, 0, 0);
    d["ANSIGreenColor"] = rgb(0, 0.65, 0);
    d["ANSIYellowColor"] = rgb(0.6, 0.6, 0);
    d["ANSIBlueColor"] = rgb(0, 0, 0.7);
    d["ANSIMagentaColor"] = rgb(0.7, 0, 0.7);
    d["ANSICyanColor"] = rgb(0, 0.65, 0.7);
    d["ANSIWhiteColor"] = rgb(0.75, 0.75, 0.75);
    d["ANSIBrightBlackColor"] = rgb(0.4, 0.4, 0.4);
    d["ANSIBrightRedColor"] = rgb(0.9, 0, 0);
    d["ANSIBrightGreenColor"] = rgb(0, 0.85, 0);
    d["ANSIBrightYellowColor"] = rgb(0.9, 0.9, 0);
    d["ANSIBrightBlueColor"] = rgb(0, 0, 1);
    d["ANSIBrightMagentaColor"] = rgb(0.9, 0, 0.9);
    d["ANSIBrightCyanColor"] = rgb(0, 0.9, 0.9);
    d["ANSIBrightWhiteColor"] = rgb(0.9, 0.9, 0.9);
    d["BackgroundColor"] = TTColor::textBackgroundColor().value();
    // As a float this is about 0.200000003, so comparing it with the double 0.2 finds them
    // unequal.
    d["BackgroundBlur"] = f(0.2f);
    d["BackgroundSettingsForInactiveWindows"] = false;
    // The values for inactive windows are present although their switch is off, so a profile that
    // turns on just the switch inherits usable ones.
    d["BackgroundAlphaInactive"] = f(1.0f);
    d["BackgroundBlurInactive"] = f(0.2f);
    d["BlinkText"] = true;
    d["CommandString"] = "";
    d["RunCommandAsShell"] = false;
    d["StrictVTKeypad"] = true;
    d["ReverseLinewrap"] = true;
    d["Linewrap"] = true;
    d["CharacterEncoding"] = 4;
    d["WideChars"] = true;
    d["EastAsianAmbiguousWide"] = false;
    // Halfway between text and background: black text on white gives a mid grey. At 0.5 both
    // colours weigh the same.
    d["CursorColor"] = TTColor::textColor().blendedColor(0.5, TTColor::textBackgroundColor()).value();
    d["ShowTerminalInDockIcon"] = true;
    d["Bell"] = true;
    d["BellSound"] = "";
    d["VisualBell"] = true;
    d["VisualBellOnlyWhenMuted"] = true;
    d["BellBadge"] = true;
    d["BellBounce"] = true;
    d["BellBounceCritical"] = false;
    d["CursorType"] = 0;
    d["CursorBlink"] = false;
    // Both counts must lie within the bounds TTProfile applies on reading, 1 to 2048 rows and 20
    // to 2048 columns.
    d["rowCount"] = 24;
    d["columnCount"] = 80;
    d["ShouldLimitScrollback"] = false;
    // Kept although the limit is off by default, so that a profile setting only
    // ShouldLimitScrollback inherits a line count.
    d["ScrollbackLines"] = 10000;
    d["ShouldRestoreContent"] = true;
    d["RestoreLines"] = 10000;
    d["BookmarkRestorations"] = true;
    d["shellExitAction"] = 2;
    d["scrollOnInput"] = true;
    d["useOptionAsMetaKey"] = false;
    d["ScrollAlternateScreen"] = true;
    d["deleteSendsBackspace"] = false;
    d["warnOnShellCloseAction"] = 1;
    d["UseBrightBold"] = false;
    // Stored as the caller gave it; an empty dictionary means no bound keys by default.
    d["keyMapBoundKeys"] = keyMappings;
    // Looked up while the dictionary is built, so the stored title stays in the language of that
    // moment.
    d["WindowTitle"] = TTLocalizedProfileString("Vizadera");
    d["ShowRepresentedURLInTitle"] = true;
    d["ShowRepresentedURLPathInTitle"] = false;
    d["ShowActiveProcessInTitle"] = true;
    d["ShowActiveProcessArgumentsInTitle"] = true;
    d["ShowShellCommandInTitle"] = false;
    d["ShowWindowSettingsNameInTitle"] = false;
    d["ShowTTYNameInTitle"] = false;
    d["ShowDimensionsInTitle"] = true;
    d["ShowCommandKeyInTitle"] = false;
    d["ShowRepresentedURLInTabTitle"] = true;
    d["ShowRepresentedURLPathInTabTitle"] = true;
    d["ShowActiveProcessInTabTitle"] = true;
    d["ShowActiveProcessArgumentsInTabTitle"] = true;
    d["ShowTTYNameInTabTitle"] = false;
    d["ShowComponentsWhenTabHasCustomTitle"] = false;
    d["ShowActivityIndicatorInTab"] = true;
    d["EscapeNonASCIICharacters"] = false;
    d["UseBoldFonts"] = true;
    d["SetLanguageEnvironmentVariables"] = true;
    d["ConvertNewlinesOnPaste"] = true;
    // A terminfo entry name: programs that consult terminfo choose their control sequences by it,
    // so it has to match what the terminal understands.
    d["TerminalType"] = "xterm-256color";
    return d;
}

bool keyStripAvailable() { return false; }

}  // namespace TTProfileDefaults
