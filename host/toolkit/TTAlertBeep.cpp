/*
 * Keeps one replaceable beep in a function-local static, built on first use; an empty one is
 * skipped.
 */
#include "host/toolkit/TTAlertBeep.h"

#include <utility>

namespace {
std::function<void()>& handler() {
    static std::function<void()> installed;
    return installed;
}
}  // namespace

void TTAlertBeep() {
    if (handler()) handler()();
}

void TTSetAlertBeepHandler(std::function<void()> beep) { handler() = std::move(beep); }
