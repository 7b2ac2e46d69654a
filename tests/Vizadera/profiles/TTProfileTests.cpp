/*
 * Exercises profiles that hold their own values and take the rest from a chain of parents ending
 * at the built-in profile. Most tests link a few profiles, attach a Recorder to some keys, write
 * somewhere in the chain, then compare the trace and the old and new values in the notices. In a
 * trace, "Font<" is the notice before the change and "Font" the one after it. Other checks count
 * the registrations a child holds on its parent, which come with its first observer for a key and
 * go with its last.
 */
#include <gtest/gtest.h>

#include "Vizadera/profiles/TTBuiltinProfile.h"
#include "Vizadera/profiles/TTProfile.h"
#include "Vizadera/profiles/TTProfileExceptions.h"
#include "tests/Vizadera/profiles/ProfileTestSupport.h"

using Trace = std::vector<std::string>;

namespace {

// The name must be one the font lookup finds, because the result is dereferenced directly.
// Building expected values through TTFont gives them the same form as the fonts the profiles
// store.
TTValue fontValue(const char* name, double size) { return TTFont::fontWithName(name, size)->value(); }

}  // namespace

// create() links the new profile to the built-in one, so with no own values every read here falls
// through to the defaults.
TEST(TTProfile, FreshProfileShowsEveryBuiltinDefault) {
    auto profile = TTProfile::create();
    EXPECT_EQ(profile->name(), "New settings");
    EXPECT_EQ(profile->parentProfile(), TTBuiltinProfile::sharedBuiltinProfile());
    EXPECT_TRUE(profile->scopeValues().empty());
    EXPECT_EQ(profile->valueForKey("rowCount"), TTValue(24));
    EXPECT_EQ(profile->valueForKey("columnCount"), TTValue(80));
    EXPECT_EQ(profile->valueForKey("TerminalType"), TTValue("xterm-256color"));
    EXPECT_EQ(profile->valueForKey("CharacterEncoding"), TTValue(4));
    EXPECT_EQ(profile->valueForKey("noWarnProcesses"),
              TTValue(TTValue::Array{TTValue::Dictionary{{"ProcessName", "screen"}},
                                     TTValue::Dictionary{{"ProcessName", "tmux"}}}));
    // A key that the built-in profile knows but gives no value reads as null and does not raise.
    EXPECT_TRUE(profile->valueForKey("BackgroundImageBookmark").isNull());
    EXPECT_EQ(profile->valueForKey("WideChars"), TTValue(true));
    EXPECT_EQ(profile->fontForKey("Font").fontName(), "BrisdenMono-Regular");
    // effectiveValues merges the whole chain; with nothing of its own to add, the result is
    // exactly what the built-in profile holds.
    EXPECT_EQ(profile->effectiveValues(), TTBuiltinProfile::sharedBuiltinProfile()->scopeValues());
}

TEST(TTProfile, KeyedReadsAndWrites) {
    auto orphan = TTProfile::create();
    // Without a parent even the built-in defaults are out of reach, which leaves only the rules
    // for keys that have no value.
    orphan->setParentProfile(nullptr);
    // A known key without a value reads as none; other names raise.
    EXPECT_TRUE(orphan->valueForKey("Font").isNull());
    EXPECT_TRUE(orphan->valueForKey("TerminalType").isNull());
    EXPECT_TRUE(orphan->valueForKey("profileKeys").isNull());
    EXPECT_THROW(orphan->valueForKey("NoSuchKey"), TTUndefinedKeyException);
    // Any name may be written, and then reads back.
    orphan->setValueForKey("x", "NoSuchKey");
    EXPECT_EQ(orphan->valueForKey("NoSuchKey"), TTValue("x"));
    // Writing null removes the own value. The check reads the own scope, since valueForKey raised
    // for this name while it had no value.
    orphan->setValueForKey(TTValue(), "NoSuchKey");
    EXPECT_TRUE(orphan->scopeValueForKey("NoSuchKey").isNull());
    // The profile's own properties go through keyed access too.
    orphan->setValueForKey("Renamed", "name");
    EXPECT_EQ(orphan->name(), "Renamed");
}

