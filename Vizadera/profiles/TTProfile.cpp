/*
 * Implements a settings profile as a dictionary of own values layered over a parent profile. Reads
 * climb the parent chain until some profile has an entry, while writes change only values_ and are
 * announced through ChangeScope so that observers follow. Keyed access goes first through the
 * property table and then, for other names, through the undefined-key methods to the same
 * dictionary. Copying keeps the layering, but archiving flattens it. The copy-attributes role and
 * the encodings list live in shared objects outside the profile.
 */
#include "Vizadera/profiles/TTProfile.h"

#include <cmath>
#include <cstdio>

#include "Vizadera/profiles/TTBuiltinProfile.h"
#include "Vizadera/profiles/TTEncodingController.h"
#include "Vizadera/profiles/TTProfileArchive.h"
#include "Vizadera/profiles/TTProfileExceptions.h"
#include "Vizadera/profiles/TTProfileKeys.h"
#include "Vizadera/profiles/TTProfileRoles.h"
#include "Vizadera/profiles/TTProfileStrings.h"
#include "host/foundation/TTLog.h"

TTProfile::TTProfile() : name_(TTLocalizedProfileString("New settings")) {
    parent_ = TTBuiltinProfile::sharedBuiltinProfile();
}

// Leaves parent_ empty, so lookups through this profile end with its own values.
TTProfile::TTProfile(NoParent) : name_(TTLocalizedProfileString("New settings")) {}

// Runs before the members are destroyed, so parent_ is still held while the observation ends.
TTProfile::~TTProfile() { stopObservingParentProfile(); }

// Shared ownership matters here: setCopyAttributesProfile needs sharedFromThis to hand the profile
// to the role holder.
std::shared_ptr<TTProfile> TTProfile::create() { return std::make_shared<TTProfile>(); }

std::shared_ptr<TTProfile> TTProfile::createWithProfile(const TTProfile& other) {
    auto profile = create();
    profile->setProfile(other);
    return profile;
}

std::shared_ptr<TTProfile> TTProfile::copy() const { return createWithProfile(*this); }

void TTProfile::setProfile(const TTProfile& other) {
    if (&other == this) return;
    setParentProfile(other.parentProfile());
    // Copies own values rather than effective ones, so keys the other profile inherits remain
    // inherited from the common parent here.
    setScopeValues(other.scopeValues());
    setName(other.name());
}

void TTProfile::setName(const std::string& name) {
    // Every call is announced as "name"; only a real change touches "profileKeys".
    ChangeScope nameChange(this, "name");
    if (name == name_) return;
    ChangeScope profileKeysChange(this, "profileKeys");
    name_ = name;
}

// ---- Values ----

TTValue TTProfile::scopeValueForKey(const std::string& key) const {
    auto found = values_.find(key);
    // A null result means there is no own entry; it says nothing about what the parents hold.
    return found == values_.end() ? TTValue() : found->second;
}

// Tells whether two values are of interchangeable kinds. Null goes with anything and numbers go
// with each other; objects are told apart only by being a colour or a font, so two objects that
// are neither count as the same kind.
bool TTProfile::typeCheckValue(const TTValue& value, const TTValue& other) {
    if (value.isNull() || other.isNull()) return true;
    if (value.isNumber() && other.isNumber()) return true;
    if (value.kind() != other.kind()) return false;
    if (value.isObject()) {
        const TTObject* a = value.objectValue();
        const TTObject* b = other.objectValue();
        if (!a || !b) return true;
        return (dynamic_cast<const TTColor*>(a) != nullptr) == (dynamic_cast<const TTColor*>(b) != nullptr) &&
               (dynamic_cast<const TTFont*>(a) != nullptr) == (dynamic_cast<const TTFont*>(b) != nullptr);
    }
    return true;
}

void TTProfile::setScopeValue(const TTValue& value, const std::string& key) {
    auto found = values_.find(key);
    const bool hasOld = found != values_.end();
    // Storing an equal value is silent. A null passes this test even when there is no own entry,
    // so it still announces "profileKeys".
    if (!value.isNull() && hasOld && found->second == value) return;
    // A change of kind is only logged; the new value is stored all the same.
    if (hasOld && !typeCheckValue(value, found->second)) {
        TTLog(TTLogLevel::Debug, "profile key %s changes kind", key.c_str());
    }
    ChangeScope profileKeysChange(this, "profileKeys");
    if (value.isNull()) {
        // Null is never stored, because an entry in values_ stops the climb to the parent. Erasing
        // the entry makes the key inherited again.
        values_.erase(key);
    } else {
        values_[key] = value;
    }
}

