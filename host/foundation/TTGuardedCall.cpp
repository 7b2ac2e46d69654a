/*
 * Calls a function and stops whatever it throws, logging the exception and aborting only for a
 * critical assertion.
 */
#include "host/foundation/TTGuardedCall.h"

#include <cstdlib>
#include <exception>

#include "host/foundation/TTCriticalAssertion.h"
#include "host/foundation/TTLog.h"
#include "host/foundation/TTThread.h"

void TTPerformGuarded(const char* where, const std::function<void()>& function) noexcept {
    try {
        // An empty function is skipped; calling it would throw std::bad_function_call.
        if (function) function();
    } catch (const TTCriticalAssertion& e) {
        // This handler must precede the std::exception one, which would also match, since
        // TTCriticalAssertion derives from it.
        TTLog(TTLogLevel::Error, "*** Terminating: uncaught %s on %s (%s): %s", e.name(), where,
              TTThread::currentName().c_str(), e.what());
        std::abort();
    } catch (const std::exception& e) {
        TTLog(TTLogLevel::Error, "uncaught exception on %s (%s): %s", where, TTThread::currentName().c_str(), e.what());
    } catch (...) {
        TTLog(TTLogLevel::Error, "uncaught exception of unknown type on %s (%s)", where, TTThread::currentName().c_str());
    }
}
