#pragma once
// TTProfile: a named set of settings ("window settings" to the user). A profile holds only the
// values set on it (its own, or scope, values) and inherits every other key from its parent;
// the built-in profile ends every chain with a default for every key.
//
// Keyed access: valueForKey(profile key) answers the effective value (none for a known key
// without a value; any other unknown name raises TTUndefinedKeyException); setValueForKey
// stores an own value (none removes it, so the key inherits again) and announces the key.
//
// Observation with inheritance: an observer of a key on a profile also hears of changes the
// profile inherits, for as long as the profile has no own value for the key. The profile
// registers itself on its parent once per observed key, however many observers it has, and
// drops that registration with the last of them. Forwarded notices carry the true old value:
// the parent is observed with the prior option, so the profile's own will-change runs before
// the parent's value changes.
//
// Every change of an own value or of the name is surrounded by notices of "profileKeys".
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Vizadera/profiles/TTColor.h"
#include "Vizadera/profiles/TTFont.h"
#include "Vizadera/profiles/TTObjectSpecifier.h"
#include "host/foundation/TTError.h"
#include "host/foundation/TTObject.h"

class TTEncodingController;

class TTProfile : public TTObject, public TTScriptable {
public:
    // A profile named "New settings" whose parent is the built-in profile.
    TTProfile();
    ~TTProfile() override;
    TTProfile(const TTProfile&) = delete;
    TTProfile& operator=(const TTProfile&) = delete;

    static std::shared_ptr<TTProfile> create();
    // A new profile with the other's parent, own values and name.
    static std::shared_ptr<TTProfile> createWithProfile(const TTProfile& other);
    // A new object of the same class with the same parent, own values and name; unobserved.
    virtual std::shared_ptr<TTProfile> copy() const;
    // Takes the other's parent, own values and name, in that order.
    void setProfile(const TTProfile& other);

    virtual std::string name() const { return name_; }
    virtual void setName(const std::string& name);

    const std::shared_ptr<TTProfile>& parentProfile() const { return parent_; }
    // Re-parents; observers of keys whose effective value changes are told. Raises
    // TTInvalidArgumentException when the profile would become its own ancestor.
    virtual void setParentProfile(std::shared_ptr<TTProfile> parent);

    // ---- Values ----

    // The own value only (none when unset).
    TTValue scopeValueForKey(const std::string& key) const;
    // A copy, so that it may be handed back to setScopeValues.
    TTValue::Dictionary scopeValues() const { return values_; }
    // Sets or removes the own value; "profileKeys" notices around it, none for the key itself.
    // Nothing happens when the new value equals the own one.
    virtual void setScopeValue(const TTValue& value, const std::string& key);
    // Removes every own value, then writes every entry, all by keyed write.
    void setScopeValues(const TTValue::Dictionary& values);
    TTValue effectiveValueForKey(const std::string& key) const;
    TTValue::Dictionary effectiveValues() const;

    // Whether a new value has a kind compatible with the old one; only reported, never refused.
    static bool typeCheckValue(const TTValue& value, const TTValue& other);

    // ---- Typed reads ----
    // Values are stored as they come (for round trips); these check the kind and fall back on
    // the built-in default, so that a value of the wrong kind never reaches a reader.

    bool boolForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    int32_t int32ForKey(const std::string& key) const;
    uint32_t unsignedIntForKey(const std::string& key) const;
    // Finite numbers only.
    double doubleForKey(const std::string& key) const;
    std::string stringForKey(const std::string& key) const;
    TTColor colorForKey(const std::string& key) const;
    // A font with a finite, positive size.
    TTFont fontForKey(const std::string& key) const;
    TTValue::Data dataForKey(const std::string& key) const;
    TTValue::Array arrayForKey(const std::string& key) const;
    TTValue::Dictionary dictionaryForKey(const std::string& key) const;
    // rowCount within 1..2048 and columnCount within 20..2048, read as signed numbers.
    int64_t rowCount() const;
    int64_t columnCount() const;
    static int64_t clampRowCount(int64_t rows);
    static int64_t clampColumnCount(int64_t columns);

    // ---- Keyed access and observation ----

    static const TTKeyTable& keys();
    const TTKeyTable& keyTable() const override { return keys(); }
    TTValue valueForUndefinedKey(const std::string& key) const override;
    // rowCount and columnCount are always accepted, replaced by the count within bounds.
    bool validateValueForKey(TTValue& value, const std::string& key,
                             std::string* error = nullptr) const override;
    void setValueForUndefinedKey(const TTValue& value, const std::string& key) override;

    void addObserver(TTKeyValueObserver* observer, const std::string& keyPath,
                     TTKeyValueObservingOptions options = TTKeyValueObservingOptionNone,
                     void* context = nullptr) override;
    void removeObserver(TTKeyValueObserver* observer, const std::string& keyPath,
                        void* context = TTKeyValueAnyContext) override;
    void observeValueForKeyPath(const std::string& keyPath, TTObject* object, const TTKeyValueChange& change,
                                void* context) override;
    // Drops every registration on the parent.
    void stopObservingParentProfile();
    // Drops one observer's reliance on the parent for the key.
    void stopObservingParentProfileKeyPath(const std::string& keyPath);
    // How many observer registrations on this profile read the key through it.
    int observedKeyCount(const std::string& key) const;

    // Effective values and names equal; parents and the own/inherited split do not matter.
    bool isEqual(const TTObject& other) const override;
    std::string description() const override;

    // ---- Keyed archiving ----

