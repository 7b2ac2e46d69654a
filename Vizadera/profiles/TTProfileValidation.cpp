// Checks of the values the preferences window and the save panels set: names, rows, columns.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Vizadera/profiles/TTProfile.h"
#include "Vizadera/profiles/TTProfileRoles.h"
#include "Vizadera/profiles/TTProfileStrings.h"

namespace {

// Counts as the preferences pass them: a 32-bit integer, so that a negative count becomes the
// least one, never a huge one.
int64_t countOf(const TTValue& value) {
    if (value.isReal()) {
        double number = value.realValue();
        if (!std::isfinite(number)) return 0;
        if (number >= 2147483647.0) return 2147483647;
        if (number <= -2147483648.0) return -2147483648LL;
        return static_cast<int64_t>(number);
    }
    if (value.isString()) return std::atoll(value.stringValue().c_str());
    int64_t number = value.integerValue();
    return std::clamp<int64_t>(number, -2147483648LL, 2147483647);
}

std::string replacingPlaceholder(std::string text, const std::string& with) {
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, with);
    return text;
}

}  // namespace

bool TTProfile::validateRowCount(TTValue& value, TTError*) {
    value = clampRowCount(countOf(value));
    return true;
}

bool TTProfile::validateColumnCount(TTValue& value, TTError*) {
    value = clampColumnCount(countOf(value));
    return true;
}

bool TTProfile::validateName(std::string& name, TTError* error) const {
    auto fail = [&](ErrorCode code, const std::string& description, const std::string& suggestion) {
        if (error) {
            error->domain = kErrorDomain;
            error->code = code;
            error->localizedDescription = description;
            error->localizedRecoverySuggestion = TTLocalizedProfileString(suggestion);
        }
        return false;
    };
    if (name.empty()) {
        return fail(NameTooShortError, TTLocalizedProfileString("The window settings name is too short."),
                    "Try entering a name with more characters.");
    }
    // Any other managed profile with the name refuses it, however many share it already.
    for (const auto& profile : TTProfileRoles::shared().managedProfiles()) {
        if (profile.get() != this && profile->name() == name) {
            return fail(NameExistsError,
                        replacingPlaceholder(
                            TTLocalizedProfileString("The window settings \\U201C%@\\U201D already exist."), name),
                        "Try entering a different name.");
        }
    }
    return true;
}