void TTProfile::setScopeValues(const TTValue::Dictionary& values) {
    // Own values stay own values, also under a name the class uses for a property (a file may
    // hold any key): that property's setter would re-parent the profile or take a role.
    auto write = [this](const TTValue& value, const std::string& key) {
        if (keys().find(key))
            setValueForUndefinedKey(value, key);
        else
            setValueForKey(value, key);
    };
    // Copy the own keys first: the writes below change them.
    std::vector<std::string> ownKeys;
    ownKeys.reserve(values_.size());
    for (const auto& entry : values_) ownKeys.push_back(entry.first);
    // Every own key is removed before the new ones are written. With own values {A: 1, B: 2} and
    // new values {B: 3}, A and B are both cleared and then B is set to 3, so observers of B hear
    // of two changes.
    for (const auto& key : ownKeys) write(TTValue(), key);
    for (const auto& [key, value] : values) write(value, key);
}

TTValue TTProfile::effectiveValueForKey(const std::string& key) const {
    // The nearest entry wins: if this profile lacks a key, its parent has 5 and the grandparent 7,
    // the answer is 5.
    for (const TTProfile* profile = this; profile; profile = profile->parent_.get()) {
        auto found = profile->values_.find(key);
        if (found != profile->values_.end()) return found->second;
    }
    return TTValue();
}

// Answers what a key would read as under the given parent. The profile's actual parent_ is not
// consulted, and a null parent leaves only the own values.
TTValue TTProfile::effectiveValueForKeyWithParent(const std::string& key, const TTProfile* parent) const {
    auto found = values_.find(key);
    if (found != values_.end()) return found->second;
    return parent ? parent->effectiveValueForKey(key) : TTValue();
}

TTValue::Dictionary TTProfile::effectiveValues() const {
    if (!parent_) return values_;
    // Recursion starts from the topmost ancestor's values, and each level then overwrites them
    // with its own, which gives the same precedence as effectiveValueForKey.
    TTValue::Dictionary values = parent_->effectiveValues();
    for (const auto& [key, value] : values_) values[key] = value;
    return values;
}

TTValue TTProfile::builtinValueForKey(const std::string& key) {
    // Reads only the built-in profile's own entries, so the result does not depend on any other
    // profile's values.
    return TTBuiltinProfile::sharedBuiltinProfile()->scopeValueForKey(key);
}

// ---- Keyed access ----

