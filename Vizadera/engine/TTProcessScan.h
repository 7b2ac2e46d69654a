#pragma once
// One scan of a session's process tree: the processes below the session's base process in tree
// order with their indents and flags, whether the session is dirty, which process is the shell
// program and which is frontmost, with the texts that name it. No state of its own: the shell
// hands in what it knows and stores what comes back (TTShellProcesses.cpp).

#include "Vizadera/engine/TTProcessInfo.h"
#include "host/foundation/TTValue.h"
#include "host/system/TTProcessTable.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TTProcessScanInputs {
    pid_t basePid = 0;
    pid_t shellPid = 0;            // the shell program found so far; 0 for none
    pid_t childPid = 0;            // the forked child
    pid_t rootPid = 0;             // the tree's root: basePid, or our own process with show-all on
    bool usrbinlogin = false;      // started through the login program
    bool commandAsShell = false;   // the custom command runs in place of a shell
    int32_t ttyDevice = -1;        // the session terminal's device number
    pid_t foregroundGroup = -1;    // the session terminal's foreground group
    TTValue::Array noWarnProcesses;  // TTNoWarnProcessEntry dictionaries
    // Called with the process id when a watched process has an event; none: no event sources.
    std::function<void(pid_t)> processEventHandler;
};

struct TTProcessScanResult {
    bool tableRead = false;
    bool dirty = false;
    std::vector<std::shared_ptr<TTProcessInfo>> processes;  // tree order
    std::map<pid_t, std::shared_ptr<TTProcessInfo>> processesByPID;
    pid_t shellPid = 0;                       // inputs.shellPid, or the shell program found now
    uint64_t shellStartTime = 0;              // the start time of the one found now
    std::optional<std::string> shellCommand;  // its path, when this scan saw it
    pid_t frontmostPID = 0;                   // 0 when the list is empty
    std::string frontmostProcess;
    std::string frontmostProcessShortName;
    std::string frontmostProcessLabel;
};

TTProcessScanResult TTScanProcesses(TTProcessTable& table, const TTProcessScanInputs& inputs);
