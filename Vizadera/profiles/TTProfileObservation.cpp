// Observation with inheritance and re-parenting.
//
// _observedKeys counts, per key, the observer registrations on this profile that read the key
// through the profile. While a count is above zero the profile is registered once on its
// parent for the key, whether or not the parent or this profile holds a value now: an own
// value may be removed and a parent value may be set later, and the observers must then hear
// of parent changes again. Parent notices are forwarded only while this profile has no own
// value for the key.

#include <algorithm>

#include "Vizadera/profiles/TTProfile.h"
#include "Vizadera/profiles/TTProfileExceptions.h"

namespace {
// Identifies this profile's registrations on its parent.
char parentContextToken;
void* const kParentContext = &parentContextToken;
}  // namespace

std::optional<std::string> TTProfile::inheritedKeyForKeyPath(const std::string& keyPath) {
    // A dotted path registers its first key on this profile through addObserver, and a
    // dependent key (fontAllowsDisableAntialias) the keys it derives from, so each is counted
    // there, once.
    if (keyPath.empty() || keyPath == "profileKeys" || keyPath.find('.') != std::string::npos)
        return std::nullopt;
    // The profile's own properties (name, parent, scripting names) are never inherited.
    if (keys().find(keyPath)) return std::nullopt;
    return keyPath;
}

void TTProfile::registerOnParent(const std::string& key) {
    if (parent_) parent_->addObserver(this, key, TTKeyValueObservingOptionPrior, kParentContext);
}

void TTProfile::unregisterFromParent(const std::string& key) {
    if (parent_) parent_->removeObserver(this, key, kParentContext);
}

void TTProfile::addObserver(TTKeyValueObserver* observer, const std::string& keyPath,
                            TTKeyValueObservingOptions options, void* context) {
    if (auto key = inheritedKeyForKeyPath(keyPath)) {
        if (++observedKeys_[*key] == 1) registerOnParent(*key);
    }
    TTObject::addObserver(observer, keyPath, options, context);
}

void TTProfile::removeObserver(TTKeyValueObserver* observer, const std::string& keyPath, void* context) {
    stopObservingParentProfileKeyPath(keyPath);
    TTObject::removeObserver(observer, keyPath, context);
}

void TTProfile::stopObservingParentProfileKeyPath(const std::string& keyPath) {
    auto key = inheritedKeyForKeyPath(keyPath);
    if (!key) return;
    auto found = observedKeys_.find(*key);
    if (found == observedKeys_.end()) return;
    if (found->second == 1) unregisterFromParent(*key);
    if (--found->second <= 0) observedKeys_.erase(found);
}

void TTProfile::stopObservingParentProfile() {
    for (const auto& entry : observedKeys_) unregisterFromParent(entry.first);
    observedKeys_.clear();
}

int TTProfile::observedKeyCount(const std::string& key) const {
    auto found = observedKeys_.find(key);
    return found == observedKeys_.end() ? 0 : found->second;
}

void TTProfile::observeValueForKeyPath(const std::string& keyPath, TTObject* object,
                                       const TTKeyValueChange& change, void* context) {
    if (context != kParentContext) return;
    if (change.isPrior) {
        // Told before the parent's value changes: our own will-change captures the true old value.
        if (object != parent_.get() || observedKeyCount(keyPath) == 0 || values_.count(keyPath)) return;
        pendingForwards_.insert(keyPath);
        willChangeValueForKey(keyPath);
        return;
    }
    // Each forwarded will-change gets its did-change, whatever happened in between.
    auto pending = pendingForwards_.find(keyPath);
    if (pending == pendingForwards_.end()) return;
    pendingForwards_.erase(pending);
    didChangeValueForKey(keyPath);
}

void TTProfile::setParentProfile(std::shared_ptr<TTProfile> parent) {
    if (parent == parent_) return;
    for (const TTProfile* ancestor = parent.get(); ancestor; ancestor = ancestor->parent_.get()) {
        if (ancestor == this) {
            throw TTInvalidArgumentException("A profile cannot inherit from itself: " + name());
        }
    }

    ChangeScope parentChange(this, "parentProfile");
    // Observed keys whose effective value changes with the new parent. With no new parent
    // nothing is announced.
    std::vector<std::string> changed;
    if (parent) {
        for (const auto& entry : observedKeys_) {
            const std::string& key = entry.first;
            if (!(effectiveValueForKeyWithParent(key, parent_.get()) ==
                  effectiveValueForKeyWithParent(key, parent.get()))) {
                changed.push_back(key);
            }
        }
    }

    // The will-changes come before the switch so that observers get the old values.
    for (const auto& key : changed) willChangeValueForKey(key);
    std::map<std::string, int> counts = observedKeys_;
    stopObservingParentProfile();
    std::shared_ptr<TTProfile> oldParent = std::move(parent_);
    parent_ = std::move(parent);
    observedKeys_ = std::move(counts);
    for (const auto& entry : observedKeys_) registerOnParent(entry.first);
    for (auto key = changed.rbegin(); key != changed.rend(); ++key) didChangeValueForKey(*key);
    // The old parent goes last, after every notice that may read through it.
    oldParent.reset();
}