TEST(TTProfile, NoticeOrderOfWrites) {
    auto profile = TTProfile::create();
    Recorder recorder;
    for (const char* key : {"Font", "profileKeys", "name"}) profile->addObserver(&recorder, key, kAll);

    profile->setValueForKey(fontValue("Quorrin-Regular", 12), "Font");
    // The notices nest: the keyed write announces "Font" around the whole operation, and storing
    // the value announces "profileKeys" inside it.
    EXPECT_EQ(recorder.trace(), (Trace{"Font<", "profileKeys<", "profileKeys", "Font"}));
    EXPECT_EQ(recorder.notices.back().newValue, fontValue("Quorrin-Regular", 12));
    // The old value is the inherited default, although the profile had no own font before the
    // write. Notices report what a reader would have seen, not what was stored.
    EXPECT_EQ(recorder.notices.back().oldValue, fontValue("BrisdenMono-Regular", 11));

    // The same value again: keyed access still announces the key, but nothing changed.
    recorder.clear();
    profile->setValueForKey(fontValue("Quorrin-Regular", 12), "Font");
    EXPECT_EQ(recorder.trace(), (Trace{"Font<", "Font"}));

    // setScopeValue announces only "profileKeys".
    recorder.clear();
    profile->setScopeValue(fontValue("Tarnholm", 10), "Font");
    EXPECT_EQ(recorder.trace(), (Trace{"profileKeys<", "profileKeys"}));
    recorder.clear();
    // The font equals the one already stored, so this time not even "profileKeys" is announced.
    profile->setScopeValue(fontValue("Tarnholm", 10), "Font");
    EXPECT_TRUE(recorder.trace().empty());
    // Removing a key that has no own value still announces "profileKeys".
    profile->setScopeValue(TTValue(), "CursorType");
    // The write before this one left the trace empty, so these two notices can only come from the
    // removal.
    EXPECT_EQ(recorder.trace(), (Trace{"profileKeys<", "profileKeys"}));

    // Renaming: "name" around "profileKeys"; the same name announces "name" only.
    recorder.clear();
    profile->setName("Ocean");
    EXPECT_EQ(recorder.trace(), (Trace{"name<", "profileKeys<", "profileKeys", "name"}));
    recorder.clear();
    profile->setName("Ocean");
    EXPECT_EQ(recorder.trace(), (Trace{"name<", "name"}));

    for (const char* key : {"Font", "profileKeys", "name"}) profile->removeObserver(&recorder, key);
}

// Whether a write changes anything is judged against the own value, not the effective one. The
// inherited rowCount is 24 already, yet writing 24 must create an own entry, or a later change in
// the parent would still show through.
TEST(TTProfile, ValueEqualOnlyToTheInheritedOneIsStored) {
    auto profile = TTProfile::create();
    Recorder recorder;
    profile->addObserver(&recorder, "rowCount", kAll);
    profile->setValueForKey(24, "rowCount");
    EXPECT_EQ(profile->scopeValueForKey("rowCount"), TTValue(24));
    EXPECT_EQ(recorder.trace(), (Trace{"rowCount<", "rowCount"}));
    profile->removeObserver(&recorder, "rowCount");
}

TEST(TTProfile, InheritedChangesReachObserversWhileThereIsNoOwnValue) {
    auto parent = TTProfile::create();
    auto child = TTProfile::create();
    child->setParentProfile(parent);
    Recorder recorder;
    child->addObserver(&recorder, "Font", kAll);

    parent->setValueForKey(fontValue("Quorrin-Regular", 13), "Font");
    // ASSERT stops the test here if a notice is missing, because the next lines index notices[1].
    ASSERT_EQ(recorder.trace(), (Trace{"Font<", "Font"}));
    // The forwarded notice carries the true old value, and the new one.
    EXPECT_EQ(recorder.notices[1].oldValue, fontValue("BrisdenMono-Regular", 11));
    EXPECT_EQ(recorder.notices[1].newValue, fontValue("Quorrin-Regular", 13));

    // With an own value, parent changes do not concern the child's observers.
    child->setValueForKey(fontValue("Tarnholm", 10), "Font");
    // Drops the notices of the child's own write, so that the trace below holds only what the
    // parent's change causes.
    recorder.clear();
    parent->setValueForKey(fontValue("Quorrin-Regular", 14), "Font");
    EXPECT_TRUE(recorder.trace().empty());

    // Once the own value is removed the observers rely on the parent again.
    child->setValueForKey(TTValue(), "Font");
    recorder.clear();
    parent->setValueForKey(fontValue("Quorrin-Regular", 15), "Font");
    EXPECT_EQ(recorder.trace(), (Trace{"Font<", "Font"}));
    EXPECT_EQ(recorder.notices[1].newValue, fontValue("Quorrin-Regular", 15));

    child->removeObserver(&recorder, "Font");
    // The child registered on its parent on behalf of the recorder, so removing the last observer
    // must end that registration as well.
    EXPECT_FALSE(parent->hasObserversForKey("Font"));
}

