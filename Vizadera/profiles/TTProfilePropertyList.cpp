// A profile's property-list form: what the user defaults store per profile, what window groups
// carry, and the whole content of a settings file.

#include <algorithm>

#include "Vizadera/profiles/TTProfile.h"
#include "Vizadera/profiles/TTProfileArchive.h"
#include "Vizadera/profiles/TTProfileKeys.h"
#include "host/foundation/TTLog.h"
#include "host/foundation/TTPropertyList.h"

namespace {

// Converts a profile's own values into a property-list dictionary and back. Values under the
// archived keys travel as archive data, the others as they are, while name and type are entries of
// their own. This type string is written into each list and checked on reading, so changing it
// would make lists stored earlier unreadable. Writing leaves out values that cannot be stored;
// reading stops at an archive it cannot decode.
constexpr const char* kProfileType = "Window Settings";

bool isArchivedKey(const std::string& key) {
    const auto& keys = TTProfileKeys::archivedKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Does a trial write and discards the output, so the writer itself decides what is storable.
bool propertyListCanHold(const TTValue& value) { return TTPropertyList::write(value).has_value(); }

}  // namespace

TTValue::Dictionary TTProfile::propertyListRepresentation() const {
    TTValue::Dictionary list;
    for (const auto& [key, value] : values_) {
        if (isArchivedKey(key)) {
            if (auto archive = TTProfileArchive::archivedDataWithRootObject(value)) {
                list[key] = TTValue(std::move(*archive));
            } else {
                TTLog(TTLogLevel::Warning, "profile %s: the value of %s cannot be archived; it is not stored",
                      name().c_str(), key.c_str());
            }
        } else {
            list[key] = value;
        }
    }
    // Set after the loop, so name and type replace any values the profile holds under those two
    // keys.
    list["name"] = name();
    list["type"] = kProfileType;
    // Without a version of its own the profile writes the effective one, which may be inherited.
    if (!list.count("ProfileCurrentVersion")) list["ProfileCurrentVersion"] = effectiveValueForKey("ProfileCurrentVersion");
    // One value a property list cannot hold (an object a script stored, a string with NUL)
    // would make the whole store unwritable: leave such values out, the rest stays.
    if (!propertyListCanHold(TTValue(list))) {
        for (auto it = list.begin(); it != list.end();) {
            // Each entry is tried in a dictionary of its own, so an unwritable key is caught as
            // well as an unwritable value.
            if (propertyListCanHold(TTValue(TTValue::Dictionary{{it->first, it->second}}))) {
                ++it;
                continue;
            }
            TTLog(TTLogLevel::Warning, "profile %s: the value of %s cannot be stored in a property list",
                  name().c_str(), it->first.c_str());
            it = list.erase(it);
        }
        // The name itself may have been dropped, for example for a NUL in it; an empty one takes
        // its place so that the entry is always present.
        if (!list.count("name")) list["name"] = "";
    }
    return list;
}

// A list that is refused yields null, and the partly filled profile is discarded with it.
std::shared_ptr<TTProfile> TTProfile::createWithPropertyListRepresentation(const TTValue& list) {
    auto profile = create();
    if (!profile->setPropertyListRepresentation(list)) return nullptr;
    return profile;
}

// Entries are applied as they are read. A refusal for the type leaves the profile untouched, but
// one for an unreadable archive comes after the name and the entries before it were set, and skips
// validate.
bool TTProfile::setPropertyListRepresentation(const TTValue& list) {
    if (!list.isDictionary()) return false;
    TTValue::Dictionary entries = list.dictionaryValue();
    if (auto type = entries.find("type"); type != entries.end()) {
        // Only a wrong type is refused; a list without a type entry is accepted.
        if (type->second != TTValue(kProfileType)) return false;
        entries.erase(type);
    }
    if (auto listName = entries.find("name"); listName != entries.end()) {
        if (listName->second.isString() && listName->second.stringValue() != name()) {
            setName(listName->second.stringValue());
        }
        // Erased even when it is not a string, so the name never reaches the loop as an ordinary
        // value.
        entries.erase(listName);
    }
    for (const auto& [key, value] : entries) {
        if (!isArchivedKey(key)) {
            setScopeValue(value, key);
            continue;
        }
        // Stays empty both when the value is not data and when decoding fails, so a plain value
        // under an archived key is refused too.
        std::optional<TTValue> decoded;
        if (value.isData()) decoded = TTProfileArchive::unarchiveObjectWithData(value.dataValue());
        if (!decoded) {
            TTLog(TTLogLevel::Warning, "profile %s: the archived value of %s cannot be read", name().c_str(),
                  key.c_str());
            return false;
        }
        if (key == "Font") {
            // The system font is what a profile inherits anyway; keeping it would pin it.
            const TTFont* font = TTFont::fromValue(*decoded);
            // Only the family names are compared, the system font being asked for at the same
            // size, so the system family is dropped at any size.
            if (font && font->familyName() == TTFont::userFixedPitchFontOfSize(font->pointSize()).familyName()) {
                decoded = TTValue();
            }
        }
        setScopeValue(*decoded, key);
    }
    // Runs once after the whole list is in, so it sees the values together.
    validate();
    return true;
}
