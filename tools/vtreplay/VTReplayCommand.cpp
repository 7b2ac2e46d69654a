/*
 * Runs a command in a shell session and prints the screen it leaves behind. CommandTab joins the
 * two sides: bytes from the shell pass through the encoding converter into the emulator, which
 * draws on the logical screen, while the emulator's replies are recorded and written back to the
 * shell. The session needs a running Qt event loop, so a QCoreApplication must exist before the
 * entry point is called. The loop is polled until the shell reports its exit action as applied,
 * and the screen is printed while the tab is still alive.
 */
#include "tools/vtreplay/VTReplayCommand.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "Vizadera/engine/TTEncodingConverter.h"
#include "Vizadera/engine/TTLogicalScreen.h"
#include "Vizadera/engine/TTLogicalScreenEmulatorScreen.h"
#include "Vizadera/engine/TTShell.h"
#include "Vizadera/engine/TTShellProfile.h"
#include "Vizadera/engine/TTShellReaper.h"
#include "Vizadera/engine/TTShellTabController.h"
#include "Vizadera/engine/TTStandInTabController.h"
#include "Vizadera/engine/TTVT100Attributes.h"
#include "Vizadera/engine/TTVT100Emulator.h"
#include "Vizadera/profiles/TTBuiltinProfile.h"
#include "tools/vtreplay/VTReplayPrint.h"

