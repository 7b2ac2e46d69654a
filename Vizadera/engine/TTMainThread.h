#pragma once
// Running work on the main thread from any thread: the one place the engine's threads hand off.

#include <chrono>
#include <functional>

// Queues `work` to run on the main thread; returns at once.
void TTPerformOnMainThread(std::function<void()> work);
// Queues `work` to run on the main thread after `delay`; call on the main thread.
void TTPerformOnMainThreadAfter(std::chrono::milliseconds delay, std::function<void()> work);
bool TTIsMainThread();
