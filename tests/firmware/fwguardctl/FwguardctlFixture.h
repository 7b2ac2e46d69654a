#pragma once
// Runs the built fwguardctl against a fresh directory store.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/firmware/support/FirmwareStoreFixture.h"
#include "tests/firmware/support/ToolRunner.h"

namespace halvex::test {

std::string UsageText();  // the golden usage text

struct TerminalResult {
    int status = -1;
    std::string transcript;  // what the tool wrote to its terminal
    int prompts = 0;
    std::string commandLineAtFirstPrompt;  // /proc/<pid>/cmdline while the tool waits
};

class FwguardctlTest : public ::testing::Test {
protected:
    ToolResult run(std::vector<std::string> arguments, const std::string& input = "");
    // Runs with a pseudo-terminal as controlling terminal, typing one answer per prompt.
    TerminalResult runOnTerminal(std::vector<std::string> arguments, const std::vector<std::string>& answers);
    // Runs with a pseudo-terminal as standard input and types `line` once the tool has turned
    // echo off.
    TerminalResult typeOnTerminal(std::vector<std::string> arguments, const std::string& line);
    std::vector<std::string> files() const { return store.variableFiles(); }

    DirectoryStore store;
};

}  // namespace halvex::test
