/*
 * Gives each observer its own lifeline and, on destruction, removes the registrations it still
 * holds, newest first.
 */
#include "host/foundation/TTKeyValueObserver.h"

#include "host/foundation/TTObject.h"

TTKeyValueObserver::TTKeyValueObserver() : lifeline_(std::make_shared<TTLifeline>()) {}

TTKeyValueObserver::TTKeyValueObserver(const TTKeyValueObserver&)
    : std::enable_shared_from_this<TTKeyValueObserver>(), lifeline_(std::make_shared<TTLifeline>()) {}

TTKeyValueObserver::~TTKeyValueObserver() {
    // Moved to a local because each removal makes the registry look through observed_ and erase
    // there, which would upset this loop.
    std::vector<Observed> observed = std::move(observed_);
    observed_.clear();
    for (auto it = observed.rbegin(); it != observed.rend(); ++it)
        if (it->objectLifeline->alive) it->object->removeObserver(this, it->keyPath, it->context);
    lifeline_->alive = false;
}

void TTKeyValueObserver::observeValueForKeyPath(const std::string&, TTObject*, const TTKeyValueChange&, void*) {}
