// Finding profiles by name and by command line, making unique names, and the save panel.

#include <unicode/unum.h>
#include <unicode/ustring.h>

#include "Vizadera/engine/TTStringAdditions.h"
#include "Vizadera/profiles/TTProfileManager.h"
#include "Vizadera/profiles/TTProfileStrings.h"

namespace {

// n in the locale's decimal style, with its digit grouping.
std::string localizedNumber(int64_t n) {
    // ICU reports failure through status, so each step runs only while it still shows success. On
    // any failure text stays empty and the plain digits of std::to_string are returned instead.
    UErrorCode status = U_ZERO_ERROR;
    // The null locale means ICU's default one, so 1234 comes out as "1,234" under US English and
    // with other separators elsewhere.
    UNumberFormat* format = unum_open(UNUM_DECIMAL, nullptr, 0, nullptr, nullptr, &status);
    std::string text;
    if (U_SUCCESS(status)) {
        UChar digits[64];
        int32_t length = unum_formatInt64(format, n, digits, 64, nullptr, &status);
        char utf8[256];
        int32_t utf8Length = 0;
        if (U_SUCCESS(status)) u_strToUTF8(utf8, sizeof utf8, &utf8Length, digits, length, &status);
        if (U_SUCCESS(status)) text.assign(utf8, static_cast<size_t>(utf8Length));
    }
    if (format) unum_close(format);
    return text.empty() ? std::to_string(n) : text;
}

}  // namespace

// Null has two meanings here: no profile has the name, or more than one does. The loop therefore
// runs on after the first hit, and lazyRole leaves a role empty rather than pick between
// namesakes.
std::shared_ptr<TTProfile> TTProfileManager::profileWithName(const std::string& name) const {
    std::shared_ptr<TTProfile> found;
    for (const auto& profile : profiles_) {
        if (profile->name() != name) continue;
        if (found) return nullptr;
        found = profile;
    }
    return found;
}

// A free base is returned as it is. With "Basic" and "Basic 1" taken the result is "Basic 2"; a
// number already in the base is not parsed, so a taken "Basic 1" leads to "Basic 1 1".
std::string TTProfileManager::uniqueProfileNameWithBase(const std::string& base) const {
    if (!isNameTaken(base)) return base;
    for (int64_t n = 1;; ++n) {
        std::string candidate = base + " " + localizedNumber(n);
        if (!isNameTaken(candidate)) return candidate;
    }
}

std::shared_ptr<TTProfile> TTProfileManager::profileForCommand(const std::string& command,
                                                               const std::shared_ptr<TTProfile>& fallback) const {
    // Unlike profileWithName, the first of several namesakes wins, so a duplicate name still
    // yields a profile.
    auto named = [this](const std::string& name) -> std::shared_ptr<TTProfile> {
        for (const auto& profile : profiles_) {
            if (profile->name() == name) return profile;
        }
        return nullptr;
    };
    if (!command.empty()) {
        if (auto profile = named(command)) return profile;
        // Tried from the most to the least specific: the raw command, its arguments joined by
        // single spaces, then the first argument alone. For the arguments "vim" and "notes.txt"
        // that means "vim notes.txt" before "vim".
        std::vector<std::string> arguments = TTStringAdditions::arguments(command);
        std::string joined;
        for (size_t i = 0; i < arguments.size(); ++i) joined += (i ? " " : "") + arguments[i];
        if (auto profile = named(joined)) return profile;
        if (!arguments.empty()) {
            if (auto profile = named(arguments.front())) return profile;
        }
    }
    return fallback ? fallback : defaultProfile_;
}

TTProfileSavePanelConfiguration TTProfileManager::profileSavePanel() const {
    TTProfileSavePanelConfiguration panel;
    panel.representedObjects = profiles_;
    panel.objectName = TTLocalizedProfileString("window settings");
    panel.objectNameCountable = false;
    panel.accessoryInterface = "TTProfileSaveAccessory";
    panel.options = {{"UseAsDefault", profiles_.empty()}, {"RunCommandAsShell", true}};
    return panel;
}
