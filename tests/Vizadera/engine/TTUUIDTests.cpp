/*
 * Checks the UUID object through its text, its bytes and its keyed coding: random creation,
 * parsing and printing, equality and order, and encoding to a dictionary and back. The tests share
 * no state; each makes its own values, and the small local class gives one of them a non-UUID
 * object that has a string value. Parsing takes either letter case while printing gives upper
 * case, and input that does not describe a UUID yields null.
 */
#include <gtest/gtest.h>

#include <set>

#include "Vizadera/engine/TTUUID.h"

namespace {

// Any object that answers "stringValue" by key.
class Named : public TTObject {
public:
    explicit Named(std::string text) : text_(std::move(text)) {}
    std::string stringValue() const { return text_; }
    // The table is built once, on the first call, on top of the base class's keys, so a lookup of
    // "stringValue" reaches text_ and other keys still go to the base.
    static const TTKeyTable& keys() {
        static const TTKeyTable table =
            TTKeyTable(&TTObject::keys()).property("stringValue", &Named::stringValue);
        return table;
    }
    const TTKeyTable& keyTable() const override { return keys(); }

private:
    std::string text_;
};

}  // namespace

TEST(TTUUID, RandomVersion4WithAnUpperCaseTextForm) {
    auto a = TTUUID::UUID();
    auto b = TTUUID::create();
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->isEqual(TTValue(b)));
    const std::string& text = a->string();
    ASSERT_EQ(text.size(), 36u);
    // Groups of 8, 4, 4, 4 and 12 digits put the dashes at 8, 13, 18 and 23 and give 36 characters
    // in all.
    for (size_t i : {8, 13, 18, 23}) EXPECT_EQ(text[i], '-');
    EXPECT_EQ(text[14], '4');
    // The top two bits of this digit are the variant, binary 10, which leaves 8, 9, A or B.
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(a->description(), text);
    EXPECT_EQ(a->stringValue(), text);
}

TEST(TTUUID, TextFormRoundTripsAndEqualityIsExact) {
    auto uuid = TTUUID::initWithString(std::string_view("0123abcd-4567-89ab-cdef-0123456789AB"));
    ASSERT_NE(uuid, nullptr);
    EXPECT_EQ(uuid->string(), "0123ABCD-4567-89AB-CDEF-0123456789AB");
    auto again = TTUUID::initWithString(uuid->string());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(uuid->isEqual(TTValue(again)));
    EXPECT_EQ(uuid->compare(TTValue(again)), 0);
    EXPECT_EQ(uuid->hash(), again->hash());
    EXPECT_TRUE(*uuid == *again);

    EXPECT_TRUE(uuid->isEqual(TTValue("0123ABCD-4567-89AB-CDEF-0123456789AB")));
    // Against a string the exact text counts: the lower-case form of the same UUID is not equal,
    // and since 'A' sorts before 'a' compare gives -1.
    EXPECT_FALSE(uuid->isEqual(TTValue("0123abcd-4567-89ab-cdef-0123456789ab")));
    EXPECT_EQ(uuid->compare(TTValue("0123abcd-4567-89ab-cdef-0123456789ab")), -1);
    EXPECT_TRUE(uuid->isEqual(TTValue(std::make_shared<Named>(uuid->string()))));
    EXPECT_FALSE(uuid->isEqual(TTValue(std::make_shared<TTObject>())));
    EXPECT_FALSE(uuid->isEqual(TTValue(42)));

    // No text, empty text, 35 characters, a G that is no hexadecimal digit, and an underscore in
    // place of a dash.
    for (std::optional<std::string_view> bad :
         {std::optional<std::string_view>(), std::optional<std::string_view>(""),
          std::optional<std::string_view>("0123ABCD-4567-89AB-CDEF-0123456789A"),
          std::optional<std::string_view>("0123ABCD-4567-89AB-CDEF-0123456789AG"),
          std::optional<std::string_view>("0123ABCD_4567-89AB-CDEF-0123456789AB")}) {
        EXPECT_EQ(TTUUID::initWithString(bad), nullptr) << (bad ? std::string(*bad) : "none");
    }
    EXPECT_EQ(TTUUID::initWithUUIDRef(nullptr), nullptr);
    TTUUIDBytes bytes{};
    EXPECT_EQ(TTUUID::initWithUUIDRef(&bytes)->string(), "00000000-0000-0000-0000-000000000000");
}

TEST(TTUUID, KeyedCodingCopiesAndOrder) {
    auto uuid = TTUUID::UUID();
    TTValue::Dictionary coder;
    uuid->encodeWithCoder(coder);
    ASSERT_TRUE(coder.at("Bytes").isData());
    EXPECT_EQ(coder.at("Bytes").dataValue().size(), 16u);
    EXPECT_EQ(coder.at("Bytes").dataValue()[0], uuid->UUIDRef()[0]);
    auto decoded = TTUUID::initWithCoder(coder);
    ASSERT_NE(decoded, nullptr);
    EXPECT_TRUE(decoded->isEqual(TTValue(uuid)));
    EXPECT_TRUE(uuid->copy()->isEqual(TTValue(uuid)));

    TTValue::Data fifteen(15, 0);
    EXPECT_EQ(TTUUID::initWithCoder({{"Bytes", TTValue(fifteen)}}), nullptr);
    EXPECT_EQ(TTUUID::initWithCoder({{"Bytes", TTValue("0123")}}), nullptr);
    EXPECT_EQ(TTUUID::initWithCoder({}), nullptr);

    TTUUIDBytes low{}, high{};
    high[0] = 1;
    EXPECT_TRUE(TTUUID(low) < TTUUID(high));
    // Neither copy of high is less than the other, so the set keeps one of them: three go in, two
    // stay.
    std::set<TTUUID> ordered{TTUUID(high), TTUUID(low), TTUUID(high)};
    EXPECT_EQ(ordered.size(), 2u);
}
