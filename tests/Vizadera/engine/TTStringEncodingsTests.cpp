/*
 * Checks that the table of string encodings agrees with itself and with ICU. The first test walks
 * the table and converts its numbers in both directions, the second covers numbers that have no
 * encoding, and the last looks up a fixed list of core numbers.
 */
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <set>

#include "Vizadera/engine/TTStringEncodings.h"

namespace {

TEST(TTStringEncodings, EveryEntryOpensInICUAndItsNumbersAgree) {
    std::set<uint64_t> numbers;
    for (const auto& entry : TTAvailableStringEncodings()) {
        SCOPED_TRACE(entry.name);
        // ICU functions return at once if the code passed in already holds a failure, so it has to
        // start as success for each entry.
        UErrorCode error = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(entry.icuName, &error);
        EXPECT_TRUE(U_SUCCESS(error)) << entry.icuName << ": " << u_errorName(error);
        if (converter) ucnv_close(converter);

        EXPECT_TRUE(numbers.insert(entry.stringEncoding).second) << "listed twice";
        EXPECT_EQ(TTStringEncodingToCoreEncoding(entry.stringEncoding), entry.coreEncoding);
        EXPECT_EQ(TTCoreEncodingToStringEncoding(entry.coreEncoding), entry.stringEncoding);
        // Compares addresses, so the lookup has to return the table's own element. The loop
        // variable must stay a reference, as a copy would have another address.
        EXPECT_EQ(TTStringEncodingEntryFor(entry.stringEncoding), &entry);
    }
}

TEST(TTStringEncodings, NumbersWithoutAnEncoding) {
    EXPECT_EQ(TTStringEncodingToCoreEncoding(0), TTCoreEncodingInvalid);
    // One more than the largest 32-bit value; it must be rejected and not cut down to its low
    // bits.
    EXPECT_EQ(TTStringEncodingToCoreEncoding(0x100000000), TTCoreEncodingInvalid);
    EXPECT_EQ(TTCoreEncodingToStringEncoding(TTCoreEncodingInvalid), 0u);
    EXPECT_EQ(TTStringEncodingEntryFor(0x80000B01), nullptr);
}

// The encodings offered by default, and those with a codeset for LANG, can all be converted.
TEST(TTStringEncodings, OfferedEncodingsAreConvertible) {
    const uint32_t offered[] = {
        0x08000100,
        0x0000,
        0x0600,
        0x0201,
        0x020F,
        0x0500,
        0x0202,
        0x0820,
        0x0A01,
        0x0001,
        0x0920,
        0x0A06,
        0x0930,
        0x0940,
        0x0A02,
        0x0205,
        0x0502,
        0x041B,
        // with a codeset
        0x0420,
        0x0002,
        0x0423,
        0x0A03,
        0x0003,
        0x0019,
        0x0204,
        0x0207,
        0x0209,
        0x020D,
        0x0421,
        0x0631,
        0x0422,
        0x0632,
        0x0A08,
    };
    for (uint32_t core : offered) {
        SCOPED_TRACE(core);
        // Goes through both steps, core number to string encoding and then to the table entry, so
        // a gap in either one shows up here.
        EXPECT_NE(TTStringEncodingEntryFor(TTCoreEncodingToStringEncoding(core)), nullptr);
    }
    // The two Shift JIS string encodings lead to different core encodings, and the one with the
    // plain name leads to the DOS variant. Swapping them would change which core encoding is used.
    EXPECT_EQ(TTStringEncodingToCoreEncoding(TTStringEncodingShiftJIS), TTCoreEncodingDOSJapanese);
    EXPECT_EQ(TTStringEncodingToCoreEncoding(TTStringEncodingCoreShiftJIS), TTCoreEncodingShiftJIS);
    EXPECT_EQ(TTCoreEncodingToStringEncoding(0x0201), 7u);
}

}  // namespace
