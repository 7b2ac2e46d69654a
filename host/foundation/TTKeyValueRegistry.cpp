/*
 * Keeps one object's observer registrations by key path and tells them of changes. A plain key is
 * told from will() and did(), which pair up through a pending record per key; a dotted path is
 * handed to a TTKeyPathObservation, whose links observe single keys in turn. A dependent key gets
 * one hidden observer on the paths it derives from, which turns their changes into a will and did
 * of that key. Observers may register, leave or destroy the owner while being told, so the code
 * works on copies and unlinks its state before calling out.
 */
#include "host/foundation/TTKeyValueRegistry.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "host/foundation/TTKeyPathObservation.h"
#include "host/foundation/TTLog.h"
#include "host/foundation/TTMainQueue.h"
#include "host/foundation/TTObject.h"

// Announces a dependent key of its owner around every change of the key paths it derives from.
class TTKeyValueRegistry::DependencyObserver : public TTKeyValueObserver {
public:
    DependencyObserver(TTObject* owner, std::string key) : owner_(owner), key_(std::move(key)) {}
    void observeValueForKeyPath(const std::string&, TTObject*, const TTKeyValueChange& change, void*) override {
        if (change.isPrior) {
            // Counts beginnings so that each end is matched. An observer registered in the middle
            // of a change receives only the end, and passing that on would close a change of the
            // key that it never began.
            ++open_;
            owner_->willChangeValueForKey(key_);
        } else if (open_ > 0) {
            --open_;
            owner_->didChangeValueForKey(key_);
        }
    }
    // The changes it began and has not ended.
    int open() const { return open_; }

private:
    TTObject* owner_;
    std::string key_;
    int open_ = 0;
};

namespace {

// Observed changes belong on the main thread (observers are told on the changing thread and
// take no locks). Said once per key, so that a stray thread shows up in the log without
// flooding it.
void checkThread(const std::string& key) {
    if (TTMainQueue::isMainThread() || !TTMainQueue::hasMainLoop()) return;
    static std::mutex mutex;
    static std::set<std::string> said;
    {
        std::lock_guard lock(mutex);
        if (!said.insert(key).second) return;
    }
    TTLog(TTLogLevel::Warning, "observed key \"%s\" changed off the main thread; its observers are told there",
          key.c_str());
}

}  // namespace

bool TTKeyValueRegistry::Registration::isDead() const {
    if (!observerLifeline->alive) return true;
    // A shared_ptr-owned observer whose last owner is gone is being destroyed.
    return observerShared && observer->weak_from_this().expired();
}

TTKeyValueRegistry::TTKeyValueRegistry(TTObject& owner) : owner_(owner) {}

TTKeyValueRegistry::~TTKeyValueRegistry() { detachAll(); }

void TTKeyValueRegistry::detachAll() {
    // Moved out first, so that removals coming back through remove() while paths detach find an
    // empty map and leave this loop's lists alone.
    auto registrations = std::move(registrations_);
    registrations_.clear();
    pending_.clear();
    for (auto& [keyPath, list] : registrations) {
        for (auto& registration : list) {
            registration->active = false;
            forget(*registration);
            if (registration->path) registration->path->detach();
        }
    }
    // Dependency observers are registered on the owner itself (directly or through the
    // key-path observations above), so nothing else holds them.
    dependencies_.clear();
}

