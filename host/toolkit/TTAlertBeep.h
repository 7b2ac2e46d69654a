#pragma once
// The host's alert beep. The application installs the toolkit's beep; until then, and in tools
// and tests, a beep does nothing.

#include <functional>

void TTAlertBeep();
// Installs the beep; none goes back to the silent one. Main thread.
void TTSetAlertBeepHandler(std::function<void()> handler);
