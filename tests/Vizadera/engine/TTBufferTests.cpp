/*
 * Exercises the growable element buffer through its free functions and then inspects the record's
 * count, capacity, unit count and bytes directly. Small helpers build buffers from text or
 * attribute runs, and the tests compare the result as text. Refusals come in three forms: a null
 * return, a range exception and a critical assertion. After most refusals the tests also check
 * that the buffer is as it was before. Tests that expect a critical assertion swap the shared log
 * sink and have to put it back before they end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "Vizadera/engine/TTBuffer.h"
#include "Vizadera/engine/TTVT100Attributes.h"
#include "host/foundation/TTCriticalAssertion.h"
#include "host/foundation/TTLog.h"

namespace {

// Adding even a small count to this value wraps around, which the overflow tests rely on.
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// One-byte elements make count equal to the text length, and the 40-byte unit gives a starting
// capacity of 40.
TTBufferPtr bytesBuffer(const std::string& text) {
    TTBufferPtr buffer(TTBufferCreateWithUnitSize(1, 40));
    // Appending zero objects returns null, so empty text must not reach memcpy.
    if (!text.empty())
        std::memcpy(TTBufferAppendObjects(buffer.get(), text.size()), text.data(), text.size());
    return buffer;
}

// The length comes from count because the stored bytes carry no terminator.
std::string textOf(const TTBuffer* buffer) {
    return std::string(reinterpret_cast<const char*>(buffer->bytes), buffer->count);
}

// Builds one attribute run per pair: the number of bytes it covers and whether they stand for a
// tab.
TTBufferPtr runsBuffer(std::initializer_list<std::pair<uint64_t, bool>> runs) {
    TTBufferPtr buffer(TTBufferCreateWithUnitSize(sizeof(TTAttributeRun), 128));
    for (auto [length, tab] : runs) {
        // The returned pointer is used up before the next append, since growth may move the
        // storage.
        auto* run = static_cast<TTAttributeRun*>(TTBufferAppendObjects(buffer.get(), 1));
        *run = TTAttributeRun{length, {}};
        run->attributes.tab = tab;
    }
    return buffer;
}

// Silences the log for a scope. The destructor also runs when a failed ASSERT returns early, so
// the sink does not leak into later tests.
struct QuietLog {
    QuietLog() {
        TTLogSetSink([](TTLogLevel, const std::string&) {});
    }
    ~QuietLog() { TTLogSetSink({}); }
};

}  // namespace

// A 128-byte unit holds four 32-byte elements. The fifth append therefore adds one unit, and a
// request for 100 elements ends at exactly 100, where doubling from 8 would end at 128.
TEST(TTBuffer, GrowsByWholeUnitsNotByDoubling) {
    TTBufferPtr buffer(TTBufferCreateWithUnitSize(32, 128));
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->capacity, 4u);
    EXPECT_EQ(buffer->unitCount, 1u);
    for (int i = 0; i < 4; ++i) ASSERT_NE(TTBufferAppendObjects(buffer.get(), 1), nullptr);
    EXPECT_EQ(buffer->unitCount, 1u);
    TTBufferAppendObjects(buffer.get(), 1);
    EXPECT_EQ(buffer->unitCount, 2u);
    EXPECT_EQ(buffer->capacity, 8u);
    TTBufferEnsureCapacity(buffer.get(), 100);  // 3200 bytes: 25 units
    EXPECT_EQ(buffer->unitCount, 25u);
    EXPECT_EQ(buffer->capacity, 100u);
    // Reserving capacity leaves count alone; only the five appends moved it.
    EXPECT_EQ(buffer->count, 5u);

    // A unit that holds no whole multiple of the element keeps the integer division.
    TTBufferPtr odd(TTBufferCreateWithUnitSize(24, 100));
    // 100 / 24 gives 4, and the remaining 4 bytes of the unit stay unused.
    EXPECT_EQ(odd->capacity, 4u);

    // Without an explicit unit size the buffer grows in multiples of 4096 bytes.
    TTBufferPtr page(TTBufferCreate(8));
    EXPECT_EQ(page->unitSize % 4096, 0u);
}

// A unit must hold at least one element, and the element size must not be zero because capacity is
// a division by it. Freeing null is allowed.
TEST(TTBuffer, CreationRefusesUnusableSizes) {
    EXPECT_EQ(TTBufferCreateWithUnitSize(32, 16), nullptr);
    EXPECT_EQ(TTBufferCreateWithUnitSize(0, 16), nullptr);
    TTBufferFree(nullptr);
}

TEST(TTBuffer, AppendAndInsertOfNothingOrTooMuchChangeNothing) {
    TTBufferPtr buffer = bytesBuffer("abc");
    EXPECT_EQ(TTBufferAppendObjects(buffer.get(), 0), nullptr);
    EXPECT_EQ(TTBufferInsertObjectsAtIndex(buffer.get(), 0, 1), nullptr);
    // 3 + (kMax - 1) wraps to 1, which would look like a count that already fits. The sum has to
    // be recognised as overflowing before it is compared with the capacity.
    EXPECT_EQ(TTBufferAppendObjects(buffer.get(), kMax - 1), nullptr);
    EXPECT_EQ(TTBufferInsertObjectsAtIndex(buffer.get(), kMax, 0), nullptr);
    EXPECT_EQ(textOf(buffer.get()), "abc");
    // With three elements, index 3 would still be valid as an append, but 4 lies past the end and
    // throws instead of returning null.
    EXPECT_THROW(TTBufferInsertObjectsAtIndex(buffer.get(), 1, 4), TTRangeException);
    EXPECT_EQ(textOf(buffer.get()), "abc");

    // The count comes before the index: two bytes open up at index 1, "bc" moves up, and the
    // caller fills the gap.
    auto* gap = static_cast<char*>(TTBufferInsertObjectsAtIndex(buffer.get(), 2, 1));
    gap[0] = 'X';
    gap[1] = 'Y';
    EXPECT_EQ(textOf(buffer.get()), "aXYbc");
    *static_cast<char*>(TTBufferInsertObjectsAtIndex(buffer.get(), 1, 5)) = 'Z';  // at count: an append
    EXPECT_EQ(textOf(buffer.get()), "aXYbcZ");
    EXPECT_EQ(*static_cast<char*>(TTBufferLastObject(buffer.get())), 'Z');
}

// A range may start at count if its length is zero, but it may not start beyond count, even when
// empty.
TEST(TTBuffer, RemoveChecksTheRangeWithoutOverflow) {
    TTBufferPtr empty = bytesBuffer("");
    TTBufferRemoveObjectsInRange(empty.get(), {0, 0});
    EXPECT_EQ(TTBufferLastObject(empty.get()), nullptr);
    // A plain try block is used because the reason text is checked too. It contains the buffer's
    // address, hence the pattern of hex digits.
    try {
        TTBufferRemoveObjectsInRange(empty.get(), {0, 1});
        FAIL() << "no exception";
    } catch (const TTRangeException& e) {
        EXPECT_TRUE(std::regex_match(
            e.reason(),
            std::regex(R"(TTBufferRemoveObjectsInRange\([0-9a-f]+, \{0, 1\}\): Range is out of bounds)")))
            << e.reason();
    }

    TTBufferPtr buffer = bytesBuffer("abcdef");
    // location + length wraps around to 0 here; it must still be refused.
    EXPECT_THROW(TTBufferRemoveObjectsInRange(buffer.get(), {2, kMax}), TTRangeException);
    // Location 7 is past the six elements, so the zero length does not save it.
    EXPECT_THROW(TTBufferRemoveObjectsInRange(buffer.get(), {7, 0}), TTRangeException);
    EXPECT_EQ(textOf(buffer.get()), "abcdef");
    TTBufferRemoveObjectsInRange(buffer.get(), {1, 2});
    EXPECT_EQ(textOf(buffer.get()), "adef");
    TTBufferRemoveObjectsInRange(buffer.get(), {4, 0});
    // Truncating to more than the current count neither grows the buffer nor throws.
    TTBufferTruncateToCount(buffer.get(), 10);
    EXPECT_EQ(textOf(buffer.get()), "adef");
    TTBufferTruncateToCount(buffer.get(), 1);
    EXPECT_EQ(textOf(buffer.get()), "a");
    EXPECT_EQ(buffer->capacity, 40u);  // storage is kept
}

TEST(TTBuffer, UnrepresentableSizesAreCriticalAndChangeNothing) {
    QuietLog quiet;
    TTBufferPtr buffer(TTBufferCreateWithUnitSize(32, 128));
    // kMax / 32 elements take 2^64 - 32 bytes, which still fits, but rounding up to the next
    // 128-byte unit gives 2^64.
    EXPECT_THROW(TTBufferEnsureCapacity(buffer.get(), kMax / 32), TTCriticalAssertion);
    // Here the multiplication itself overflows: 2^60 - 1 elements of 32 bytes need almost 2^65
    // bytes.
    EXPECT_THROW(TTBufferAppendObjects(buffer.get(), kMax / 16), TTCriticalAssertion);
    EXPECT_EQ(buffer->capacity, 4u);
    EXPECT_EQ(buffer->count, 0u);

    // The element count fits but rounding it up to whole units does not.
    TTBuffer record{1, 0, 0, static_cast<uint8_t*>(std::malloc(1)), 1, (uint64_t{1} << 63) + 1};
    // Two units of 2^63 + 1 bytes would be needed, and their total of 2^64 + 2 wraps to 2.
    EXPECT_THROW(TTBufferEnsureCapacity(&record, (uint64_t{1} << 63) + 2), TTCriticalAssertion);
    EXPECT_EQ(record.unitCount, 1u);
    // The record lives on the stack, so only its storage is released.
    std::free(record.bytes);
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's allocator ends the process instead of failing
TEST(TTBuffer, MemoryThatCannotBeHadIsAnAllocationFailure) {
    std::vector<std::string> log;
    // The sink refers to a local vector and must be removed before that vector is destroyed.
    TTLogSetSink([&log](TTLogLevel, const std::string& line) { log.push_back(line); });
    TTBufferPtr buffer(TTBufferCreateWithUnitSize(1, 40));
    try {
        // 2^62 bytes can be represented, so the request passes the overflow checks and fails only
        // in the allocator.
        TTBufferEnsureCapacity(buffer.get(), uint64_t{1} << 62);
        // Unlike FAIL, this does not return, so the sink is still reset below.
        ADD_FAILURE() << "no exception";
    } catch (const TTCriticalAssertion& e) {
        EXPECT_STREQ(e.what(), "Allocation Failure : could not allocate newBuffer");
    }
    TTLogSetSink({});
    EXPECT_EQ(buffer->capacity, 40u);
    EXPECT_EQ(buffer->unitCount, 1u);
    // Stops here if nothing was logged, because the next line reads the first entry.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("[TTBufferEnsureCapacity ("), std::string::npos) << log[0];
}
#endif

TEST(TTBuffer, AppendAndReplaceWithBuffers) {
    TTBufferPtr a = bytesBuffer("ab");
    TTBufferPtr b = bytesBuffer("cde");
    TTBufferAppendBuffer(a.get(), b.get());
    EXPECT_EQ(textOf(a.get()), "abcde");
    TTBufferReplaceWithBuffer(a.get(), b.get());
    EXPECT_EQ(textOf(a.get()), "cde");
    TTBufferPtr none = bytesBuffer("");
    // Replacing with an empty buffer empties the target.
    TTBufferReplaceWithBuffer(a.get(), none.get());
    EXPECT_EQ(a->count, 0u);

    QuietLog quiet;
    TTBufferPtr wide(TTBufferCreate(8));
    TTBufferAppendObjects(wide.get(), 3);
    // Elements of 8 bytes cannot join a buffer of 1-byte elements; the mismatch is critical and
    // adds nothing.
    EXPECT_THROW(TTBufferAppendBuffer(a.get(), wide.get()), TTCriticalAssertion);
    EXPECT_EQ(a->count, 0u);
}

TEST(TTBuffer, CollapsesTabRuns) {
    // The runs cover the line's eight bytes in order: two letters, five spaces standing for a tab,
    // one letter. The five spaces become a single tab character.
    TTBufferPtr runs = runsBuffer({{2, false}, {5, true}, {1, false}});
    // The old contents show that the copy replaces its target.
    TTBufferPtr copy = bytesBuffer("junk");
    TTBufferPtr line = bytesBuffer("ab     c");
    TTBufferCopyCollapsingTabRuns(copy.get(), line.get(), runs.get());
    EXPECT_EQ(textOf(copy.get()), "ab\tc");
    EXPECT_EQ(textOf(line.get()), "ab     c");
    TTBufferCollapseTabRuns(line.get(), runs.get());
    EXPECT_EQ(textOf(line.get()), "ab\tc");
    ASSERT_EQ(runs->count, 3u);
    // Collapsing changes only the text: the run still has length 5 although one byte now stands
    // for it.
    EXPECT_EQ(TTBufferElements<TTAttributeRun>(runs.get())[1].length, 5u);

    // Adjacent tabs stay two tabs; empty runs are skipped.
    TTBufferPtr tabs = bytesBuffer("    x");
    TTBufferPtr tabRuns = runsBuffer({{3, true}, {0, true}, {1, true}, {1, false}});
    TTBufferCollapseTabRuns(tabs.get(), tabRuns.get());
    EXPECT_EQ(textOf(tabs.get()), "\t\tx");
}

TEST(TTBuffer, ConvertsUTF8ToUTF16Leniently) {
    // The literal is split because "\xFFb" would be read as one longer hex escape.
    TTBufferPtr source = bytesBuffer(
        "a\xFF"
        "b");
    TTBufferPtr utf16(TTBufferCreate(2));
    TTBufferAppendObjects(utf16.get(), 7);  // replaced, not appended to
    TTBufferConvertUTF8ToUTF16(utf16.get(), source.get());
    ASSERT_EQ(utf16->count, 3u);
    EXPECT_EQ(std::u16string(TTBufferElements<char16_t>(utf16.get()), 3), u"a\uFFFDb");

    TTBufferPtr more = bytesBuffer("\xE4\xB8\x80\xF0\x9F\x98\x80");
    // The result is the new total, not the number added: three units were there, and the two
    // characters add one unit and a surrogate pair.
    EXPECT_EQ(TTBufferAppendUTF8AsUTF16(utf16.get(), more.get()), 6u);
    EXPECT_EQ(std::u16string(TTBufferElements<char16_t>(utf16.get()), 6), u"a\uFFFDb\u4E00\U0001F600");

    TTBufferPtr empty = bytesBuffer("");
    TTBufferConvertUTF8ToUTF16(utf16.get(), empty.get());
    EXPECT_EQ(utf16->count, 0u);
}

TEST(TTBuffer, NormalisesToNFC) {
    TTBufferPtr decomposed(TTBufferCreateNFCFromString(u"e\u0301 A\u030A"));  // already composed on output
    EXPECT_EQ(std::u16string(TTBufferElements<char16_t>(decomposed.get()), decomposed->count),
              u"\u00E9 \u00C5");

    // Starts as true so that the call has to write false.
    bool created = true;
    // Input that is already composed comes back as the same object. It stays a raw pointer because
    // a second owner would free it twice.
    TTBuffer* same = TTBufferCreateNFCIfNeeded(decomposed.get(), &created);
    EXPECT_FALSE(created);
    EXPECT_EQ(same, decomposed.get());

    std::u16string text = u"o\u0308";
    TTBufferPtr raw(TTBufferCreate(2));
    // The append counts two-byte elements while memcpy counts bytes, hence the factor of two.
    std::memcpy(TTBufferAppendObjects(raw.get(), text.size()), text.data(), text.size() * 2);
    // This time the result is a new buffer with an owner of its own, and the input keeps its
    // owner.
    TTBufferPtr normalised(TTBufferCreateNFCIfNeeded(raw.get(), &created));
    EXPECT_TRUE(created);
    EXPECT_NE(normalised.get(), raw.get());
    EXPECT_EQ(std::u16string(TTBufferElements<char16_t>(normalised.get()), normalised->count), u"\u00F6");

    // A null source of length zero yields an empty buffer, not null.
    TTBufferPtr empty(TTBufferCreateNFC(nullptr, 0));
    EXPECT_EQ(empty->count, 0u);
}
