/*
 * Checks the text that logging and critical assertions produce, and how a range is described and
 * fitted into a length. The tests that log collect lines through a sink that CapturedLog installs
 * for its own lifetime.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/foundation/TTCriticalAssertion.h"
#include "host/foundation/TTLog.h"
#include "host/foundation/TTRange.h"

namespace {

// The sink captures this, so an installed object must stay where it is. The destructor sets an
// empty sink; it does not restore an earlier one.
struct CapturedLog {
    std::vector<std::string> lines;
    CapturedLog() {
        TTLogSetSink([this](TTLogLevel, const std::string& line) { lines.push_back(line); });
    }
    ~CapturedLog() { TTLogSetSink({}); }
};

}  // namespace

TEST(TTLog, DataIsNeverAFormat) {
    CapturedLog log;
    const char* hostile = "%s%s%n";
    TTLog(TTLogLevel::Error, "value: %s", hostile);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "value: %s%s%n");
}

TEST(TTCriticalAssertion, LogsMessageAndLocationThenThrows) {
    CapturedLog log;
    try {
        TTCriticalAssert(1 + 1 == 3, "bad count %d", 7);
        FAIL() << "no exception";
    } catch (const TTCriticalAssertion& e) {
        EXPECT_STREQ(e.what(), "bad count 7");
        EXPECT_STREQ(e.name(), "Vizadera.app Failed Critical Assertion Exception");
    }
    ASSERT_EQ(log.lines.size(), 1u);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(log.lines[0].rfind("bad count 7\n[", 0), 0u);
    EXPECT_NE(log.lines[0].find("TTLogTests.cpp:"), std::string::npos);
}

TEST(TTCriticalAssertion, AllocationFailureMessage) {
    CapturedLog log;
    EXPECT_THROW(TTCriticalAllocationFailure("buffer bytes"), TTCriticalAssertion);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("Allocation Failure : could not allocate buffer bytes\n[", 0), 0u);
}

TEST(TTRange, DescriptionAndOverflowSafeFit) {
    EXPECT_EQ(TTMakeRange(3, 4).description(), "{3, 4}");
    EXPECT_TRUE(TTMakeRange(2, 3).fitsWithin(5));
    EXPECT_FALSE(TTMakeRange(2, 4).fitsWithin(5));
    // Empty, yet refused, because its location already lies past 5.
    EXPECT_FALSE(TTMakeRange(6, 0).fitsWithin(5));
    // location + length wraps around: still refused.
    EXPECT_FALSE(TTMakeRange(3, UINT64_MAX - 1).fitsWithin(5));
}