// However many observers a child has for a key, it registers on its parent once and passes each
// notice on to all of them. The registration has to last until the final observer has gone.
TEST(TTProfile, OneRegistrationOnTheParentPerKey) {
    auto parent = TTProfile::create();
    auto child = TTProfile::create();
    child->setParentProfile(parent);
    Recorder first, second;
    child->addObserver(&first, "TextColor", kAll);
    child->addObserver(&second, "TextColor", kAll);
    EXPECT_EQ(child->observedKeyCount("TextColor"), 2);
    EXPECT_EQ(parent->observedKeyCount("TextColor"), 1) << "the child registers on its parent once";

    parent->setValueForKey(TTColor::deviceRGB(1, 0, 0).value(), "TextColor");
    // Two notices each, one before and one after the change. A second registration on the parent
    // would make it four.
    EXPECT_EQ(first.trace().size(), 2u);
    EXPECT_EQ(second.trace().size(), 2u);

    child->removeObserver(&first, "TextColor");
    // One observer is left, so the child still needs its registration on the parent.
    EXPECT_TRUE(parent->hasObserversForKey("TextColor"));
    child->removeObserver(&second, "TextColor");
    EXPECT_FALSE(parent->hasObserversForKey("TextColor"));
    EXPECT_EQ(child->observedKeyCount("TextColor"), 0);

    // An observer destroyed without removing itself takes its reliance along; so does a child.
    {
        Recorder transient;
        child->addObserver(&transient, "TextColor", kAll);
        EXPECT_TRUE(parent->hasObserversForKey("TextColor"));
    }
    EXPECT_FALSE(parent->hasObserversForKey("TextColor"));
    Recorder lasting;
    child->addObserver(&lasting, "TextColor", kAll);
    // The lasting recorder is still registered at this point, so it is the end of the child alone
    // that must clear the registration on the parent.
    child.reset();
    EXPECT_FALSE(parent->hasObserversForKey("TextColor"));
}

TEST(TTProfile, ParentWithoutValueStillForwardsLaterValues) {
    // The built-in profile has no background image; one set later on the tab's parent must
    // reach the tab's observers.
    auto managed = TTProfile::create();
    auto tab = TTProfile::create();
    tab->setParentProfile(managed);
    Recorder recorder;
    // The whole chain gives null for this key at the moment, so registering on the parent must not
    // depend on finding a value there.
    tab->addObserver(&recorder, "BackgroundImageBookmark", kAll);
    TTValue bookmark = TTValue::data("bookmark", 8);
    managed->setValueForKey(bookmark, "BackgroundImageBookmark");
    ASSERT_EQ(recorder.trace(), (Trace{"BackgroundImageBookmark<", "BackgroundImageBookmark"}));
    EXPECT_TRUE(recorder.notices[1].oldValue.isNull());
    EXPECT_EQ(recorder.notices[1].newValue, bookmark);
    tab->removeObserver(&recorder, "BackgroundImageBookmark");
}

TEST(TTProfile, ChangesPassDownAChainAndToDependentKeys) {
    // The change is made two levels above the tab. It must pass through middle, which holds no own
    // value and has no observers except those the tab places on it.
    auto managed = TTProfile::create();
    auto middle = TTProfile::create();
    auto tab = TTProfile::create();
    middle->setParentProfile(managed);
    tab->setParentProfile(middle);
    Recorder recorder;
    // This property is worked out from "Font", so observing it must make the tab rely on its
    // parent's "Font".
    tab->addObserver(&recorder, "fontAllowsDisableAntialias", kAll);
    EXPECT_FALSE(tab->fontAllowsDisableAntialias());
    managed->setValueForKey(fontValue("Pixelgrid-Regular", 12), "Font");
    ASSERT_EQ(recorder.trace(), (Trace{"fontAllowsDisableAntialias<", "fontAllowsDisableAntialias"}));
    EXPECT_EQ(recorder.notices[1].oldValue, TTValue(false));
    EXPECT_EQ(recorder.notices[1].newValue, TTValue(true));
    tab->removeObserver(&recorder, "fontAllowsDisableAntialias");
    // The registrations for the underlying "Font" key must come off all the way up, although the
    // observer only ever named the derived key.
    EXPECT_FALSE(managed->hasObserversForKey("Font"));

    // Key paths into a value (the view reads single key mappings this way).
    Recorder paths;
    // The part before the dot is the profile's key and the rest is looked up inside its dictionary
    // value. Registrations on the parents use the first part only.
    tab->addObserver(&paths, "keyMapBoundKeys.F704", kAll);
    managed->setValueForKey(TTValue::Dictionary{{"F704", "help:"}}, "keyMapBoundKeys");
    ASSERT_EQ(paths.trace(), (Trace{"keyMapBoundKeys.F704<", "keyMapBoundKeys.F704"}));
    // The old mapping comes from the built-in dictionary, as no profile in this chain had one. The
    // write replaces the whole dictionary, but the notice carries just the entry the path names.
    EXPECT_EQ(paths.notices[1].oldValue, TTValue("\033OP"));
    EXPECT_EQ(paths.notices[1].newValue, TTValue("help:"));
    tab->removeObserver(&paths, "keyMapBoundKeys.F704");
    EXPECT_FALSE(managed->hasObserversForKey("keyMapBoundKeys"));
    EXPECT_EQ(middle->observedKeyCount("keyMapBoundKeys"), 0);
}