namespace {

// The cell of the stand-in view, in points: it only gives the terminal a pixel size.
constexpr double kCellWidth = 7;
constexpr double kCellHeight = 14;

// What the shell reads of the built-in profile.
class ProfileAdapter final : public TTShellProfile {
public:
    // Keeps a reference, so the profile must outlive the adapter. CommandTab ensures this by
    // declaring `builtin_` before `profile_`.
    explicit ProfileAdapter(const TTProfile& profile) : profile_(profile) {}
    std::string name() const override { return profile_.name(); }
    std::string terminalType() const override { return profile_.stringForKey("TerminalType"); }
    uint32_t characterEncoding() const override { return profile_.unsignedIntForKey("CharacterEncoding"); }
    bool setLanguageEnvironmentVariables() const override {
        return profile_.boolForKey("SetLanguageEnvironmentVariables");
    }
    bool escapeNonASCIICharacters() const override { return profile_.boolForKey("EscapeNonASCIICharacters"); }
    int shellExitAction() const override {
        return static_cast<int>(profile_.integerForKey("shellExitAction"));
    }
    TTValue::Array noWarnProcesses() const override { return profile_.arrayForKey("noWarnProcesses"); }

private:
    const TTProfile& profile_;
};

// The tab of one session: the shell's tab controller and output receiver, and the emulator's
// tab controller, whose replies go to the child unchanged.
class CommandTab final : public TTShellTabController,
                         public TTShellOutputTarget,
                         public TTEmulatorTabController {
public:
    // The logical screen takes columns before rows, the reverse of this constructor's parameters.
    CommandTab(uint64_t rows, uint64_t columns)
        : builtin_(TTBuiltinProfile::sharedBuiltinProfile()),
          profile_(*builtin_),
          screen_(TTLogicalScreen::create(builtin_, columns, rows)),
          standIn_(std::make_shared<TTLogicalScreenEmulatorScreen>(screen_), builtin_),
          converter_(builtin_),
          emulator_(this, standIn_.emulatorScreen(), builtin_) {}

    // The shell holds this tab as its target, so the link is cut before the members are destroyed.
    // A shell that is still running goes to the reaper first, and the wait comes last so that it
    // covers that shell too.
    ~CommandTab() override {
        if (!shell_) return;
        shell_->detachTarget();
        if (shell_->isRunning()) TTShellReaper::sharedReaper().reapShell(shell_);
        TTShellReaper::sharedReaper().wait();
    }

    // False means no shell was created; `shell_` then stays null, and the methods that use it
    // check for that.
    bool start(const std::string& command) {
        shell_ = TTShell::create(this, &profile_, this, command, true, {}, {}, {});
        return shell_ != nullptr;
    }

    // Runs the main loop until both ends of the session have been seen and its exit action is done.
    void waitForEnd() {
        // Polling the state, rather than waiting for a signal, also catches a session that ended
        // before the loop started: the first tick after 10 ms sees it and quits. The timer is
        // local, so it stops when the loop returns.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [this] {
            if (!shell_ || shell_->exitActionApplied()) QCoreApplication::quit();
        });
        poll.start(10);
        QCoreApplication::exec();
    }

    TTLogicalScreen& screen() { return *screen_; }
    const std::vector<uint8_t>& replies() const { return standIn_.replies(); }

    // ---- The shell's side ----
    int screenRowCount() const override { return static_cast<int>(screen_->rowCount()); }
    int screenColumnCount() const override { return static_cast<int>(screen_->columnCount()); }
    // A screen of 80 columns and 24 rows reports 560 by 336 points.
    void unpaddedContentSize(const TTShellProfile&, double& width, double& height) const override {
        width = static_cast<double>(screen_->columnCount()) * kCellWidth;
        height = static_cast<double>(screen_->rowCount()) * kCellHeight;
    }
    // A notice on a fresh row, bypassing the emulator; near the bottom the rows move up by two first.
    void writeDirectToScreen(const std::string& text) override {
        TTLogicalScreen& screen = *screen_;
        const uint64_t rows = screen.rowCount();
        if (screen.cursorLine() < rows - 2 || rows < 2) {
            screen.setCursorLine(std::min(screen.cursorLine() + 1, rows - 1));
        } else {
            screen.shiftLineRange(TTRange{0, rows}, TTShiftDirection::Up, 2);
            screen.setCursorLine(rows - 2);
        }
        // The text starts in column 0 of the line chosen above, so the cursor line has to be set
        // before this call. The cursor then follows the end of the text.
        const TTDisplayPosition end =
            screen.insertUTF8Characters(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                        TTVT100DefaultAttributes, TTDisplayPosition{screen.cursorLine(), 0});
        screen.setCursorPosition(end);
    }
    bool windowHasAttachedSheet() const override { return false; }
    // There is no tab to close: either way the session gives up its shell.
    void reapShell(bool) override {
        // The pointer is null until the assignment in start() completes, so a call that arrives
        // earlier does nothing. It is not cleared here either, because waitForEnd() still asks the
        // shell whether its exit action was applied.
        if (!shell_) return;
        TTShellReaper::sharedReaper().reapShell(shell_);
        shell_->detachTarget();
    }
    // The same converter and emulator serve the whole session, so pieces must arrive in stream
    // order. The emulator takes a mutable span, hence the local buffer, which lives until the call
    // returns.
    void shellDidReceiveData(std::span<const uint8_t> bytes) override {
        std::vector<uint8_t> piece(bytes.begin(), bytes.end());
        std::vector<uint8_t> text = converter_.decodeData(piece);
        emulator_.decodeData(std::span<uint8_t>(text));
    }

    // ---- The emulator's side ----
    std::shared_ptr<TTEmulatorScreen> emulatorScreen() override { return standIn_.emulatorScreen(); }
    std::shared_ptr<TTObject> profile() override { return builtin_; }
    void writeData(std::span<const uint8_t> bytes) override {
        standIn_.writeData(bytes);
        if (shell_) shell_->writeProtocolData(bytes);
    }
    TTEmulatorWindow* window() override { return nullptr; }
    TTSize activePaneLogicalContentSize() const override { return standIn_.activePaneLogicalContentSize(); }
    TTSize logicalContentSizeForRect(const TTRect& rect, const TTObject* profile) const override {
        return standIn_.logicalContentSizeForRect(rect, profile);
    }

private:
    std::shared_ptr<TTBuiltinProfile> builtin_;
    ProfileAdapter profile_;
    std::shared_ptr<TTLogicalScreen> screen_;
    TTStandInTabController standIn_;
    TTEncodingConverter converter_;
    TTVT100Emulator emulator_;
    std::shared_ptr<TTShell> shell_;
};

}  // namespace

int VTReplayRunCommand(const std::string& command, uint64_t rows, uint64_t columns, bool scrollback) {
    CommandTab tab(rows, columns);
    const bool started = tab.start(command);
    if (started)
        tab.waitForEnd();
    else
        std::fprintf(stderr, "vtreplay: the command could not be started\n");
    // Printed on failure as well. The tab must still exist here, since the screen and the replies
    // belong to it; its destructor deals with the shell on return.
    VTReplayPrintScreen(tab.screen(), scrollback, tab.replies());
    return started ? 0 : 1;
}
