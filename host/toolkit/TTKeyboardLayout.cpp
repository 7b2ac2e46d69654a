/*
 * Hands out the installed keyboard layout, or else the system's. One lock covers reading and
 * replacing, and callers get shared ownership, so a layout in use outlives its replacement.
 */
#include "host/toolkit/TTKeyboardLayout.h"

#include "host/toolkit/TTXkbKeyboardLayout.h"

#include <mutex>

namespace {
std::mutex& layoutLock() {
    static std::mutex lock;
    return lock;
}
std::shared_ptr<const TTKeyboardLayout>& installedLayout() {
    static std::shared_ptr<const TTKeyboardLayout> layout;
    return layout;
}
}  // namespace

std::shared_ptr<const TTKeyboardLayout> TTKeyboardLayout::current() {
    std::lock_guard guard(layoutLock());
    if (installedLayout()) return installedLayout();
    // Built once under the lock; a failed load is remembered as none too.
    static const std::shared_ptr<const TTKeyboardLayout> system = TTXkbKeyboardLayout::createSystemLayout();
    return system;
}

void TTKeyboardLayout::setCurrent(std::shared_ptr<const TTKeyboardLayout> layout) {
    std::lock_guard guard(layoutLock());
    installedLayout() = std::move(layout);
}