TEST(TTProfile, ReparentingComparesInheritedValues) {
    auto red = TTProfile::create();
    auto alsoRed = TTProfile::create();
    auto blue = TTProfile::create();
    red->setValueForKey(TTColor::deviceRGB(1, 0, 0).value(), "BackgroundColor");
    alsoRed->setValueForKey(TTColor::deviceRGB(1, 0, 0).value(), "BackgroundColor");
    blue->setValueForKey(TTColor::deviceRGB(0, 0, 1).value(), "BackgroundColor");
    blue->setValueForKey(40, "rowCount");

    auto child = TTProfile::create();
    child->setParentProfile(red);
    Recorder recorder;
    child->addObserver(&recorder, "BackgroundColor", kAll);
    child->addObserver(&recorder, "TextColor", kAll);

    child->setParentProfile(red);
    // The two reds are separate profiles, so it is the inherited values that are compared, not the
    // parents.
    child->setParentProfile(alsoRed);
    EXPECT_TRUE(recorder.trace().empty()) << "same parent, or the same value in the new one";

    // rowCount differs too, but nobody observes it.
    child->setParentProfile(blue);
    // "TextColor" is observed as well, but both parents pass on the same built-in default, so only
    // "BackgroundColor" is announced.
    ASSERT_EQ(recorder.trace(), (Trace{"BackgroundColor<", "BackgroundColor"}));
    EXPECT_EQ(recorder.notices[1].oldValue, TTColor::deviceRGB(1, 0, 0).value());
    EXPECT_EQ(recorder.notices[1].newValue, TTColor::deviceRGB(0, 0, 1).value());
    EXPECT_FALSE(red->hasObserversForKey("BackgroundColor"));
    // The move to alsoRed was silent, yet the registration had to follow it and then move on
    // again. One left behind would pass on changes from a profile that is no longer the parent.
    EXPECT_FALSE(alsoRed->hasObserversForKey("BackgroundColor"));
    EXPECT_TRUE(blue->hasObserversForKey("BackgroundColor"));

    // The registrations moved: the new parent's changes arrive.
    recorder.clear();
    blue->setValueForKey(TTColor::deviceRGB(0, 1, 0).value(), "BackgroundColor");
    EXPECT_EQ(recorder.trace(), (Trace{"BackgroundColor<", "BackgroundColor"}));

    // No new parent: no notice at all.
    recorder.clear();
    // The observed keys lose their inherited values here without a notice, but the registrations
    // on the old parent still have to go.
    child->setParentProfile(nullptr);
    EXPECT_TRUE(recorder.trace().empty());
    EXPECT_FALSE(blue->hasObserversForKey("BackgroundColor"));

    // From no parent to one: every observed key gains a value, and the observers are served again.
    child->setParentProfile(blue);
    // The notices before the change come for all keys first, and those after it in reverse order,
    // so the pairs nest. "TextColor" is included because its built-in default is reachable again
    // through blue.
    EXPECT_EQ(recorder.trace(), (Trace{"BackgroundColor<", "TextColor<", "TextColor", "BackgroundColor"}));
    EXPECT_TRUE(blue->hasObserversForKey("BackgroundColor"));

    child->removeObserver(&recorder, "BackgroundColor");
    child->removeObserver(&recorder, "TextColor");
    EXPECT_FALSE(blue->hasObserversForKey("BackgroundColor"));
    EXPECT_FALSE(blue->hasObserversForKey("TextColor"));
}

