#pragma once
// A keyboard layout for tests: a table of (key code, modifier bits) to text.

#include "host/toolkit/TTKeyboardLayout.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

class FakeKeyboardLayout : public TTKeyboardLayout {
public:
    std::u16string textForKey(uint16_t keyCode, uint32_t layoutIndex, uint32_t legacyModifiers) const override {
        const auto found = keys.find({keyCode, legacyModifiers});
        return found == keys.end() ? std::u16string() : found->second;
    }
    void add(uint16_t keyCode, uint32_t legacyModifiers, std::u16string text) {
        keys[{keyCode, legacyModifiers}] = std::move(text);
    }
    std::map<std::pair<uint16_t, uint32_t>, std::u16string> keys;
};

// Installs a fake layout as the current one while in scope.
class ScopedFakeLayout {
public:
    ScopedFakeLayout() : layout(std::make_shared<FakeKeyboardLayout>()) { TTKeyboardLayout::setCurrent(layout); }
    ~ScopedFakeLayout() { TTKeyboardLayout::setCurrent(nullptr); }
    FakeKeyboardLayout& operator*() { return *layout; }
    FakeKeyboardLayout* operator->() { return layout.get(); }
    std::shared_ptr<FakeKeyboardLayout> layout;
};