void TTKeyValueRegistry::add(TTKeyValueObserver* observer, const std::string& keyPath,
                             TTKeyValueObservingOptions options, void* context) {
    // Clears out registrations whose observer is gone. A new observer may have the same address as
    // a dead one, and remove() matches by address.
    pruneDead(keyPath);
    auto registration = std::make_shared<Registration>();
    registration->keyPath = keyPath;
    registration->observer = observer;
    registration->observerLifeline = observer->lifeline();
    // Decided once, at registration: an observer that no shared_ptr owns yet counts as unshared
    // from then on, and delivery will not hold it.
    registration->observerShared = !observer->weak_from_this().expired();
    registration->options = options;
    registration->context = context;

    if (keyPath.find('.') != std::string::npos) {
        registration->path = std::make_shared<TTKeyPathObservation>(owner_, keyPath, observer, options, context);
        registrations_[keyPath].push_back(registration);
        observer->observed_.push_back({&owner_, owner_.lifeline(), keyPath, context});
        // Attaching is a step of its own because the links take weak_from_this(), which is empty
        // until the path is owned by a shared_ptr.
        registration->path->attach();
        if (options & TTKeyValueObservingOptionInitial) registration->path->sendInitial();
        return;
    }

    TTKeyValueChange initial;
    // Read before anything is recorded, so an exception from an undefined key leaves no half-made
    // registration behind.
    if ((options & TTKeyValueObservingOptionInitial) && (options & TTKeyValueObservingOptionNew))
        initial.newValue = owner_.valueForKey(keyPath);
    retainDependency(keyPath);
    registrations_[keyPath].push_back(registration);
    observer->observed_.push_back({&owner_, owner_.lifeline(), keyPath, context});
    if (options & TTKeyValueObservingOptionInitial) deliver(registration, initial);
}

bool TTKeyValueRegistry::remove(TTKeyValueObserver* observer, const std::string& keyPath, void* context) {
    auto found = registrations_.find(keyPath);
    if (found == registrations_.end()) return false;
    auto& list = found->second;
    // Newest first: if an observer registered with context A and then B, TTKeyValueAnyContext
    // removes B and leaves A for the next call.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const RegistrationRef& registration = *it;
        // By address only: the observer may be inside its destructor.
        if (registration->observer != observer) continue;
        if (context != TTKeyValueAnyContext && registration->context != context) continue;
        // A reference of its own, since retire() erases the list element that `registration`
        // refers to.
        RegistrationRef removed = registration;
        retire(removed);
        return true;
    }
    return false;
}

void TTKeyValueRegistry::forget(const Registration& registration) {
    if (!registration.observerLifeline->alive) return;
    auto& observed = registration.observer->observed_;
    for (auto it = observed.rbegin(); it != observed.rend(); ++it) {
        if (it->object == &owner_ && it->keyPath == registration.keyPath && it->context == registration.context) {
            // Turns the reverse iterator into a forward one on the same element: with three
            // entries and a match on the last, next(it).base() is begin() + 2.
            observed.erase(std::next(it).base());
            return;
        }
    }
}

void TTKeyValueRegistry::retire(const RegistrationRef& registration) {
    // Retiring one registration can retire others (a key path lets go of its links), so one
    // may come here twice.
    if (!registration->active) return;
    // Cleared before anything else, so that a nested retire() stops above and a delivery loop
    // working on an earlier snapshot skips this registration.
    registration->active = false;
    forget(*registration);
    auto found = registrations_.find(registration->keyPath);
    if (found != registrations_.end()) {
        auto& list = found->second;
        list.erase(std::remove(list.begin(), list.end(), registration), list.end());
        if (list.empty()) registrations_.erase(found);
    }
    // Last, because letting go of links or of a dependency can come back into this registry and
    // change the map; `found` must not be used after this point.
    if (registration->path) registration->path->detach();
    else releaseDependency(registration->keyPath);
}

void TTKeyValueRegistry::pruneDead(const std::string& keyPath) {
    auto found = registrations_.find(keyPath);
    if (found == registrations_.end()) return;
    // Collected first, since retire() erases from the list being read and drops the whole map
    // entry once it is empty.
    std::vector<RegistrationRef> dead;
    for (const RegistrationRef& registration : found->second)
        if (registration->isDead()) dead.push_back(registration);
    for (const RegistrationRef& registration : dead) retire(registration);
}

