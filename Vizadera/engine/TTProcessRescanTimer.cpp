/*
 * Keeps one pending main-queue callback; a short request replaces a waiting long one, while any
 * other leaves the earlier callback in place.
 */
#include "Vizadera/engine/TTProcessRescanTimer.h"

#include "host/foundation/TTMainQueue.h"

void TTProcessRescanTimer::schedule(bool longDuration, std::function<void()> fire) {
    if (isValid()) {
        if (longDuration || !isLongDuration_) return;
        pending_.cancel();
    }
    isLongDuration_ = longDuration;
    pending_ = TTMainQueue::after(longDuration ? kLongInterval : kShortInterval, std::move(fire));
}

void TTProcessRescanTimer::invalidate() { pending_.cancel(); }
