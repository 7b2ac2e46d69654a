/*
 * Implements a growable array of fixed-size elements held in one heap block that grows by whole
 * allocation units. Appends and inserts secure room first and compute the element address
 * afterwards, because growing may move the block; any pointer into a buffer is therefore stale
 * once that buffer grows. Removing and truncating lower only the count, so the memory stays for
 * reuse. On top of this sit the text passes: collapsing tab runs, converting UTF-8 to UTF-16 and
 * normalising to NFC, each of which reserves an upper bound or a measured size and then sets the
 * count to what was written.
 */
#include "Vizadera/engine/TTBuffer.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Vizadera/engine/TTVT100Attributes.h"
#include "host/foundation/TTCriticalAssertion.h"
#include "host/foundation/TTUnicode.h"

namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// Hexadecimal without a 0x prefix, used in the range exception messages; 32 characters leave ample
// room for the 16 digits of a 64-bit address.
std::string addressText(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIxPTR, reinterpret_cast<uintptr_t>(pointer));
    return text;
}

// Asked of the system once and kept; if sysconf answers -1 or 0, 4096 stands in, so a unit size is
// never zero.
uint64_t pageSize() {
    static const uint64_t size = [] {
        long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<uint64_t>(page) : uint64_t{4096};
    }();
    return size;
}

}  // namespace

// The unit is used as asked: the allocator's size class is not applied, so capacities are the
// same under every allocator (sanitizers included).
TTBuffer* TTBufferCreateWithUnitSize(uint64_t elementSize, uint64_t unitSize) {
    // Rejecting a zero element size keeps the division below defined, and a unit of at least one
    // element makes the initial capacity at least 1.
    if (elementSize == 0 || unitSize < elementSize) return nullptr;
    auto* buffer = static_cast<TTBuffer*>(std::malloc(sizeof(TTBuffer)));
    if (!buffer) return nullptr;
    auto* bytes = static_cast<uint8_t*>(std::malloc(unitSize));
    if (!bytes) {
        // The record is released too, so a failed creation leaves nothing behind.
        std::free(buffer);
        return nullptr;
    }
    *buffer = TTBuffer{elementSize, unitSize / elementSize, 0, bytes, 1, unitSize};
    return buffer;
}

TTBuffer* TTBufferCreate(uint64_t elementSize) { return TTBufferCreateWithUnitSize(elementSize, pageSize()); }

void TTBufferFree(TTBuffer* buffer) {
    if (!buffer) return;
    std::free(buffer->bytes);
    std::free(buffer);
}

void TTBufferEnsureCapacity(TTBuffer* buffer, uint64_t n) {
    if (buffer->capacity >= n) return;
    // Keeps the multiplication below from wrapping, which would yield a block far too small for n
    // elements.
    TTCriticalAssert(n < kMax / buffer->elementSize, "TTLOG_ASSERT_CRITICAL");
    uint64_t needed = n * buffer->elementSize;
    // Rounds up through the remainder, since adding unitSize - 1 before dividing could wrap. With
    // 16-byte elements and 4096-byte units, n = 257 needs 4112 bytes, so 2 units and a capacity of
    // 512.
    uint64_t units = needed / buffer->unitSize + (needed % buffer->unitSize != 0 ? 1 : 0);
    // The rounded-up allocation can overflow even when the element count does not.
    TTCriticalAssert(units <= kMax / buffer->unitSize, "TTLOG_ASSERT_CRITICAL");
    uint64_t total = units * buffer->unitSize;
    // The result goes into a local first: when realloc fails, the old block is still valid and the
    // buffer still owns it.
    auto* bytes = static_cast<uint8_t*>(std::realloc(buffer->bytes, total));
    if (!bytes) TTCriticalAllocationFailure("newBuffer");
    buffer->bytes = bytes;
    buffer->unitCount = units;
    // Taken from the total rather than per unit, as elements may straddle units: 24-byte elements
    // give 170 in one 4096-byte unit but 341 in two.
    buffer->capacity = total / buffer->elementSize;
}

