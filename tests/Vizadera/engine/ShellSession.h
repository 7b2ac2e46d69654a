/*
 * Runs a command in a real TTShell and records what the shell reports back, so that tests can
 * check it. start() passes one ShellSession to the shell as both controller and output target, and
 * output, messages and reap requests then collect in its fields. The wait methods hand runUntil a
 * condition on that state. A successful start() has to come before write(), which uses the shell
 * unchecked.
 */
#pragma once
// A stand-in tab around one real shell: profile, tab controller and output receiver.

#include "Vizadera/engine/TTShell.h"
#include "Vizadera/engine/TTShellReaper.h"
#include "Vizadera/engine/TTShellProfile.h"
#include "Vizadera/engine/TTShellTabController.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace halvex::test {

struct FakeProfile : TTShellProfile {
    std::string terminalTypeValue = "xterm-256color";
    uint32_t encoding = TTEncodingUTF8;
    bool escape = false;
    int exitAction = 1;
    TTValue::Array noWarn;
    std::string name() const override { return "Test"; }
    std::string terminalType() const override { return terminalTypeValue; }
    uint32_t characterEncoding() const override { return encoding; }
    bool setLanguageEnvironmentVariables() const override { return true; }
    bool escapeNonASCIICharacters() const override { return escape; }
    int shellExitAction() const override { return exitAction; }
    TTValue::Array noWarnProcesses() const override { return noWarn; }
};

struct ShellSession : TTShellTabController, TTShellOutputTarget {
    FakeProfile profile;
    std::string output;
    std::vector<std::pair<std::chrono::steady_clock::time_point, size_t>> arrivals;  // time, total bytes
    int deliveries = 0;
    std::vector<std::string> messages;
    std::vector<bool> reaps;  // each reapShell call: close the tab?
    bool sheet = false;
    std::function<void()> onDelivery;
    std::shared_ptr<TTShell> shell;

    int screenRowCount() const override { return 24; }
    int screenColumnCount() const override { return 80; }
    // Neither size is whole: 640.7 over 80 columns and 384.2 over 24 rows come to slightly more
    // than 8 by 16 per cell.
    void unpaddedContentSize(const TTShellProfile&, double& width, double& height) const override {
        width = 640.7;
        height = 384.2;
    }
    void writeDirectToScreen(const std::string& text) override { messages.push_back(text); }
    bool windowHasAttachedSheet() const override { return sheet; }
    void reapShell(bool closeTab) override {
        reaps.push_back(closeTab);
        // With closeTab true the call is only recorded and the shell stays attached, which leaves
        // the cleanup to the destructor.
        if (!closeTab && shell) {
            TTShellReaper::sharedReaper().reapShell(shell);
            shell->detachTarget();
        }
    }
    ~ShellSession() override {
        if (!shell) return;
        shell->detachTarget();  // this receiver is going away
        if (shell->isRunning()) {
            TTShellReaper::sharedReaper().reapShell(shell);
            TTShellReaper::sharedReaper().wait();
        }
    }
    void shellDidReceiveData(std::span<const uint8_t> bytes) override {
        output.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        ++deliveries;
        arrivals.emplace_back(std::chrono::steady_clock::now(), output.size());
        // Runs last, so the callback already sees this chunk in output, deliveries and arrivals.
        if (onDelivery) onDelivery();
    }

    // Starts a command given as words; spaces inside a word survive as U+001E.
    bool start(std::initializer_list<std::string> words, bool commandAsShell = false,
               const std::string& workingDirectory = {}) {
        // {"echo", "a b"} becomes echo, a space, then a and b joined by U+001E, so only the spaces
        // between words separate them.
        std::string command;
        for (std::string word : words) {
            for (auto& c : word)
                if (c == ' ') c = '\x1e';
            if (!command.empty()) command += ' ';
            command += word;
        }
        std::string url = workingDirectory.empty() ? std::string() : "file://" + workingDirectory;
        shell = TTShell::create(this, &profile, this, command, commandAsShell, url, {}, {});
        return shell != nullptr;
    }
    // Also true before start() and after a failed one.
    bool ended() const { return !shell || !shell->isRunning(); }
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
        // Searches everything received so far, so text that came before the call or was split over
        // two deliveries still matches.
        return runUntil([&] { return output.find(text) != std::string::npos; }, timeout);
    }
    bool waitForExitAction(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
        // A reap recorded earlier satisfies this at once; the shell's own flag covers an exit
        // action that makes no reapShell call.
        return runUntil([&] { return !reaps.empty() || (shell && shell->exitActionApplied()); }, timeout);
    }
    void write(const std::string& text) {
        shell->writeData(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
};

}  // namespace halvex::test
