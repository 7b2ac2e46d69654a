#pragma once
// The token of one notification observer; the observer is removed when the token is destroyed
// or remove() is called. Move-only. Outliving its centre is harmless.

#include <cstdint>
#include <memory>

class TTNotificationObserver {
public:
    struct Entry;
    struct Registrar;

    TTNotificationObserver() = default;
    ~TTNotificationObserver() { remove(); }
    TTNotificationObserver(TTNotificationObserver&& other) noexcept;
    TTNotificationObserver& operator=(TTNotificationObserver&& other) noexcept;
    TTNotificationObserver(const TTNotificationObserver&) = delete;
    TTNotificationObserver& operator=(const TTNotificationObserver&) = delete;

    void remove();
    bool isActive() const { return entry_ != nullptr; }

private:
    friend class TTNotificationCenter;
    TTNotificationObserver(std::weak_ptr<Registrar> registrar, std::shared_ptr<Entry> entry)
        : registrar_(std::move(registrar)), entry_(std::move(entry)) {}

    std::weak_ptr<Registrar> registrar_;
    std::shared_ptr<Entry> entry_;
};
