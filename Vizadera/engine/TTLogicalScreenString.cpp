/*
 * Serves UTF-16 reads of a screen's text from one cached window of converted lines. A read is
 * checked against the screen's present length, then answered from the window if the generation
 * number still matches and the range is covered; otherwise refill converts a new window. Lengths
 * are asked of the screen on each call and do not depend on the window.
 */
#include "Vizadera/engine/TTLogicalScreenString.h"

#include <algorithm>
#include <cstring>

#include "Vizadera/engine/TTLogicalScreen.h"
#include "host/foundation/TTCriticalAssertion.h"

namespace {

// About 2,049 lines are converted at a time.
constexpr uint64_t kWindowLines = 2048;

}  // namespace

std::shared_ptr<TTLogicalScreenString> TTLogicalScreenString::create(TTLogicalScreen* screen) {
    if (!screen) return nullptr;
    return std::shared_ptr<TTLogicalScreenString>(new TTLogicalScreenString(screen));
}

TTLogicalScreenString::TTLogicalScreenString(TTLogicalScreen* screen)
    : screen_(screen),
      UTF8Buffer_(TTBufferCreate(1)),
      UTF16Buffer_(TTBufferCreate(2)),
      runBuffer_(TTBufferCreate(sizeof(TTAttributeRun))) {
    if (!UTF8Buffer_ || !UTF16Buffer_ || !runBuffer_) TTCriticalAllocationFailure("screen string buffers");
}

uint64_t TTLogicalScreenString::length() const { return screen_ ? screen_->unicharLength() : 0; }

uint64_t TTLogicalScreenString::activeLength() const {
    return screen_ ? screen_->activeStorageUnicharLength() : 0;
}

char16_t TTLogicalScreenString::characterAtIndex(uint64_t index) {
    char16_t unit = 0;
    getCharacters(&unit, TTMakeRange(index, 1));
    return unit;
}

void TTLogicalScreenString::getCharacters(char16_t* buffer, TTRange range) {
    // A detached view has length 0, so a non-empty range throws here before screen_ is used.
    if (!range.fitsWithin(length())) {
        throw TTRangeException("-[TTLogicalScreenString getCharacters:range:]: Range " + range.description() +
                               " out of bounds");
    }
    if (range.length == 0) return;
    // holdsText_ is needed because generation_ starts at 0, which the screen's number could equal
    // before anything was converted.
    bool current = holdsText_ && generation_ == screen_->unicharOffsetCacheGenerationNumber();
    if (!current || range.location < backingStoreRange_.location || range.end() > backingStoreRange_.end()) {
        refill(range);
    }
    const char16_t* held = TTBufferElements<const char16_t>(UTF16Buffer_.get());
    std::memcpy(buffer, held + (range.location - backingStoreRange_.location),
                range.length * sizeof(char16_t));
}

void TTLogicalScreenString::refill(TTRange range) {
    bool backwards = holdsText_ && range.location < backingStoreRange_.location;
    uint64_t first = screen_->displayPositionForUnicharOffset(range.location).line;
    if (backwards) first = first > kWindowLines ? first - kWindowLines : 0;
    uint64_t last = screen_->displayPositionForUnicharOffset(range.end() - 1).line;
    if (last - first <= kWindowLines - 1) last = std::min(first + kWindowLines, screen_->lineCount() - 1);
    UTF8Buffer_->count = 0;
    for (uint64_t line = first; line <= last; ++line) screen_->getLineCollapsingTabs(line, UTF8Buffer_.get());
    TTBufferConvertUTF8ToUTF16(UTF16Buffer_.get(), UTF8Buffer_.get());
    UTF8Buffer_->count = 0;
    backingStoreRange_ = TTMakeRange(screen_->unicharOffsetForLine(first), UTF16Buffer_->count);
    generation_ = screen_->unicharOffsetCacheGenerationNumber();
    holdsText_ = true;
}
