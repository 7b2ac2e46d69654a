/*
 * Keeps a set of indexes as a sorted vector of ranges and answers queries by binary search over
 * it. Lookups and edits find the first range that matters, then walk forward only while ranges
 * still overlap the request. Every edit must leave the ranges non-empty, ascending and with a gap
 * between neighbours, because the searches, the containment tests and equality rely on that form.
 * The cached count is adjusted in place or recomputed along with the ranges.
 */
#include "host/foundation/TTIndexSet.h"

#include <algorithm>

namespace {

// Indexes run up to TTNotFound - 1, so a range's end never passes TTNotFound.
void checkAddable(TTRange range) {
    // Compared by subtraction, since location + length could wrap around. At location 5 the
    // longest length allowed is TTNotFound - 5.
    if (range.location >= TTNotFound || range.length > TTNotFound - range.location) {
        throw TTRangeException("TTIndexSet: range " + range.description() + " exceeds the largest index");
    }
}

// The end of the range with its length cut to the indexes that can exist.
uint64_t clampedEnd(TTRange range) {
    if (range.location >= TTNotFound) return TTNotFound;
    return range.location + std::min(range.length, TTNotFound - range.location);
}

}  // namespace

TTIndexSet::TTIndexSet(uint64_t index) { addIndex(index); }

TTIndexSet::TTIndexSet(TTRange range) { addIndexesInRange(range); }

// Range ends ascend with the ranges, so they can be searched by halving. For (0-3, 7), index 3
// gives slot 0, index 4 gives slot 1, and index 8 gives 2, the size, meaning no such range.
size_t TTIndexSet::firstRangeEndingAfter(uint64_t index) const {
    auto it = std::partition_point(ranges_.begin(), ranges_.end(),
                                   [index](const TTRange& r) { return r.end() <= index; });
    return static_cast<size_t>(it - ranges_.begin());
}

void TTIndexSet::recount() {
    count_ = 0;
    for (const TTRange& r : ranges_) count_ += r.length;
}

bool TTIndexSet::containsIndexBefore(uint64_t index) const {
    size_t i = firstRangeEndingAfter(index);
    return i < ranges_.size() && ranges_[i].location <= index;
}

bool TTIndexSet::containsIndexes(TTRange range) const {
    if (range.length == 0) return true;
    // A range reaching past the largest index is ruled out before range.end() is used.
    if (range.length > TTNotFound - std::min(range.location, TTNotFound)) return false;
    size_t i = firstRangeEndingAfter(range.location);
    // Stored ranges never touch, so a contiguous run is contained only if a single one of them
    // covers it.
    return i < ranges_.size() && ranges_[i].location <= range.location && ranges_[i].end() >= range.end();
}

bool TTIndexSet::containsIndexes(const TTIndexSet& other) const {
    return std::all_of(other.ranges_.begin(), other.ranges_.end(),
                       [this](const TTRange& r) { return containsIndexes(r); });
}

bool TTIndexSet::intersectsIndexesInRangeBefore(TTRange range) const {
    size_t i = firstRangeEndingAfter(range.location);
    return i < ranges_.size() && ranges_[i].location < clampedEnd(range);
}

uint64_t TTIndexSet::countOfIndexesInRange(TTRange range) const {
    uint64_t end = clampedEnd(range);
    uint64_t total = 0;
    for (size_t i = firstRangeEndingAfter(range.location); i < ranges_.size() && ranges_[i].location < end; ++i) {
        // Adds the overlap with each range: for (0-3, 7) and [2, 8) that is 4 - 2 plus 8 - 7, so
        // 3.
        total += std::min(ranges_[i].end(), end) - std::max(ranges_[i].location, range.location);
    }
    return total;
}

uint64_t TTIndexSet::indexGreaterThanOrEqualToIndex(uint64_t index) const {
    size_t i = firstRangeEndingAfter(index);
    if (i == ranges_.size()) return TTNotFound;
    // An index inside the range is its own answer; one in a gap moves up to the range's start.
    return std::max(ranges_[i].location, index);
}

