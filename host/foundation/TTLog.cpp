/*
 * Formats a log line and hands it to the installed sink or, without one, to syslog. TTLogV builds
 * the text before it takes the lock, then picks the destination. One mutex guards the sink, the
 * program name and the writing itself, so a sink must not log or replace the sink while it runs.
 */
#include "host/foundation/TTLog.h"

#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}

TTLogSink& currentSink() {
    static TTLogSink sink;
    return sink;
}

std::string& identity() {
    static std::string name = "halvex";
    return name;
}

int syslogPriority(TTLogLevel level) {
    switch (level) {
        case TTLogLevel::Debug: return LOG_DEBUG;
        case TTLogLevel::Info: return LOG_INFO;
        case TTLogLevel::Notice: return LOG_NOTICE;
        case TTLogLevel::Warning: return LOG_WARNING;
        case TTLogLevel::Error: return LOG_ERR;
    }
    return LOG_NOTICE;
}

}  // namespace

void TTLogSetIdentity(const char* name) {
    std::lock_guard lock(logMutex());
    identity() = name ? name : "halvex";
    closelog();
}

TTLogSink TTLogSetSink(TTLogSink sink) {
    std::lock_guard lock(logMutex());
    TTLogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

void TTLogV(TTLogLevel level, const char* format, va_list args) {
    va_list copy;
    // Measuring uses up a va_list, so it works on a copy. For "%d" with 42 it answers 2: the
    // buffer gets 3 bytes, the text takes 2.
    va_copy(copy, args);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (needed > 0) {
        std::vector<char> buffer(static_cast<size_t>(needed) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<size_t>(needed));
    }

    std::lock_guard lock(logMutex());
    if (currentSink()) {
        currentSink()(level, text);
        return;
    }
    static bool toStderr = std::getenv("HALVEX_LOG_STDERR") != nullptr;
    // openlog may keep the pointer rather than the characters, so the current name is passed again
    // for each line, under the lock.
    openlog(identity().c_str(), LOG_PID | (toStderr ? LOG_PERROR : 0), LOG_USER);
    syslog(syslogPriority(level), "%s", text.c_str());
}

void TTLog(TTLogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TTLogV(level, format, args);
    va_end(args);
}
