#pragma once
// Runs a built program as a child with given arguments, environment additions and standard
// input, and collects its exit status and both output streams. The child starts a new session,
// so it has no controlling terminal.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace halvex::test {

struct ToolResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

struct ToolRun {
    std::vector<std::string> arguments;                       // argv[0] first
    std::map<std::string, std::optional<std::string>> environment;  // none: unset
    std::string input;
};

ToolResult RunTool(const ToolRun& run);

}  // namespace halvex::test
