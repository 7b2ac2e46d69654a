/*
 * Checks a set of 64-bit indexes that is kept as sorted ranges with gaps between them. Most tests
 * pin edge cases with worked numbers, comparing the description, the ranges or the members read by
 * iteration; the last runs random edits on the set and on a std::set side by side. TTNotFound is
 * both the answer for "no such index" and the exclusive upper limit, so the largest index a set
 * can hold is TTNotFound - 1.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "host/foundation/TTIndexSet.h"

namespace {

TTIndexSet setOf(std::initializer_list<uint64_t> indexes) {
    TTIndexSet set;
    for (uint64_t i : indexes) set.addIndex(i);
    return set;
}

// Expands the ranges into single indexes, so it suits small sets only.
std::vector<uint64_t> members(const TTIndexSet& set) { return std::vector<uint64_t>(set.begin(), set.end()); }

}  // namespace

TEST(TTIndexSet, AddAndRemoveKeepRangesCoalesced) {
    // 5 and 7 start as two ranges; 6 touches both and joins them into {5, 3}, which covers 5 to 7.
    TTIndexSet set = setOf({5, 7, 6});
    EXPECT_EQ(set.ranges(), std::vector<TTRange>{TTMakeRange(5, 3)});
    set.addIndexesInRange(TTMakeRange(0, 2));
    set.addIndexesInRange(TTMakeRange(2, 1));  // touches {0, 2} and stays apart from 5-7
    EXPECT_EQ(set.description(), "(0-2, 5-7)");
    set.addIndexesInRange(TTMakeRange(1, 6));  // bridges both
    EXPECT_EQ(set.description(), "(0-7)");
    EXPECT_EQ(set.count(), 8u);

    // Taking 3 and 4 out of 0-7 splits it in two, taking 7 trims the second part, and 100 is no
    // member, so its removal changes nothing: 3 + 2 = 5 indexes remain.
    set.removeIndexesInRange(TTMakeRange(3, 2));
    set.removeIndex(7);
    set.removeIndex(100);
    EXPECT_EQ(set.description(), "(0-2, 5-6)");
    EXPECT_EQ(set.count(), 5u);
    EXPECT_EQ(set.firstIndex(), 0u);
    EXPECT_EQ(set.lastIndex(), 6u);

    set.removeIndexesInRange(TTMakeRange(1, TTNotFound));  // a length past the end removes to the end
    EXPECT_EQ(set.description(), "(0)");
    set.removeAllIndexes();
    EXPECT_TRUE(set.isEmpty());
    EXPECT_EQ(set.firstIndex(), TTNotFound);
    EXPECT_EQ(set.lastIndex(), TTNotFound);
    EXPECT_EQ(set.begin(), set.end());
}

TEST(TTIndexSet, LargestIndexAndOutOfRangeAdds) {
    TTIndexSet set;
    set.addIndex(TTNotFound - 1);
    EXPECT_EQ(set.lastIndex(), TTNotFound - 1);
    EXPECT_THROW(set.addIndex(TTNotFound), TTRangeException);
    // The first range would take in TTNotFound itself. In the second, 3 + UINT64_MAX wraps to 2,
    // so an end found by plain addition would look valid. The count of 1 afterwards shows that the
    // refused adds changed nothing.
    EXPECT_THROW(set.addIndexesInRange(TTMakeRange(TTNotFound - 1, 2)), TTRangeException);
    EXPECT_THROW(set.addIndexesInRange(TTMakeRange(3, UINT64_MAX)), TTRangeException);
    EXPECT_EQ(set.count(), 1u);
    // The fullest set possible. It absorbs the index already present, so the count is TTNotFound
    // and not one more.
    set.addIndexesInRange(TTMakeRange(0, TTNotFound));
    EXPECT_EQ(set.count(), TTNotFound);
}

// One shift and its result. A positive delta moves indexes at or above start up and leaves a gap;
// a negative one drops the -delta indexes just below start and moves the rest down into their
// place.
struct ShiftCase {
    const char* name;
    std::vector<TTRange> before;
    uint64_t start;
    int64_t delta;
    std::vector<TTRange> after;
};

TEST(TTIndexSet, ShiftIndexes) {
    const uint64_t top = TTNotFound - 1;
    // Traced for "down past zero", with 0-3 and 5, start 1 and delta -3: 0 lies in the vacated
    // span, 1 and 2 would go negative, 3 becomes 0 and 5 becomes 2. The INT64_MIN case needs a
    // step of 2^63, which has no positive int64_t form.
    const std::vector<ShiftCase> cases = {
        {"up from inside a range splits it", {{0, 10}}, 4, 3, {{0, 4}, {7, 6}}},
        {"up leaves lower indexes", {{2, 1}, {5, 2}, {9, 1}}, 5, 2, {{2, 1}, {7, 2}, {11, 1}}},
        {"down drops the vacated span and merges", {{2, 1}, {3, 1}, {5, 2}, {9, 1}}, 5, -2, {{2, 3}, {7, 1}}},
        {"down keeps an index just below the span", {{2, 1}, {5, 1}}, 5, -2, {{2, 2}}},
        {"down past zero drops what would go negative", {{0, 4}, {5, 1}}, 1, -3, {{0, 1}, {2, 1}}},
        {"down from inside a range", {{0, 10}}, 6, -2, {{0, 8}}},
        {"up past the largest index drops", {{top - 1, 2}}, 0, 1, {{top, 1}}},
        {"up by the largest step", {{1, 1}, {top, 1}}, 0, INT64_MAX, {{static_cast<uint64_t>(INT64_MAX) + 1, 1}}},
        {"down by the smallest step", {{0, 1}, {top, 1}}, top, INT64_MIN, {{0, 1}, {top - (uint64_t(1) << 63), 1}}},
        {"nothing at or above the start", {{0, 3}}, 3, 5, {{0, 3}}},
    };
    for (const ShiftCase& c : cases) {
        TTIndexSet set;
        for (TTRange r : c.before) set.addIndexesInRange(r);
        set.shiftIndexesStartingAtIndex(c.start, c.delta);
        // Built with the same add calls as the input, so touching ranges in a table row are merged
        // before the comparison.
        TTIndexSet expected;
        for (TTRange r : c.after) expected.addIndexesInRange(r);
        EXPECT_EQ(set, expected) << c.name << ": " << set.description();
        EXPECT_EQ(set.count(), expected.count()) << c.name;
    }
}

// A screen's continuation flags scrolled up inside a region: the flags of rows that stay in the
// region move with their rows and a flag below the region stays where it was.
TEST(TTIndexSet, ScrollRegionUpMovesFlagsWithTheirRows) {
    const uint64_t p = 2, length = 5, k = 2;  // rows 2..6 scroll up by 2
    TTIndexSet wrapped = setOf({3, 4, 8});
    // Rows 2 and 3 leave the region, so flag 3 has to go first; the last shift would otherwise
    // move it to row 1, above the region.
    wrapped.removeIndexesInRange(TTMakeRange(p, k));
    // The last shift moves everything from its start on, including rows below the region, so those
    // are pushed up by k beforehand: {4, 8} becomes {4, 10} and then {2, 8}.
    wrapped.shiftIndexesStartingAtIndex(p + length, static_cast<int64_t>(k));
    wrapped.shiftIndexesStartingAtIndex(p + 1, -static_cast<int64_t>(k));
    EXPECT_EQ(members(wrapped), (std::vector<uint64_t>{2, 8}));
}

TEST(TTIndexSet, QueriesAndSubsets) {
    TTIndexSet set;
    set.addIndexesInRange(TTMakeRange(2, 3));   // 2-4
    set.addIndexesInRange(TTMakeRange(10, 5));  // 10-14

    EXPECT_TRUE(set.containsIndex(4));
    EXPECT_FALSE(set.containsIndex(5));
    // Both ends of {4, 7} are members, but 5 to 9 are missing, so it is not contained. An empty
    // range counts as contained wherever it lies.
    EXPECT_TRUE(set.containsIndexes(TTMakeRange(10, 5)));
    EXPECT_FALSE(set.containsIndexes(TTMakeRange(4, 7)));
    EXPECT_TRUE(set.containsIndexes(TTMakeRange(99, 0)));
    EXPECT_FALSE(set.containsIndexes(TTMakeRange(12, UINT64_MAX)));
    EXPECT_TRUE(set.containsIndexes(setOf({2, 11, 14})));
    EXPECT_FALSE(set.containsIndexes(setOf({2, 9})));

    // {5, 6} reaches index 10, while {5, 5} stops at 9, inside the gap. An empty range intersects
    // nothing, even in the middle of a stored range.
    EXPECT_TRUE(set.intersectsIndexesInRange(TTMakeRange(5, 6)));
    EXPECT_FALSE(set.intersectsIndexesInRange(TTMakeRange(5, 5)));
    EXPECT_FALSE(set.intersectsIndexesInRange(TTMakeRange(3, 0)));
    // {3, 9} covers 3 to 11 and so finds 3, 4, 10 and 11. An oversized length simply counts to the
    // end: 3 + 5 = 8.
    EXPECT_EQ(set.countOfIndexesInRange(TTMakeRange(3, 9)), 4u);
    EXPECT_EQ(set.countOfIndexesInRange(TTMakeRange(0, UINT64_MAX)), 8u);

    EXPECT_EQ(set.indexGreaterThanIndex(4), 10u);
    EXPECT_EQ(set.indexGreaterThanIndex(14), TTNotFound);
    EXPECT_EQ(set.indexGreaterThanOrEqualToIndex(12), 12u);
    EXPECT_EQ(set.indexLessThanIndex(10), 4u);
    EXPECT_EQ(set.indexLessThanIndex(2), TTNotFound);
    EXPECT_EQ(set.indexLessThanOrEqualToIndex(100), 14u);
    EXPECT_EQ(set.indexGreaterThanIndex(TTNotFound), TTNotFound);

    // Not re-based: the indexes keep their values.
    EXPECT_EQ(set.subsetWithIndexesInRange(TTMakeRange(3, 9)).description(), "(3-4, 10-11)");
    EXPECT_TRUE(set.subsetWithIndexesInRange(TTMakeRange(5, 5)).isEmpty());
    EXPECT_EQ(set.subsetWithIndexesInRange(TTMakeRange(0, UINT64_MAX)), set);
    EXPECT_EQ(set.subsetWithIndexesInRange(TTMakeRange(3, 9)).count(), 4u);
}

TEST(TTIndexSet, SetOperationsWithItself) {
    TTIndexSet set = setOf({1, 2, 7});
    // Argument and target are the same object, so the ranges being read are also the ones being
    // edited.
    set.addIndexes(set);
    EXPECT_EQ(members(set), (std::vector<uint64_t>{1, 2, 7}));
    TTIndexSet other = setOf({2, 3});
    set.removeIndexes(other);
    EXPECT_EQ(members(set), (std::vector<uint64_t>{1, 7}));
    set.addIndexes(other);
    EXPECT_EQ(members(set), (std::vector<uint64_t>{1, 2, 3, 7}));
    set.removeIndexes(set);
    EXPECT_TRUE(set.isEmpty());
}

// Random edits against a plain set of a small universe: catches merge, split and count faults.
TEST(TTIndexSet, MatchesAPlainSetUnderRandomEdits) {
    // The fixed seed repeats the same edits on each run, though uniform_int_distribution may draw
    // other numbers with another standard library.
    std::mt19937_64 random(1234);
    auto pick = [&random](uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(random); };
    TTIndexSet set;
    std::set<uint64_t> model;
    for (int step = 0; step < 20000; ++step) {
        // Locations 0 to 63 and lengths 0 to 7 are small enough for edits to meet often, and
        // include the empty range.
        uint64_t location = pick(64);
        uint64_t length = pick(8);
        switch (pick(4)) {
            case 0:
                set.addIndexesInRange(TTMakeRange(location, length));
                for (uint64_t i = location; i < location + length; ++i) model.insert(i);
                break;
            case 1:
                set.removeIndexesInRange(TTMakeRange(location, length));
                for (uint64_t i = location; i < location + length; ++i) model.erase(i);
                break;
            case 2: {
                // Maps 0..12 to -6..6, so shifts go both ways and zero occurs too.
                int64_t delta = static_cast<int64_t>(pick(13)) - 6;
                set.shiftIndexesStartingAtIndex(location, delta);
                std::set<uint64_t> shifted;
                // With location 10 and delta -3, 6 stays, 7 to 9 are dropped and 10 becomes 7.
                for (uint64_t i : model) {
                    if (i < location) {
                        // Below the start: kept unless a downward move lands on it.
                        if (delta >= 0 || i + static_cast<uint64_t>(-delta) < location) shifted.insert(i);
                    } else if (delta >= 0 || i >= static_cast<uint64_t>(-delta)) {
                        // A negative delta works through unsigned wraparound, as 10 + (2^64 - 3)
                        // gives 7; the condition above keeps out indexes that would pass below
                        // zero.
                        shifted.insert(i + static_cast<uint64_t>(delta));
                    }
                }
                model = shifted;
                break;
            }
            default: {
                TTIndexSet subset = set.subsetWithIndexesInRange(TTMakeRange(location, length));
                uint64_t expected = 0;
                for (uint64_t i : model) expected += (i >= location && i < location + length);
                ASSERT_EQ(subset.count(), expected);
                ASSERT_EQ(set.countOfIndexesInRange(TTMakeRange(location, length)), expected);
                ASSERT_EQ(set.containsIndex(location), model.count(location) == 1);
                break;
            }
        }
        ASSERT_EQ(members(set), std::vector<uint64_t>(model.begin(), model.end())) << "step " << step;
        ASSERT_EQ(set.count(), model.size());
        for (size_t i = 1; i < set.ranges().size(); ++i) {
            // Strictly less, because an end equal to the next location, such as {2, 1} followed by
            // {3, 1}, means two touching ranges were left unmerged.
            ASSERT_LT(set.ranges()[i - 1].end(), set.ranges()[i].location) << "ranges not coalesced";
        }
    }
}
