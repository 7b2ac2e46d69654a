#pragma once
// The observation state of one TTObject: its registrations by key path, the changes in
// progress (nested will/did per key) and the internal observers that carry dependent keys.
// Created on first use; TTObject is its only user.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/foundation/TTKeyValueChange.h"
#include "host/foundation/TTKeyValueObserver.h"

class TTObject;
class TTKeyPathObservation;

class TTKeyValueRegistry {
public:
    explicit TTKeyValueRegistry(TTObject& owner);
    ~TTKeyValueRegistry();
    TTKeyValueRegistry(const TTKeyValueRegistry&) = delete;
    TTKeyValueRegistry& operator=(const TTKeyValueRegistry&) = delete;

    void add(TTKeyValueObserver* observer, const std::string& keyPath, TTKeyValueObservingOptions options, void* context);
    // False when no registration matched.
    bool remove(TTKeyValueObserver* observer, const std::string& keyPath, void* context);

    void will(TTKeyValueChangeKind kind, const TTIndexSet* indexes, const std::string& key);
    void did(const std::string& key);
    // Ends a change without telling anyone (its scope ended by an exception).
    void abandon(const std::string& key);

    bool hasObservers(const std::string& key) const;

    // Drops every registration and detaches key-path observations from the objects in the
    // middle; the owner is being destroyed.
    void detachAll();

private:
    struct Registration {
        std::string keyPath;
        TTKeyValueObserver* observer = nullptr;
        TTLifelineRef observerLifeline;
        bool observerShared = false;  // a shared_ptr owned the observer when it registered
        TTKeyValueObservingOptions options = 0;
        void* context = nullptr;
        bool active = true;
        std::shared_ptr<TTKeyPathObservation> path;  // dotted key paths only
        bool isDead() const;
    };
    using RegistrationRef = std::shared_ptr<Registration>;

    struct Pending {
        int depth = 0;
        TTKeyValueChangeKind kind = TTKeyValueChangeKind::Setting;
        std::optional<TTIndexSet> indexes;
        TTValue oldValue;
    };

    class DependencyObserver;
    struct Dependency {
        size_t count = 0;
        std::shared_ptr<DependencyObserver> observer;
        std::vector<std::string> keyPaths;
    };

    void retire(const RegistrationRef& registration);
    // Takes the registration off its observer's list.
    void forget(const Registration& registration);
    void pruneDead(const std::string& keyPath);
    void retainDependency(const std::string& key);
    void releaseDependency(const std::string& key);
    // Calls the observer unless it was removed or destroyed; answers false for a dead one.
    bool deliver(const RegistrationRef& registration, const TTKeyValueChange& change);
    // The key's value, or its elements at `indexes` for a to-many change; null for an undefined key.
    TTValue capture(const std::string& key, const std::optional<TTIndexSet>& indexes) const;
    std::vector<RegistrationRef> snapshot(const std::string& key) const;

    TTObject& owner_;
    std::unordered_map<std::string, std::vector<RegistrationRef>> registrations_;
    std::unordered_map<std::string, Pending> pending_;
    std::unordered_map<std::string, Dependency> dependencies_;
};
