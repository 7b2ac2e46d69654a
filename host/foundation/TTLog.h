#pragma once
// Diagnostics to the system log. Formats are always literals: data never becomes a format.

#include <cstdarg>
#include <functional>
#include <string>

enum class TTLogLevel { Debug, Info, Notice, Warning, Error };

void TTLog(TTLogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TTLogV(TTLogLevel level, const char* format, va_list args) __attribute__((format(printf, 2, 0)));

// The program name the log lines carry ("vizadera", "fwguardctl", ...).
void TTLogSetIdentity(const char* identity);

// Tests capture log lines here; returns the previous sink. An empty sink restores the system log.
using TTLogSink = std::function<void(TTLogLevel, const std::string&)>;
TTLogSink TTLogSetSink(TTLogSink sink);
