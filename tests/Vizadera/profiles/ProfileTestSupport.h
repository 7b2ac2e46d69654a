#pragma once
// A recording observer for the profile tests.

#include <string>
#include <vector>

#include "host/foundation/TTObject.h"

struct Notice {
    std::string keyPath;
    bool prior;
    TTValue oldValue;
    TTValue newValue;
};

class Recorder : public TTKeyValueObserver {
public:
    void observeValueForKeyPath(const std::string& keyPath, TTObject*, const TTKeyValueChange& change,
                                void*) override {
        notices.push_back({keyPath, change.isPrior, change.oldValue, change.newValue});
    }
    // "Font<" for a before-change notice, "Font" for an after-change one, in order.
    std::vector<std::string> trace() const {
        std::vector<std::string> out;
        for (const auto& notice : notices) out.push_back(notice.keyPath + (notice.prior ? "<" : ""));
        return out;
    }
    void clear() { notices.clear(); }

    std::vector<Notice> notices;
};

inline constexpr TTKeyValueObservingOptions kAll =
    TTKeyValueObservingOptionNew | TTKeyValueObservingOptionOld | TTKeyValueObservingOptionPrior;
