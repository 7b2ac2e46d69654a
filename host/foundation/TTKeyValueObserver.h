#pragma once
// The receiving side of key-value observation. Any class that wants change notices derives
// from this (TTObject already does) and overrides observeValueForKeyPath.
//
// Observers are held weakly: registering does not keep the observer alive, and an observer that
// has been destroyed is skipped, never called; its registrations are dropped the next time the
// observed object is touched. Removing registrations explicitly (removeObserver) is still the
// rule: it keeps the bookkeeping of objects that override addObserver/removeObserver exact.
//
// An observer owned by a shared_ptr is kept alive for the duration of each call, so it may
// drop its last owner from inside observeValueForKeyPath.

#include <memory>
#include <string>

#include "host/foundation/TTKeyValueChange.h"
#include "host/foundation/TTLifeline.h"

class TTObject;

class TTKeyValueObserver : public std::enable_shared_from_this<TTKeyValueObserver> {
public:
    TTKeyValueObserver();
    // A copy is a different observer: its own lifeline, no registrations.
    TTKeyValueObserver(const TTKeyValueObserver&);
    TTKeyValueObserver& operator=(const TTKeyValueObserver&) { return *this; }
    virtual ~TTKeyValueObserver();

    // Told of a change of `keyPath` (as registered) on `object`; `context` is the registration's.
    // The default does nothing.
    virtual void observeValueForKeyPath(const std::string& keyPath, TTObject* object, const TTKeyValueChange& change,
                                        void* context);

    // Cleared when this object is destroyed.
    const TTLifelineRef& lifeline() const { return lifeline_; }

private:
    TTLifelineRef lifeline_;
};
