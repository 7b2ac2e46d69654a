#pragma once
// One registration for a dotted key path ("a.b.c") on a root object: a chain of links, each
// observing one key on the object at its level. A change of the last key alone is passed on as
// it comes (with its kind and indexes); a change of a key in the middle re-attaches the links
// below it to the new objects and is told as a setting, with the old and new values of the
// whole path. Changes that nest (at any levels) are told once, when the outermost ends, and a
// change begun on an object the path lets go of meanwhile does not hold later notices back.
// Owned by the root's TTKeyValueRegistry.

#include <memory>
#include <string>
#include <vector>

#include "host/foundation/TTKeyValueChange.h"
#include "host/foundation/TTKeyValueObserver.h"

class TTObject;

class TTKeyPathObservation : public std::enable_shared_from_this<TTKeyPathObservation> {
public:
    TTKeyPathObservation(TTObject& root, std::string keyPath, TTKeyValueObserver* observer,
                         TTKeyValueObservingOptions options, void* context);
    ~TTKeyPathObservation();
    TTKeyPathObservation(const TTKeyPathObservation&) = delete;
    TTKeyPathObservation& operator=(const TTKeyPathObservation&) = delete;

    void attach();
    void detach();
    void sendInitial();

private:
    class Link;
    void attachFrom(size_t level, TTValue value);
    void detachFrom(size_t level);
    void linkChanged(size_t level, const TTKeyValueChange& change);
    void tell(const TTKeyValueChange& change);
    TTValue pathValue() const;

    TTObject& root_;
    std::string keyPath_;
    std::vector<std::string> keys_;
    TTKeyValueObserver* observer_;
    TTLifelineRef observerLifeline_;
    bool observerShared_;
    TTKeyValueObservingOptions options_;
    void* context_;
    std::vector<std::shared_ptr<Link>> links_;
    // Per link, the changes in the middle of the path it has announced but not yet ended; their
    // sum is depth_, and the path's change is told when it returns to zero.
    std::vector<int> pending_;
    int depth_ = 0;
    TTValue oldValue_;
};