void* TTBufferAppendObjectsGrowing(TTBuffer* buffer, uint64_t n) {
    // The subtraction form tests for overflow without itself overflowing.
    if (n == 0 || n > kMax - buffer->count) return nullptr;
    TTBufferEnsureCapacity(buffer, buffer->count + n);
    uint8_t* first = buffer->bytes + buffer->count * buffer->elementSize;
    buffer->count += n;
    return first;
}

// Opens a gap by shifting the tail up and answers its first slot, which the caller must fill since
// it still holds old bytes. With count 5, inserting 2 at index 3 moves elements 3 and 4 to 5 and
// 6. An index equal to count appends. Zero elements answer null before the index is checked, so no
// exception is raised then.
void* TTBufferInsertObjectsAtIndex(TTBuffer* buffer, uint64_t n, uint64_t index) {
    if (n == 0) return nullptr;
    if (index > buffer->count) {
        throw TTRangeException("TTBufferInsertObjectsAtIndex(" + addressText(buffer) + ", " +
                               std::to_string(index) + "): Index is out of bounds");
    }
    if (n > kMax - buffer->count) return nullptr;
    TTBufferEnsureCapacity(buffer, buffer->count + n);
    uint8_t* gap = buffer->bytes + index * buffer->elementSize;
    // The count is still the old one here, which makes this the length of the tail; the regions
    // overlap when the tail is longer than the gap, hence memmove.
    std::memmove(gap + n * buffer->elementSize, gap, (buffer->count - index) * buffer->elementSize);
    buffer->count += n;
    return gap;
}

void TTBufferRemoveObjectsInRange(TTBuffer* buffer, TTRange range) {
    if (!range.fitsWithin(buffer->count)) {
        throw TTRangeException("TTBufferRemoveObjectsInRange(" + addressText(buffer) + ", " +
                               range.description() + "): Range is out of bounds");
    }
    if (range.length == 0) return;
    uint8_t* start = buffer->bytes + range.location * buffer->elementSize;
    // Cannot go below zero after the range check. With count 10 and a range of 3 from 2, the tail
    // is 5: elements 5 to 9 move to 2 to 6 and the count becomes 7.
    uint64_t tail = buffer->count - range.location - range.length;
    std::memmove(start, start + range.length * buffer->elementSize, tail * buffer->elementSize);
    buffer->count -= range.length;
}

void TTBufferTruncateToCount(TTBuffer* buffer, uint64_t n) {
    if (n < buffer->count) buffer->count = n;
}

// The pointer leads into the block itself, so it holds only until the buffer grows or its last
// element changes.
void* TTBufferLastObject(const TTBuffer* buffer) {
    if (buffer->count == 0) return nullptr;
    return buffer->bytes + (buffer->count - 1) * buffer->elementSize;
}

void TTBufferAppendBuffer(TTBuffer* destination, const TTBuffer* source) {
    TTCriticalAssert(destination->elementSize == source->elementSize, "TTLOG_ASSERT_CRITICAL");
    // Read before the append, which raises the count; appending a buffer to itself thus copies
    // just its former elements.
    uint64_t n = source->count;
    void* target = TTBufferAppendObjects(destination, n);
    if (target) std::memcpy(target, source->bytes, n * source->elementSize);
}

void TTBufferReplaceWithBuffer(TTBuffer* destination, const TTBuffer* source) {
    TTCriticalAssert(destination->elementSize == source->elementSize, "TTLOG_ASSERT_CRITICAL");
    destination->count = 0;
    TTBufferAppendBuffer(destination, source);
}

