/*
 * Feeds encoded bytes to the converter in chosen chunks and checks the UTF-8 that comes out, the
 * bytes held back and the ISO-2022-JP state. A chunk is first aligned or validated, which replaces
 * broken sequences and keeps an unfinished tail; the rest is decoded, and the tail goes in front
 * of the next chunk. Because of this carried state, the order of decode calls on one converter
 * matters. ICU, called directly, supplies samples and expected text. Later tests cover encoding
 * changes, resets and the link to a profile.
 */
#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vizadera/engine/TTEncodingConverter.h"
#include "Vizadera/engine/TTStringEncodings.h"
#include "Vizadera/profiles/TTFontCatalog.h"
#include "Vizadera/profiles/TTProfile.h"
#include "Vizadera/profiles/TTTemporaryProfile.h"
#include "host/foundation/TTLog.h"

namespace {

std::vector<uint8_t> bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string text(const std::vector<uint8_t>& data) { return std::string(data.begin(), data.end()); }

// The converter keeps its state between calls, so successive calls act like successive reads from
// one stream.
std::string decode(TTEncodingConverter& converter, std::string_view chunk) {
    std::vector<uint8_t> data = bytes(chunk);
    return text(converter.decodeData(data));
}

// Text through ICU's converter of that name, flushed, as UTF-8.
std::string icuDecode(const char* icuName, std::string_view encoded) {
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(icuName, &error);
    // Two UTF-16 units per input byte, plus some slack, leave ample room for the decoded text.
    std::u16string pivot(encoded.size() * 2 + 16, u'\0');
    const int32_t length = ucnv_toUChars(converter, pivot.data(), static_cast<int32_t>(pivot.size()),
                                         encoded.data(), static_cast<int32_t>(encoded.size()), &error);
    ucnv_close(converter);
    pivot.resize(length);
    // A UTF-16 unit needs at most three UTF-8 bytes; a surrogate pair takes four for its two
    // units.
    std::string out(pivot.size() * 3, '\0');
    int32_t outLength = 0;
    // ICU functions do nothing when they are handed a failed status, so it is cleared before the
    // second conversion.
    error = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &outLength, pivot.data(),
                static_cast<int32_t>(pivot.size()), &error);
    out.resize(outLength);
    return out;
}

// --- UTF-8 ---

struct ValidationCase {
    const char* name;
    std::string_view input;
    std::string_view withHolder;  // output when an unfinished tail is held back
    // What the validator leaves in the holder, to be completed by a later chunk.
    std::string_view held;
    // Output when a null holder is passed: nothing can be kept, so an unfinished tail becomes a
    // single '?'.
    std::string_view withoutHolder;
};