const TTKeyTable& TTProfile::keys() {
    // Makes a getter and setter pair that aliases a script property to a profile key. The inner
    // lambdas capture the key pointer by value because they outlive this call; the pointers passed
    // below are string literals, which last as long as the program.
    auto colorProperty = [](const char* profileKey) {
        return std::make_pair(
            TTKeyTable::Getter([profileKey](const TTObject& object) {
                return static_cast<const TTProfile&>(object).colorForKey(profileKey).value();
            }),
            TTKeyTable::Setter([profileKey](TTObject& object, const TTValue& value) {
                // Goes through keyed access rather than setScopeValue, so observers of the profile
                // key itself are told as well.
                object.setValueForKey(value, profileKey);
            }));
    };
    // Built once, on first use, and shared by all profiles; the accessors therefore receive the
    // object as an argument instead of capturing one.
    static const TTKeyTable table = [&] {
        TTKeyTable table(&TTObject::keys());
        // "name" is marked manual because setName posts its own change, and
        // "fontAllowsDisableAntialias" is tied to "Font" because its value is computed from that
        // font.
        table.property("name", &TTProfile::name, &TTProfile::setName)
            .manual("name")
            .property("parentProfile", &TTProfile::parentProfile, &TTProfile::setParentProfile)
            .property("fontAllowsDisableAntialias", &TTProfile::fontAllowsDisableAntialias)
            .dependent("fontAllowsDisableAntialias", {"Font"})
            .property("copyAttributesProfile", &TTProfile::isCopyAttributesProfile,
                      &TTProfile::setCopyAttributesProfile)
            .property("scriptUniqueID", &TTProfile::scriptUniqueID)
            .property("scriptNumberOfRows", &TTProfile::scriptNumberOfRows, &TTProfile::setScriptNumberOfRows)
            .property("scriptNumberOfColumns", &TTProfile::scriptNumberOfColumns,
                      &TTProfile::setScriptNumberOfColumns)
            .property("scriptFontName", &TTProfile::scriptFontName, &TTProfile::setScriptFontName)
            .property("scriptFontSize", &TTProfile::scriptFontSize, &TTProfile::setScriptFontSize)
            .property("scriptFontAntialiasing", &TTProfile::scriptFontAntialiasing,
                      &TTProfile::setScriptFontAntialiasing)
            .property("scriptTitleDisplaysDeviceName", &TTProfile::scriptTitleDisplaysDeviceName,
                      &TTProfile::setScriptTitleDisplaysDeviceName)
            .property("scriptTitleDisplaysShellPath", &TTProfile::scriptTitleDisplaysShellPath,
                      &TTProfile::setScriptTitleDisplaysShellPath)
            .property("scriptTitleDisplaysWindowSize", &TTProfile::scriptTitleDisplaysWindowSize,
                      &TTProfile::setScriptTitleDisplaysWindowSize)
            .property("scriptTitleDisplaysSettingsName", &TTProfile::scriptTitleDisplaysSettingsName,
                      &TTProfile::setScriptTitleDisplaysSettingsName)
            .property("scriptTitleDisplaysCustomTitle", &TTProfile::scriptTitleDisplaysCustomTitle,
                      &TTProfile::setScriptTitleDisplaysCustomTitle)
            .property("scriptCustomTitle", &TTProfile::scriptCustomTitle, &TTProfile::setScriptCustomTitle)
            .property(
                "scriptCleanCommands",
                [](const TTObject& object) {
                    TTValue::Array names;
                    for (auto& name : static_cast<const TTProfile&>(object).scriptCleanCommands()) {
                        names.push_back(name);
                    }
                    return TTValue(std::move(names));
                },
                [](TTObject& object, const TTValue& value) {
                    std::vector<std::string> names;
                    for (const auto& name : value.arrayValue()) {
                        // Elements that are not strings are dropped rather than rejecting the
                        // whole list.
                        if (name.isString()) names.push_back(name.stringValue());
                    }
                    static_cast<TTProfile&>(object).setScriptCleanCommands(names);
                });
        for (auto [key, profileKey] : {std::pair{"scriptCursorColor", "CursorColor"},
                                       std::pair{"scriptBackgroundColor", "BackgroundColor"},
                                       std::pair{"scriptNormalTextColor", "TextColor"},
                                       std::pair{"scriptBoldTextColor", "TextBoldColor"}}) {
            // The colours have no storage of their own: reading "scriptCursorColor" gives the
            // effective "CursorColor", inherited or not.
            auto [get, set] = colorProperty(profileKey);
            table.property(key, get, set);
        }
        return table;
    }();
    return table;
}

TTValue TTProfile::valueForUndefinedKey(const std::string& key) const {
    // Any key with an effective value can be read, including unknown ones that came from a file.
    TTValue value = effectiveValueForKey(key);
    if (!value.isNull()) return value;
    // Known keys read as none, so observers may capture an old value of any of them.
    if (key == "profileKeys" || TTProfileKeys::isProfileKey(key) || TTProfileKeys::isObservableKey(key)) {
        return TTValue();
    }
    // Uses the base class description, because the override would put all own values and the whole
    // parent chain into the message.
    throw TTUndefinedKeyException(TTObject::description(), key);
}

bool TTProfile::validateValueForKey(TTValue& value, const std::string& key, std::string* error) const {
    if (key == "rowCount") return validateRowCount(value);
    if (key == "columnCount") return validateColumnCount(value);
    if (key == "name") {
        // Validation works on a copy of the text, and the caller's value is left as it was.
        std::string name = value.stringValue();
        TTError failure;
        if (!validateName(name, &failure)) {
            // The message is passed on only when the caller supplied somewhere to put it.
            if (error) *error = failure.localizedDescription;
            return false;
        }
        return true;
    }
    return TTObject::validateValueForKey(value, key, error);
}

