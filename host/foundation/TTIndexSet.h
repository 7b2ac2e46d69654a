#pragma once
// A set of 64-bit indexes kept as sorted, disjoint, non-adjacent ranges, so that long runs of
// lines or text offsets cost one entry. Indexes lie in [0, TTNotFound); TTNotFound answers
// "none" (an empty set's first and last index), so "last index at or beyond n" holds for an
// empty set too.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "host/foundation/TTRange.h"

inline constexpr uint64_t TTNotFound = UINT64_MAX;

class TTIndexSet {
public:
    TTIndexSet() = default;
    explicit TTIndexSet(uint64_t index);
    // Raises TTRangeException when the range reaches past the largest index.
    explicit TTIndexSet(TTRange range);

    uint64_t count() const { return count_; }
    bool isEmpty() const { return ranges_.empty(); }
    uint64_t firstIndex() const { return ranges_.empty() ? TTNotFound : ranges_.front().location; }
    uint64_t lastIndex() const { return ranges_.empty() ? TTNotFound : ranges_.back().end() - 1; }

    bool containsIndex(uint64_t index) const {
        // Lines and rows are mostly marked and looked up at the end of the set.
        if (ranges_.empty()) return false;
        if (index >= ranges_.back().location) return index < ranges_.back().end();
        return containsIndexBefore(index);
    }
    // True when every index of the range is in the set (an empty range is contained).
    bool containsIndexes(TTRange range) const;
    bool containsIndexes(const TTIndexSet& other) const;
    bool intersectsIndexesInRange(TTRange range) const {
        // Mostly asked of an empty set, or of a range after its last index (rows below every
        // continuation flag): no search needed.
        if (ranges_.empty() || range.length == 0 || range.location >= ranges_.back().end()) return false;
        return intersectsIndexesInRangeBefore(range);
    }
    uint64_t countOfIndexesInRange(TTRange range) const;

    // Neighbours in the set, or TTNotFound.
    uint64_t indexGreaterThanIndex(uint64_t index) const;
    uint64_t indexGreaterThanOrEqualToIndex(uint64_t index) const;
    uint64_t indexLessThanIndex(uint64_t index) const;
    uint64_t indexLessThanOrEqualToIndex(uint64_t index) const;

    // The indexes of this set that lie inside the range, unchanged (not re-based).
    TTIndexSet subsetWithIndexesInRange(TTRange range) const;

    // Raise TTRangeException for TTNotFound or a range that reaches past the largest index.
    void addIndex(uint64_t index) { addIndexesInRange(TTMakeRange(index, 1)); }
    void addIndexesInRange(TTRange range) {
        // A range inside or growing the last one (the usual dirty line) changes it in place.
        if (!ranges_.empty() && range.length > 0) {
            TTRange& last = ranges_.back();
            if (range.location >= last.location && range.location <= last.end() &&
                range.length <= TTNotFound - range.location) {
                if (range.end() > last.end()) {
                    count_ += range.end() - last.end();
                    last.length = range.end() - last.location;
                }
                return;
            }
        }
        addIndexesInRangeSlow(range);
    }
    void addIndexes(const TTIndexSet& other);
    void removeIndex(uint64_t index) {
        if (!ranges_.empty()) removeIndexesInRange(TTMakeRange(index, 1));
    }
    void removeIndexesInRange(TTRange range);
    void removeIndexes(const TTIndexSet& other);
    void removeAllIndexes();

    // Moves every index at or above `start` by `delta`. Moving up leaves [start, start + delta)
    // empty and drops indexes that would pass the largest one. Moving down by k drops the
    // indexes in [start - k, start) that the moved ones land on, and any that would fall below 0.
    void shiftIndexesStartingAtIndex(uint64_t start, int64_t delta);

    // The contiguous ranges in ascending order.
    const std::vector<TTRange>& ranges() const { return ranges_; }

    // Ascending iteration over single indexes.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = uint64_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const uint64_t*;
        using reference = uint64_t;

        const_iterator() = default;
        uint64_t operator*() const { return (*ranges_)[range_].location + offset_; }
        const_iterator& operator++();
        const_iterator operator++(int) {
            const_iterator previous = *this;
            ++*this;
            return previous;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.range_ == b.range_ && a.offset_ == b.offset_;
        }

    private:
        friend class TTIndexSet;
        const_iterator(const std::vector<TTRange>* ranges, size_t range) : ranges_(ranges), range_(range) {}
        const std::vector<TTRange>* ranges_ = nullptr;
        size_t range_ = 0;
        uint64_t offset_ = 0;
    };
    const_iterator begin() const { return const_iterator(&ranges_, 0); }
    const_iterator end() const { return const_iterator(&ranges_, ranges_.size()); }

    friend bool operator==(const TTIndexSet& a, const TTIndexSet& b) { return a.ranges_ == b.ranges_; }

    // "(0-3, 7)" style text, for logs and test failures.
    std::string description() const;

private:
    // The first range that holds `index` or lies after it.
    size_t firstRangeEndingAfter(uint64_t index) const;
    void recount();

    bool containsIndexBefore(uint64_t index) const;
    bool intersectsIndexesInRangeBefore(TTRange range) const;
    void addIndexesInRangeSlow(TTRange range);

    std::vector<TTRange> ranges_;
    uint64_t count_ = 0;
};