uint64_t TTIndexSet::indexGreaterThanIndex(uint64_t index) const {
    // Beyond this point index + 1 would be TTNotFound itself or wrap to 0.
    if (index >= TTNotFound - 1) return TTNotFound;
    return indexGreaterThanOrEqualToIndex(index + 1);
}

uint64_t TTIndexSet::indexLessThanOrEqualToIndex(uint64_t index) const {
    // Searches by start rather than end, to step back to the last range beginning at or below
    // index. In (0-3, 7), index 5 lands on the first range and the answer is 3.
    auto it = std::partition_point(ranges_.begin(), ranges_.end(),
                                   [index](const TTRange& r) { return r.location <= index; });
    if (it == ranges_.begin()) return TTNotFound;
    --it;
    return std::min(it->end() - 1, index);
}

uint64_t TTIndexSet::indexLessThanIndex(uint64_t index) const {
    if (index == 0) return TTNotFound;
    return indexLessThanOrEqualToIndex(index - 1);
}

TTIndexSet TTIndexSet::subsetWithIndexesInRange(TTRange range) const {
    TTIndexSet subset;
    uint64_t end = clampedEnd(range);
    for (size_t i = firstRangeEndingAfter(range.location); i < ranges_.size() && ranges_[i].location < end; ++i) {
        uint64_t location = std::max(ranges_[i].location, range.location);
        // Pieces cut from separated ranges stay ordered and separated, so they can be appended
        // without merging.
        subset.ranges_.push_back(TTMakeRange(location, std::min(ranges_[i].end(), end) - location));
    }
    subset.recount();
    return subset;
}

void TTIndexSet::addIndexesInRangeSlow(TTRange range) {
    checkAddable(range);
    if (range.length == 0) return;
    uint64_t location = range.location;
    uint64_t end = range.end();
    // Ranges that overlap or touch the new one merge with it.
    auto first = std::partition_point(ranges_.begin(), ranges_.end(),
                                      [location](const TTRange& r) { return r.end() < location; });
    // Adding [4, 7) to (0-3, 7) selects both ranges, as one ends at 4 and the other starts at 7,
    // and the result is (0-7). Leaving them apart would break the gap rule.
    auto last = std::partition_point(first, ranges_.end(), [end](const TTRange& r) { return r.location <= end; });
    if (first == last) {
        ranges_.insert(first, TTMakeRange(location, end - location));
        count_ += end - location;
        return;
    }
    // The usual cases (a line already dirty, a range growing at one end) merge into one range
    // in place.
    location = std::min(location, first->location);
    end = std::max(end, (last - 1)->end());
    // The old lengths come off before the first slot is overwritten with the merged range.
    for (auto it = first; it != last; ++it) count_ -= it->length;
    *first = TTMakeRange(location, end - location);
    count_ += end - location;
    ranges_.erase(first + 1, last);
}

void TTIndexSet::addIndexes(const TTIndexSet& other) {
    // Nothing to add, and the loop below must not walk a vector that is being changed.
    if (&other == this) return;
    for (const TTRange& r : other.ranges_) addIndexesInRange(r);
}

void TTIndexSet::removeIndexesInRange(TTRange range) {
    if (range.length == 0 || ranges_.empty()) return;
    uint64_t location = range.location;
    uint64_t end = clampedEnd(range);
    size_t first = firstRangeEndingAfter(location);
    size_t last = first;
    while (last < ranges_.size() && ranges_[last].location < end) ++last;
    if (first == last) return;
    // Copies, because the slots are overwritten below. Head and tail are the same range when only
    // one is touched.
    const TTRange head = ranges_[first];
    const TTRange tail = ranges_[last - 1];
    for (size_t i = first; i < last; ++i) count_ -= ranges_[i].length;
    // What is left of the first and last ranges stays in their slots; the rest go.
    size_t keep = first;
    if (head.location < location) {
        ranges_[keep++] = TTMakeRange(head.location, location - head.location);
        count_ += location - head.location;
    }
    if (tail.end() > end) {
        TTRange rest = TTMakeRange(end, tail.end() - end);
        count_ += rest.length;
        // No slot is free only when a single range keeps both ends: removing [3, 5) from (0-9)
        // leaves 0-2 in the slot and inserts 5-9 after it.
        if (keep < last) {
            ranges_[keep++] = rest;
        } else {
            // One range split in two: the only case that grows the list.
            ranges_.insert(ranges_.begin() + static_cast<std::ptrdiff_t>(keep), rest);
            return;
        }
    }
    ranges_.erase(ranges_.begin() + static_cast<std::ptrdiff_t>(keep),
                  ranges_.begin() + static_cast<std::ptrdiff_t>(last));
}

