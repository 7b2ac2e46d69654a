/*
 * Ties a handler function to the lifetime of a token. The constructor wraps the handler in an
 * observer and registers it, moving hands the registration on, and invalidate() ends it, touching
 * the object only while its lifeline is alive.
 */
#include "host/foundation/TTKeyValueObservation.h"

#include "host/foundation/TTObject.h"

class TTKeyValueObservation::Observer : public TTKeyValueObserver {
public:
    explicit Observer(Handler handler) : handler_(std::move(handler)) {}
    void observeValueForKeyPath(const std::string&, TTObject* object, const TTKeyValueChange& change, void*) override {
        if (handler_) handler_(object, change);
    }

private:
    Handler handler_;
};

TTKeyValueObservation::TTKeyValueObservation(TTObject* object, std::string keyPath, TTKeyValueObservingOptions options,
                                             Handler handler)
    : object_(object), keyPath_(std::move(keyPath)) {
    if (!object_) return;
    objectLifeline_ = object_->lifeline();
    // Owned by a shared_ptr, so that delivery can hold it while the handler runs, even if the
    // handler destroys the token.
    observer_ = std::make_shared<Observer>(std::move(handler));
    object_->addObserver(observer_.get(), keyPath_, options, nullptr);
}

TTKeyValueObservation::~TTKeyValueObservation() { invalidate(); }

TTKeyValueObservation::TTKeyValueObservation(TTKeyValueObservation&& other) noexcept { *this = std::move(other); }

TTKeyValueObservation& TTKeyValueObservation::operator=(TTKeyValueObservation&& other) noexcept {
    if (this != &other) {
        invalidate();
        object_ = other.object_;
        objectLifeline_ = std::move(other.objectLifeline_);
        keyPath_ = std::move(other.keyPath_);
        observer_ = std::move(other.observer_);
        other.object_ = nullptr;
    }
    return *this;
}

void TTKeyValueObservation::invalidate() {
    // Taken out of the member first, so a nested call finds no observer and does not remove the
    // registration twice.
    std::shared_ptr<Observer> observer = std::move(observer_);
    observer_ = nullptr;
    if (observer && objectLifeline_ && objectLifeline_->alive) object_->removeObserver(observer.get(), keyPath_, nullptr);
    object_ = nullptr;
    objectLifeline_.reset();
}
