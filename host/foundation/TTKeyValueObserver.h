#pragma once
// The receiving side of key-value observation. Any class that wants change notices derives
// from this (TTObject already does) and overrides observeValueForKeyPath.
//
// Observers are held weakly: registering does not keep the observer alive. An observer's
// destructor removes every registration it still has, through the observed object's
// removeObserver (so objects that keep their own bookkeeping in an override stay exact), and an
// observer that is being destroyed is skipped, never called. Removing registrations explicitly
// is still good form; it is required where the observer's own destructor could cause changes
// it observes (the base destructor runs after the derived parts are gone).
//
// An observer owned by a shared_ptr is kept alive for the duration of each call, so it may
// drop its last owner from inside observeValueForKeyPath.

#include <memory>
#include <string>
#include <vector>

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
    friend class TTKeyValueRegistry;
    // The registrations this observer holds, so that its destructor can remove them.
    struct Observed {
        TTObject* object;
        TTLifelineRef objectLifeline;
        std::string keyPath;
        void* context;
    };
    std::vector<Observed> observed_;
    TTLifelineRef lifeline_;
};
