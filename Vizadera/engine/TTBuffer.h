#pragma once
// The engine's growable array: a plain record of fixed-size elements in one block of memory,
// grown by whole allocation units (never doubled) and freed by hand. Not thread-safe: a buffer
// belongs to one thread at a time.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "host/foundation/TTRange.h"

struct TTBuffer {
    uint64_t elementSize;  // bytes per element, fixed at creation
    uint64_t capacity;     // whole elements the allocation holds
    uint64_t count;        // elements in use
    uint8_t* bytes;        // unitCount * unitSize bytes
    uint64_t unitCount;    // allocation units held
    uint64_t unitSize;     // bytes per allocation unit
};

// Null when elementSize is 0, the unit is smaller than one element, or memory runs out.
TTBuffer* TTBufferCreateWithUnitSize(uint64_t elementSize, uint64_t unitSize);
// One virtual-memory page per unit.
TTBuffer* TTBufferCreate(uint64_t elementSize);
void TTBufferFree(TTBuffer* buffer);

// Grows to the smallest whole number of units holding n elements. A size that cannot be
// represented, or memory that cannot be had, is a critical assertion; the buffer is unchanged.
void TTBufferEnsureCapacity(TTBuffer* buffer, uint64_t n);

// Both answer the first new (uninitialised) element, or null with nothing changed for n = 0 or a
// count that would overflow. An index above count raises TTRangeException.
void* TTBufferAppendObjectsGrowing(TTBuffer* buffer, uint64_t n);
inline void* TTBufferAppendObjects(TTBuffer* buffer, uint64_t n) {
    // Appends that fit the allocation are the hot case: no call, no growth check beyond this.
    if (n != 0 && n <= buffer->capacity - buffer->count) {
        uint8_t* first = buffer->bytes + buffer->count * buffer->elementSize;
        buffer->count += n;
        return first;
    }
    return TTBufferAppendObjectsGrowing(buffer, n);
}
void* TTBufferInsertObjectsAtIndex(TTBuffer* buffer, uint64_t n, uint64_t index);

// For a buffer filled from front to back with memory that is no longer in the cache: after an
// append of `appended` bytes, asks for the cache lines from `distance` bytes beyond the end on,
// as many bytes as were appended and at least two lines, within the allocation. Appends that
// follow one another so fetch every line before the stores reach it, which would otherwise each
// wait for it.
inline void TTBufferPrefetchForAppend(const TTBuffer* buffer, uint64_t appended, uint64_t distance) {
    constexpr uint64_t line = 64;
    if (appended == 0) return;
    const uint64_t room = buffer->capacity * buffer->elementSize;
    const uint64_t from = buffer->count * buffer->elementSize + distance;
    const uint64_t to = std::min(from + std::max(appended, 2 * line), room);
    const auto base = reinterpret_cast<uintptr_t>(buffer->bytes);
    for (uint64_t at = from; at < to; at += line) {
        __builtin_prefetch(reinterpret_cast<const void*>(base + at), 1);
        // The compiler may drop a loop that does nothing but prefetch.
        asm volatile("" : : "r"(at));
    }
}

// Raises TTRangeException, changing nothing, when the range does not lie within [0, count).
void TTBufferRemoveObjectsInRange(TTBuffer* buffer, TTRange range);
// Lowers count to n; never raises it and never gives memory back.
void TTBufferTruncateToCount(TTBuffer* buffer, uint64_t n);
void* TTBufferLastObject(const TTBuffer* buffer);

// Copies every element of source after the destination's. Buffers of different element sizes
// are a critical assertion (nothing is copied).
void TTBufferAppendBuffer(TTBuffer* destination, const TTBuffer* source);
void TTBufferReplaceWithBuffer(TTBuffer* destination, const TTBuffer* source);

// Tab runs (runs whose attributes carry the tab flag) become one 0x09 byte each, the way every
// text view of the screen sees a tab. The runs are read, not changed.
void TTBufferCollapseTabRuns(TTBuffer* chars, const TTBuffer* runs);
void TTBufferCopyCollapsingTabRuns(TTBuffer* destination, const TTBuffer* chars, const TTBuffer* runs);

// Lenient conversion: ill-formed UTF-8 becomes U+FFFD.
void TTBufferConvertUTF8ToUTF16(TTBuffer* destination, const TTBuffer* source);
uint64_t TTBufferAppendUTF8AsUTF16(TTBuffer* destination, const TTBuffer* source);

// NFC normalisation into a new 2-byte buffer the caller frees.
TTBuffer* TTBufferCreateNFC(const char16_t* characters, uint64_t length);
// The same buffer with *created false when already in NFC; else a new NFC buffer and *created true.
TTBuffer* TTBufferCreateNFCIfNeeded(TTBuffer* buffer, bool* created);
TTBuffer* TTBufferCreateNFCFromString(std::u16string_view string);

template <typename T>
inline T* TTBufferElements(const TTBuffer* buffer) {
    return reinterpret_cast<T*>(buffer->bytes);
}

struct TTBufferDeleter {
    void operator()(TTBuffer* buffer) const { TTBufferFree(buffer); }
};
using TTBufferPtr = std::unique_ptr<TTBuffer, TTBufferDeleter>;
