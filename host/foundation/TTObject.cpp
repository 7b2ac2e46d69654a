/*
 * Gives objects access to their values by key and key path, driven by the table that the virtual
 * keyTable() answers. Reads and writes look up the key's entry and fall back to the undefined-key
 * methods, which throw by default. Paths are walked one key at a time, each object on the way
 * using its own table. Writes through setValueForKey are wrapped in a change notice unless the key
 * is manual.
 */
#include "host/foundation/TTObject.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "host/foundation/TTKeyValueRegistry.h"

TTObject::TTObject() = default;

TTObject::TTObject(const TTObject& other) : TTKeyValueObserver(other) {}

TTObject::~TTObject() {
    // Observers of a dying object are simply dropped; key-path observations rooted here let go
    // of the objects in the middle.
    lifeline()->alive = false;
    if (registry_) {
        // The registry is moved out first, so this object no longer refers to it while the
        // registrations are being dropped.
        std::unique_ptr<TTKeyValueRegistry> registry = std::move(registry_);
        registry->detachAll();
    }
}

std::string TTObject::description() const {
    int status = 0;
    // typeid sees the dynamic type, so a subclass gets its own name. The demangled string is
    // malloc'ed and must be freed; if demangling fails, the raw name is used.
    const char* mangled = typeid(*this).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<" + name + ": " + address + ">";
}

std::shared_ptr<TTObject> TTObject::sharedFromThis() {
    return std::static_pointer_cast<TTObject>(weak_from_this().lock());
}

const TTKeyTable& TTObject::keys() {
    static const TTKeyTable table;
    return table;
}

// Being virtual, this lets the lookups below find a subclass's keys; a subclass that does not
// override it shows only its base's.
const TTKeyTable& TTObject::keyTable() const { return keys(); }

TTValue TTObject::valueForKey(const std::string& key) const {
    const TTKeyTable::Key* entry = keyTable().find(key);
    // A key declared without a getter is treated like an undeclared one.
    if (entry && entry->get) return entry->get(*this);
    return valueForUndefinedKey(key);
}

void TTObject::setValueForKey(const TTValue& value, const std::string& key) {
    const TTKeyTable::Key* entry = keyTable().find(key);
    bool automatic = automaticallyNotifiesObserversForKey(key);
    if (entry && entry->set) {
        if (!automatic) {
            entry->set(*this, value);
            return;
        }
        // The scope opens before the setter runs, so the old value can still be read, and closes
        // after it on return.
        ChangeScope change(this, key);
        entry->set(*this, value);
        return;
    }
    if (!automatic) {
        setValueForUndefinedKey(value, key);
        return;
    }
    // Undeclared keys are announced too, since a subclass may store them in its override.
    ChangeScope change(this, key);
    setValueForUndefinedKey(value, key);
}

TTValue TTObject::valueForUndefinedKey(const std::string& key) const {
    throw TTUndefinedKeyException(description(), key);
}

void TTObject::setValueForUndefinedKey(const TTValue&, const std::string& key) {
    throw TTUndefinedKeyException(description(), key);
}

TTValue TTObject::valueForKeyPath(const std::string& keyPath) const {
    size_t dot = keyPath.find('.');
    if (dot == std::string::npos) return valueForKey(keyPath);
    TTValue current = valueForKey(keyPath.substr(0, dot));
    while (dot != std::string::npos) {
        size_t start = dot + 1;
        dot = keyPath.find('.', start);
        // For "a.b.c" the value of "a" is already read; the first pass has start 2 and dot 3 and
        // takes "b", the second has start 4, finds no dot and takes "c". A link that is neither
        // object nor dictionary ends the walk with null.
        std::string key = keyPath.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (TTObject* object = current.objectValue()) current = object->valueForKey(key);
        else if (current.isDictionary()) current = current.at(key);
        else return TTValue();
    }
    return current;
}

namespace {

// The value holding the object that holds the last key of `keyPath` (null when a link is
// missing), and that key. The value keeps the holder alive while it is used.
TTValue holderOfLastKey(const TTObject* root, const std::string& keyPath, std::string& lastKey) {
    size_t last = keyPath.rfind('.');
    if (last == std::string::npos) {
        lastKey = keyPath;
        // Without a dot the root itself holds the key; the cast is needed because the value takes
        // a non-const pointer.
        return TTValue::weakObject(const_cast<TTObject*>(root));
    }
    // "a.b.c" splits into the last key "c" and the value at "a.b".
    lastKey = keyPath.substr(last + 1);
    return root->valueForKeyPath(keyPath.substr(0, last));
}

}  // namespace

void TTObject::setValueForKeyPath(const TTValue& value, const std::string& keyPath) {
    std::string key;
    TTValue holder = holderOfLastKey(this, keyPath, key);
    // Writing through the holder's setValueForKey lets its own table and notices apply.
    if (TTObject* object = holder.objectValue()) object->setValueForKey(value, key);
}

bool TTObject::validateValueForKey(TTValue& value, const std::string& key, std::string* error) const {
    const TTKeyTable::Key* entry = keyTable().find(key);
    // A key that is undeclared or has no validator accepts the value unchanged.
    if (!entry || !entry->validate) return true;
    return entry->validate(*this, value, error);
}

bool TTObject::validateValueForKeyPath(TTValue& value, const std::string& keyPath, std::string* error) const {
    std::string key;
    TTValue holder = holderOfLastKey(this, keyPath, key);
    const TTObject* object = holder.objectValue();
    return object ? object->validateValueForKey(value, key, error) : true;
}
