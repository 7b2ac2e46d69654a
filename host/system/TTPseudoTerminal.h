#pragma once
// A new pseudo-terminal pair, and the steps a forked child takes to run on its terminal side.
// Every descriptor is close-on-exec from the start, so no other child inherits it.

#include "host/system/TTFileDescriptor.h"

#include <optional>
#include <string>
#include <sys/ioctl.h>

struct TTPseudoTerminal {
    TTFileDescriptor master;
    TTFileDescriptor terminal;  // the terminal side, not the caller's controlling terminal
    std::string terminalPath;

    // Opens a pair with the given window size; none with errno set on failure.
    static std::optional<TTPseudoTerminal> open(const struct winsize& size);
};

// The child-side steps below call only async-signal-safe functions: they run between fork and exec
// in a process that had other threads.

// Starts a new session with the terminal as controlling terminal and as descriptors 0 to 2.
bool TTPseudoTerminalAttachChild(int terminalFd);

// Closes every descriptor from `lowest` up, except `keep` (-1 for none).
void TTCloseDescriptorsFrom(int lowest, int keep);

// Default dispositions for every signal and an empty signal mask, as a freshly started program expects.
void TTResetSignalsForExec();
