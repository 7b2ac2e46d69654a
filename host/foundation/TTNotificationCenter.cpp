/*
 * Delivers notifications synchronously from a list of entries shared by the centre and its tokens.
 * The centre owns the list and tokens refer to it weakly, while each entry is shared by the list,
 * its token and any post under way. Posting copies the matching entries under the list's mutex,
 * then calls them one by one under their own mutexes. Removal marks an entry inactive first, so
 * copies already taken skip it.
 */
#include "host/foundation/TTNotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

struct TTNotificationObserver::Entry {
    std::string name;
    const TTObject* sender = nullptr;
    TTNotificationCenter::Handler handler;
    // Held while the handler runs; remove() takes it so that it returns only when no call is
    // in progress on another thread. Recursive: a handler may remove itself.
    std::recursive_mutex callMutex;
    bool active = true;  // guarded by callMutex
};

struct TTNotificationObserver::Registrar {
    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;

    void erase(const std::shared_ptr<Entry>& entry) {
        std::lock_guard lock(mutex);
        entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
    }
};

TTNotificationObserver::TTNotificationObserver(TTNotificationObserver&& other) noexcept
    : registrar_(std::move(other.registrar_)), entry_(std::move(other.entry_)) {}

TTNotificationObserver& TTNotificationObserver::operator=(TTNotificationObserver&& other) noexcept {
    if (this != &other) {
        // The list shares ownership of the old entry, so overwriting the token without this would
        // leave its handler registered with nothing to remove it.
        remove();
        registrar_ = std::move(other.registrar_);
        entry_ = std::move(other.entry_);
    }
    return *this;
}

void TTNotificationObserver::remove() {
    // Emptying the token first makes a second call return at once. The local reference keeps the
    // entry, and a handler that is removing itself, alive until the end.
    std::shared_ptr<Entry> entry = std::move(entry_);
    entry_ = nullptr;
    if (!entry) return;
    {
        std::lock_guard call(entry->callMutex);
        entry->active = false;
    }
    // The lock fails once the centre is gone, and then there is no list to clean.
    if (auto registrar = registrar_.lock()) registrar->erase(entry);
    registrar_.reset();
}

TTNotificationCenter::TTNotificationCenter() : registrar_(std::make_shared<TTNotificationObserver::Registrar>()) {}

TTNotificationCenter::~TTNotificationCenter() = default;

TTNotificationCenter& TTNotificationCenter::defaultCenter() {
    // Never destroyed, so tokens in static objects may outlive everything else.
    static TTNotificationCenter* center = new TTNotificationCenter();
    return *center;
}

TTNotificationObserver TTNotificationCenter::addObserver(std::string name, const TTObject* sender, Handler handler) {
    auto entry = std::make_shared<TTNotificationObserver::Entry>();
    entry->name = std::move(name);
    entry->sender = sender;
    entry->handler = std::move(handler);
    {
        std::lock_guard lock(registrar_->mutex);
        registrar_->entries.push_back(entry);
    }
    return TTNotificationObserver(registrar_, std::move(entry));
}

void TTNotificationCenter::post(const TTNotification& notification) {
    // Handlers run after the list's mutex is released, so they may add or remove observers. Taking
    // an entry's mutex while holding the list's could deadlock with a handler that does so.
    std::vector<std::shared_ptr<TTNotificationObserver::Entry>> matching;
    {
        std::lock_guard lock(registrar_->mutex);
        for (const auto& entry : registrar_->entries) {
            // An entry for "A" with a null sender hears "A" from anyone; one with an empty name
            // and a sender hears whatever that sender posts.
            if (!entry->name.empty() && entry->name != notification.name) continue;
            if (entry->sender && entry->sender != notification.object) continue;
            matching.push_back(entry);
        }
    }
    for (const auto& entry : matching) {
        std::lock_guard call(entry->callMutex);
        if (entry->active && entry->handler) entry->handler(notification);
    }
}

void TTNotificationCenter::post(std::string name, TTObject* sender, TTValue userInfo) {
    post(TTNotification{std::move(name), sender, std::move(userInfo)});
}