void TTIndexSet::removeIndexes(const TTIndexSet& other) {
    if (&other == this) {
        removeAllIndexes();
        return;
    }
    for (const TTRange& r : other.ranges_) removeIndexesInRange(r);
}

void TTIndexSet::removeAllIndexes() {
    ranges_.clear();
    count_ = 0;
}

void TTIndexSet::shiftIndexesStartingAtIndex(uint64_t start, int64_t delta) {
    if (delta == 0 || ranges_.empty()) return;
    if (delta > 0) {
        uint64_t distance = static_cast<uint64_t>(delta);
        size_t i = firstRangeEndingAfter(start);
        if (i == ranges_.size()) return;
        if (ranges_[i].location < start) {
            // Split the range that holds `start`; its upper part moves.
            TTRange upper = TTMakeRange(start, ranges_[i].end() - start);
            // The two halves touch for a moment; moving the upper one by at least 1 restores the
            // gap.
            ranges_[i].length = start - ranges_[i].location;
            ranges_.insert(ranges_.begin() + static_cast<std::ptrdiff_t>(i) + 1, upper);
            ++i;
        }
        size_t kept = i;
        for (; i < ranges_.size(); ++i) {
            TTRange r = ranges_[i];
            if (r.location >= TTNotFound - distance) break;  // it and all after it pass the largest index
            uint64_t location = r.location + distance;
            // A range that passes the largest index only in part is cut there instead of dropped.
            ranges_[kept++] = TTMakeRange(location, std::min(r.length, TTNotFound - location));
        }
        ranges_.resize(kept);
        recount();
        return;
    }
    // Moving down by k: the moved indexes land on [start - k, start), and those below k vanish.
    uint64_t distance = static_cast<uint64_t>(-(delta + 1)) + 1;
    // With start 5 and k = 3, indexes 2-4 are cleared and those from 5 move. With start 2 and k =
    // 5, indexes 0-4 are cleared, and the first that can move is 5, to 0.
    uint64_t vacated = start >= distance ? start - distance : 0;
    uint64_t moved = std::max(start, distance);
    removeIndexesInRange(TTMakeRange(vacated, moved - vacated));
    // Index moved - 1 was just removed, so no range straddles the boundary. Those from here on
    // start at or above distance, and the subtraction cannot wrap.
    size_t i = firstRangeEndingAfter(moved);
    for (size_t j = i; j < ranges_.size(); ++j) ranges_[j].location -= distance;
    // The first moved range may now touch the one before it.
    if (i > 0 && i < ranges_.size() && ranges_[i - 1].end() == ranges_[i].location) {
        // Joined to keep neighbours apart: removing 2-4 from (0-9) and moving the rest down by 3
        // gives 0-1 and 2-6, stored as 0-6.
        ranges_[i - 1].length += ranges_[i].length;
        ranges_.erase(ranges_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    recount();
}

TTIndexSet::const_iterator& TTIndexSet::const_iterator::operator++() {
    if (++offset_ >= (*ranges_)[range_].length) {
        ++range_;
        // The offset must return to 0, or stepping past the last range would not compare equal to
        // end().
        offset_ = 0;
    }
    return *this;
}

std::string TTIndexSet::description() const {
    std::string text = "(";
    for (size_t i = 0; i < ranges_.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(ranges_[i].location);
        // The end is exclusive, so the last index printed is one less.
        if (ranges_[i].length > 1) text += "-" + std::to_string(ranges_[i].end() - 1);
    }
    return text + ")";
}
