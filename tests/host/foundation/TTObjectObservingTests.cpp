/*
 * Pins down what observers hear when keys of an object change, and that registrations are released
 * again. A change begins when a setter or a write by key opens it, which sends the prior notice if
 * asked for, and ends with the normal notice; changes of the same key nested inside fold into the
 * outermost. Key paths and dependent keys rely on links registered on the objects they pass
 * through, so many tests end by asking hasObserversForKey whether a link was left behind. Most
 * tests register a Recorder, make changes and compare its notices by position and count.
 */
#include <gtest/gtest.h>

#include "host/foundation/TTKeyValueObservation.h"
#include "host/foundation/TTLog.h"
#include "tests/host/foundation/KVOFixtures.h"

using namespace kvotest;

namespace {

constexpr auto kNew = TTKeyValueObservingOptionNew;
constexpr auto kOld = TTKeyValueObservingOptionOld;
constexpr auto kInitial = TTKeyValueObservingOptionInitial;
constexpr auto kPrior = TTKeyValueObservingOptionPrior;

// Only the addresses matter, as two distinct context pointers; the values are not read.
int contextA, contextB;

}  // namespace

TEST(TTObjectObserving, OptionsShapeTheNotices) {
    struct Case {
        TTKeyValueObservingOptions options;
        size_t noticesBeforeSet;  // 1 with the initial notice
        size_t noticesPerSet;     // 2 with the prior notice
        bool hasOld, hasNew;
    };
    // With no options a notice still arrives but carries neither value. The initial option adds
    // one notice at registration, the prior option one more for each change.
    const Case cases[] = {
        {TTKeyValueObservingOptionNone, 0, 1, false, false},
        {kNew, 0, 1, false, true},
        {kOld, 0, 1, true, false},
        {kNew | kOld | kInitial, 1, 1, true, true},
        {kNew | kOld | kPrior, 0, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        auto node = makeNode("before");
        Recorder recorder;
        node->addObserver(&recorder, "name", c.options, &contextA);
        ASSERT_EQ(recorder.notices.size(), c.noticesBeforeSet);
        if (c.noticesBeforeSet) {
            EXPECT_EQ(recorder.notices[0].change.newValue, TTValue("before"));  // initial: the current value
            // Nothing has changed yet, so the initial notice has no old value even though this row
            // asks for old values.
            EXPECT_TRUE(recorder.notices[0].change.oldValue.isNull());
            recorder.notices.clear();
        }
        // The write by key opens a change and the setter's ChangeScope opens another inside it;
        // the expected count holds only if the two are told as one.
        node->setValueForKey("after", "name");
        ASSERT_EQ(recorder.notices.size(), c.noticesPerSet);
        if (c.noticesPerSet == 2) {
            const TTKeyValueChange& prior = recorder.notices[0].change;
            EXPECT_TRUE(prior.isPrior);
            EXPECT_EQ(prior.oldValue, TTValue("before"));
            // The prior notice goes out before the field is assigned, so the new value stays null
            // although this row asks for it.
            EXPECT_TRUE(prior.newValue.isNull());
        }
        const Notice& after = recorder.notices.back();
        EXPECT_FALSE(after.change.isPrior);
        EXPECT_EQ(after.keyPath, "name");
        EXPECT_EQ(after.object, node.get());
        EXPECT_EQ(after.context, &contextA);
        EXPECT_EQ(after.change.kind, TTKeyValueChangeKind::Setting);
        EXPECT_FALSE(after.change.indexes.has_value());
        // A value that was not asked for arrives as null.
        EXPECT_EQ(after.change.oldValue, c.hasOld ? TTValue("before") : TTValue());
        EXPECT_EQ(after.change.newValue, c.hasNew ? TTValue("after") : TTValue());
        node->removeObserver(&recorder, "name");
    }
}

TEST(TTObjectObserving, NestedChangesAreToldOnceWithTheOutermostOldValue) {
    auto node = makeNode("first");
    Recorder recorder;
    node->addObserver(&recorder, "name", kOld | kNew | kPrior);
    {
        // Opening this scope sends the prior notice and fixes "first" as the old value. The two
        // writes inside only nest, so "second" is never told, and the end of the scope reports
        // "first" to "third".
        TTObject::ChangeScope outer(node.get(), "name");
        node->setName("second");                 // its own pair nests inside
        node->setValueForKey("third", "name");   // setValueForKey's pair around the setter's, twice nested
        EXPECT_TRUE(recorder.notices.size() == 1 && recorder.notices[0].change.isPrior);
    }
    ASSERT_EQ(recorder.notices.size(), 2u);
    EXPECT_EQ(recorder.notices[1].change.oldValue, TTValue("first"));
    EXPECT_EQ(recorder.notices[1].change.newValue, TTValue("third"));
    // A did without a will tells nobody.
    node->didChangeValueForKey("name");
    EXPECT_EQ(recorder.notices.size(), 2u);
    node->removeObserver(&recorder, "name");
}

TEST(TTObjectObserving, AThrowingObserverOrSetterLeavesNoChangeOpen) {
    auto node = makeNode("n");
    Recorder thrower, recorder;
    thrower.react = [](const Notice& notice) {
        if (notice.change.isPrior) throw std::runtime_error("refused");
    };
    node->addObserver(&thrower, "name", kPrior);
    node->addObserver(&recorder, "name", kNew);
    // The prior notice goes out while the scope is being opened, so the exception leaves setName
    // before name_ is assigned. The recorder, which did not ask for prior notices, hears nothing
    // of this attempt.
    EXPECT_THROW(node->setName("first"), std::runtime_error);
    node->removeObserver(&thrower, "name");
    node->setName("second");  // a later change is told, not swallowed as nested in the first
    ASSERT_EQ(recorder.notices.size(), 1u);
    EXPECT_EQ(recorder.notices[0].change.newValue, TTValue("second"));

    // A scope left by an exception tells nobody, and leaves nothing open either.
    try {
        // The scope is destroyed by unwinding here, not by reaching its end, and has to tell the
        // two apart: it closes the change but sends no notice.
        TTObject::ChangeScope change(node.get(), "name");
        throw std::runtime_error("setter failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(recorder.notices.size(), 1u);
    node->setName("third");
    EXPECT_EQ(recorder.notices.size(), 2u);
    node->removeObserver(&recorder, "name");
}

TEST(TTObjectObserving, ManualKeysAreAnnouncedOnlyByTheirSetter) {
    auto node = makeNode("n");
    Recorder recorder;
    node->addObserver(&recorder, "quiet", kNew);
    // quiet is marked manual in the key table, so the write by key leaves the announcing to
    // setQuiet's own scope.
    node->setValueForKey("loud", "quiet");
    node->setValueForKey("loud", "quiet");  // unchanged: the setter stays silent
    ASSERT_EQ(recorder.notices.size(), 1u);
    EXPECT_EQ(recorder.notices[0].change.newValue, TTValue("loud"));
    node->removeObserver(&recorder, "quiet");
}

TEST(TTObjectObserving, SameObserverTwiceHearsTwiceAndContextsTellThemApart) {
    auto node = makeNode("n");
    Recorder recorder;
    // The same observer and key register twice; the registrations are not merged, and each is told
    // with its own context, in the order they were made.
    node->addObserver(&recorder, "count", kNew, &contextA);
    node->addObserver(&recorder, "count", kNew, &contextB);
    node->setCount(1);
    ASSERT_EQ(recorder.notices.size(), 2u);
    EXPECT_EQ(recorder.notices[0].context, &contextA);
    EXPECT_EQ(recorder.notices[1].context, &contextB);

    // Naming the context picks out one registration, so the one with contextB stays.
    node->removeObserver(&recorder, "count", &contextA);
    recorder.notices.clear();
    node->setCount(2);
    ASSERT_EQ(recorder.notices.size(), 1u);
    EXPECT_EQ(recorder.notices[0].context, &contextB);

    // Without a context the most recent registration goes; removing again is logged, not fatal.
    node->addObserver(&recorder, "count", kNew, &contextA);
    // The registrations now stand in the order contextB, contextA. The later one goes, which the
    // contextB notice below confirms.
    node->removeObserver(&recorder, "count");
    recorder.notices.clear();
    node->setCount(3);
    ASSERT_EQ(recorder.notices.size(), 1u);
    EXPECT_EQ(recorder.notices[0].context, &contextB);
    node->removeObserver(&recorder, "count");
    std::vector<std::string> logged;
    TTLogSetSink([&](TTLogLevel, const std::string& line) { logged.push_back(line); });
    node->removeObserver(&recorder, "count");
    // The sink holds a reference to logged, so it has to be taken out before that vector goes out
    // of scope.
    TTLogSetSink({});
    EXPECT_EQ(logged.size(), 1u);
    EXPECT_FALSE(node->hasObserversForKey("count"));
}

TEST(TTObjectObserving, RegistrationOrderAndChangesToRegistrationsWhileBeingTold) {
    auto node = makeNode("n");
    std::vector<std::string> told;
    Recorder first, second, third, late;
    first.react = [&](const Notice&) {
        told.push_back("first");
        node->removeObserver(&second, "count");  // removed before its turn: not told
        node->addObserver(&late, "count");       // added during delivery: told from the next change
        node->removeObserver(&first, "count");   // removing itself
    };
    second.react = [&](const Notice&) { told.push_back("second"); };
    third.react = [&](const Notice&) { told.push_back("third"); };
    late.react = [&](const Notice&) { told.push_back("late"); };
    node->addObserver(&first, "count");
    node->addObserver(&second, "count");
    node->addObserver(&third, "count");
    // An entry added during the delivery waits for the next change, while one removed before its
    // turn is skipped: late misses this change and second hears nothing at all.
    node->setCount(1);
    EXPECT_EQ(told, (std::vector<std::string>{"first", "third"}));
    told.clear();
    // first and second are gone by now, so the order is that of the remaining registrations, with
    // late at the end because it was added last.
    node->setCount(2);
    EXPECT_EQ(told, (std::vector<std::string>{"third", "late"}));
    node->removeObserver(&third, "count");
    node->removeObserver(&late, "count");
}

TEST(TTObjectObserving, DeadObserversAreSkippedNeverCalled) {
    auto node = makeNode("n");
    auto doomed = std::make_shared<Recorder>();
    auto killer = std::make_shared<Recorder>();
    int doomedCalls = 0;
    doomed->react = [&](const Notice&) { ++doomedCalls; };
    killer->react = [&](const Notice&) { doomed.reset(); };  // destroys the next observer mid-delivery
    // Registered before doomed, so that killer is told first and can destroy it before its turn
    // comes.
    node->addObserver(killer.get(), "count");
    node->addObserver(doomed.get(), "count");
    {
        // Lives in its own block so that it dies while still registered; calling it afterwards
        // would reach a destroyed object.
        Recorder shortLived;
        node->addObserver(&shortLived, "count");
    }  // destroyed without removing itself
    node->setCount(1);
    EXPECT_EQ(doomedCalls, 0);
    EXPECT_EQ(killer->notices.size(), 1u);

    // An observer may drop its own last owner while being told.
    auto self = std::make_shared<Recorder>();
    // self is captured by reference on purpose: a copy of the shared_ptr inside react would keep
    // the recorder alive and reset() would not drop its last owner.
    self->react = [&](const Notice&) { self.reset(); };
    node->addObserver(self.get(), "name");
    node->setName("bye");
    EXPECT_EQ(self, nullptr);
    // Only killer needs an explicit removal. The entries of the destroyed observers must have gone
    // by themselves, or the two checks that follow would still find them.
    node->removeObserver(killer.get(), "count");
    EXPECT_FALSE(node->hasObserversForKey("count"));
    EXPECT_FALSE(node->hasObserversForKey("name"));
}

TEST(TTObjectObserving, AnObjectDestroyedByItsObserverWhileTellingIsKeptUntilDone) {
    auto node = makeNode("n");
    Recorder dropper, after;
    // node is the only owner, so the reset comes while setCount is still running on the object.
    // Its scope has yet to finish and after has yet to be told, which both need the object alive.
    dropper.react = [&](const Notice&) { node.reset(); };
    node->addObserver(&dropper, "count");
    node->addObserver(&after, "count");
    node->setCount(5);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(after.notices.size(), 1u);  // still told: the object lived until the delivery ended
}

TEST(TTObjectObserving, ToManyChangesCarryKindIndexesAndElements) {
    auto node = makeNode("n");
    // Set before the observer is added, so this write is not among the notices counted below.
    node->setItems({"a", "b", "c"});
    Recorder recorder;
    node->addObserver(&recorder, "items", kNew | kOld | kPrior);

    node->insertItem("x", 1);   // a x b c
    node->replaceItem(2, "B");  // a x B c
    node->removeItem(0);        // x B c
    node->setItems({"z"});
    ASSERT_EQ(recorder.notices.size(), 8u);
    // The prior notice and the one at the end share their kind and indexes, so one row describes
    // the pair.
    struct Expected {
        TTKeyValueChangeKind kind;
        std::optional<TTIndexSet> indexes;
        TTValue oldValue, newValue;
    };
    // An insertion has no old elements and a removal no new ones, while a replacement has both.
    // For these kinds the values hold just the elements touched; a setting carries the whole
    // arrays and no indexes.
    const Expected expected[] = {
        {TTKeyValueChangeKind::Insertion, TTIndexSet(1), TTValue(), TTValue::Array{"x"}},
        {TTKeyValueChangeKind::Replacement, TTIndexSet(2), TTValue::Array{"b"}, TTValue::Array{"B"}},
        {TTKeyValueChangeKind::Removal, TTIndexSet(0), TTValue::Array{"a"}, TTValue()},
        {TTKeyValueChangeKind::Setting, std::nullopt, TTValue::Array{"x", "B", "c"}, TTValue::Array{"z"}},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Notices come in pairs, so change i has its prior notice at 2 * i and its end at 2 * i +
        // 1; the removal, i = 2, is found at 4 and 5.
        const TTKeyValueChange& prior = recorder.notices[2 * i].change;
        const TTKeyValueChange& change = recorder.notices[2 * i + 1].change;
        EXPECT_TRUE(prior.isPrior);
        EXPECT_EQ(prior.kind, expected[i].kind);
        EXPECT_EQ(prior.indexes, expected[i].indexes);
        EXPECT_EQ(change.kind, expected[i].kind);
        EXPECT_EQ(change.indexes, expected[i].indexes);
        EXPECT_EQ(change.oldValue, expected[i].oldValue);
        EXPECT_EQ(change.newValue, expected[i].newValue);
    }
    node->removeObserver(&recorder, "items");
}

TEST(TTObjectObserving, IndexedChangesByKeyPath) {
    auto root = makeNode("root");
    auto node = makeNode("n");
    root->setChild(node);
    node->setItems({"a", "b"});
    Recorder recorder;
    node->addObserver(&recorder, "items", kNew | kOld);

    // The path is walked up to its last key and the change is made on the node found there, so the
    // node's own observers hear it. Index 2 equals the size, so this appends.
    root->insertValueAtIndex("c", 2, "child.items");
    // Both steps have to run inside one open replacement change, or the observer would hear a
    // removal and an insertion instead.
    root->replaceValueAtIndex(0, "A", "child.items");  // no replacer: a removal and an insertion, told once
    root->removeValueAtIndex(1, "child.items");
    // Two elements remain. Index 2 is already too far for a removal but would still be right for
    // an insertion, so the insertion is tried at 3. Neither refused call adds a notice.
    EXPECT_THROW(root->removeValueAtIndex(2, "child.items"), TTRangeException);
    EXPECT_THROW(root->insertValueAtIndex("z", 3, "child.items"), TTRangeException);
    EXPECT_EQ(node->items(), (TTValue::Array{"A", "c"}));
    ASSERT_EQ(recorder.notices.size(), 3u);
    EXPECT_EQ(recorder.notices[0].change.kind, TTKeyValueChangeKind::Insertion);
    EXPECT_EQ(recorder.notices[0].change.indexes, TTIndexSet(2));
    EXPECT_EQ(recorder.notices[1].change.kind, TTKeyValueChangeKind::Replacement);
    EXPECT_EQ(recorder.notices[1].change.oldValue, (TTValue::Array{"a"}));
    EXPECT_EQ(recorder.notices[1].change.newValue, (TTValue::Array{"A"}));
    EXPECT_EQ(recorder.notices[2].change.kind, TTKeyValueChangeKind::Removal);
    EXPECT_EQ(recorder.notices[2].change.oldValue, (TTValue::Array{"b"}));
    node->removeObserver(&recorder, "items");
}

TEST(TTObjectObserving, DottedKeyPathsReattachWhenAnObjectInTheMiddleChanges) {
    auto root = makeNode("root");
    auto oldMiddle = makeNode("oldMiddle");
    oldMiddle->setChild(makeNode("oldLeaf"));
    root->setChild(oldMiddle);
    Recorder recorder;
    // One registration on root places links along the chain: on child of root, on child of
    // oldMiddle and on name of the leaf. A change at any of the three can alter what the path
    // reads.
    root->addObserver(&recorder, "child.child.name", kNew | kOld | kInitial, &contextA);
    ASSERT_EQ(recorder.notices.size(), 1u);
    EXPECT_EQ(recorder.notices[0].change.newValue, TTValue("oldLeaf"));

    oldMiddle->child()->setName("renamed");  // the last key changes
    ASSERT_EQ(recorder.notices.size(), 2u);
    EXPECT_EQ(recorder.notices[1].keyPath, "child.child.name");
    // The notice names the object and path that were registered, not the leaf whose name changed.
    EXPECT_EQ(recorder.notices[1].object, root.get());
    EXPECT_EQ(recorder.notices[1].context, &contextA);
    EXPECT_EQ(recorder.notices[1].change.oldValue, TTValue("oldLeaf"));
    EXPECT_EQ(recorder.notices[1].change.newValue, TTValue("renamed"));

    auto newMiddle = makeNode("newMiddle");
    newMiddle->setChild(makeNode("newLeaf"));
    root->setChild(newMiddle);  // the first key changes: the whole path is a setting
    ASSERT_EQ(recorder.notices.size(), 3u);
    // The old value belongs to the former chain, although the links have moved to newMiddle by the
    // time this notice arrives.
    EXPECT_EQ(recorder.notices[2].change.oldValue, TTValue("renamed"));
    EXPECT_EQ(recorder.notices[2].change.newValue, TTValue("newLeaf"));

    oldMiddle->child()->setName("ignored");  // detached from the old objects
    oldMiddle->setChild(nullptr);
    EXPECT_EQ(recorder.notices.size(), 3u);
    // The local variable keeps oldMiddle alive, so a link left on it would show up here.
    EXPECT_FALSE(oldMiddle->hasObserversForKey("child"));

    newMiddle->child()->setName("heard");  // attached to the new ones
    ASSERT_EQ(recorder.notices.size(), 4u);
    EXPECT_EQ(recorder.notices[3].change.newValue, TTValue("heard"));

    newMiddle->setChild(nullptr);  // a null in the middle: the path reads null
    ASSERT_EQ(recorder.notices.size(), 5u);
    EXPECT_TRUE(recorder.notices[4].change.newValue.isNull());
    auto revived = makeNode("revived");
    // The link on newMiddle's child key survived the null, which is how the path notices the new
    // object and attaches to its name.
    newMiddle->setChild(revived);
    ASSERT_EQ(recorder.notices.size(), 6u);
    EXPECT_EQ(recorder.notices[5].change.newValue, TTValue("revived"));

    root->removeObserver(&recorder, "child.child.name", &contextA);
    // Checks the current chain link by link, because removing the one registration on root has to
    // release each of them.
    EXPECT_FALSE(root->hasObserversForKey("child"));
    EXPECT_FALSE(newMiddle->hasObserversForKey("child"));
    EXPECT_FALSE(revived->hasObserversForKey("name"));
}

TEST(TTObjectObserving, KeyPathPriorNoticesAndAnObjectInTheMiddleThatDies) {
    auto root = makeNode("root");
    root->setChild(makeNode("a"));
    Recorder recorder;
    root->addObserver(&recorder, "child.name", kOld | kNew | kPrior);
    // Replacing child alters what child.name reads, so the path's observer gets a prior notice
    // with the old name and a second notice with the new one, though no name was written.
    root->setChild(makeNode("b"));
    ASSERT_EQ(recorder.notices.size(), 2u);
    EXPECT_TRUE(recorder.notices[0].change.isPrior);
    EXPECT_EQ(recorder.notices[0].change.oldValue, TTValue("a"));
    EXPECT_EQ(recorder.notices[1].change.newValue, TTValue("b"));

    // The root dies with the registration in place: the middle object is let go cleanly.
    auto middle = root->child();
    // middle still has an owner, so a link left on it would be visible, and setName below would
    // then follow it towards an object that no longer exists.
    root.reset();
    EXPECT_FALSE(middle->hasObserversForKey("name"));
    middle->setName("after the root");
    EXPECT_EQ(recorder.notices.size(), 2u);
}

TEST(TTObjectObserving, KeyPathChangeEndedOnAnObjectLetGoInTheMeantime) {
    // The object in the middle starts a change; before it ends, the root replaces that object.
    // Its end never reaches the path, which must still tell this change and every later one.
    auto root = makeNode("root");
    auto oldMiddle = makeNode("m");
    oldMiddle->setChild(makeNode("old"));
    root->setChild(oldMiddle);
    auto newMiddle = makeNode("n");
    newMiddle->setChild(makeNode("new"));
    Recorder recorder;
    root->addObserver(&recorder, "child.child.name", kOld | kNew);
    {
        // Opening this scope begins a change of the path. setChild then moves the links to
        // newMiddle, so the end of the scope on oldMiddle has no link to report through, and the
        // path has to close the change on its own.
        TTObject::ChangeScope change(oldMiddle.get(), "child");
        root->setChild(newMiddle);
    }
    ASSERT_EQ(recorder.notices.size(), 1u);
    EXPECT_EQ(recorder.notices[0].change.oldValue, TTValue("old"));
    EXPECT_EQ(recorder.notices[0].change.newValue, TTValue("new"));
    newMiddle->child()->setName("later");
    // Going back to oldMiddle attaches the links there again, so the path reads "old" once more.
    // Together with the rename above this makes the second and third notice.
    root->setChild(oldMiddle);
    ASSERT_EQ(recorder.notices.size(), 3u);
    EXPECT_EQ(recorder.notices[1].change.newValue, TTValue("later"));
    EXPECT_EQ(recorder.notices[2].change.newValue, TTValue("old"));
    root->removeObserver(&recorder, "child.child.name");

    // The same when the change begun is one of the last key: its prior notice still gets an end.
    Recorder priors;
    root->addObserver(&priors, "child.child.name", kPrior | kNew);
    {
        // Nobody assigns the name here; the scope just keeps a change open on the leaf while root
        // replaces the object above it.
        TTObject::ChangeScope change(oldMiddle->child().get(), "name");
        root->setChild(newMiddle);
    }
    // The scope sends the prior notice, and replacing the child folds into the change already
    // open, so one ending notice follows and not a second pair.
    ASSERT_EQ(priors.notices.size(), 2u);
    EXPECT_TRUE(priors.notices[0].change.isPrior);
    EXPECT_FALSE(priors.notices[1].change.isPrior);
    EXPECT_EQ(priors.notices[1].change.newValue, TTValue("later"));
    newMiddle->child()->setName("again");
    // The rename is a fresh change with a prior notice and an end of its own: 2 + 2 = 4. Had the
    // earlier change stayed open, this one would count as nested.
    EXPECT_EQ(priors.notices.size(), 4u);
    root->removeObserver(&priors, "child.child.name");
}

TEST(TTObjectObserving, ADependentKeyReleasedWhileItsChangeIsOpenLeavesNothingOpen) {
    auto node = makeNode("a");
    Recorder leaving, later;
    leaving.react = [&](const Notice&) { node->removeObserver(&leaving, "displayName"); };
    node->addObserver(&leaving, "displayName", kPrior);
    // The change of name opens one of displayName. Its prior notice makes the observer leave,
    // which releases the link on name before the end of the change can come through it.
    node->setName("b");  // the only observer leaves at the prior notice
    node->addObserver(&later, "displayName", kNew);
    // If displayName still counted as changing, this change would look nested and later would hear
    // nothing. The node has no child, hence the dash in "c/-".
    node->setName("c");
    ASSERT_EQ(later.notices.size(), 1u);
    EXPECT_EQ(later.notices[0].change.newValue, TTValue("c/-"));
    node->removeObserver(&later, "displayName");
}

TEST(TTObjectObserving, KeyPathsThroughObjectsThatAGetterMakesAfresh) {
    // Nothing but the answer holds such an object: observing and writing through it must not
    // touch it after it is gone.
    class Factory : public Node {
    public:
        std::shared_ptr<Node> fresh() const { return makeNode("fresh"); }
        const TTKeyTable& keyTable() const override {
            // Builds on Node's table, so the inherited keys go on working, and adds fresh without
            // a setter. Lookups reach this table because keyTable() is virtual.
            static const TTKeyTable table = TTKeyTable(&Node::keys()).property("fresh", &Factory::fresh);
            return table;
        }
    };
    auto factory = std::make_shared<Factory>();
    Recorder recorder;
    factory->addObserver(&recorder, "fresh.name", kNew | kInitial);
    ASSERT_EQ(recorder.notices.size(), 1u);
    EXPECT_EQ(recorder.notices[0].change.newValue, TTValue("fresh"));
    // The name goes to a node made for this walk alone, which has to be held until the write is
    // done. Reading the path again would make another node, so there is no result to compare.
    factory->setValueForKeyPath("ignored", "fresh.name");
    std::string error;
    TTValue count = 1;
    // 1 lies within the validator's 0 to 100, so it is accepted as it is, again on a node made
    // just for this call.
    EXPECT_TRUE(factory->validateValueForKeyPath(count, "fresh.count", &error));
    factory->removeObserver(&recorder, "fresh.name");
}

TEST(TTObjectObserving, DependentKeysFollowTheKeyPathsTheyDeriveFrom) {
    auto node = makeNode("top");
    Recorder recorder;
    node->addObserver(&recorder, "displayName", kOld | kNew);
    // Nobody asked for name directly; observing displayName placed this link, because the key
    // table lists name as one of its sources.
    EXPECT_TRUE(node->hasObserversForKey("name"));

    node->setName("parent");
    ASSERT_EQ(recorder.notices.size(), 1u);
    EXPECT_EQ(recorder.notices[0].keyPath, "displayName");
    EXPECT_EQ(recorder.notices[0].change.oldValue, TTValue("top/-"));
    EXPECT_EQ(recorder.notices[0].change.newValue, TTValue("parent/-"));

    auto child = makeNode("kid");
    node->setChild(child);  // through the key path child.name
    ASSERT_EQ(recorder.notices.size(), 2u);
    EXPECT_EQ(recorder.notices[1].change.newValue, TTValue("parent/kid"));
    // Nothing on node itself changes here. The link on the child's own name key is what carries
    // the rename to displayName.
    child->setName("grown");
    ASSERT_EQ(recorder.notices.size(), 3u);
    EXPECT_EQ(recorder.notices[2].change.oldValue, TTValue("parent/kid"));
    EXPECT_EQ(recorder.notices[2].change.newValue, TTValue("parent/grown"));

    // Two affecting keys changing inside one outer change are told once.
    {
        // This scope on name opens displayName's change too. The child's rename comes in through
        // child.name but falls inside that open change, so the state in between, "x/grown", is
        // never told.
        TTObject::ChangeScope outer(node.get(), "name");
        node->setName("x");
        child->setName("y");
    }
    ASSERT_EQ(recorder.notices.size(), 4u);
    EXPECT_EQ(recorder.notices[3].change.oldValue, TTValue("parent/grown"));
    EXPECT_EQ(recorder.notices[3].change.newValue, TTValue("x/y"));

    node->removeObserver(&recorder, "displayName");
    // The three checks cover the links that displayName held: name and child on the node, and name
    // on the child reached through child.name.
    EXPECT_FALSE(node->hasObserversForKey("name"));
    EXPECT_FALSE(node->hasObserversForKey("child"));
    EXPECT_FALSE(child->hasObserversForKey("name"));
}

TEST(TTObjectObserving, KeyPathLinksRegisterThroughTheVirtualAddObserver) {
    // A class that keeps its own bookkeeping of registrations (as settings with inherited
    // values do) sees the registrations that key paths and dependent keys make on it.
    class Counting : public Node {
    public:
        void addObserver(TTKeyValueObserver* observer, const std::string& keyPath, TTKeyValueObservingOptions options,
                         void* context) override {
            // operator[] creates a missing entry with 0, so the first registration of a key gives
            // 1.
            ++registered[keyPath];
            Node::addObserver(observer, keyPath, options, context);
        }
        // Mirrors addObserver, so a count returns to 0 only if removals pass through here as often
        // as registrations did. A removal that went straight to Node would leave it above 0.
        void removeObserver(TTKeyValueObserver* observer, const std::string& keyPath, void* context) override {
            --registered[keyPath];
            Node::removeObserver(observer, keyPath, context);
        }
        std::map<std::string, int> registered;
    };
    auto root = makeNode("root");
    auto counting = std::make_shared<Counting>();
    root->setChild(counting);
    Recorder recorder;
    root->addObserver(&recorder, "child.displayName");
    // The recorder was registered on root, so this count comes from the link that the path placed
    // on counting, and the next one from the link displayName placed in turn.
    EXPECT_EQ(counting->registered["displayName"], 1);
    EXPECT_EQ(counting->registered["name"], 1);  // the dependency of displayName
    root->removeObserver(&recorder, "child.displayName");
    EXPECT_EQ(counting->registered["displayName"], 0);
    EXPECT_EQ(counting->registered["name"], 0);

    // An observer destroyed with registrations in place removes them through the override.
    {
        // Registers directly under two contexts and also through a path from root, then dies
        // without removing any of them.
        Recorder forgetful;
        counting->addObserver(&forgetful, "count", kNew, &contextA);
        counting->addObserver(&forgetful, "count", kNew, &contextB);
        root->addObserver(&forgetful, "child.name");
        EXPECT_EQ(counting->registered["count"], 2);
        EXPECT_EQ(counting->registered["name"], 1);
    }
    // Zero is reached only if the registrations for both contexts were taken out, each through the
    // override.
    EXPECT_EQ(counting->registered["count"], 0);
    EXPECT_EQ(counting->registered["name"], 0);
    EXPECT_FALSE(root->hasObserversForKey("child"));
}

TEST(TTKeyValueObservation, TokenRemovesItselfAndMayEndInsideItsHandler) {
    auto node = makeNode("n");
    std::vector<TTValue> seen;
    {
        TTKeyValueObservation token(node.get(), "name", kNew, [&](TTObject*, const TTKeyValueChange& change) {
            seen.push_back(change.newValue);
        });
        node->setName("one");
    }
    // The token ended with its block, so this write is not seen and seen keeps just "one".
    node->setName("two");
    EXPECT_EQ(seen, (std::vector<TTValue>{"one"}));
    EXPECT_FALSE(node->hasObserversForKey("name"));

    // Declared empty first so that the handler can refer to it; the assignment is complete by the
    // time a change runs the handler, which then ends the registration in the middle of its own
    // call.
    TTKeyValueObservation once;
    once = TTKeyValueObservation(node.get(), "count", kNew, [&](TTObject*, const TTKeyValueChange&) { once.invalidate(); });
    node->setCount(1);
    EXPECT_FALSE(once.isValid());
    EXPECT_FALSE(node->hasObserversForKey("count"));

    // The observed object may go first.
    TTKeyValueObservation orphan(node.get(), "name", kNew, [](TTObject*, const TTKeyValueChange&) {});
    // Drops the only owner while orphan is still registered, so invalidate() has no object left to
    // remove itself from and must not reach for the old one.
    node.reset();
    orphan.invalidate();
}
