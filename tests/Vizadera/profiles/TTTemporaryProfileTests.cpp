/*
 * Tests profiles as tabs, scripts and typed readers use them. A tab's temporary profile has the
 * chosen profile as parent, so overrides stay in the tab and the chosen profile is left as it was.
 * Script properties are other names for stored keys and convert on the way in and out. Stored
 * values may have the wrong kind or size, so the later tests write such values and check that
 * typed reads and validation bring them into range or fall back on the built-in default. Two
 * pieces of state are shared between profiles: the encoding controller and the copy-attributes
 * role.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Vizadera/profiles/TTBuiltinProfile.h"
#include "Vizadera/profiles/TTEncodingController.h"
#include "Vizadera/profiles/TTProfileRoles.h"
#include "Vizadera/profiles/TTTemporaryProfile.h"
#include "tests/Vizadera/profiles/ProfileTestSupport.h"

namespace {

// A tab as scripts see it: window 1, tab 2.
class FakeTab : public TTObject, public TTScriptable {
public:
    // The fixed answer lets TabPointerIsWeak compare it with the container in the tab profile's
    // own specifier.
    std::optional<TTObjectSpecifier> objectSpecifier() const override {
        TTObjectSpecifier specifier;
        specifier.form = TTObjectSpecifier::Form::UniqueID;
        specifier.key = "tabs";
        specifier.uniqueID = 2;
        return specifier;
    }
};

// The name is copied because isEqual compares names too; the values are left to come through the
// parent.
std::shared_ptr<TTTemporaryProfile> tabProfileOf(const std::shared_ptr<TTProfile>& chosen) {
    auto profile = TTTemporaryProfile::create();
    profile->setName(chosen->name());
    profile->setParentProfile(chosen);
    return profile;
}

}  // namespace

TEST(TTTemporaryProfile, EqualToItsParentUntilSomethingIsOverridden) {
    auto chosen = TTProfile::create();
    chosen->setName("Ocean");
    auto tab = tabProfileOf(chosen);
    EXPECT_TRUE(tab->isEqual(*chosen));
    tab->setScriptBackgroundColor(TTColor::deviceRGB(0, 0, 0.3));
    EXPECT_FALSE(tab->isEqual(*chosen));
    // The script property wrote into the tab's own scope. Had it reached the parent, each tab
    // using that profile would change colour.
    EXPECT_TRUE(chosen->scopeValueForKey("BackgroundColor").isNull());
    EXPECT_EQ(tab->scopeValueForKey("BackgroundColor"), TTColor::deviceRGB(0, 0, 0.3).value());
}

TEST(TTTemporaryProfile, CopyKeepsTheClassButNotTheTab) {
    auto chosen = TTProfile::create();
    auto tab = tabProfileOf(chosen);
    auto owner = std::make_shared<FakeTab>();
    tab->setTabController(owner.get());
    tab->setValueForKey(33, "rowCount");
    auto copy = tab->copy();
    // copy() hands back a base pointer, so the cast shows that the object behind it is still a
    // temporary profile.
    auto temporary = std::dynamic_pointer_cast<TTTemporaryProfile>(copy);
    ASSERT_TRUE(temporary);
    EXPECT_EQ(temporary->parentProfile(), chosen);
    EXPECT_EQ(temporary->scopeValues(), tab->scopeValues());
    // The copy belongs to no tab, even though the original still does.
    EXPECT_EQ(temporary->tabController(), nullptr);
}

TEST(TTTemporaryProfile, TabPointerIsWeak) {
    auto tab = tabProfileOf(TTProfile::create());
    auto owner = std::make_shared<FakeTab>();
    tab->setTabController(owner.get());
    EXPECT_EQ(tab->tabController(), owner.get());
    auto specifier = tab->objectSpecifier();
    ASSERT_TRUE(specifier);
    // A tab's profile is addressed as the "profile" property of its tab, with the tab's own
    // specifier as the container.
    EXPECT_EQ(specifier->form, TTObjectSpecifier::Form::Property);
    EXPECT_EQ(specifier->key, "profile");
    ASSERT_TRUE(specifier->container);
    EXPECT_EQ(*specifier->container, *owner->objectSpecifier());

    // owner holds the only strong reference, so this destroys the tab although the profile was
    // given its raw pointer.
    owner.reset();  // the tab closes; a script still holds its profile
    EXPECT_EQ(tab->tabController(), nullptr);
    // With no tab left there is no container to name, so the profile has no specifier either.
    EXPECT_FALSE(tab->objectSpecifier());
}

TEST(TTProfileScripting, IdentityIsStablePerObject) {
    auto first = TTProfile::create();
    auto second = TTProfile::create();
    uint64_t id = first->scriptUniqueID();
    EXPECT_GE(id, 1000u);
    // Only the lower bound of 1000 and the step of one are checked, which leaves the exact number
    // open. Asking the first profile again must not use up another number.
    EXPECT_EQ(second->scriptUniqueID(), id + 1);
    EXPECT_EQ(first->scriptUniqueID(), id);
    auto specifier = first->objectSpecifier();
    ASSERT_TRUE(specifier);
    EXPECT_EQ(specifier->form, TTObjectSpecifier::Form::UniqueID);
    EXPECT_EQ(specifier->key, "scriptSettings");
    EXPECT_EQ(specifier->uniqueID, TTValue(static_cast<int64_t>(id)));
    // An ordinary profile is found by its ID alone, unlike a tab's profile, which needs its tab as
    // container.
    EXPECT_FALSE(specifier->container);
    EXPECT_EQ(first->valueForKey("scriptUniqueID"), TTValue(static_cast<int64_t>(id)));
}

TEST(TTProfileScripting, FontNameAndSize) {
    auto profile = TTProfile::create();
    profile->setScriptFontSize(14);
    // Setting only the size takes the name from the inherited font and stores a complete font as
    // the own value.
    EXPECT_EQ(profile->scopeValueForKey("Font"), TTFont::fontWithName("BrisdenMono-Regular", 14)->value());
    EXPECT_EQ(profile->scriptFontSize(), 14);
    profile->setScriptFontName("Quorrin-Regular");
    EXPECT_EQ(profile->scriptFontName(), "Quorrin-Regular");
    // Changing the name keeps the size of 14 set before, not the built-in 11.
    EXPECT_EQ(profile->fontForKey("Font").pointSize(), 14);
    // Unknown names and impossible sizes leave the font alone.
    TTValue before = profile->scopeValueForKey("Font");
    profile->setScriptFontName("No Such Font");
    profile->setScriptFontSize(0);
    profile->setScriptFontSize(-12);
    EXPECT_EQ(profile->scopeValueForKey("Font"), before);
}

TEST(TTProfileScripting, TitlesCommandsAndCounts) {
    auto profile = TTProfile::create();
    EXPECT_TRUE(profile->scriptTitleDisplaysCustomTitle());
    profile->setScriptTitleDisplaysCustomTitle(false);
    EXPECT_EQ(profile->scopeValueForKey("WindowTitle"), TTValue(""));
    profile->setScriptTitleDisplaysCustomTitle(true);
    EXPECT_EQ(profile->scopeValueForKey("WindowTitle"), TTValue(""));
    // Switching the title on again does not bring the earlier one back: the stored value stays as
    // switching it off left it, and the getter still reports false.
    EXPECT_FALSE(profile->scriptTitleDisplaysCustomTitle());

    EXPECT_EQ(profile->scriptCleanCommands(), (std::vector<std::string>{"screen", "tmux"}));
    // Scripts see plain names, while the store keeps one dictionary per process. Writing wraps
    // each name and replaces the whole list, so "screen" and "tmux" are gone.
    profile->setValueForKey(TTValue::Array{"vim", "nano"}, "scriptCleanCommands");
    EXPECT_EQ(profile->scopeValueForKey("noWarnProcesses"),
              TTValue(TTValue::Array{TTValue::Dictionary{{"ProcessName", "vim"}},
                                     TTValue::Dictionary{{"ProcessName", "nano"}}}));

    profile->setScriptTitleDisplaysDeviceName(true);
    EXPECT_EQ(profile->scopeValueForKey("ShowTTYNameInTitle"), TTValue(true));
    profile->setValueForKey(100, "scriptNumberOfRows");
    EXPECT_EQ(profile->scopeValueForKey("rowCount"), TTValue(100));
    EXPECT_EQ(profile->valueForKey("scriptNumberOfRows"), TTValue(100));
    EXPECT_EQ(profile->valueForKey("scriptNormalTextColor"), profile->valueForKey("TextColor"));
}

TEST(TTProfile, TypedReadsFallBackOnTheBuiltinDefault) {
    auto profile = TTProfile::create();
    // Stored as they come, for round trips...
    profile->setValueForKey(TTColor::deviceRGB(1, 0, 0).value(), "Font");
    profile->setValueForKey(TTFont::fontWithName("Tarnholm", 10)->value(), "TextColor");
    profile->setValueForKey("twelve", "rowCount");
    profile->setValueForKey(std::numeric_limits<double>::quiet_NaN(), "FontWidthSpacing");
    profile->setValueForKey(-1, "CharacterEncoding");
    profile->setValueForKey(7, "WindowTitle");
    // An untyped read still returns the colour stored under "Font", just as it was written.
    EXPECT_EQ(TTColor::fromValue(profile->valueForKey("Font"))->redComponent(), 1.0);
    // ...but every typed read gets a value of the right kind.
    EXPECT_EQ(profile->fontForKey("Font").fontName(), "BrisdenMono-Regular");
    EXPECT_EQ(profile->colorForKey("TextColor"), TTColor::textColor());
    EXPECT_EQ(profile->rowCount(), 24);
    EXPECT_EQ(profile->doubleForKey("FontWidthSpacing"), 1.0);
    // -1 has no unsigned equivalent, so the default 4 is used and the number does not wrap round
    // to a huge one.
    EXPECT_EQ(profile->unsignedIntForKey("CharacterEncoding"), 4u);
    // The number 7 is not turned into text; a value of the wrong kind counts as absent.
    EXPECT_EQ(profile->stringForKey("WindowTitle"), "Vizadera");
    EXPECT_EQ(profile->scriptFontSize(), 11);
    EXPECT_FALSE(profile->fontAllowsDisableAntialias());
}

TEST(TTProfile, CountsStayWithinBounds) {
    struct Case {
        TTValue rows, columns;
        int64_t expectedRows, expectedColumns;
    };
    // Rows are held to 1 to 2048 and columns to 20 to 2048. Fractions are cut off, so 40.9 gives
    // 40. The largest unsigned number and 1e300 do not fit a signed 64-bit integer, so they must
    // be limited rather than simply converted. Booleans count as 1 and 0, and the 0 then rises to
    // the minimum of 20 columns.
    const Case cases[] = {
        {0, 10, 1, 20},
        {-5, -5, 1, 20},
        {5000, 5000, 2048, 2048},
        {40.9, 132.2, 40, 132},
        {TTValue::unsignedInteger(std::numeric_limits<uint64_t>::max()), 1e300, 2048, 2048},
        {true, false, 1, 20},
    };
    for (const auto& c : cases) {
        auto profile = TTProfile::create();
        profile->setValueForKey(c.rows, "rowCount");
        profile->setValueForKey(c.columns, "columnCount");
        EXPECT_EQ(profile->rowCount(), c.expectedRows) << c.rows.description();
        EXPECT_EQ(profile->columnCount(), c.expectedColumns) << c.columns.description();
    }
    // Keyed validation, as the preferences and save panels use it, gives the same bounds.
    const std::pair<TTValue, int64_t> rows[] = {
        {0, 1}, {-5, 1}, {5000, 2048}, {int64_t{5000000000}, 2048}, {24.7, 24}};
    for (auto [proposed, expected] : rows) {
        // Validation corrects its argument in place, so it works on a copy and the proposed value
        // stays available for the failure message.
        TTValue value = proposed;
        // The result is true even when the value had to be corrected.
        EXPECT_TRUE(TTProfile::create()->validateValueForKey(value, "rowCount"));
        EXPECT_EQ(value, TTValue(expected)) << proposed.description();
    }
    TTValue columns = 10;
    EXPECT_TRUE(TTProfile::create()->validateValueForKeyPath(columns, "columnCount"));
    EXPECT_EQ(columns, TTValue(20));

    // An unsigned encoding number keeps its full range.
    auto profile = TTProfile::create();
    // 0x80000A03 is 2147486211, above the largest signed 32-bit number, so passing it through a
    // plain int would make it negative.
    profile->setValueForKey(int64_t{0x80000A03}, "CharacterEncoding");
    EXPECT_EQ(profile->unsignedIntForKey("CharacterEncoding"), 0x80000A03u);
}

TEST(TTProfile, EncodingControllerListsTheProfileEncoding) {
    auto standIn = std::make_unique<TTEncodingControllerStandIn>();
    auto* controller = standIn.get();
    TTEncodingController::setSharedEncodingController(std::move(standIn));
    auto profile = TTProfile::create();
    profile->setValueForKey(int64_t{0x80000A03}, "CharacterEncoding");
    // Asking a profile for the controller also makes the profile's encoding the transient one,
    // which is how it gets into the list below.
    EXPECT_EQ(&profile->encodingController(), controller);
    EXPECT_EQ(controller->transientEncoding(), 0x80000A03u);
    EXPECT_EQ(controller->enabledEncodings(), (std::vector<uint32_t>{4, 0x80000A03u}));
    TTProfile::create()->encodingController();
    // A new profile uses encoding 4, which is listed already, so the list stays at two.
    EXPECT_EQ(controller->enabledEncodings().size(), 2u);
    TTEncodingController::setSharedEncodingController(nullptr);
}

TEST(TTProfile, CopyAttributesRoleIsByIdentity) {
    auto profile = TTProfile::create();
    auto copy = profile->copy();
    profile->setValueForKey(true, "copyAttributesProfile");
    EXPECT_TRUE(profile->isCopyAttributesProfile());
    // The copy has equal contents but does not hold the role, because the role belongs to one
    // object.
    EXPECT_FALSE(copy->isCopyAttributesProfile());
    copy->setCopyAttributesProfile(false);  // clears the role whoever holds it
    EXPECT_FALSE(profile->isCopyAttributesProfile());
}
