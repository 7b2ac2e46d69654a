/*
 * Turns a wait status into the closing line by testing for a normal exit first, then for death by
 * a signal.
 */
#include "Vizadera/engine/TTExitStatusMessage.h"

#include <sys/wait.h>

std::optional<std::string> TTExitStatusMessage(int status, int shellExitAction) {
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        if (code != 0) return "[Process exited - exit code " + std::to_string(code) + "]";
        if (shellExitAction == 2) return std::string("[Process completed]");
        return std::nullopt;
    }
    if (WIFSIGNALED(status)) {
        // WTERMSIG and WCOREDUMP have meaning only once WIFSIGNALED holds.
        return "[Process was terminated by signal " + std::to_string(WTERMSIG(status)) +
               (WCOREDUMP(status) ? " (core dumped)" : "") + "]";
    }
    return std::nullopt;
}
