/*
 * Checks how TTValue keeps its kinds apart, converts, compares, shares and prints them. The tests
 * build values from literals, collections and objects and compare them with each other, so gtest's
 * equality checks run TTValue's own comparison. Colour supplies objects whose equality depends on
 * their contents, which tells comparison through isEqual from comparison by address. Compile-time
 * checks fix which pointer types may become a value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/foundation/TTObject.h"
#include "host/foundation/TTValue.h"

namespace {

struct Colour : TTObject {
    explicit Colour(int rgb) : rgb(rgb) {}
    // The cast gives null for an object of another type, which then compares unequal.
    bool isEqual(const TTObject& other) const override {
        auto* colour = dynamic_cast<const Colour*>(&other);
        return colour && colour->rgb == rgb;
    }
    int rgb;
};

}  // namespace

TEST(TTValue, NumberKindsStayApart) {
    TTValue integer = 1, real = 1.0, boolean = true;
    EXPECT_NE(integer, real);
    EXPECT_NE(integer, boolean);
    EXPECT_NE(real, boolean);
    EXPECT_EQ(integer.kind(), TTValue::Kind::Integer);
    EXPECT_EQ(real.kind(), TTValue::Kind::Real);
    EXPECT_EQ(boolean.kind(), TTValue::Kind::Boolean);
    // Readers convert between number kinds; other kinds read as zero.
    EXPECT_EQ(real.integerValue(), 1);
    EXPECT_TRUE(integer.boolValue());
    EXPECT_EQ(TTValue("7").integerValue(), 0);
    // 1e300 is far beyond int64_t, where a plain cast is undefined, so the reader clamps it.
    EXPECT_EQ(TTValue(1e300).integerValue(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(TTValue(std::nan("")).integerValue(), 0);
    // IEEE comparison makes NaN differ from itself; TTValue counts the two as equal.
    EXPECT_EQ(TTValue(std::nan("")), TTValue(std::nan("")));
    // UINT64_MAX does not fit int64_t and becomes a real, while 5 fits and stays an integer.
    EXPECT_EQ(TTValue::unsignedInteger(UINT64_MAX).kind(), TTValue::Kind::Real);
    EXPECT_EQ(TTValue::unsignedInteger(5), TTValue(5));
}

// A raw pointer must not quietly become the boolean true.
static_assert(!std::is_constructible_v<TTValue, TTObject*>);
static_assert(!std::is_constructible_v<TTValue, const int*>);
static_assert(std::is_constructible_v<TTValue, char*>);

TEST(TTValue, DeepEqualityOfCollections) {
    TTValue::Dictionary inner{{"a", 1}, {"b", TTValue::Array{"x", 2.5, false}}};
    TTValue one = TTValue::Dictionary{{"inner", inner}, {"data", TTValue::data("\x1b[", 2)}};
    TTValue two = TTValue::Dictionary{{"inner", inner}, {"data", TTValue::data("\x1b[", 2)}};
    EXPECT_EQ(one, two);
    // Only three sees this change: one and two took their copies of inner earlier.
    inner["b"] = TTValue::Array{"x", 2.5, 0};  // integer 0, not boolean false
    TTValue three = TTValue::Dictionary{{"inner", inner}, {"data", TTValue::data("\x1b[", 2)}};
    EXPECT_NE(one, three);
    EXPECT_NE(TTValue(""), TTValue());
    EXPECT_NE(TTValue(TTValue::Array{}), TTValue(TTValue::Dictionary{}));
    // A bare 0 is also a null pointer constant, so size_t{0} makes the index meaning plain.
    EXPECT_EQ(one.at("inner").at("b").at(size_t{0}).stringValue(), "x");
    EXPECT_TRUE(one.at("missing").isNull());
    EXPECT_TRUE(one.at("inner").at(size_t{9}).isNull());
}

TEST(TTValue, CopiesShareThePayload) {
    TTValue::Array big(1000, TTValue("row"));
    TTValue a = big;
    TTValue b = a;
    EXPECT_EQ(&a.arrayValue(), &b.arrayValue());
    EXPECT_EQ(b.count(), 1000u);
}

TEST(TTValue, ObjectsCompareWithIsEqualAndWeakOnesDie) {
    auto red = std::make_shared<Colour>(0xff0000);
    EXPECT_EQ(TTValue(red), TTValue(std::make_shared<Colour>(0xff0000)));
    EXPECT_NE(TTValue(red), TTValue(std::make_shared<Colour>(0x00ff00)));
    EXPECT_EQ(TTValue(red).objectValueAs<Colour>(), red.get());

    TTValue weak;
    {
        auto blue = std::make_shared<Colour>(0x0000ff);
        weak = TTValue::weakObject(blue.get());
        EXPECT_TRUE(weak.isWeakObject());
        EXPECT_EQ(weak.sharedObjectValue(), blue);
    }
    // blue was the only owner, so the Colour died with the block.
    EXPECT_TRUE(weak.isNull());
    EXPECT_EQ(weak.objectValue(), nullptr);
    EXPECT_EQ(weak, TTValue());

    // A weak reference works for objects no shared_ptr owns.
    Colour onStack(1);
    TTValue unowned = TTValue::weakObject(&onStack);
    EXPECT_EQ(unowned.objectValue(), &onStack);
    EXPECT_EQ(unowned.sharedObjectValue(), nullptr);
}

TEST(TTValue, Description) {
    TTValue value = TTValue::Dictionary{{"k", TTValue::Array{1, "a\"b", true, TTValue()}}, {"d", TTValue::data("\x01\xff", 2)}};
    // "d" prints before "k" although it was listed second.
    EXPECT_EQ(value.description(), "{\"d\" = <01ff>; \"k\" = (1, \"a\\\"b\", true, (null)); }");
}