TEST(TTProfile, ReparentingRefusesCycles) {
    auto a = TTProfile::create();
    auto b = TTProfile::create();
    b->setParentProfile(a);
    // b already has a as its parent. If a took b as its own, a lookup for a missing value would go
    // round for ever.
    EXPECT_THROW(a->setParentProfile(b), TTInvalidArgumentException);
    EXPECT_THROW(a->setParentProfile(a), TTInvalidArgumentException);
    // A refused call must leave the old parent in place.
    EXPECT_EQ(a->parentProfile(), TTBuiltinProfile::sharedBuiltinProfile());
}

TEST(TTProfile, EqualityByEffectiveValuesAndName) {
    auto profile = TTProfile::create();
    profile->setName("Ocean");
    profile->setValueForKey(30, "rowCount");
    auto copy = profile->copy();
    // This compares the pointers, so copy is a separate object; isEqual on the next line compares
    // the contents.
    EXPECT_NE(copy, profile);
    EXPECT_TRUE(copy->isEqual(*profile));
    EXPECT_EQ(copy->parentProfile(), profile->parentProfile());
    EXPECT_EQ(copy->scopeValues(), profile->scopeValues());

    // The split between own and inherited values does not matter.
    auto child = TTProfile::create();
    child->setParentProfile(profile);
    child->setName("Ocean");
    // The child's rowCount of 30 is inherited while the other profile owns it, and the two are
    // still equal.
    EXPECT_TRUE(child->isEqual(*profile));
    child->setName("Other");
    EXPECT_FALSE(child->isEqual(*profile));
    child->setName("Ocean");
    child->setValueForKey(31, "rowCount");
    EXPECT_FALSE(child->isEqual(*profile));
    // Profiles wrapped in a TTValue compare by isEqual as well, since these are two different
    // objects.
    EXPECT_EQ(TTValue(std::shared_ptr<TTProfile>(copy)), TTValue(std::shared_ptr<TTProfile>(profile)));
}

TEST(TTProfile, SetProfileTakesParentValuesAndName) {
    auto parent = TTProfile::create();
    auto source = TTProfile::create();
    source->setParentProfile(parent);
    source->setName("Source");
    source->setValueForKey("ls", "CommandString");
    auto target = TTProfile::create();
    // The source has no own rowCount, so setProfile has to remove this one and not just add the
    // source's values.
    target->setValueForKey(50, "rowCount");
    Recorder recorder;
    target->addObserver(&recorder, "rowCount", kAll);
    target->setProfile(*source);
    EXPECT_EQ(target->parentProfile(), parent);
    EXPECT_EQ(target->scopeValues(), source->scopeValues());
    EXPECT_EQ(target->name(), "Source");
    // The dropped own value was written away by keyed write, so its observers heard.
    EXPECT_EQ(recorder.trace(), (Trace{"rowCount<", "rowCount"}));
    // With the own 50 gone, the built-in 24 shows through the new parent.
    EXPECT_EQ(recorder.notices[1].newValue, TTValue(24));
    target->removeObserver(&recorder, "rowCount");

    // A profile's own values handed back to it survive the removal step.
    target->setScopeValues(target->scopeValues());
    EXPECT_EQ(target->scopeValueForKey("CommandString"), TTValue("ls"));
}

TEST(TTProfile, KeyedArchiveCarriesInheritedValues) {
    auto parent = TTProfile::create();
    parent->setValueForKey("top", "CommandString");
    auto child = TTProfile::create();
    child->setParentProfile(parent);
    child->setName("Archived");
    child->setValueForKey(1, "rowCount");  // removed again by validation

    auto restored = TTProfile::initWithCoder(child->encodeWithCoder());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->name(), "Archived");
    // The archive is written from the effective values, so what the child inherited from either
    // ancestor comes back as the restored profile's own.
    EXPECT_EQ(restored->scopeValueForKey("CommandString"), TTValue("top"));
    EXPECT_EQ(restored->scopeValueForKey("TerminalType"), TTValue("xterm-256color"));
    EXPECT_TRUE(restored->scopeValueForKey("rowCount").isNull());
    // The own count was dropped, so this is the built-in default and not the archived 1.
    EXPECT_EQ(restored->rowCount(), 24);
}

TEST(TTProfile, DescriptionNamesValuesAndParent) {
    auto profile = TTProfile::create();
    profile->setName("Ocean");
    std::string text = profile->description();
    EXPECT_NE(text.find("Ocean"), std::string::npos);
    // The match ends at the colon and leaves open what the description prints after it.
    EXPECT_NE(text.find(" parent <TTBuiltinProfile:"), std::string::npos);
}
