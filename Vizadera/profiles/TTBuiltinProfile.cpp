/*
 * Provides the one profile that supplies the built-in defaults and refuses changes. Its values are
 * loaded in the constructor, past the setters, because those throw. Keyed writes pass through
 * setValueForKey, which steers forbidden keys into the throwing setters before the base class sees
 * them.
 */
#include "Vizadera/profiles/TTBuiltinProfile.h"

#include <cstdio>

#include "Vizadera/profiles/TTProfileDefaults.h"
#include "Vizadera/profiles/TTProfileExceptions.h"
#include "Vizadera/profiles/TTProfileStrings.h"

namespace {

[[noreturn]] void raise(const char* operation, const std::string& what) {
    throw TTInternalInconsistencyException(std::string("-[TTBuiltinProfile ") + operation + "]: " + what);
}

}  // namespace

TTBuiltinProfile::TTBuiltinProfile(Passkey) : TTProfile(NoParent{}) {
    // Needs the key mappings first, so making the shared profile also loads them.
    replaceValuesWithoutNotice(TTProfileDefaults::builtinDefaults(defaultKeyMappings()));
}

const std::shared_ptr<TTBuiltinProfile>& TTBuiltinProfile::sharedBuiltinProfile() {
    // A function-local static is initialised once, even if several threads make the first call
    // together.
    static const std::shared_ptr<TTBuiltinProfile> profile = std::make_shared<TTBuiltinProfile>(Passkey{});
    return profile;
}

const TTValue::Dictionary& TTBuiltinProfile::defaultKeyMappings() {
    static const TTValue::Dictionary mappings = TTProfileDefaults::loadKeyMappings(
        TTProfileDefaults::keyMappingsResourcePath(), TTProfileDefaults::keyStripAvailable());
    return mappings;
}

std::string TTBuiltinProfile::name() const { return TTLocalizedProfileString("Built-in"); }

void TTBuiltinProfile::setName(const std::string&) {
    raise("setName:", "Cannot set name for built-in window settings");
}

void TTBuiltinProfile::setParentProfile(std::shared_ptr<TTProfile>) {
    raise("setParentProfile:", "Cannot set parent profile for built-in window settings");
}

void TTBuiltinProfile::setScopeValue(const TTValue&, const std::string& key) {
    raise("setScopeValue:forKey:", "Cannot set key " + key + " in built-in window settings");
}

void TTBuiltinProfile::setValueForKey(const TTValue& value, const std::string& key) {
    // The profile's own properties that do not change it (a role, say) still work.
    if (key == "name") setName(value.stringValue());
    // The argument does not matter, as setParentProfile throws whatever it is given.
    if (key == "parentProfile") setParentProfile(nullptr);
    // A key absent from keyTable(), or one that begins with "script", throws here. Searching
    // backwards from position 0 makes this a pure prefix test: a key with "script" further in does
    // not match.
    if (!keyTable().find(key) || key.rfind("script", 0) == 0) setScopeValue(value, key);
    TTProfile::setValueForKey(value, key);
}

std::shared_ptr<TTProfile> TTBuiltinProfile::copy() const { return TTProfile::create(); }

std::string TTBuiltinProfile::description() const {
    char text[64];
    std::snprintf(text, sizeof text, "<TTBuiltinProfile:%lx>",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
    return text;
}