// A sequence cut short counts as one fault: E2 82 before 'Z' gives one '?'. If the second byte can
// never follow the first, each byte is a fault of its own: ED A0 80 gives three, since A0 after ED
// would encode a surrogate.
TEST(TTEncodingConverter, UTF8ValidatorReplacesEachBrokenSequenceOnce) {
    const ValidationCase cases[] = {
        {"valid text passes", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"C0 cannot start a character", "\xC0\x80", "??", "", "??"},
        {"cut sequence, then a start", "\xE2\x82Z", "?Z", "", "?Z"},
        {"encoded surrogate", "\xED\xA0\x80", "???", "", "???"},
        {"overlong three-byte form", "\xE0\x80\xAF", "???", "", "???"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "????", "", "????"},
        {"stray bytes", "a\xFFz\x80", "a?z?", "", "a?z?"},
        {"four-byte character cut after three", "x\xF0\x9F\x98", "x", "\xF0\x9F\x98", "x?"},
        {"replacement before a held tail", "\xFF\xC3", "?", "\xC3", "??"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new holder for each case, because the validator adds to what is already in it.
        std::vector<uint8_t> holder;
        EXPECT_EQ(text(TTEncodingConverter::validateUTF8Data(bytes(c.input), &holder)), c.withHolder);
        EXPECT_EQ(text(holder), c.held);
        EXPECT_EQ(text(TTEncodingConverter::validateUTF8Data(bytes(c.input), nullptr)), c.withoutHolder);
    }
}

TEST(TTEncodingConverter, UTF8HolderKeepsWhatItAlreadyHolds) {
    // The new tail goes in front of the byte already held: E2 82 before 80.
    std::vector<uint8_t> holder = bytes("\x80");
    EXPECT_EQ(text(TTEncodingConverter::validateUTF8Data(bytes("ab\xE2\x82"), &holder)), "ab");
    EXPECT_EQ(text(holder), "\xE2\x82\x80");
}

TEST(TTEncodingConverter, UTF8CharacterSplitAcrossChunksComesOutWhole) {
    TTEncodingConverter converter(TTStringEncodingUTF8);
    // C3 announces a two-byte character, so it is held back and only the three letters come out.
    EXPECT_EQ(decode(converter, "caf\xC3"), "caf");
    EXPECT_EQ(text(converter.inputBuffer()), "\xC3");
    EXPECT_EQ(decode(converter, "\xA9!"), "\xC3\xA9!");
    EXPECT_TRUE(converter.inputBuffer().empty());
}

// --- EUC-JP and Shift JIS ---

struct TableCase {
    const char* name;
    uint64_t encoding;
    std::string_view input;
    // Output of the alignment step, still in the source encoding and not yet UTF-8.
    std::string_view aligned;
    // Unfinished bytes left in the input buffer.
    std::string_view held;
};

// The replacement is written in the source encoding, 81 AC for Shift JIS and A2 AE for EUC-JP, so
// that the later decoding step can read it. Only the broken lead is replaced and the byte after it
// is examined afresh: in 8E E0 A1 the E0 cannot follow 8E, but it starts the valid pair E0 A1.
TEST(TTEncodingConverter, TableValidatorsReplaceWithTheGetaMark) {
    const TableCase cases[] = {
        {"Shift JIS pair", TTStringEncodingShiftJIS, "\x82\xA0", "\x82\xA0", ""},
        {"Shift JIS lead held", TTStringEncodingShiftJIS, "a\x82", "a", "\x82"},
        {"Shift JIS lead before a space", TTStringEncodingShiftJIS, "\x82 ", "\x81\xAC ", ""},
        {"Shift JIS half-width katakana", TTStringEncodingShiftJIS, "\xB1\xDF", "\xB1\xDF", ""},
        {"Shift JIS invalid single bytes", TTStringEncodingShiftJIS, "\x80\xA0\xFD",
         "\x81\xAC\x81\xAC\x81\xAC", ""},
        {"core Shift JIS number", TTStringEncodingCoreShiftJIS, "\x82 \x88", "\x81\xAC ", "\x88"},
        {"EUC-JP pair", TTStringEncodingEUCJP, "\xA4\xA2", "\xA4\xA2", ""},
        {"EUC-JP katakana and JIS X 0212", TTStringEncodingEUCJP, "\x8E\xB1\x8F\xB0\xA1",
         "\x8E\xB1\x8F\xB0\xA1", ""},
        {"EUC-JP three-byte cut after two", TTStringEncodingEUCJP, "a\x8F\xB0", "a", "\x8F\xB0"},
        {"EUC-JP broken pair", TTStringEncodingEUCJP, "\xA4Z", "\xA2\xAEZ", ""},
        {"EUC-JP broken katakana, new start", TTStringEncodingEUCJP, "\x8E\xE0\xA1", "\xA2\xAE\xE0\xA1", ""},
        {"EUC-JP invalid single bytes", TTStringEncodingEUCJP, "\x80\xFF", "\xA2\xAE\xA2\xAE", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh converter for each case keeps a held byte from running into the next input.
        TTEncodingConverter converter(c.encoding);
        EXPECT_EQ(text(converter.alignData(bytes(c.input), c.encoding)), c.aligned);
        EXPECT_EQ(text(converter.inputBuffer()), c.held);
    }
}

// Goes through the whole path, alignment and decoding, so the replacement pair must come out as
// U+3013 in UTF-8. The valid pair after the fault shows that decoding is back in step.
TEST(TTEncodingConverter, GetaReplacementShowsAsTheGetaMark) {
    TTEncodingConverter shiftJIS(TTStringEncodingShiftJIS);
    EXPECT_EQ(decode(shiftJIS, "\x82 \x82\xA0"), "\xE3\x80\x93 \xE3\x81\x82");  // geta, space, HIRAGANA A
    TTEncodingConverter eucJP(TTStringEncodingEUCJP);
    EXPECT_EQ(decode(eucJP, "\xA4Z\xA4\xA2"), "\xE3\x80\x93Z\xE3\x81\x82");
}

// --- ISO-2022-JP ---

TEST(TTEncodingConverter, ISO2022JPHoldsAnUnfinishedEscapeAndPrefixesTheDesignation) {
    TTEncodingConverter converter(TTStringEncodingISO2022JP);
    // Aligned output opens with the designation in force when the chunk began, here ESC ( B, so
    // the text can be decoded without knowing the previous chunk. The trailing ESC $ may still
    // become a designation and is held.
    EXPECT_EQ(text(converter.alignData(bytes("a\x1B$B\x30\x21\x1B$"), TTStringEncodingISO2022JP)),
              "\x1B(Ba\x1B$B\x30\x21");
    EXPECT_EQ(text(converter.inputBuffer()), "\x1B$");
    EXPECT_EQ(converter.iso2022jpCSState(), 4);
    // The chunk opens with ESC $ B because state 4 was carried over; then the held ESC $ is joined
    // to the new bytes.
    EXPECT_EQ(text(converter.alignData(bytes("(J\\"), TTStringEncodingISO2022JP)), "\x1B$B\x1B$(J\\");
    EXPECT_EQ(converter.iso2022jpCSState(), 4);  // "ESC $ (" designates none of the five sets
}

TEST(TTEncodingConverter, ISO2022JPHoldsOnlyWhatCanStillComplete) {
    struct Case {
        const char* name;
        std::string_view input;
        std::string_view aligned;
        std::string_view held;
        // The character set in force after the chunk. In these cases 0 is ASCII, 2 is katakana, 3
        // follows ESC $ @ and 4 follows ESC $ B.
        int32_t state;
    };
    // A lone 30 in a double-byte set is held because a second byte may follow. Once a line feed
    // comes after it, the pair can no longer complete, so both bytes pass through and nothing is
    // held.
    const Case cases[] = {
        {"lead byte awaiting its second", "\x1B$B\x30\x21\x30", "\x1B(B\x1B$B\x30\x21", "\x30", 4},
        {"lead byte followed by a control", "\x1B$@\x30\n", "\x1B(B\x1B$@\x30\n", "", 3},
        {"line feed after SO", "\x0E\x31\r\n", "\x1B(B\x0E\x31\r\n", "", 2},
        {"high bytes in the single-byte set", "a\xB1\xB2", "\x1B(Ba\xB1\xB2", "", 0},
        {"katakana designation", "\x1B(I\x31", "\x1B(B\x1B(I\x31", "", 2},
        {"lone ESC", "ab\x1B", "\x1B(Bab", "\x1B", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTEncodingConverter converter(TTStringEncodingISO2022JP);
        EXPECT_EQ(text(converter.alignData(bytes(c.input), TTStringEncodingISO2022JP)), c.aligned);
        EXPECT_EQ(text(converter.inputBuffer()), c.held);
        EXPECT_EQ(converter.iso2022jpCSState(), c.state);
    }
}

TEST(TTEncodingConverter, ISO2022JPShiftSurvivesAChunkBoundary) {
    // SO 31 is HALFWIDTH KATAKANA A; SI returns to ASCII even in the next chunk.
    TTEncodingConverter converter(TTStringEncodingISO2022JP);
    // The shift to katakana made here is not undone at the end of the chunk.
    EXPECT_EQ(decode(converter, "\x0E\x31"), "\xEF\xBD\xB1");
    EXPECT_EQ(decode(converter, "\x0FZ"), "Z");
    // The designation produces no text and 30 waits for its second byte, so the output is empty.
    // The next chunk supplies 21 and the character appears.
    EXPECT_EQ(decode(converter, "\x1B$B\x30"), "");
    EXPECT_EQ(decode(converter, "\x21\x1B(B."), "\xE4\xBA\x9C.");
}

// --- every encoding, every split ---

// A sample of every script; each encoding keeps the characters it can carry both ways.
constexpr std::u32string_view kCandidates =
    U"Hello, world! 0123456789 ~\\|{}[]@#$%^&*()\t\r\n\x1B[1m\x1B[0m"
    U"\u00E9\u00FC\u00DF\u00C6\u00F8\u00A5\u00A3\u00A9\u00B0"
    U"\u0153\u0160\u017E\u0142\u0119\u0103\u0111\u011F\u015F\u0131\u0101\u016B"
    U"\u03A9\u03BB\u03AC\u0416\u044F\u0451\u0454\u05D0\u05E9\u0639\u0645\u0E01\u0E2A"
    U"\u65E5\u672C\u8A9E\u3072\u3089\u304C\u306A\u30AB\u30BF\u30AB\u30CA\uFF76\uFF80\u3013"
    U"\u4E2D\u6587\u7E41\u9AD4\u9F98\uD55C\uAD6D\uC5B4\u20AC\u201C\u201D\u2500\u2502"
    U"\U0001F600\U0002000B";

// Splits characters above U+FFFF into surrogates. 0xD7C0 is 0xD800 less the 0x40 that 0x10000 >>
// 10 contributes: U+1F600 gives 0xD7C0 + 0x7D = 0xD83D, then 0xDC00 + 0x200 = 0xDE00.
std::u16string toUTF16(std::u32string_view text) {
    std::u16string out;
    for (char32_t c : text) {
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD7C0 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string toUTF8(const std::u16string& text) {
    // Three bytes per unit is the upper bound, and the string is cut to the real length
    // afterwards.
    std::string out(text.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                static_cast<int32_t>(text.size()), &error);
    out.resize(length);
    return out;
}

// `text` encoded by a fresh converter, or nothing when a character has no exact mapping.
std::optional<std::string> icuEncode(const char* icuName, const std::u16string& text) {
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(icuName, &error);
    // By default ICU writes a substitute for a character it cannot map; stopping turns that into
    // an error the caller can see.
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    // One-way approximate mappings are turned off, since their result would decode to a different
    // character.
    ucnv_setFallback(converter, false);
    // Generous room per unit, because stateful encodings add escape sequences around the
    // characters.
    std::string out(text.size() * 8 + 16, '\0');
    const int32_t length = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                           text.data(), static_cast<int32_t>(text.size()), &error);
    ucnv_close(converter);
    if (U_FAILURE(error)) return std::nullopt;
    out.resize(length);
    return out;
}

// The characters of the sample that survive a round trip, and their encoding.
std::pair<std::u16string, std::string> sampleFor(const char* icuName) {
    std::u16string kept;
    for (char32_t c : kCandidates) {
        // Characters are tried one at a time, since a single unmappable one would fail the whole
        // string.
        const std::u16string one = toUTF16(std::u32string_view(&c, 1));
        const auto encoded = icuEncode(icuName, one);
        // Being encodable is not enough: the bytes must also decode to the same character, or the
        // expected text would be wrong.
        if (encoded && icuDecode(icuName, *encoded) == toUTF8(one)) kept += one;
    }
    // The kept characters are encoded again as one string, so a stateful encoding switches sets
    // inside it. A failure gives an empty string, which the test using it rejects.
    return {kept, icuEncode(icuName, kept).value_or("")};
}

// Runs one converter over the pieces between the cuts. Cuts must ascend and stay within the text,
// because cut - start is unsigned. With no cuts the whole text goes through in one call.
std::string decodeInChunks(uint64_t encoding, std::string_view encoded, const std::vector<size_t>& cuts) {
    TTEncodingConverter converter(encoding);
    std::string out;
    size_t start = 0;
    for (size_t cut : cuts) {
        out += decode(converter, encoded.substr(start, cut - start));
        start = cut;
    }
    return out + decode(converter, encoded.substr(start));
}

TEST(TTEncodingConverter, EveryEncodingDecodesTheSameInEverySplit) {
    for (const auto& entry : TTAvailableStringEncodings()) {
        SCOPED_TRACE(entry.icuName);
        const auto [kept, encoded] = sampleFor(entry.icuName);
        const std::string expected = toUTF8(kept);
        ASSERT_FALSE(encoded.empty());
        // Compares UTF-8 bytes with UTF-16 units. The two are equal for plain ASCII, and any other
        // character takes more bytes than units, so a larger size proves the sample reaches past
        // ASCII.
        if (std::string_view(entry.icuName) != "US-ASCII") {
            EXPECT_GT(expected.size(), kept.size()) << "sample holds no character beyond ASCII";
        }

        EXPECT_EQ(decodeInChunks(entry.stringEncoding, encoded, {}), expected);
        // Cuts run from 1 to size - 1, so both pieces hold at least one byte and the cut falls
        // once inside each multi-byte sequence.
        for (size_t cut = 1; cut < encoded.size(); ++cut) {
            // Stops at the first bad cut instead of reporting the same fault for the many that
            // follow.
            ASSERT_EQ(decodeInChunks(entry.stringEncoding, encoded, {cut}), expected) << "cut at " << cut;
        }
        std::vector<size_t> everyByte;
        for (size_t cut = 1; cut < encoded.size(); ++cut) everyByte.push_back(cut);
        // One byte per call is the hardest split: a multi-byte character or escape has to be
        // gathered over several calls.
        EXPECT_EQ(decodeInChunks(entry.stringEncoding, encoded, everyByte), expected);
    }
}

// --- faults in the conversion ---

TEST(TTEncodingConverter, UndecodableBytesBecomeReplacementCharactersAndNothingIsLost) {
    struct Case {
        uint64_t encoding;
        std::string_view input;
        std::string_view output;
    };
    // The replacement here is U+FFFD, not '?' or the geta mark. The bytes after the fault still
    // decode: B0 A1 gives U+AC00 even though FF came shortly before.
    const Case cases[] = {
        {0x80000940, "a\xFFz\xB0\xA1", "a\xEF\xBF\xBDz\xEA\xB0\x80"},  // EUC-KR
        {0x80000203, "\xA5x", "\xEF\xBF\xBDx"},                        // unassigned in ISO Latin 3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        TTEncodingConverter converter(c.encoding);
        EXPECT_EQ(decode(converter, c.input), c.output);
    }
}

TEST(TTEncodingConverter, EncodingWithoutAConverterPassesValidatedUTF8AndLogsOnce) {
    int warnings = 0;
    // Counts warnings only, and keeps the previous sink so that it can be put back.
    TTLogSink previous = TTLogSetSink([&](TTLogLevel level, const std::string&) {
        if (level == TTLogLevel::Warning) ++warnings;
    });
    TTEncodingConverter converter(0x8FFFFFF0);
    // Without a converter the input is treated as UTF-8: FF becomes '?' and C3 is held for the
    // next call.
    EXPECT_EQ(decode(converter, "a\xFF\xC3"), "a?");
    EXPECT_EQ(decode(converter, "\xA9"), "\xC3\xA9");
    // Two chunks were decoded, but the missing converter is reported just once.
    EXPECT_EQ(warnings, 1);
    // The sink refers to the local counter, so it must go before the test returns.
    TTLogSetSink(previous);
}

// --- state across encoding changes and resets ---

TEST(TTEncodingConverter, HeldBackBytesSurviveAnEncodingChangeAndResets) {
    // A UTF-8 tail comes first in the next chunk, now decoded as EUC-JP.
    TTEncodingConverter converter(TTStringEncodingUTF8);
    // C3 starts a UTF-8 character and stays in the input buffer.
    EXPECT_EQ(decode(converter, "ok\xC3"), "ok");
    converter.setStringEncoding(TTStringEncodingEUCJP);
    // A soft reset keeps the held bytes; only the hard reset tested further down drops them.
    converter.softReset();
    EXPECT_EQ(text(converter.inputBuffer()), "\xC3");
    // C3 now pairs with A4 under EUC-JP, and Z follows as itself. ICU decodes the joined bytes for
    // comparison.
    EXPECT_EQ(decode(converter, "\xA4Z"), icuDecode("EUC-JP", "\xC3\xA4Z"));

    // Bytes that ICU holds for an encoding without a validator move the same way.
    TTEncodingConverter chinese(0x80000631);  // GBK
    // D6 is a lead byte with nothing after it yet, so only the letter comes out.
    EXPECT_EQ(decode(chinese, "a\xD6"), "a");
    chinese.setStringEncoding(0x80000632);               // GB 18030
    EXPECT_EQ(decode(chinese, "\xD0"), "\xE4\xB8\xAD");  // U+4E2D

    // The ISO-2022-JP state stays through another encoding.
    TTEncodingConverter japanese(TTStringEncodingISO2022JP);
    // Selects the double-byte set and prints nothing; only the state changes.
    EXPECT_EQ(decode(japanese, "\x1B$B"), "");
    japanese.setStringEncoding(TTStringEncodingUTF8);
    EXPECT_EQ(decode(japanese, "x"), "x");
    japanese.setStringEncoding(TTStringEncodingISO2022JP);
    // If the designation had been lost, 30 21 would come out as the ASCII text "0!".
    EXPECT_EQ(decode(japanese, "\x30\x21"), "\xE4\xBA\x9C");  // U+4E9C in JIS X 0208
}

// Profiles need fonts; these tests need none of the machine's.
class NoFontCatalog final : public TTFontCatalog {
public:
    // No name is ever found, so nothing depends on the installed fonts.
    std::optional<TTFontFace> faceNamed(const std::string&) const override { return std::nullopt; }
    TTFontFace systemFixedPitchFace() const override { return {"Mono", "Mono", true}; }
    bool antialiasesFace(const TTFontFace&, double) const override { return true; }
};

TEST(TTEncodingConverter, FollowsTheProfilesEncodingInheritedChangesIncluded) {
    auto previousCatalog = TTFontCatalog::setShared(std::make_shared<NoFontCatalog>());
    auto shared = TTProfile::create();
    auto tab = TTTemporaryProfile::create();
    // The tab profile has no encoding of its own yet and takes its parent's value.
    tab->setParentProfile(shared);
    TTEncodingConverter converter(tab);
    EXPECT_EQ(converter.stringEncoding(), TTStringEncodingUTF8);  // the built-in default

    // Leaves two of three bytes pending, so the encoding change below happens in the middle of a
    // character.
    EXPECT_EQ(decode(converter, "\xE3\x81"), "");
    // The change is made on the parent, yet it reaches the converter through the tab profile
    // without any call on the converter.
    shared->setValueForKey(TTValue::unsignedInteger(TTStringEncodingShiftJIS), "CharacterEncoding");
    EXPECT_EQ(converter.stringEncoding(), TTStringEncodingShiftJIS);
    EXPECT_EQ(text(converter.inputBuffer()), "\xE3\x81");  // the tail stays for the next chunk

    // A value set on the tab itself takes precedence over the inherited Shift JIS.
    tab->setValueForKey(TTValue::unsignedInteger(TTStringEncodingEUCJP), "CharacterEncoding");
    EXPECT_EQ(converter.stringEncoding(), TTStringEncodingEUCJP);

    // Another profile: the old one is no longer followed.
    auto other = TTProfile::create();
    // Switching profiles takes over the new profile's encoding at once, here the default.
    converter.setProfile(other);
    EXPECT_EQ(converter.stringEncoding(), TTStringEncodingUTF8);
    // A converter still listening to the old profile would switch to ISO-2022-JP here.
    tab->setValueForKey(TTValue::unsignedInteger(TTStringEncodingISO2022JP), "CharacterEncoding");
    EXPECT_EQ(converter.stringEncoding(), TTStringEncodingUTF8);
    // With a null profile the converter keeps the encoding it had and ignores later changes to the
    // profile it left.
    converter.setProfile(nullptr);
    other->setValueForKey(TTValue::unsignedInteger(TTStringEncodingISO2022JP), "CharacterEncoding");
    EXPECT_EQ(converter.stringEncoding(), TTStringEncodingUTF8);
    TTFontCatalog::setShared(previousCatalog);
}

TEST(TTEncodingConverter, HardResetForgetsTheStreamState) {
    TTEncodingConverter converter(TTStringEncodingISO2022JP);
    // The last 30 is held as the first half of a pair, so there are both bytes and a character set
    // to forget.
    EXPECT_EQ(decode(converter, "\x1B$B\x30\x21\x30"), "\xE4\xBA\x9C");
    converter.hardReset();
    EXPECT_TRUE(converter.inputBuffer().empty());
    EXPECT_EQ(converter.iso2022jpCSState(), 0);
    // If the double-byte set were still selected, 'A' would be taken as the first half of a pair
    // and nothing would come out.
    EXPECT_EQ(decode(converter, "A"), "A");
}

// The lookup takes core encoding numbers, so the Shift JIS string encoding is converted before the
// call. An encoding without a codeset name yields an empty string, which callers have to check
// for.
TEST(TTEncodingConverter, LocaleCodesets) {
    EXPECT_EQ(TTEncodingConverter::localeCompliantStringFromEncoding(TTCoreEncodingUTF8), "UTF-8");
    EXPECT_EQ(TTEncodingConverter::localeCompliantStringFromEncoding(0x0A06), "Big5HKSCS");
    EXPECT_EQ(TTEncodingConverter::localeCompliantStringFromEncoding(
                  TTStringEncodingToCoreEncoding(TTStringEncodingShiftJIS)),
              "SJIS");
    EXPECT_EQ(TTEncodingConverter::localeCompliantStringFromEncoding(0x0203), "");
}

}  // namespace