namespace {

// Copies bytes [0, length) of source to destination (which may be the same memory), each tab run
// as one 0x09; answers the bytes written. Runs beyond the bytes are ignored.
uint64_t collapseTabs(uint8_t* destination, const uint8_t* source, uint64_t length, const TTBuffer* runs) {
    // Since a tab run of at least one byte writes one byte, written never passes read, which is
    // what makes working in place possible. Runs of 2 plain, 8 tab and 3 plain bytes turn 13 bytes
    // into 6.
    uint64_t read = 0;
    uint64_t written = 0;
    const auto* run = TTBufferElements<TTAttributeRun>(runs);
    for (uint64_t i = 0; i < runs->count && read < length; ++i) {
        uint64_t n = std::min(run[i].length, length - read);
        // An empty tab run must not emit a 0x09: it consumes nothing, so written could overtake
        // read and destroy unread bytes.
        if (n == 0) continue;
        if (run[i].attributes.tab) {
            destination[written++] = 0x09;
        } else {
            std::memmove(destination + written, source + read, n);
            written += n;
        }
        read += n;
    }
    // Bytes that no run covers are kept as they are.
    std::memmove(destination + written, source + read, length - read);
    return written + (length - read);
}

}  // namespace

void TTBufferCollapseTabRuns(TTBuffer* chars, const TTBuffer* runs) {
    TTCriticalAssert(chars->elementSize == 1 && runs->elementSize == sizeof(TTAttributeRun),
                     "TTLOG_ASSERT_CRITICAL");
    chars->count = collapseTabs(chars->bytes, chars->bytes, chars->count, runs);
}

void TTBufferCopyCollapsingTabRuns(TTBuffer* destination, const TTBuffer* chars, const TTBuffer* runs) {
    TTCriticalAssert(destination->elementSize == 1 && chars->elementSize == 1 &&
                         runs->elementSize == sizeof(TTAttributeRun),
                     "TTLOG_ASSERT_CRITICAL");
    destination->count = 0;
    if (chars->count == 0) return;
    // Reserves the full source length, which the output can never exceed; the count is then
    // lowered to the bytes written.
    auto* target = static_cast<uint8_t*>(TTBufferAppendObjects(destination, chars->count));
    destination->count = collapseTabs(target, chars->bytes, chars->count, runs);
}

uint64_t TTBufferAppendUTF8AsUTF16(TTBuffer* destination, const TTBuffer* source) {
    TTCriticalAssert(destination->elementSize == 2 && source->elementSize == 1, "TTLOG_ASSERT_CRITICAL");
    uint64_t start = destination->count;
    // One UTF-16 unit per source byte is enough: sequences of one to three bytes give one unit and
    // four bytes give two. The unused rest is cut off below.
    auto* target = static_cast<char16_t*>(TTBufferAppendObjects(destination, source->count));
    if (!target) return destination->count;
    uint64_t produced = TTUnicodeConvertUTF8ToUTF16(source->bytes, source->count, target, source->count);
    destination->count = start + produced;
    return destination->count;
}

// Clearing the count first turns the append into a replacement, and an empty source leaves the
// destination empty.
void TTBufferConvertUTF8ToUTF16(TTBuffer* destination, const TTBuffer* source) {
    destination->count = 0;
    TTBufferAppendUTF8AsUTF16(destination, source);
}

TTBuffer* TTBufferCreateNFC(const char16_t* characters, uint64_t length) {
    TTBuffer* result = TTBufferCreate(2);
    if (!result) TTCriticalAllocationFailure("NFC buffer");
    // The first call, with no target, only measures; the second writes into exactly that much
    // room, and the minimum keeps the count within it.
    uint64_t needed = TTUnicodeNormalizeNFC(characters, length, nullptr, 0);
    if (needed == 0) return result;
    auto* target = static_cast<char16_t*>(TTBufferAppendObjects(result, needed));
    result->count = std::min(needed, TTUnicodeNormalizeNFC(characters, length, target, needed));
    return result;
}

// When *created is false the result is the argument itself, so freeing both would free one block
// twice.
TTBuffer* TTBufferCreateNFCIfNeeded(TTBuffer* buffer, bool* created) {
    const auto* characters = TTBufferElements<const char16_t>(buffer);
    if (TTUnicodeIsNFC(characters, buffer->count)) {
        *created = false;
        return buffer;
    }
    *created = true;
    return TTBufferCreateNFC(characters, buffer->count);
}

TTBuffer* TTBufferCreateNFCFromString(std::u16string_view string) {
    return TTBufferCreateNFC(string.data(), string.size());
}
