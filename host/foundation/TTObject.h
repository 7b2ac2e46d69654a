#pragma once
// TTObject: the root class of observable objects (keyed access and key-value observation are
// added to this class; see below).

#include <memory>
#include <string>

#include "host/foundation/TTLifeline.h"

class TTObject : public std::enable_shared_from_this<TTObject> {
public:
    TTObject();
    // A copy is a new object: it gets its own lifeline and no observers.
    TTObject(const TTObject&);
    TTObject& operator=(const TTObject&) { return *this; }
    virtual ~TTObject();

    // Value equality for objects carried in TTValue; the default is identity.
    virtual bool isEqual(const TTObject& other) const { return this == &other; }
    // "<ClassName: 0x...>" by default.
    virtual std::string description() const;

    // Cleared when this object is destroyed; weak references hold it.
    const TTLifelineRef& lifeline() const { return lifeline_; }

private:
    TTLifelineRef lifeline_;
};
