// The process's current keyboard layout: the system's until another is installed.

#include "host/toolkit/TTKeyboardLayout.h"

#include <gtest/gtest.h>

namespace {

// The text is not looked at: the test compares pointers, so a distinct layout object is enough.
class OneKeyLayout : public TTKeyboardLayout {
public:
    std::u16string textForKey(uint16_t, uint32_t, uint32_t) const override { return u"x"; }
};

TEST(TTKeyboardLayout, InstalledLayoutReplacesTheSystemsUntilRemoved) {
    const auto system = TTKeyboardLayout::current();
    ASSERT_TRUE(system) << "the system's layout (xkb-data installed)";
    const auto installed = std::make_shared<OneKeyLayout>();
    TTKeyboardLayout::setCurrent(installed);
    EXPECT_EQ(TTKeyboardLayout::current(), installed);
    // Null brings the system's layout back. The setting is process-wide, so without this step
    // later tests would meet the one-key layout.
    TTKeyboardLayout::setCurrent(nullptr);
    EXPECT_EQ(TTKeyboardLayout::current(), system);
}

}  // namespace
