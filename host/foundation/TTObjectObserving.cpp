// TTObject: registration and change notices (the rules are in TTObject.h).
#include <exception>

#include "host/foundation/TTKeyValueRegistry.h"
#include "host/foundation/TTLog.h"
#include "host/foundation/TTObject.h"

// Creates the registry on the first registration, so an object that nobody observes carries none.
// The other methods here test registry_ themselves rather than call this, since asking or
// notifying must not create one.
TTKeyValueRegistry& TTObject::registry() {
    if (!registry_) registry_ = std::make_unique<TTKeyValueRegistry>(*this);
    return *registry_;
}

void TTObject::addObserver(TTKeyValueObserver* observer, const std::string& keyPath,
                           TTKeyValueObservingOptions options, void* context) {
    if (!observer || keyPath.empty()) return;
    registry().add(observer, keyPath, options, context);
}

void TTObject::removeObserver(TTKeyValueObserver* observer, const std::string& keyPath, void* context) {
    // A null observer, an object without a registry and a registration that does not match all end
    // in the same warning.
    if (observer && registry_ && registry_->remove(observer, keyPath, context)) return;
    TTLog(TTLogLevel::Warning, "%s: cannot remove an observer of \"%s\" that is not registered", description().c_str(),
          keyPath.c_str());
}

bool TTObject::automaticallyNotifiesObserversForKey(const std::string& key) const {
    const TTKeyTable::Key* entry = keyTable().find(key);
    // A key that is not in the table counts as automatic.
    return !entry || entry->automaticNotification;
}

std::vector<std::string> TTObject::keyPathsForValuesAffectingValueForKey(const std::string& key) const {
    const TTKeyTable::Key* entry = keyTable().find(key);
    return entry ? entry->affectingKeyPaths : std::vector<std::string>{};
}

void TTObject::willChangeValueForKey(const std::string& key) {
    if (registry_) registry_->will(TTKeyValueChangeKind::Setting, nullptr, key);
}

void TTObject::didChangeValueForKey(const std::string& key) {
    if (registry_) registry_->did(key);
}

void TTObject::willChange(TTKeyValueChangeKind kind, const TTIndexSet& indexes, const std::string& key) {
    if (!registry_) return;
    // A Setting change has no indexes, so it reaches the registry exactly as willChangeValueForKey
    // sends it.
    registry_->will(kind, kind == TTKeyValueChangeKind::Setting ? nullptr : &indexes, key);
}

// The registry closes a change by key alone, so kind and indexes go unused; the key must equal the
// one given to willChange.
void TTObject::didChange(TTKeyValueChangeKind, const TTIndexSet&, const std::string& key) {
    if (registry_) registry_->did(key);
}

bool TTObject::hasObserversForKey(const std::string& key) const { return registry_ && registry_->hasObservers(key); }

TTObject::ChangeScope::ChangeScope(TTObject* object, std::string key)
    : object_(object), kind_(TTKeyValueChangeKind::Setting), key_(std::move(key)), exceptions_(std::uncaught_exceptions()) {
    object_->willChangeValueForKey(key_);
}

TTObject::ChangeScope::ChangeScope(TTObject* object, TTKeyValueChangeKind kind, TTIndexSet indexes, std::string key)
    : object_(object), kind_(kind), indexes_(std::move(indexes)), key_(std::move(key)), exceptions_(std::uncaught_exceptions()) {
    object_->willChange(kind_, indexes_, key_);
}

// Observers called by didChange may throw, and a destructor is noexcept by default, which would
// end the program.
TTObject::ChangeScope::~ChangeScope() noexcept(false) {
    // Compares counts rather than testing for zero: a scope opened while one exception is already
    // unwinding stores 1, still sees 1 at a normal end, and so notifies.
    if (std::uncaught_exceptions() > exceptions_) {
        // Ended by an exception: close the change without telling observers, who might throw
        // in turn during the unwinding.
        if (object_->registry_) object_->registry_->abandon(key_);
        return;
    }
    object_->didChange(kind_, indexes_, key_);
}