    // A keyed archive of the effective values (under "ProfileDict") and the name.
    TTValue::Data encodeWithCoder() const;
    // A profile whose own values are the archived ones, validated; none for bytes that are no
    // profile archive.
    static std::shared_ptr<TTProfile> initWithCoder(const TTValue::Data& archive);
    // Removes own row and column counts of 1 or less.
    void validate();

    // ---- Property-list form: the stored form and the settings file ----

    // The own values (archived keys as archive data; values no property list can hold are
    // left out and logged), "name", "type" = "Window Settings" and ProfileCurrentVersion.
    TTValue::Dictionary propertyListRepresentation() const;
    // A new profile read from a property list; none when it is not one of a profile.
    static std::shared_ptr<TTProfile> createWithPropertyListRepresentation(const TTValue& list);
    // Adds and replaces own values from the list, then validates; never removes a value the
    // list does not mention and tells observers of single keys nothing. False for a list of
    // another type (nothing changed) or an undecodable archive (what came before it stays).
    bool setPropertyListRepresentation(const TTValue& list);
    // Brings a profile of an older form up to the current one; true when it did.
    bool updateProfileIfNecessary();

    static constexpr const char* kErrorDomain = "com.velmora.Vizadera.ErrorDomain";
    static constexpr double kCurrentVersion = 2.05;
    enum ErrorCode : int64_t { NameTooShortError = 1, NameExistsError = 2 };
    // A name is refused when empty or held by another managed profile.
    bool validateName(std::string& name, TTError* error = nullptr) const;
    // Always accept, replacing the number by the count within bounds.
    static bool validateRowCount(TTValue& value, TTError* error = nullptr);
    static bool validateColumnCount(TTValue& value, TTError* error = nullptr);

    // ---- Derived properties ----

    // Whether the effective Font is one the text engine would not anti-alias by itself.
    bool fontAllowsDisableAntialias() const;
    // The shared encodings list, told of this profile's encoding.
    TTEncodingController& encodingController() const;
    bool isCopyAttributesProfile() const;
    void setCopyAttributesProfile(bool copyAttributesProfile);
    void undoCompatibleSetValue(const TTValue& value, const std::string& keyPath);

    static const std::vector<std::string>& profileKeys();
    static const std::vector<std::string>& archivedKeys();

    // ---- Scripting ----

    // The profile's script identity: from a process-wide counter starting at 1000, given on
    // first request and never changed.
    uint64_t scriptUniqueID() const;
    std::optional<TTObjectSpecifier> objectSpecifier() const override;

    int64_t scriptNumberOfRows() const;
    void setScriptNumberOfRows(int64_t rows);
    int64_t scriptNumberOfColumns() const;
    void setScriptNumberOfColumns(int64_t columns);
    TTColor scriptCursorColor() const;
    void setScriptCursorColor(const TTColor& color);
    TTColor scriptBackgroundColor() const;
    void setScriptBackgroundColor(const TTColor& color);
    TTColor scriptNormalTextColor() const;
    void setScriptNormalTextColor(const TTColor& color);
    TTColor scriptBoldTextColor() const;
    void setScriptBoldTextColor(const TTColor& color);
    std::string scriptFontName() const;
    // Only when a font of that name exists (kept at the current size).
    void setScriptFontName(const std::string& fontName);
    int32_t scriptFontSize() const;
    // Only when the current font exists at that size.
    void setScriptFontSize(int64_t size);
    bool scriptFontAntialiasing() const;
    void setScriptFontAntialiasing(bool antialias);
    std::vector<std::string> scriptCleanCommands() const;
    void setScriptCleanCommands(const std::vector<std::string>& processNames);
    bool scriptTitleDisplaysDeviceName() const;
    void setScriptTitleDisplaysDeviceName(bool value);
    bool scriptTitleDisplaysShellPath() const;
    void setScriptTitleDisplaysShellPath(bool value);
    bool scriptTitleDisplaysWindowSize() const;
    void setScriptTitleDisplaysWindowSize(bool value);
    bool scriptTitleDisplaysSettingsName() const;
    void setScriptTitleDisplaysSettingsName(bool value);
    bool scriptTitleDisplaysCustomTitle() const;
    // NO empties WindowTitle; YES changes nothing.
    void setScriptTitleDisplaysCustomTitle(bool value);
    std::string scriptCustomTitle() const;
    void setScriptCustomTitle(const std::string& title);

protected:
    struct NoParent {};
    // For the built-in profile, which has no parent.
    explicit TTProfile(NoParent);
    // Fills the own values without notices (the built-in defaults).
    void replaceValuesWithoutNotice(TTValue::Dictionary values) { values_ = std::move(values); }
    // The built-in default for a key, or none.
    static TTValue builtinValueForKey(const std::string& key);

private:
    // The key an observer of `keyPath` relies on the parent for, or none for the profile's own
    // properties.
    static std::optional<std::string> inheritedKeyForKeyPath(const std::string& keyPath);
    void registerOnParent(const std::string& key);
    void unregisterFromParent(const std::string& key);
    // The effective value reached through a given parent.
    TTValue effectiveValueForKeyWithParent(const std::string& key, const TTProfile* parent) const;
    // The value under the key, checked against a kind test, else the built-in default.
    template <typename Test>
    TTValue checkedValue(const std::string& key, Test test) const;

    TTValue::Dictionary values_;
    std::map<std::string, int> observedKeys_;
    // Keys whose forwarded will-change has been posted and awaits its did-change.
    std::multiset<std::string> pendingForwards_;
    std::string name_;
    std::shared_ptr<TTProfile> parent_;
    mutable std::optional<uint64_t> scriptUniqueID_;
};