// One hidden observer serves all registrations of a dependent key, and the count says how many
// need it. A key with no affecting paths gets no entry, so releasing it does nothing.
void TTKeyValueRegistry::retainDependency(const std::string& key) {
    auto found = dependencies_.find(key);
    if (found != dependencies_.end()) {
        ++found->second.count;
        return;
    }
    std::vector<std::string> keyPaths = owner_.keyPathsForValuesAffectingValueForKey(key);
    if (keyPaths.empty()) return;
    // Entered in the map before observing the paths: if two keys derive from each other, the
    // second visit to this key only raises the count and the recursion ends.
    Dependency& dependency = dependencies_[key];
    dependency.count = 1;
    dependency.observer = std::make_shared<DependencyObserver>(&owner_, key);
    dependency.keyPaths = keyPaths;
    auto observer = dependency.observer;
    for (const std::string& keyPath : keyPaths)
        owner_.addObserver(observer.get(), keyPath, TTKeyValueObservingOptionPrior, nullptr);
}

void TTKeyValueRegistry::releaseDependency(const std::string& key) {
    auto found = dependencies_.find(key);
    if (found == dependencies_.end() || --found->second.count > 0) return;
    // Moved out and erased before the removals, which can release the dependencies of other keys
    // and so change the map.
    Dependency dependency = std::move(found->second);
    dependencies_.erase(found);
    for (const std::string& keyPath : dependency.keyPaths)
        owner_.removeObserver(dependency.observer.get(), keyPath, nullptr);
    // Released between a change's beginning and its end (its last observer left while being
    // told): close what it began, or the key would stay inside that change for good.
    for (int i = dependency.observer->open(); i > 0; --i) abandon(key);
}

TTValue TTKeyValueRegistry::capture(const std::string& key, const std::optional<TTIndexSet>& indexes) const {
    TTValue value;
    try {
        value = owner_.valueForKey(key);
    } catch (const TTUndefinedKeyException&) {
        // A key announced on an object that holds no value for it (a pure notice key).
        return TTValue();
    }
    if (!indexes) return value;
    const TTValue::Array& all = value.arrayValue();
    TTValue::Array elements;
    // Indexes past the end are skipped: {1, 5} on an array of three gives one element, so the
    // result can be shorter than the index set.
    for (uint64_t index : *indexes)
        if (index < all.size()) elements.push_back(all[index]);
    return TTValue(std::move(elements));
}

// Returns a copy, so observers can be added or removed while the caller goes through it.
std::vector<TTKeyValueRegistry::RegistrationRef> TTKeyValueRegistry::snapshot(const std::string& key) const {
    auto found = registrations_.find(key);
    return found == registrations_.end() ? std::vector<RegistrationRef>{} : found->second;
}

bool TTKeyValueRegistry::hasObservers(const std::string& key) const {
    auto found = registrations_.find(key);
    if (found == registrations_.end()) return false;
    return std::any_of(found->second.begin(), found->second.end(),
                       [](const RegistrationRef& r) { return r->active && !r->isDead(); });
}

// Answers false only for a dead observer, which tells the caller to prune. An inactive
// registration answers true, as it has already left the list.
bool TTKeyValueRegistry::deliver(const RegistrationRef& registration, const TTKeyValueChange& change) {
    if (!registration->active) return true;
    if (registration->isDead()) return false;
    std::shared_ptr<TTKeyValueObserver> keepObserver;
    if (registration->observerShared) keepObserver = registration->observer->shared_from_this();
    // The caller captures values if at least one recipient wants them, so each copy is cut down to
    // what this registration asked for.
    TTKeyValueChange told;
    told.kind = change.kind;
    told.indexes = change.indexes;
    told.isPrior = change.isPrior;
    if (registration->options & TTKeyValueObservingOptionNew) told.newValue = change.newValue;
    if (registration->options & TTKeyValueObservingOptionOld) told.oldValue = change.oldValue;
    registration->observer->observeValueForKeyPath(registration->keyPath, &owner_, told, registration->context);
    return true;
}

