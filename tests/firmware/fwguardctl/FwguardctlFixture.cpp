/*
 * Starts the command-line tool for the tests, either through pipes with RunTool or as a child
 * process on a pseudo-terminal. Each way of running points the tool at the test's own directory
 * store through the environment. Both terminal runs loop over poll and read, collect everything
 * the tool shows in a transcript, and kill the child when a deadline passes. They differ in what
 * makes them type: one counts password prompts, the other waits until echo is off.
 */
#include "tests/firmware/fwguardctl/FwguardctlFixture.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace halvex::test {

// Waits for the child, closes its terminal and answers its exit status (128 + signal when killed).
static int reapOnTerminal(pid_t pid, int master) {
    int wstatus = 0;
    // Wait before closing: closing the master hangs up the terminal, and a tool still finishing
    // its work could die from SIGHUP instead of giving its own status.
    waitpid(pid, &wstatus, 0);
    close(master);
    // A child killed at the deadline by SIGKILL, signal 9, gives 128 + 9 = 137.
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

std::string UsageText() {
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(FWGUARDCTL_USAGE_FILE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ToolResult FwguardctlTest::run(std::vector<std::string> arguments, const std::string& input) {
    ToolRun request;
    request.arguments.push_back(FWGUARDCTL_PATH);
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    // The terminal runs below set up the same three variables by hand, so a change here belongs
    // there too.
    request.environment = {{"FWGUARD_EFIVARS_DIR", store.path().string()},
                           {"PKEXEC_UID", std::nullopt},
                           {"SUDO_UID", std::nullopt}};
    request.input = input;
    return RunTool(request);
}

TerminalResult FwguardctlTest::runOnTerminal(std::vector<std::string> arguments,
                                             const std::vector<std::string>& answers) {
    TerminalResult result;
    int master = -1;
    // The child gets the terminal's other end as its controlling terminal and as standard input,
    // output and error, so whatever it shows there arrives at master.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        setenv("FWGUARD_EFIVARS_DIR", store.path().c_str(), 1);
        unsetenv("PKEXEC_UID");
        unsetenv("SUDO_UID");
        std::vector<char*> argv{const_cast<char*>(FWGUARDCTL_PATH)};
        // The pointers refer to the strings in arguments, which stay alive until execv replaces
        // the process.
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit keeps the forked copy of the test process from
        // running exit handlers and flushing inherited buffers.
        _exit(127);
    }
    const std::string prompt = "Enter current password: ";
    std::size_t answered = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        pollfd fd{master, POLLIN, 0};
        // The 200 ms limit lets the deadline below be checked even while the tool is silent.
        if (poll(&fd, 1, 200) > 0) {
            char buffer[1024];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;  // the tool closed its terminal
            result.transcript.append(buffer, static_cast<std::size_t>(n));
        }
        int prompts = 0;
        // Counts over the whole transcript, so a prompt split between two reads is still found.
        for (std::size_t at = 0; (at = result.transcript.find(prompt, at)) != std::string::npos; at += prompt.size())
            ++prompts;
        result.prompts = prompts;
        if (prompts == 1 && answered == 0) {
            std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
            result.commandLineAtFirstPrompt.assign(std::istreambuf_iterator<char>(cmdline),
                                                   std::istreambuf_iterator<char>());
        }
        // At most one answer goes out per pass; answered also counts an end of input sent in place
        // of an answer.
        if (static_cast<std::size_t>(prompts) > answered) {
            if (answered < answers.size()) {
                std::string line = answers[answered] + "\n";
                if (write(master, line.data(), line.size()) < 0) break;
            } else {
                // No answer left: end of input on the terminal.
                char eof = 4;
                if (write(master, &eof, 1) < 0) break;
            }
            ++answered;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
    }
    result.status = reapOnTerminal(pid, master);
    return result;
}

}  // namespace halvex::test

namespace halvex::test {

TerminalResult FwguardctlTest::typeOnTerminal(std::vector<std::string> arguments, const std::string& line) {
    TerminalResult result;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        setenv("FWGUARD_EFIVARS_DIR", store.path().c_str(), 1);
        unsetenv("PKEXEC_UID");
        unsetenv("SUDO_UID");
        std::vector<char*> argv{const_cast<char*>(FWGUARDCTL_PATH)};
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool typed = false;
    for (;;) {
        if (!typed) {
            struct termios modes {};
            // The terminal echoes input as it arrives, so a line written before echo is off would
            // show up in the transcript.
            if (tcgetattr(master, &modes) == 0 && !(modes.c_lflag & ECHO)) {
                std::string text = line + "\n";
                if (write(master, text.data(), text.size()) < 0) break;
                typed = true;
            }
        }
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, 20) > 0) {
            char buffer[1024];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            result.transcript.append(buffer, static_cast<std::size_t>(n));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
    }
    result.status = reapOnTerminal(pid, master);
    return result;
}

}  // namespace halvex::test