void TTProfile::setValueForUndefinedKey(const TTValue& value, const std::string& key) {
    // Any name may be stored. The pair nests inside the one keyed access already posts.
    ChangeScope change(this, key);
    // An undefined key ends up as an own value; null removes it, and the key then reads from the
    // parent again.
    setScopeValue(value, key);
}

// ---- Equality and description ----

bool TTProfile::isEqual(const TTObject& other) const {
    if (&other == this) return true;
    const auto* profile = dynamic_cast<const TTProfile*>(&other);
    if (!profile) return false;
    // Compares resolved values, so two profiles with different parents or differently split layers
    // are equal when their names and final values agree.
    return profile->name() == name() && profile->effectiveValues() == effectiveValues();
}

std::string TTProfile::description() const {
    std::string text = TTObject::description() + " " + name() + " " + TTValue(values_).description();
    // Each parent adds its own description in turn, so the text covers the whole chain.
    if (parent_) text += " parent " + parent_->description();
    return text;
}

// ---- Keyed archiving ----

TTValue::Data TTProfile::encodeWithCoder() const {
    // Archives effective values, so the data can be read without the parent. If archiving fails
    // the result is empty data.
    return TTProfileArchive::archivedDataWithProfile(effectiveValues(), name()).value_or(TTValue::Data{});
}

std::shared_ptr<TTProfile> TTProfile::initWithCoder(const TTValue::Data& archive) {
    auto archived = TTProfileArchive::unarchiveProfileWithData(archive);
    if (!archived) return nullptr;
    // The restored profile sits directly under the built-in one, and everything the archive held
    // becomes an own value, even what was inherited when it was written.
    auto profile = create();
    // Writes straight to the scope, which announces "profileKeys" but opens no change for the
    // individual keys.
    for (const auto& [key, value] : archived->values) profile->setScopeValue(value, key);
    // An archive without a name leaves the default that the constructor gave.
    if (archived->name) profile->setName(*archived->name);
    // Must follow the loop, since it checks the counts that the archive has just supplied.
    profile->validate();
    return profile;
}

void TTProfile::validate() {
    for (const char* key : {"rowCount", "columnCount"}) {
        TTValue count = scopeValueForKey(key);
        // Removing a count of 1 or less lets the parent's value show through, while 2 is kept. A
        // missing own count is skipped, so an inherited one is not checked here.
        if (!count.isNull() && count.integerValue() <= 1) setScopeValue(TTValue(), key);
    }
}

// ---- Derived properties ----

bool TTProfile::fontAllowsDisableAntialias() const { return !fontForKey("Font").antialiasedByTextEngine(); }

TTEncodingController& TTProfile::encodingController() const {
    TTEncodingController& controller = TTEncodingController::sharedEncodingController();
    // Asking for the controller has a side effect: the shared list is told this profile's
    // effective encoding first, so it is up to date when the caller receives it.
    controller.setTransientEncoding(unsignedIntForKey("CharacterEncoding"));
    return controller;
}

bool TTProfile::isCopyAttributesProfile() const {
    // The role is a matter of identity, so an equal copy of the holder does not count as the
    // holder.
    return TTProfileRoles::shared().copyAttributesProfile().get() == this;
}

void TTProfile::setCopyAttributesProfile(bool copyAttributesProfile) {
    // Opened before the ownership check, so the early return below still closes the change pair.
    ChangeScope change(this, "copyAttributesProfile");
    if (copyAttributesProfile) {
        // The role holder takes a shared pointer, which exists only if the profile was created
        // under shared ownership, as create does.
        auto self = std::dynamic_pointer_cast<TTProfile>(sharedFromThis());
        if (!self) {
            TTLog(TTLogLevel::Error, "a profile not owned by a shared pointer cannot hold a role");
            return;
        }
        TTProfileRoles::shared().setCopyAttributesProfile(std::move(self));
    } else {
        TTProfileRoles::shared().setCopyAttributesProfile(nullptr);
    }
}

void TTProfile::undoCompatibleSetValue(const TTValue& value, const std::string& keyPath) {
    setValueForKeyPath(value, keyPath);
}

// Answers the list of observable keys, which TTProfileKeys serves separately from the archived
// keys returned below.
const std::vector<std::string>& TTProfile::profileKeys() { return TTProfileKeys::observableKeys(); }

const std::vector<std::string>& TTProfile::archivedKeys() { return TTProfileKeys::archivedKeys(); }
