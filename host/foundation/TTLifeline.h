#pragma once
// A flag shared between an object and those who refer to it without owning it. The object
// clears it in its destructor, so a weak holder can tell a dead object from a live one without
// the object having to be owned by a shared_ptr.

#include <atomic>
#include <memory>

struct TTLifeline {
    std::atomic<bool> alive{true};
};

using TTLifelineRef = std::shared_ptr<TTLifeline>;
