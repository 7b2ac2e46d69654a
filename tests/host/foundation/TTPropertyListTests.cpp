/*
 * Drives TTPropertyList::read and write with whole values and with raw bytes, and checks both the
 * results and the exact error texts. One sample value is written, read back and compared, while
 * hand-made XML and binary input reaches shapes the writer does not produce. The helpers assemble
 * such binary files from byte strings and number objects by their place in the list, so a
 * reference is simply an index. The later tests pin the refusals: values with no stored form,
 * nesting or expansion beyond the limits, and damaged input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "host/foundation/TTObject.h"
#include "host/foundation/TTPropertyList.h"

namespace {

TTValue::Data bytesOf(const std::string& text) { return TTValue::Data(text.begin(), text.end()); }

// Writes the low 32 bits, highest byte first, and drops the rest: 0x01020304 becomes 01 02 03 04.
// The format's 8-byte fields are therefore made of four zero bytes followed by one such call.
void appendBigEndian32(TTValue::Data& out, uint64_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A binary property list of the given objects (object 0 on top), with 4-byte offsets and
// references, for shapes our writer never makes.
TTValue::Data binaryOf(const std::vector<TTValue::Data>& objects) {
    TTValue::Data out = bytesOf("bplist00");
    std::vector<uint64_t> offsets;
    for (const TTValue::Data& object : objects) {
        // The offset is taken before the object is appended, so it points at the object's marker
        // byte. Object 0 lies at 8, just past the header.
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    uint64_t table = out.size();
    for (uint64_t offset : offsets) appendBigEndian32(out, offset);
    // The 32-byte trailer starts here: six zero bytes, the offset size and the reference size,
    // then the upper half of the object count. Both sizes must stay 4 as long as appendBigEndian32
    // writes the table and the references.
    out.insert(out.end(), {0, 0, 0, 0, 0, 0, 4, 4, 0, 0, 0, 0});
    appendBigEndian32(out, objects.size());
    out.insert(out.end(), 12, 0);  // top object 0, then the table offset
    appendBigEndian32(out, table);
    return out;
}

// An array object holding the given references.
TTValue::Data arrayObject(std::initializer_list<uint64_t> references) {
    // The high nibble A marks an array and the low nibble holds its count, so two references give
    // 0xA2. This form ends at 14 references; 15 in that nibble means that a separate count
    // follows.
    TTValue::Data object{static_cast<uint8_t>(0xA0 | references.size())};
    for (uint64_t r : references) appendBigEndian32(object, r);
    return object;
}

// Each call builds a fresh, equal value, so a test can compare with a new sample(). The entries
// aim at edges: both ends of int64_t, integers around the one-byte width, dates on both sides of
// 2001, all byte values and empty containers.
TTValue sample() {
    TTValue::Data allBytes;
    for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<uint8_t>(i));
    return TTValue::Dictionary{
        // A key mapping's text: ESC and other controls that XML 1.0 cannot hold.
        {"0xf700-0x0", "\x1b[A"},
        {"controls", std::string("\x01\x07\x08\x1b\x7f", 5)},
        {"unicode", "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D \xF0\x9F\x98\x80"},
        {"empty", ""},
        {"integers", TTValue::Array{0, -1, 255, 256, INT64_MAX, INT64_MIN}},
        {"reals", TTValue::Array{1.0, -0.5, 1e300, 0.1}},
        {"one as three kinds", TTValue::Array{1, 1.0, true}},
        {"false", false},
        {"date", TTDate::fromSecondsSince2001(123456789)},
        {"before 2001", TTDate::fromSecondsSince2001(-100)},
        {"data", allBytes},
        {"nested", TTValue::Dictionary{{"list", TTValue::Array{TTValue::Array{}, TTValue::Dictionary{}}}}},
    };
}

}  // namespace

TEST(TTPropertyList, BinaryRoundTripKeepsControlsAndNumberKinds) {
    std::string error;
    auto bytes = TTPropertyList::write(sample(), TTPropertyListFormat::Binary, &error);
    ASSERT_TRUE(bytes) << error;
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 8), "bplist00");

    // Starts as the other format, so the check below passes only if read really sets it.
    TTPropertyListFormat format = TTPropertyListFormat::XML;
    auto back = TTPropertyList::read(*bytes, &error, &format);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(format, TTPropertyListFormat::Binary);
    EXPECT_EQ(*back, sample()) << back->description();
    EXPECT_EQ(back->at("0xf700-0x0").stringValue(), "\x1b[A");
    // The kinds are checked one by one, so the test does not rest on == telling 1, 1.0 and true
    // apart.
    const TTValue& kinds = back->at("one as three kinds");
    EXPECT_TRUE(kinds.at(size_t(0)).isInteger());
    EXPECT_TRUE(kinds.at(size_t(1)).isReal());
    EXPECT_TRUE(kinds.at(size_t(2)).isBoolean());
    // Guards against an equality that accepts everything, which would make the comparison above
    // worthless.
    EXPECT_NE(*back, TTValue(TTValue::Dictionary{}));
}

// The fraction is rounded to the nearest second, not cut off: -100.75 comes back as -101 and
// 86400.6 as 86401, where truncation would give -100 and 86400.
TEST(TTPropertyList, DatesKeepWholeSeconds) {
    for (double seconds : {-100.75, -0.25, 0.4, 86400.6}) {
        auto bytes = TTPropertyList::write(TTValue::Array{TTDate::fromSecondsSince2001(seconds)});
        ASSERT_TRUE(bytes);
        auto back = TTPropertyList::read(*bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->at(size_t(0)).dateValue().secondsSince2001(), std::round(seconds)) << seconds;
    }
}

TEST(TTPropertyList, ReadsXMLAndWritesItForExport) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict>\n"
        "  <key>name</key><string>Basic &amp; &lt;plain&gt;</string>\n"
        "  <key>rows</key><integer>-24</integer>\n"
        "  <key>alpha</key><real>0.75</real>\n"
        "  <key>blink</key><true/>\n"
        "  <key>when</key><date>2001-01-02T00:00:00Z</date>\n"
        "  <key>bytes</key><data>AAH/</data>\n"
        "  <key>list</key><array><string>a</string><integer>2</integer></array>\n"
        "</dict></plist>\n";
    // The less obvious values follow from the text: the date is one day after the start of 2001,
    // hence 86400 seconds, and the base64 AAH/ decodes to 00 01 FF.
    const TTValue expected = TTValue::Dictionary{
        {"name", "Basic & <plain>"},
        {"rows", -24},
        {"alpha", 0.75},
        {"blink", true},
        {"when", TTDate::fromSecondsSince2001(86400)},
        {"bytes", TTValue::Data{0x00, 0x01, 0xFF}},
        {"list", TTValue::Array{"a", 2}},
    };
    std::string error;
    TTPropertyListFormat format = TTPropertyListFormat::Binary;
    auto value = TTPropertyList::read(bytesOf(xml), &error, &format);
    ASSERT_TRUE(value) << error;
    EXPECT_EQ(format, TTPropertyListFormat::XML);
    EXPECT_EQ(*value, expected) << value->description();

    auto exported = TTPropertyList::write(expected, TTPropertyListFormat::XML, &error);
    ASSERT_TRUE(exported) << error;
    // The tags prove that XML was written; reading the bytes back would succeed for a binary file
    // too.
    EXPECT_NE(std::string(exported->begin(), exported->end()).find("<key>rows</key>"), std::string::npos);
    auto again = TTPropertyList::read(*exported, &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(*again, expected);
}

TEST(TTPropertyList, KeyedArchiveUIDsSurviveARoundTrip) {
    // Three neighbours of one special shape: a lone $uid with a small number, a $uid beside a
    // second key, and a lone $uid of 2^40, which does not fit in 32 bits. Whatever form each takes
    // in the bytes, it must come back as the same dictionary.
    const TTValue archive = TTValue::Dictionary{
        {"$top", TTValue::Dictionary{{"root", TTValue::Dictionary{{"$uid", 1}}}}},
        {"not a uid", TTValue::Dictionary{{"$uid", 1}, {"other", 2}}},
        {"too large for a uid", TTValue::Dictionary{{"$uid", int64_t(1) << 40}}},
    };
    auto bytes = TTPropertyList::write(archive);
    ASSERT_TRUE(bytes);
    auto back = TTPropertyList::read(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, archive);
}

TEST(TTPropertyList, WritingRefusesWhatAPropertyListCannotHold) {
    struct Case {
        const char* name;
        TTValue value;
        const char* error;
    };
    auto object = std::make_shared<TTObject>();
    // Strings holding NUL are built with an explicit length, because a plain literal would end at
    // the NUL and the case would test nothing.
    const Case cases[] = {
        {"null", TTValue(), "cannot write null cannot be stored in a property list"},
        {"null inside", TTValue::Array{1, TTValue()}, "cannot write null cannot be stored in a property list"},
        {"object", TTValue::Dictionary{{"o", object}},
         "cannot write an object reference cannot be stored in a property list"},
        {"NUL in a string", TTValue(std::string("a\0b", 3)), "cannot write a string with a NUL character"},
        {"not UTF-8", TTValue::Array{"caf\xE9"}, "cannot write a string that is not UTF-8"},
        {"NUL in a key", TTValue::Dictionary{{std::string("k\0", 2), 1}}, "cannot write a key with a NUL character"},
        {"far date", TTValue(TTDate::fromSecondsSince2001(1e10)),
         "cannot write a date outside the range a property list stores"},
        {"NaN date", TTValue(TTDate{NAN}), "cannot write a date outside the range a property list stores"},
    };
    for (const Case& c : cases) {
        for (TTPropertyListFormat format : {TTPropertyListFormat::Binary, TTPropertyListFormat::XML}) {
            // Fresh for each format, so a message left by the previous write cannot satisfy the
            // check. The text must be the same for binary and XML.
            std::string error;
            EXPECT_FALSE(TTPropertyList::write(c.value, format, &error)) << c.name;
            EXPECT_EQ(error, c.error) << c.name;
        }
    }

    // XML cannot hold the controls of a key mapping; binary can.
    const TTValue mapping = TTValue::Dictionary{{"0xf700-0x0", "\x1b[A"}};
    std::string error;
    EXPECT_FALSE(TTPropertyList::write(mapping, TTPropertyListFormat::XML, &error));
    EXPECT_EQ(error, "cannot write a string with a control character that XML cannot hold");
    // A carriage return is legal in XML, but parsers turn a raw one into a newline, so the key
    // would come back changed.
    EXPECT_FALSE(TTPropertyList::write(TTValue::Dictionary{{"\r", 1}}, TTPropertyListFormat::XML, &error));
    EXPECT_EQ(error, "cannot write a key with a control character that XML cannot hold");
    // Tab and newline are the controls that pass through XML text unchanged, so the refusal must
    // not cover them.
    EXPECT_TRUE(TTPropertyList::write(TTValue("tab\tand\nline"), TTPropertyListFormat::XML));
    EXPECT_TRUE(TTPropertyList::write(mapping, TTPropertyListFormat::Binary));
}

TEST(TTPropertyList, NestingBeyondTheLimitIsRefused) {
    // The innermost array counts as a level as well, so the loop ends with kMaximumDepth + 2
    // arrays inside one another.
    TTValue deep = TTValue::Array{};
    for (int i = 0; i < TTPropertyList::kMaximumDepth + 1; ++i) deep = TTValue::Array{deep};
    std::string error;
    EXPECT_FALSE(TTPropertyList::write(deep, TTPropertyListFormat::Binary, &error));
    EXPECT_EQ(error, "cannot write nested too deeply");

    // The library parses binary files recursively: a deep one would overflow its stack.
    std::vector<TTValue::Data> chain;
    // Object i holds only object i + 1, so objects 0 to 99999 form one chain that ends in the
    // empty array added below as object 100000.
    for (uint64_t i = 0; i < 100000; ++i) chain.push_back(arrayObject({i + 1}));
    chain.push_back(arrayObject({}));
    EXPECT_FALSE(TTPropertyList::read(binaryOf(chain), &error));
    EXPECT_EQ(error, "nested too deeply");

    // Shared objects expand into copies: 40 levels of pairs would be 2^40 elements.
    auto pairs = [](uint64_t levels) {
        std::vector<TTValue::Data> objects;
        // Both references name the same next object, so the file grows by one object per level
        // while the value doubles. With two levels, object 0 is [1, 1], object 1 is [2, 2] and
        // object 2 is true, which expands to four leaves.
        for (uint64_t i = 0; i < levels; ++i) objects.push_back(arrayObject({i + 1, i + 1}));
        objects.push_back({0x09});  // true
        return binaryOf(objects);
    };
    EXPECT_FALSE(TTPropertyList::read(pairs(40), &error));
    EXPECT_EQ(error, "too many elements");
    auto fine = TTPropertyList::read(pairs(10), &error);  // 2^10 leaves are fine
    ASSERT_TRUE(fine) << error;
    EXPECT_EQ(fine->count(), 2u);

    // An array that holds itself.
    EXPECT_FALSE(TTPropertyList::read(binaryOf({arrayObject({0})}), &error));

    // The XML reader recurses too.
    auto nestedXML = [](int depth, const std::string& open, const std::string& close) {
        std::string xml = "<plist version=\"1.0\">";
        for (int i = 0; i < depth; ++i) xml += open;
        for (int i = 0; i < depth; ++i) xml += close;
        return bytesOf(xml + "</plist>");
    };
    EXPECT_FALSE(TTPropertyList::read(nestedXML(3000000, "<array>", "</array>"), &error));
    EXPECT_EQ(error, "nested too deeply");
    // The space inside the tag must not hide the nesting from the depth check. These dictionaries
    // have no keys either, yet the depth is what must be reported.
    EXPECT_FALSE(TTPropertyList::read(nestedXML(100000, "<dict >", "</dict>"), &error));
    EXPECT_EQ(error, "nested too deeply");
    // Within the limit, and empty containers, which do not nest.
    auto within = TTPropertyList::read(nestedXML(TTPropertyList::kMaximumDepth, "<array><array/><dict/>", "</array>"), &error);
    EXPECT_TRUE(within) << error;
}

TEST(TTPropertyList, MalformedInputIsAnErrorNeverACrash) {
    // The XML writer refuses control characters, so the two entries that hold them are taken out
    // before the sample is written as XML.
    TTValue::Dictionary printable = sample().dictionaryValue();
    printable.erase("0xf700-0x0");
    printable.erase("controls");
    auto binary = TTPropertyList::write(sample());
    auto xml = TTPropertyList::write(printable, TTPropertyListFormat::XML);
    ASSERT_TRUE(binary && xml);

    // Every truncation of a valid file: binary ones all fail (the index is at the end); the XML
    // reader forgives a missing tail, so those only must not crash.
    for (size_t length = 0; length < binary->size(); ++length) {
        // Declared inside the loop, so a non-empty text must come from this very read.
        std::string error;
        EXPECT_FALSE(TTPropertyList::read(binary->data(), length, &error)) << "length " << length;
        EXPECT_FALSE(error.empty());
    }
    for (size_t length = 0; length < xml->size(); ++length) TTPropertyList::read(xml->data(), length);

    const std::string garbage[] = {
        "",
        "bplist00",
        "bplist00\xff\xff\xff\xff",
        "<plist><dict><key>a</key><string>x</dict></plist>",
        "<plist><dict><key>a&#0;b</key><string>x</string></dict></plist>",
        "<plist><array><integer>1</string></array></plist>",
        "<plist><dict><string>no key</string></dict></plist>",
        "not a property list at all",
        std::string("\0\0\0\0", 4),
    };
    // Data and size are passed separately, so the entry made of four NUL bytes arrives whole.
    for (const std::string& text : garbage) {
        std::string error;
        EXPECT_FALSE(TTPropertyList::read(text.data(), text.size(), &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }

    // A binary dictionary key damaged into holding NUL (the library would abort on it).
    for (const char* key : {"ab", "\xC3\xA9" "b"}) {  // stored as ASCII, then as UTF-16
        auto bytes = TTPropertyList::write(TTValue::Dictionary{{key, 1}});
        ASSERT_TRUE(bytes);
        bool ascii = key[0] == 'a';
        // Marker 0x52 is an ASCII string of two characters, 0x62 a UTF-16 string of two units,
        // high byte first. The search needs these exact bytes to find the key in the file.
        const std::vector<uint8_t> stored = ascii ? std::vector<uint8_t>{0x52, 'a', 'b'}
                                                  : std::vector<uint8_t>{0x62, 0x00, 0xE9, 0x00, 'b'};
        auto at = std::search(bytes->begin(), bytes->end(), stored.begin(), stored.end());
        // The write below clears the last stored byte, the low byte of b, so both 62 and 00 62
        // become a NUL character while the length stays the same.
        ASSERT_NE(at, bytes->end());
        *(at + static_cast<std::ptrdiff_t>(stored.size()) - 1) = 0;
        std::string error;
        EXPECT_FALSE(TTPropertyList::read(*bytes, &error));
        EXPECT_EQ(error, "a dictionary key with a NUL character");
    }

    // A string damaged into bytes that are not UTF-8 reads with U+FFFD and can be written again.
    {
        auto bytes = TTPropertyList::write(TTValue::Array{"ab"});
        ASSERT_TRUE(bytes);
        const std::vector<uint8_t> stored = {0x52, 'a', 'b'};
        // Replacing b with 0x93 leaves a UTF-8 continuation byte with no lead byte before it. That
        // byte alone becomes EF BF BD, and the a is kept.
        auto at = std::search(bytes->begin(), bytes->end(), stored.begin(), stored.end());
        ASSERT_NE(at, bytes->end());
        *(at + 2) = 0x93;
        auto value = TTPropertyList::read(*bytes);
        ASSERT_TRUE(value);
        EXPECT_EQ(*value, TTValue(TTValue::Array{"a\xEF\xBF\xBD"}));
        EXPECT_TRUE(TTPropertyList::write(*value));
    }

    // Random bytes after the binary header, and random damage to a valid binary file.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        TTValue::Data bytes = *binary;
        if (round % 2 == 0) {
            // Lengths run from 8 to 207, and the loop below starts at 8, so the valid header stays
            // and the reader gets past its format check.
            bytes.resize(8 + random() % 200);
            for (size_t i = 8; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(random());
        } else {
            // Any byte may be hit, header and trailer included, and the same one more than once.
            for (int hits = 0; hits < 4; ++hits) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        }
        // The result is ignored because some damage still leaves a readable file; the round only
        // has to return.
        TTPropertyList::read(bytes);
    }
}