// Begins a change, or only deepens one already open. Two nested wills and their dids take the
// depth through 1, 2, 1, 0, so observers hear one prior notice and one end, with the kind and
// indexes of the outermost call.
void TTKeyValueRegistry::will(TTKeyValueChangeKind kind, const TTIndexSet* indexes, const std::string& key) {
    auto pending = pending_.find(key);
    if (pending != pending_.end()) {
        ++pending->second.depth;
        return;
    }
    std::vector<RegistrationRef> recipients = snapshot(key);
    // With nobody listening no pending record is made, so the matching did() returns early, even
    // if an observer was added in between.
    if (recipients.empty()) return;
    checkThread(key);

    Pending change;
    change.depth = 1;
    change.kind = kind;
    if (indexes) change.indexes = *indexes;
    bool wantsOld = std::any_of(recipients.begin(), recipients.end(),
                                [](const RegistrationRef& r) { return r->options & TTKeyValueObservingOptionOld; });
    // An insertion has no old elements: what sits at those indexes now is only about to move.
    if (wantsOld && kind != TTKeyValueChangeKind::Insertion) change.oldValue = capture(key, change.indexes);

    TTKeyValueChange prior;
    prior.kind = kind;
    prior.indexes = change.indexes;
    prior.oldValue = change.oldValue;
    prior.isPrior = true;
    // Recorded before the notices go out, so that an observer announcing the same key from inside
    // its prior notice nests in this change.
    pending_.emplace(key, std::move(change));

    auto keepOwner = owner_.sharedFromThis();
    // A local copy of the lifeline, because the owner and this registry may be gone by the time it
    // is checked.
    TTLifelineRef ownerLifeline = owner_.lifeline();
    bool sawDead = false;
    try {
        for (const RegistrationRef& registration : recipients)
            if (registration->options & TTKeyValueObservingOptionPrior) sawDead |= !deliver(registration, prior);
    } catch (...) {
        // The change will not get its did: close it, or every later change of the key would
        // count as nested inside it and never be told.
        if (ownerLifeline->alive) abandon(key);
        throw;
    }
    // An observer may have destroyed the owner (and this registry) while being told.
    if (sawDead && ownerLifeline->alive) pruneDead(key);
}

void TTKeyValueRegistry::did(const std::string& key) {
    auto pending = pending_.find(key);
    if (pending == pending_.end()) return;
    if (--pending->second.depth > 0) return;
    Pending change = std::move(pending->second);
    // Closed before anyone is told, so a change that an observer makes to the same key starts a
    // fresh one with its own notices, and an exception from an observer leaves nothing open.
    pending_.erase(pending);

    // Taken afresh rather than kept from will(): observers that joined during the change hear its
    // end, and those that left do not.
    std::vector<RegistrationRef> recipients = snapshot(key);
    if (recipients.empty()) return;
    TTKeyValueChange after;
    after.kind = change.kind;
    after.indexes = change.indexes;
    after.oldValue = std::move(change.oldValue);
    bool wantsNew = std::any_of(recipients.begin(), recipients.end(),
                                [](const RegistrationRef& r) { return r->options & TTKeyValueObservingOptionNew; });
    // A removal leaves no new elements at its indexes. For a replacement at index 2, will()
    // captured the old element and this reads the one now in its place.
    if (wantsNew && change.kind != TTKeyValueChangeKind::Removal) after.newValue = capture(key, change.indexes);

    auto keepOwner = owner_.sharedFromThis();
    TTLifelineRef ownerLifeline = owner_.lifeline();
    bool sawDead = false;
    for (const RegistrationRef& registration : recipients) sawDead |= !deliver(registration, after);
    if (sawDead && ownerLifeline->alive) pruneDead(key);
}

// Closes one level of a change without telling anyone: a depth of 2 becomes 1 and the change stays
// open, while 1 becomes 0 and the record goes.
void TTKeyValueRegistry::abandon(const std::string& key) {
    auto pending = pending_.find(key);
    if (pending != pending_.end() && --pending->second.depth <= 0) pending_.erase(pending);
}
