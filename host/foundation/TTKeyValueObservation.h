#pragma once
// TTKeyValueObservation: a registration that calls a function, removed when the token is
// destroyed (or invalidate() is called). The token does not keep the observed object alive; if
// the object goes first, the token just forgets it. The function may destroy the token.
//
//     TTKeyValueObservation watch(profile.get(), "Font", TTKeyValueObservingOptionNew,
//                                 [this](TTObject*, const TTKeyValueChange& change) { useFont(change.newValue); });

#include <functional>
#include <memory>
#include <string>

#include "host/foundation/TTKeyValueChange.h"
#include "host/foundation/TTLifeline.h"

class TTObject;

class TTKeyValueObservation {
public:
    using Handler = std::function<void(TTObject* object, const TTKeyValueChange& change)>;

    TTKeyValueObservation() = default;
    TTKeyValueObservation(TTObject* object, std::string keyPath, TTKeyValueObservingOptions options, Handler handler);
    ~TTKeyValueObservation();
    TTKeyValueObservation(TTKeyValueObservation&& other) noexcept;
    TTKeyValueObservation& operator=(TTKeyValueObservation&& other) noexcept;
    TTKeyValueObservation(const TTKeyValueObservation&) = delete;
    TTKeyValueObservation& operator=(const TTKeyValueObservation&) = delete;

    void invalidate();
    bool isValid() const { return observer_ != nullptr; }

private:
    class Observer;
    TTObject* object_ = nullptr;
    TTLifelineRef objectLifeline_;
    std::string keyPath_;
    std::shared_ptr<Observer> observer_;
};
