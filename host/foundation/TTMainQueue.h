#pragma once
// TTMainQueue: functions run on the main thread by its run loop, which is Qt's event loop
// (QCoreApplication; the programs and the test main create it). Callable from any thread;
// functions run in the order they were queued, each guarded (TTGuardedCall.h): an exception
// never reaches Qt's loop, it is logged, and a critical assertion ends the process.
//
//     TTMainQueue::async([screen] { screen->applyChanges(); });
//     TTDelayedCall redraw = TTMainQueue::after(std::chrono::milliseconds(50), [view] { view->redraw(); });
//     redraw.cancel();
//
// Tests run the loop with halvex::test::runUntil.

#include <chrono>
#include <functional>

#include "host/foundation/TTDelayedCall.h"

class TTMainQueue {
public:
    static void async(std::function<void()> function);
    // Runs the function once the delay has passed (counted from this call).
    static TTDelayedCall after(std::chrono::milliseconds delay, std::function<void()> function);
    static bool isMainThread();
    // True once the QCoreApplication exists.
    static bool hasMainLoop();
};
