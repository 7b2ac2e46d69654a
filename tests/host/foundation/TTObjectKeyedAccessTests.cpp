#include <gtest/gtest.h>

#include <map>

#include "tests/host/foundation/KVOFixtures.h"

using namespace kvotest;

namespace {

// Answers any key from a dictionary, as a settings object does for keys it does not declare.
class Bag : public TTObject {
public:
    TTValue valueForUndefinedKey(const std::string& key) const override {
        auto found = values.find(key);
        return found == values.end() ? TTValue() : found->second;
    }
    void setValueForUndefinedKey(const TTValue& value, const std::string& key) override { values[key] = value; }
    std::map<std::string, TTValue> values;
};

}  // namespace

TEST(TTObjectKeyedAccess, TypedPropertiesReadAndWriteByKey) {
    auto node = makeNode("top");
    node->setValueForKey(42, "count");
    node->setValueForKey("renamed", "name");
    EXPECT_EQ(node->count(), 42);
    EXPECT_EQ(node->valueForKey("name"), TTValue("renamed"));
    EXPECT_EQ(node->valueForKey("count"), TTValue(42));

    auto child = makeNode("kid");
    node->setValueForKey(TTValue(child), "child");
    EXPECT_EQ(node->child(), child);
    // A back-pointer is a weak value: it does not keep its target alive.
    child->setValueForKey(TTValue::weakObject(node.get()), "parent");
    EXPECT_EQ(child->parent(), node.get());
    EXPECT_TRUE(child->valueForKey("parent").isWeakObject());
    EXPECT_EQ(child->valueForKeyPath("parent.name"), TTValue("renamed"));
}

TEST(TTObjectKeyedAccess, UndefinedKeysRaiseUnlessTheClassAnswersThem) {
    Node node;
    try {
        node.valueForKey("nonsense");
        FAIL() << "no exception";
    } catch (const TTUndefinedKeyException& e) {
        EXPECT_EQ(e.key(), "nonsense");
        EXPECT_NE(e.reason().find("\"nonsense\""), std::string::npos);
    }
    EXPECT_THROW(node.setValueForKey(1, "nonsense"), TTUndefinedKeyException);
    // A read-only key cannot be written.
    EXPECT_THROW(node.setValueForKey("x", "displayName"), TTUndefinedKeyException);

    // A subclass hook answers undeclared keys, and the keyed write is announced around it.
    Bag bag;
    Recorder recorder;
    bag.addObserver(&recorder, "Font", TTKeyValueObservingOptionOld | TTKeyValueObservingOptionNew);
    bag.setValueForKey("Menlo", "Font");
    ASSERT_EQ(recorder.notices.size(), 1u);
    EXPECT_TRUE(recorder.notices[0].change.oldValue.isNull());
    EXPECT_EQ(recorder.notices[0].change.newValue, TTValue("Menlo"));
    bag.removeObserver(&recorder, "Font");

    // Without to-many accessors an indexed change sets the whole array.
    bag.values["list"] = TTValue::Array{1, 2};
    bag.addObserver(&recorder, "list", TTKeyValueObservingOptionNew);
    bag.insertValueAtIndex(3, 2, "list");
    ASSERT_EQ(recorder.notices.size(), 2u);
    EXPECT_EQ(recorder.notices[1].change.kind, TTKeyValueChangeKind::Setting);
    EXPECT_EQ(recorder.notices[1].change.newValue, (TTValue::Array{1, 2, 3}));
    bag.removeObserver(&recorder, "list");
}

TEST(TTObjectKeyedAccess, KeyPathsWalkObjectsAndDictionaries) {
    auto root = makeNode("root");
    auto middle = makeNode("middle");
    auto leaf = makeNode("leaf");
    root->setChild(middle);
    middle->setChild(leaf);
    auto bag = std::make_shared<Bag>();
    bag->values["map"] = TTValue::Dictionary{{"inner", TTValue::Dictionary{{"x", 7}}}};
    leaf->setChild(nullptr);

    EXPECT_EQ(root->valueForKeyPath("child.child.name"), TTValue("leaf"));
    root->setValueForKeyPath("LEAF", "child.child.name");
    EXPECT_EQ(leaf->name(), "LEAF");
    EXPECT_EQ(bag->valueForKeyPath("map.inner.x"), TTValue(7));
    EXPECT_TRUE(bag->valueForKeyPath("map.missing.x").isNull());

    // A null in the middle reads as null and ignores writes.
    EXPECT_TRUE(root->valueForKeyPath("child.child.child.name").isNull());
    root->setValueForKeyPath("nobody", "child.child.child.name");
    // An undefined key anywhere on the path still raises.
    EXPECT_THROW(root->valueForKeyPath("child.bogus.name"), TTUndefinedKeyException);
}

TEST(TTObjectKeyedAccess, ValidationByKey) {
    auto root = makeNode("root");
    root->setChild(makeNode("kid"));
    std::string error;
    TTValue value = -1;
    EXPECT_FALSE(root->validateValueForKey(value, "count", &error));
    EXPECT_EQ(error, "negative");
    value = 500;
    EXPECT_TRUE(root->validateValueForKeyPath(value, "child.count"));
    EXPECT_EQ(value, TTValue(100));  // the validator may replace the value
    value = "anything";
    EXPECT_TRUE(root->validateValueForKey(value, "name"));  // no validator: accepted as is
    EXPECT_EQ(value, TTValue("anything"));
}
