// The keyboard layout through libxkbcommon, with the keyboard data the system ships.

#include "host/toolkit/TTXkbKeyboardLayout.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// XKB keycodes: the kernel's input codes + 8.
constexpr uint16_t kKeyA = 38, kKeyQ = 24, kKeyF = 41, kKeyEqual = 21, kKeyRightBracket = 35, kKeyBackspace = 22,
                   kKeyF1 = 67;
constexpr uint32_t kShift = TTLegacyModifierShift, kControl = TTLegacyModifierControl, kOption = TTLegacyModifierOption;

TEST(TTXkbKeyboardLayout, TranslatesUnderChosenModifiers) {
    // The strings are XKB's rules, model, layout, variant and options, in that order.
    const auto us = TTXkbKeyboardLayout::createFromNames({"evdev", "pc105", "us", "", ""});
    ASSERT_TRUE(us);
    EXPECT_EQ(us->textForKey(kKeyA, 0, 0), u"a");
    EXPECT_EQ(us->textForKey(kKeyA, 0, kShift), u"A");
    // Control keeps the low five bits of the letter: 0x41 & 0x1f is 1.
    EXPECT_EQ(us->textForKey(kKeyA, 0, kControl), u"\x01");
    EXPECT_EQ(us->textForKey(kKeyBackspace, 0, 0), u"\x7f") << "as key events carry the Delete key";
    EXPECT_EQ(us->textForKey(kKeyF1, 0, 0), u"");
    EXPECT_EQ(us->textForKey(2, 0, 0), u"") << "below the keymap's codes";
    EXPECT_EQ(us->textForKey(9000, 0, 0), u"");

    const auto de = TTXkbKeyboardLayout::createFromNames({"evdev", "pc105", "de", "", ""});
    ASSERT_TRUE(de);
    EXPECT_EQ(de->textForKey(kKeyQ, 0, kOption), u"@") << "Option is the third level";
    EXPECT_EQ(de->textForKey(kKeyRightBracket, 0, 0), u"+");
    EXPECT_EQ(de->textForKey(kKeyRightBracket, 0, kShift), u"*");
    // This German key is a dead accent. Were its state kept between calls, the plain "a" asked for
    // next could come out accented.
    EXPECT_EQ(de->textForKey(kKeyEqual, 0, 0), u"") << "a dead key gives no text";
    EXPECT_EQ(de->textForKey(kKeyA, 0, 0), u"a") << "and leaves nothing pending for the next key";
}

TEST(TTXkbKeyboardLayout, TakesTheLayoutIndexTheKeyWasTypedIn) {
    // The comma makes one keymap with two layouts, us at index 0 and ru at index 1.
    const auto layout = TTXkbKeyboardLayout::createFromNames({"evdev", "pc105", "us,ru", "", ""});
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->layoutCount(), 2u);
    EXPECT_EQ(layout->textForKey(kKeyF, 0, 0), u"f");
    // U+0430 is the Cyrillic letter that looks like a Latin "a"; the escape keeps the two apart.
    EXPECT_EQ(layout->textForKey(kKeyF, 1, 0), u"\u0430");
    EXPECT_EQ(layout->textForKey(kKeyF, 7, 0), u"f") << "an index the keymap lacks is the first layout";
}

TEST(TTXkbKeyboardLayout, UnknownLayoutsAndKeymapsGiveNone) {
    // Failure is an empty result that tests false, so callers must check it before use.
    EXPECT_FALSE(TTXkbKeyboardLayout::createFromNames({"evdev", "", "no-such-layout", "", ""}));
    EXPECT_FALSE(TTXkbKeyboardLayout::createFromKeymapString("xkb_keymap { garbage"));
    EXPECT_TRUE(TTXkbKeyboardLayout::createSystemLayout());
}

TEST(TTXkbKeyboardLayout, ReadsTheKeyboardConfiguration) {
    halvex::test::TemporaryDirectory directory;
    const auto path = directory.path() / "keyboard";
    // The file mixes a comment, double and single quotes, and a BACKSPACE setting that has no
    // place among the names. The temporary stream closes here, before the file is read.
    std::ofstream(path) << "# comment\nXKBMODEL=\"pc105\"\nXKBLAYOUT=\"de,us\"\nXKBVARIANT=\"nodeadkeys,\"\n"
                           "XKBOPTIONS=''\nBACKSPACE=\"guess\"\n";
    const auto names = TTXkbKeyboardLayout::namesFromKeyboardConfiguration(path.string());
    EXPECT_EQ(names.model, "pc105");
    EXPECT_EQ(names.layout, "de,us");
    // The trailing comma must survive: variants pair with layouts by position, so de gets
    // nodeadkeys and us gets none.
    EXPECT_EQ(names.variant, "nodeadkeys,");
    EXPECT_EQ(names.options, "");
    EXPECT_TRUE(TTXkbKeyboardLayout::createFromNames(names));
    // A file that does not exist gives empty names, not an error.
    EXPECT_EQ(TTXkbKeyboardLayout::namesFromKeyboardConfiguration((directory.path() / "none").string()).layout, "");
}

}  // namespace
