#pragma once
// The settings of one program: a persistent domain kept in one binary property list,
// $XDG_CONFIG_HOME/halvex/<program>.plist ($XDG_CONFIG_HOME defaults to ~/.config), over a
// registration domain that each class fills with its own defaults when first used and that is
// never stored.
//
// Observable by key: every default is a key of the object, so
//     defaults.addObserver(&view, "ShowLineMarks", TTKeyValueObservingOptionNew);
// tells the view when ShowLineMarks is set, removed or its registered default changes, with the
// effective value. Observers are told on the thread that makes the change (the main thread in
// the programs); reads are safe from any thread.
//
// Saving: changes are written together shortly after the first of them (on the main queue), by
// synchronize(), when the event loop quits, and when the object is destroyed (on the main
// thread). Every write is atomic. A file
// that cannot be read as a dictionary is moved aside as "<program>.plist.corrupt-<UTC time>"
// and logged, then the program starts from empty settings; it is never replaced unseen. When
// the directory cannot be written (a read-only root in the installation environment), values
// stay in memory, the failure is logged, and nothing else fails.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "host/foundation/TTDelayedCall.h"
#include "host/foundation/TTObject.h"
#include "host/foundation/TTValue.h"

class QObject;

class TTUserDefaults : public TTObject {
public:
    // The settings of the named program, loaded from its file now.
    explicit TTUserDefaults(std::string program);
    ~TTUserDefaults() override;
    TTUserDefaults(const TTUserDefaults&) = delete;
    TTUserDefaults& operator=(const TTUserDefaults&) = delete;

    // The process's own settings, made on first use for the program named by
    // setStandardProgram (the executable's name when none was set).
    static TTUserDefaults& standardUserDefaults();
    // Call before the first standardUserDefaults(), e.g. with "vizadera".
    static void setStandardProgram(const std::string& program);

    // Where the settings of a program are stored.
    static std::filesystem::path fileForProgram(const std::string& program);
    const std::filesystem::path& file() const { return file_; }

    // Adds to the registration domain (entries replace earlier registrations of the same key).
    void registerDefaults(const TTValue::Dictionary& defaults);

    // The stored value, else the registered one, else null.
    TTValue objectForKey(const std::string& key) const;
    // Typed reads. Absent or unusable values read as false, 0, 0.0 or empty. Numbers convert
    // between their kinds; a string reads as a bool when it is "YES", "true" or "1" (any case),
    // and as a number when it holds one whole.
    bool boolForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::string stringForKey(const std::string& key) const;
    TTValue::Array arrayForKey(const std::string& key) const;
    TTValue::Dictionary dictionaryForKey(const std::string& key) const;
    TTValue::Data dataForKey(const std::string& key) const;

    // Stores a value in the persistent domain; null removes it. A value that a property list
    // cannot hold (null inside a collection, an object reference, ...) is refused and logged,
    // answering false.
    bool setObject(const TTValue& value, const std::string& key);
    void setBool(bool value, const std::string& key) { setObject(TTValue(value), key); }
    void setInteger(int64_t value, const std::string& key) { setObject(TTValue(value), key); }
    void setDouble(double value, const std::string& key) { setObject(TTValue(value), key); }
    void setString(const std::string& value, const std::string& key) { setObject(TTValue(value), key); }
    void removeObject(const std::string& key) { setObject(TTValue(), key); }

    // The persistent values over the registered ones.
    TTValue::Dictionary dictionaryRepresentation() const;
    TTValue::Dictionary persistentDomain() const;

    // Writes pending changes now. True when the file holds every value (or nothing was
    // pending); false when it could not be written (logged; values stay in memory and the
    // next change tries again).
    bool synchronize();
    bool hasUnsavedChanges() const;

    // Keyed access and observation reach the defaults by key.
    TTValue valueForUndefinedKey(const std::string& key) const override;
    void setValueForUndefinedKey(const TTValue& value, const std::string& key) override;

private:
    void load();
    void scheduleSave();

    std::string program_;
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    TTValue::Dictionary persistent_;
    TTValue::Dictionary registered_;
    bool dirty_ = false;
    // Set when the file could not be moved aside or read: never overwrite what we could not read.
    bool readOnly_ = false;
    bool lastSaveFailed_ = false;
    TTDelayedCall pendingSave_;
    // Saves when the event loop quits.
    std::unique_ptr<QObject> saveContext_;
};
