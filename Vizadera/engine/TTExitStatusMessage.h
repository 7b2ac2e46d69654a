#pragma once
// The line written to a session's screen when its child ends.

#include <optional>
#include <string>

// For a wait status: "[Process exited - exit code N]" after a non-zero exit,
// "[Process completed]" after a clean exit when the exit action is 2 (keep the tab), "[Process
// was terminated by signal N]" (with " (core dumped)") after a signal; none otherwise,
// including for a stopped or continued status.
std::optional<std::string> TTExitStatusMessage(int status, int shellExitAction);
