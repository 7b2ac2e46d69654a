#pragma once
// TTNotificationCenter: named notifications, told synchronously on the posting thread to every
// matching observer in the order the observers were added.
//
// An observer is a function registered for a name (empty: every name) and a sender (null:
// every sender). addObserver answers a token; destroying the token (or calling remove())
// removes the observer. Once remove() has returned, the function is not called again and is not
// running on another thread; it may itself remove any observer, its own included. Observers
// added while a notification is being delivered hear from the next post on.
//
//     TTNotificationObserver token = TTNotificationCenter::defaultCenter().addObserver(
//         "TTLogicalScreenDidRewrap", screen, [this](const TTNotification& n) { screenDidRewrap(n); });
//     TTNotificationCenter::defaultCenter().post("TTLogicalScreenDidRewrap", screen);

#include <functional>
#include <memory>
#include <string>

#include "host/foundation/TTNotification.h"
#include "host/foundation/TTNotificationObserver.h"

class TTNotificationCenter {
public:
    using Handler = std::function<void(const TTNotification&)>;

    TTNotificationCenter();
    ~TTNotificationCenter();
    TTNotificationCenter(const TTNotificationCenter&) = delete;
    TTNotificationCenter& operator=(const TTNotificationCenter&) = delete;

    // The process-wide centre; it lives until the process ends.
    static TTNotificationCenter& defaultCenter();

    [[nodiscard]] TTNotificationObserver addObserver(std::string name, const TTObject* sender, Handler handler);

    void post(const TTNotification& notification);
    void post(std::string name, TTObject* sender = nullptr, TTValue userInfo = TTValue());

private:
    std::shared_ptr<TTNotificationObserver::Registrar> registrar_;
};
