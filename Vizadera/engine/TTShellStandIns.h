/*
 * Declares the steps around a session's shell: choosing what to run, building its environment,
 * naming the session and describing how it ended.
 */
#pragma once
// Temporary stand-ins for the command-line, environment and helper functions that are being built
// elsewhere in the engine; removed when those land.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TTShellProfile;
class TTShellTabController;
struct passwd;

// The chosen program with its full argument list, argument 0 included. When ok is false the other
// two fields are empty: the command was not found and no fallback was allowed.
struct TTStandInLaunch {
    bool ok = false;
    std::string executable;
    std::vector<std::string> arguments;
};

std::vector<std::string> TTStandInEnvironment(const TTShellProfile& profile, const std::string& sessionClass,
                                              const std::string& sessionID, const std::string& workingDirectory,
                                              const struct passwd* user);
TTStandInLaunch TTStandInShellArgs(const std::string& customShell, bool commandAsShell, const struct passwd* user,
                                   TTShellTabController* controller);
// Takes the raw status from wait, not an exit code.
std::optional<std::string> TTStandInExitStatusMessage(int waitStatus, int exitAction);
std::vector<uint8_t> TTStandInEscapeEightBit(std::span<const uint8_t> bytes);
std::string TTStandInNewSessionID();
std::string TTStandInLoginCommand(const std::vector<std::string>& arguments);
