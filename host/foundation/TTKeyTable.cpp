/*
 * Fills and searches the per-class key tables. The declaring calls go through entry(), which finds
 * or creates this table's own record, and find() walks from the table towards its bases until one
 * has the key.
 */
#include "host/foundation/TTKeyTable.h"

TTKeyTable::Key& TTKeyTable::entry(const std::string& key) {
    auto found = keys_.find(key);
    if (found != keys_.end()) return found->second;
    const Key* inherited = base_ ? base_->find(key) : nullptr;
    // The copy is made once, so later changes to the base's record do not reach this one.
    return keys_.emplace(key, inherited ? *inherited : Key{}).first->second;
}

TTKeyTable& TTKeyTable::property(const std::string& key, Getter get, Setter set) {
    Key& k = entry(key);
    k.get = std::move(get);
    k.set = std::move(set);
    return *this;
}

TTKeyTable& TTKeyTable::dependent(const std::string& key, std::initializer_list<std::string> affectingKeyPaths) {
    // Replaces the list, inherited paths included.
    entry(key).affectingKeyPaths.assign(affectingKeyPaths.begin(), affectingKeyPaths.end());
    return *this;
}

TTKeyTable& TTKeyTable::manual(const std::string& key) {
    entry(key).automaticNotification = false;
    return *this;
}

const TTKeyTable::Key* TTKeyTable::find(const std::string& key) const {
    for (const TTKeyTable* table = this; table; table = table->base_) {
        auto found = table->keys_.find(key);
        if (found != table->keys_.end()) return &found->second;
    }
    return nullptr;
}
