#pragma once
// Runs a queued or thread function so that no exception leaves it: an exception is logged with
// the place it came from, and a critical assertion then ends the process (abort), as an
// uncaught one would on the platform the programs were written for. Other exceptions are
// logged and the caller's loop goes on.

#include <functional>

void TTPerformGuarded(const char* where, const std::function<void()>& function) noexcept;
