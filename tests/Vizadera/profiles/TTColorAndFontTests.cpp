/*
 * Tests colours and fonts in the form in which profiles store them, the sixteen-colour palette,
 * and the choice of the default font. Faces such as Quorrin-Regular come from the fake catalogue
 * shared by the whole test binary, and a test that needs other fonts swaps the catalogue for the
 * length of a block. The last test goes to the real catalogue instead, so it takes its expected
 * names from the machine's own answers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Vizadera/profiles/TTColor.h"
#include "Vizadera/profiles/TTColorAdditions.h"
#include "Vizadera/profiles/TTFont.h"
#include "Vizadera/profiles/TTProfileDefaults.h"
#include "tests/Vizadera/profiles/FakeFontCatalog.h"

TEST(TTColor, ValuesCompareBySpaceAndComponents) {
    TTValue red = TTColor::deviceRGB(0.8, 0, 0).value();
    EXPECT_EQ(red, TTColor::deviceRGB(0.8, 0, 0).value());
    // The same numbers in another colour space, or with another alpha, make a different value. An
    // alpha that is left out counts as 1.
    EXPECT_NE(red, TTColor::calibratedRGB(0.8, 0, 0).value());
    EXPECT_NE(red, TTColor::deviceRGB(0.8, 0, 0, 0.5).value());
    // A value that holds something else gives null rather than an exception, so fromValue also
    // serves as a test of type.
    EXPECT_EQ(TTColor::fromValue(TTValue("red")), nullptr);
    EXPECT_EQ(TTColor::fromValue(TTValue(TTColor::textColor().value()))->colorSpace(),
              TTColorSpace::CalibratedWhite);
}

TEST(TTColor, GreyReadsAsRGBAndBlendsHalfWay) {
    TTColor grey = TTColor::calibratedWhite(0.25, 0.5);
    EXPECT_DOUBLE_EQ(grey.redComponent(), 0.25);
    EXPECT_DOUBLE_EQ(grey.blueComponent(), 0.25);
    EXPECT_DOUBLE_EQ(grey.alphaComponent(), 0.5);
    TTColor cursor = TTColor::textColor().blendedColor(0.5, TTColor::textBackgroundColor());
    // The text colour is a grey, yet the blend comes out as RGB. Half way between the two colours
    // gives a red of 0.5, and the alpha stays at 1.
    EXPECT_TRUE(cursor.isRGB());
    EXPECT_DOUBLE_EQ(cursor.redComponent(), 0.5);
    EXPECT_DOUBLE_EQ(cursor.alphaComponent(), 1.0);
    // Out-of-range and NaN components are kept within 0..1 so equality stays sound.
    TTColor odd = TTColor::deviceRGB(std::nan(""), 2.0, -1.0);
    // NaN is not equal even to itself, so a colour that kept one would differ from its own copy.
    // Here NaN becomes 0, 2.0 becomes 1 and -1.0 becomes 0.
    EXPECT_EQ(odd, TTColor::deviceRGB(0, 1, 0));
}

TEST(TTColorAdditions, PaletteHasTheSixteenColours) {
    using namespace TTColorAdditions;
    struct Case {
        const TTColor& color;
        TTColorSpace space;
        double r, g, b;
    };
    // The two blacks and two whites are greys with a single level, so their three expected
    // components are equal. The plain hues are in device RGB and the bright ones in calibrated
    // RGB.
    const Case cases[] = {
        {vtBlackColor(), TTColorSpace::CalibratedWhite, 0, 0, 0},
        {vtRedColor(), TTColorSpace::DeviceRGB, 0.8, 0, 0},
        {vtGreenColor(), TTColorSpace::DeviceRGB, 0, 0.8, 0},
        {vtYellowColor(), TTColorSpace::DeviceRGB, 0.8, 0.8, 0},
        {vtBlueColor(), TTColorSpace::DeviceRGB, 0, 0, 0.8},
        {vtMagentaColor(), TTColorSpace::DeviceRGB, 0.8, 0, 0.8},
        {vtCyanColor(), TTColorSpace::DeviceRGB, 0, 0.8, 0.8},
        {vtWhiteColor(), TTColorSpace::CalibratedWhite, 0.95, 0.95, 0.95},
        {vtBrightBlackColor(), TTColorSpace::CalibratedWhite, 1.0 / 3, 1.0 / 3, 1.0 / 3},
        {vtBrightRedColor(), TTColorSpace::CalibratedRGB, 1, 0, 0},
        {vtBrightGreenColor(), TTColorSpace::CalibratedRGB, 0, 1, 0},
        {vtBrightYellowColor(), TTColorSpace::CalibratedRGB, 1, 1, 0},
        {vtBrightBlueColor(), TTColorSpace::CalibratedRGB, 0, 0, 1},
        {vtBrightMagentaColor(), TTColorSpace::CalibratedRGB, 1, 0, 1},
        {vtBrightCyanColor(), TTColorSpace::CalibratedRGB, 0, 1, 1},
        {vtBrightWhiteColor(), TTColorSpace::CalibratedWhite, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color.description());
        EXPECT_EQ(c.color.colorSpace(), c.space);
        EXPECT_DOUBLE_EQ(c.color.redComponent(), c.r);
        EXPECT_DOUBLE_EQ(c.color.greenComponent(), c.g);
        EXPECT_DOUBLE_EQ(c.color.blueComponent(), c.b);
        EXPECT_DOUBLE_EQ(c.color.alphaComponent(), 1.0);
    }
    // Made once and kept.
    EXPECT_EQ(&vtRedColor(), &vtRedColor());
}

TEST(TTFont, SizesMustBeFiniteAndPositive) {
    auto font = TTFont::fontWithName("Quorrin-Regular", 11);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->familyName(), "Quorrin");
    // Infinity would pass a plain check for greater than zero, and NaN makes every ordered
    // comparison false, so both are tried beside 0 and -3.
    for (double bad : {0.0, -3.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_FALSE(TTFont::fontWithName("Quorrin-Regular", bad)) << bad;
        EXPECT_FALSE(font->fontWithSize(bad)) << bad;
    }
    EXPECT_FALSE(TTFont::fontWithName("NoSuchFont", 11));
    // This call returns a font rather than an optional, so a size it cannot use is replaced by 11.
    EXPECT_EQ(TTFont::userFixedPitchFontOfSize(std::nan("")).pointSize(), 11);
    EXPECT_EQ(font->fontWithSize(14)->value(), TTFont::fontWithName("Quorrin-Regular", 14)->value());
}

TEST(TTProfileDefaults, FontFallsBackInOrder) {
    auto brisden = FakeFontCatalog::standard();
    {
        // This catalogue holds both Brisden Mono and Quorrin, so the result shows which is
        // preferred, not merely which is found.
        ScopedFontCatalog scoped(brisden);
        EXPECT_EQ(TTFont::fromValue(TTProfileDefaults::defaultFont())->fontName(), "BrisdenMono-Regular");
    }
    auto quorrinOnly = std::make_shared<FakeFontCatalog>();
    quorrinOnly->addFace({"Quorrin-Regular", "Quorrin", true});
    {
        ScopedFontCatalog scoped(quorrinOnly);
        EXPECT_EQ(TTFont::fromValue(TTProfileDefaults::defaultFont())->fontName(), "Quorrin-Regular");
    }
    {
        // An empty fake finds no face but its own system one, which leaves the last fallback, at
        // 11 points.
        ScopedFontCatalog scoped(std::make_shared<FakeFontCatalog>());
        TTValue value = TTProfileDefaults::defaultFont();
        const TTFont* font = TTFont::fromValue(value);
        EXPECT_EQ(font->fontName(), "SystemMono-Regular");
        EXPECT_EQ(font->pointSize(), 11);
    }
}

TEST(TTFontconfigCatalog, FindsTheFixedPitchFontOfThisMachine) {
    ScopedFontCatalog scoped(nullptr);  // the real catalogue
    TTFont system = TTFont::userFixedPitchFontOfSize(12);
    EXPECT_FALSE(system.fontName().empty());
    EXPECT_TRUE(system.isFixedPitch());
    // The name the system font reports is fed back in, so a name saved in a profile can be
    // expected to find the font again.
    auto again = TTFont::fontWithName(system.fontName(), 12);
    ASSERT_TRUE(again) << system.fontName();
    EXPECT_EQ(again->familyName(), system.familyName());
    // A family name finds the family's regular face.
    auto byFamily = TTFont::fontWithName(system.familyName(), 12);
    ASSERT_TRUE(byFamily) << system.familyName();
    EXPECT_EQ(byFamily->familyName(), system.familyName());
    EXPECT_FALSE(TTFont::fontWithName("No Such Font Family 12345", 12));
}
