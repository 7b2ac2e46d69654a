/*
 * Drives the Lockwright window and its password sheet as a user would, by clicking buttons and
 * typing into fields, and checks the results in the widgets, the recorded tool runs and the
 * directory store. The controller moves through stages: 1 waits for authentication, 2 shows
 * whether a password is set and offers changes, 3 confirms the result. Root starts at stage 2,
 * another user at stage 1. For the newer firmware a simulator applies the stored command record,
 * so a test must call applyCommand before it looks at the resulting entry.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>

#include <algorithm>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "firmware/common/PasswordHash.h"
#include "firmware/common/VariableStore.h"
#include "firmware/lockwright/LKWIndicatorSecureTextField.h"
#include "firmware/lockwright/LockwrightStrings.h"
#include "firmware/lockwright/PasswordSheetController.h"
#include "tests/firmware/lockwright/LockwrightFixture.h"
#include "tests/firmware/support/TrbSimulator.h"

namespace halvex::test {
namespace {

// Gives the form in which the older firmware keeps a password: each byte XORed with 0xA5, so 'o',
// 0x6f, becomes 0xca.
Bytes masked(const std::string& password) {
    Bytes out;
    for (char c : password) out.push_back(static_cast<uint8_t>(c ^ 0xA5));
    return out;
}

class LockwrightTest : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareLockwrightEnvironment(store);
        // A fixed count of 3 replaces the measured one, which keeps hashing quick and its result
        // independent of the machine's speed.
        SetIterationCalibration([](std::size_t) { return 3u; });
    }
    void TearDown() override {
        // The controller goes first, while everything it uses still exists. The two calls after it
        // reset global state, which would otherwise reach into the next test.
        controller.reset();
        SetIterationCalibration({});
        SetCurrentVariableStore(nullptr);
    }
    // May be called again within a test: the new controller replaces the old one, while store and
    // record keep their contents unless the test clears them.
    Controller& launch(LockwrightSetup setup = {}) {
        controller = MakeController(record, setup);
        controller->applicationWillFinishLaunching();
        return *controller;
    }
    // Needs a launched controller; there is no check for null.
    PasswordSheetController& sheet() { return *controller->passwordSheetController(); }
    bool sheetOpen() { return sheet().passwordSheet()->isVisible(); }
    // Key events for ASCII; the test library has no keys for other characters.
    void type(QLineEdit* field, const QString& text) {
        bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        // insert sends no key events but still reports the changed text, so the sheet reacts to it
        // as it does to typing. Neither way clears the field first.
        if (ascii) QTest::keyClicks(field, text);
        else field->insert(text);
    }
    QString title() const { return controller->windowTitleTextField()->text(); }
    QString message() const { return controller->windowMessageTextField()->text(); }
    // click does nothing on a disabled button, so a save that a test expects to work also shows
    // that Save was enabled.
    void clickSave() { sheet().savePasswordButton()->click(); }
    // Looks only at command lines, not at what was sent to standard input, where a password is
    // allowed to be.
    bool argumentsHold(const std::string& text) const {
        for (const auto& run : record.runs)
            for (const auto& argument : run)
                if (argument.toStdString().find(text) != std::string::npos) return true;
        return false;
    }

    // Members are destroyed in reverse order, so store and record outlive the controller that
    // refers to them.
    DirectoryStore store;
    LockwrightRecord record;
    std::unique_ptr<Controller> controller;
};

// Version 10.6 is the lowest accepted. The vendor must match exactly: another last letter, a
// lower-case first letter or an absent vendor all count as unsupported.
TEST_F(LockwrightTest, LaunchChecksRefuseOldSystemsAndOtherFirmware) {
    struct Case {
        SystemVersion version;
        std::optional<std::u16string> vendor;
        const char* alert;  // none: the window opens
    } cases[] = {
        {{11, 0}, u"Velmora", nullptr},
        {{10, 6}, u"Velmora", nullptr},
        {{10, 5}, u"Velmora", "HalvexTooOldTitle"},
        {{10, 6}, std::nullopt, "FirmwareUnsupportedTitle"},
        {{10, 6}, u"Velmorb", "FirmwareUnsupportedTitle"},
        {{10, 6}, u"velmora", "FirmwareUnsupportedTitle"},
    };
    for (const auto& c : cases) {
        // Assigns to the same object instead of making a new one, because the previous controller
        // still holds a reference to it until the next launch.
        record = {};
        // The store is shared by all cases, so each one has to write the vendor or delete its
        // file.
        if (c.vendor) store.setVendor(*c.vendor);
        else std::filesystem::remove(store.path() / "fw_vendor");
        launch({0, c.version, false});
        if (c.alert) {
            EXPECT_EQ(record.alerts, std::vector<std::string>{c.alert});
            EXPECT_TRUE(record.quit);
            // A refused launch raises its alert and asks to quit without ever showing the window.
            EXPECT_FALSE(controller->window()->isVisible());
        } else {
            EXPECT_TRUE(record.alerts.empty());
            EXPECT_FALSE(record.quit);
            EXPECT_EQ(controller->uiStage(), 2u);  // as root the reading happens at launch
        }
    }
}

TEST_F(LockwrightTest, AsRootTurnsThePasswordOnInCommandModeThroughStandardInput) {
    // The default setup is root on version 10.6, so the window opens at stage 2 with no
    // authentication step.
    launch();
    EXPECT_EQ(title(), LKWLocalizedString("PasswordProtectionOffTitle"));
    EXPECT_EQ(controller->changeButton()->text(), LKWLocalizedString("TurnOnFirmwarePassword"));
    EXPECT_FALSE(controller->changePasswordButton()->isVisible());

    controller->changeButton()->click();
    ASSERT_TRUE(sheetOpen());
    // With no password set there is no old one to ask for, so only the new password and its
    // repetition are shown.
    EXPECT_FALSE(sheet().oldPasswordView()->isVisible());
    EXPECT_TRUE(sheet().passwordView()->isVisible());
    EXPECT_TRUE(sheet().verifyPasswordView()->isVisible());
    EXPECT_EQ(sheet().savePasswordButton()->text(), LKWLocalizedString("SetPassword"));
    EXPECT_EQ(sheet().passwordHelpText()->text(), LKWLocalizedString("PasswordFormatRulesEnable"));
    EXPECT_FALSE(sheet().savePasswordButton()->isEnabled());

    // A character outside the rule keeps Save disabled and says why.
    type(sheet().passwordTextField(), QString::fromUtf8("caf\xc3\xa9"));
    type(sheet().retypePasswordTextField(), "cafe");
    // isVisibleTo asks whether the note itself is hidden within the sheet, whatever the state of
    // the windows around it.
    EXPECT_TRUE(sheet().newPasswordIncorrectNote()->isVisibleTo(sheet().passwordSheet()));
    EXPECT_EQ(sheet().newPasswordIncorrectNote()->text(), LKWLocalizedString("PasswordErrorInvalid"));
    EXPECT_FALSE(sheet().savePasswordButton()->isEnabled());

    // Repetitions that differ: the note, both fields emptied, the sheet stays.
    sheet().passwordTextField()->clear();
    type(sheet().passwordTextField(), "secret");
    // The repetition still holds "cafe" from before, yet Save is enabled: differing fields are
    // found only when saving, not while typing.
    EXPECT_TRUE(sheet().savePasswordButton()->isEnabled());
    clickSave();
    EXPECT_TRUE(sheetOpen());
    EXPECT_EQ(sheet().newPasswordIncorrectNote()->text(), LKWLocalizedString("PasswordErrorNoMatch"));
    EXPECT_TRUE(sheet().passwordTextField()->isShowingIndicator());
    // Both fields are empty again, so the next attempt types into them without clearing.
    EXPECT_TRUE(sheet().passwordTextField()->text().isEmpty());
    // The mismatch is caught inside the sheet, before the tool is started.
    EXPECT_TRUE(record.runs.empty());

    type(sheet().passwordTextField(), "pass word");
    type(sheet().retypePasswordTextField(), "pass word");
    clickSave();
    EXPECT_FALSE(sheetOpen());
    ASSERT_EQ(record.runs.size(), 1u);
    // -P makes the tool read the password from standard input, which keeps it out of the process
    // list; the line end in the input marks where it stops.
    EXPECT_EQ(record.runs[0], (QStringList{"-m", "command", "-P"}));
    EXPECT_EQ(record.inputs[0], QByteArray("pass word\n"));
    EXPECT_FALSE(argumentsHold("pass word"));
    EXPECT_EQ(store.value("security-password"), masked("pass word"));
    EXPECT_EQ(store.value("security-mode"), bytesOf("command"));

    EXPECT_EQ(controller->uiStage(), 3u);
    EXPECT_EQ(message(), LKWLocalizedString("PasswordWasSavedStatus"));
    // The title is a template: %@ stands for the word that says whether protection was enabled or
    // disabled.
    EXPECT_EQ(title(), LKWLocalizedString("ConfirmationScreentTitle")
                           .replace("%@", LKWLocalizedString("ConfirmationScreenTitleProtectionEnabled")));
    EXPECT_EQ(controller->changeButton()->text(), LKWLocalizedString("QuitString"));
    // At the last stage the main button no longer opens the sheet but quits.
    controller->changeButton()->click();
    EXPECT_TRUE(record.quit);
}

TEST_F(LockwrightTest, AsRootChangesThePasswordKeepingTheMode) {
    store.put("security-password", masked("old one"));
    // The mode is full, not the command mode used for a first password, so the arguments below
    // prove that the existing mode is passed on.
    store.putText("security-mode", "full");
    // The third value makes the root volume read-only, which the controller takes as the recovery
    // system.
    launch({0, {10, 6}, true});
    EXPECT_FALSE(controller->window()->menuBar()->isVisible());  // the recovery system: no menu
    EXPECT_EQ(title(), LKWLocalizedString("PasswordProtectionOnTitle"));
    controller->changePasswordButton()->click();
    ASSERT_TRUE(sheetOpen());
    EXPECT_EQ(sheet().passwordHelpText()->text(), LKWLocalizedString("PasswordFormatRulesChange"));
    type(sheet().oldPasswordTextField(), "old one");
    type(sheet().passwordTextField(), "new one");
    type(sheet().retypePasswordTextField(), "new one");
    clickSave();
    // The old password appears neither in the arguments nor in the input; the tool gets only the
    // mode and the new password.
    EXPECT_EQ(record.runs.at(0), (QStringList{"-m", "full", "-P"}));
    EXPECT_EQ(record.inputs.at(0), QByteArray("new one\n"));
    EXPECT_EQ(store.value("security-password"), masked("new one"));
    EXPECT_EQ(store.value("security-mode"), bytesOf("full"));
    EXPECT_EQ(message(), LKWLocalizedString("PasswordWasSavedStatus"));
}

TEST_F(LockwrightTest, WithoutRootAuthenticatesThenTurnsThePasswordOff) {
    store.put("security-password", masked("secret"));
    store.putText("security-mode", "full");
    store.putText("security-mode-override", "command");
    // Any uid other than 0 will do. Such a user cannot read the variables directly, so the state
    // stays unknown until the button is clicked.
    launch({1000});
    EXPECT_EQ(controller->uiStage(), 1u);
    EXPECT_EQ(title(), LKWLocalizedString("NeedToAuthenticateTitle"));
    EXPECT_EQ(controller->changeButton()->text(), LKWLocalizedString("Authenticate"));
    // Nothing runs at launch, so the user is not asked to authenticate before choosing to.
    EXPECT_TRUE(record.runs.empty());

    controller->changeButton()->click();
    // Reading the password variable through the tool is what authentication amounts to here; its
    // result also decides between the on and off titles.
    EXPECT_EQ(record.runs.at(0), (QStringList{"-g", "security-password"}));
    EXPECT_EQ(controller->uiStage(), 2u);
    EXPECT_EQ(title(), LKWLocalizedString("PasswordProtectionOnTitle"));
    EXPECT_TRUE(controller->changePasswordButton()->isVisible());
    EXPECT_EQ(controller->changeButton()->text(), LKWLocalizedString("TurnOffFirmwarePassword"));

    controller->changeButton()->click();
    ASSERT_TRUE(sheetOpen());
    EXPECT_TRUE(sheet().oldPasswordView()->isVisible());
    // Turning protection off asks only for the current password.
    EXPECT_FALSE(sheet().passwordView()->isVisible());
    EXPECT_EQ(sheet().savePasswordButton()->text(), LKWLocalizedString("TurnOffPassword"));

    type(sheet().oldPasswordTextField(), "wrong");
    clickSave();
    // After a wrong password the sheet stays open with its note, and the emptied field disables
    // Save until something is typed again.
    EXPECT_TRUE(sheetOpen());
    EXPECT_EQ(sheet().oldPasswordIncorrectNote()->text(), LKWLocalizedString("PasswordErrorIncorrect"));
    EXPECT_TRUE(sheet().oldPasswordIncorrectNote()->isVisibleTo(sheet().passwordSheet()));
    EXPECT_TRUE(sheet().oldPasswordTextField()->text().isEmpty());
    EXPECT_FALSE(sheet().savePasswordButton()->isEnabled());

    type(sheet().oldPasswordTextField(), "secret");
    clickSave();
    EXPECT_FALSE(sheetOpen());
    // The removal passes no password to the tool.
    EXPECT_EQ(record.runs.back(), QStringList{"-d"});
    // The override set at the start is gone too, not only the password and its mode.
    EXPECT_TRUE(store.variableFiles().empty());
    EXPECT_EQ(controller->uiStage(), 3u);
    EXPECT_EQ(message(), LKWLocalizedString("PasswordRemovedStatus"));
}

// Covers two half-complete states in which password and mode disagree. In both, the presence of
// the password decides what the button offers, and the sheet must follow the same decision.
TEST_F(LockwrightTest, TheMainButtonDoesWhatItsTitleSays) {
    // A mode left behind without its password (a removal that stopped half-way) reads as off.
    store.putText("security-mode", "command");
    launch();
    EXPECT_EQ(controller->changeButton()->text(), LKWLocalizedString("TurnOnFirmwarePassword"));
    controller->changeButton()->click();
    ASSERT_TRUE(sheetOpen());
    // The sheet asks for a new password, although a stored mode alone could suggest that one is
    // already set.
    EXPECT_TRUE(sheet().passwordView()->isVisible());
    EXPECT_EQ(sheet().savePasswordButton()->text(), LKWLocalizedString("SetPassword"));
    type(sheet().passwordTextField(), "secret");
    type(sheet().retypePasswordTextField(), "secret");
    clickSave();
    EXPECT_EQ(controller->uiStage(), 3u);
    EXPECT_EQ(store.value("security-password"), masked("secret"));
    EXPECT_EQ(store.value("security-mode"), bytesOf("command"));

    // An entry of the newer firmware without a mode reads as on; turning it off removes it.
    record = {};
    // Removes the older firmware's variables, so that the simulator's are the only ones the next
    // launch finds.
    store.clear();
    TrbSimulator firmware(store, 2, 0x77);
    firmware.install();
    // The last argument is the mode; 0 means that none is set.
    auto entry = MakeEntry(firmware.version(), "secret", 0x42, 3, 0);
    // serialize writes through a bare pointer, so the buffer must already have the full size of an
    // entry.
    Bytes list(TrbEfiUserPwListEntry::kSize);
    entry.serialize(list.data());
    firmware.setList(list);
    launch();
    EXPECT_EQ(controller->changeButton()->text(), LKWLocalizedString("TurnOffFirmwarePassword"));
    controller->changeButton()->click();
    ASSERT_TRUE(sheetOpen());
    EXPECT_FALSE(sheet().passwordView()->isVisible());
    EXPECT_EQ(sheet().savePasswordButton()->text(), LKWLocalizedString("TurnOffPassword"));
    type(sheet().oldPasswordTextField(), "secret");
    clickSave();
    EXPECT_EQ(controller->uiStage(), 3u);
    EXPECT_EQ(message(), LKWLocalizedString("PasswordRemovedStatus"));
    // Lockwright only stores a request; the entry disappears when the simulator applies it, which
    // is why the success message comes earlier.
    ASSERT_EQ(firmware.applyCommand(), "");
    EXPECT_FALSE(firmware.userEntry());
}

// For an absent variable the tool fails with status 254. That has to be read as an answer, not as
// an error: the stage moves on and no alert appears.
TEST_F(LockwrightTest, WithoutRootAnAbsentPasswordReadsAsNoPassword) {
    launch({1000});
    controller->changeButton()->click();
    EXPECT_EQ(record.runs.at(0), (QStringList{"-g", "security-password"}));
    EXPECT_EQ(controller->uiStage(), 2u);
    EXPECT_EQ(title(), LKWLocalizedString("PasswordProtectionOffTitle"));
    EXPECT_TRUE(record.alerts.empty());
}

TEST_F(LockwrightTest, CancelLeavesTheStageAndAFailedSaveKeepsTheSheetOpen) {
    launch();
    controller->changeButton()->click();
    // Cancelling closes the sheet and goes back to the same stage, so the main button can open it
    // again.
    sheet().savePasswordCancelButton()->click();
    EXPECT_FALSE(sheetOpen());
    EXPECT_EQ(controller->uiStage(), 2u);

    struct Case {
        int exitCode;
        std::vector<std::string> alerts;
    } cases[] = {
        {126, {}},                                      // the authentication dialog was dismissed
        {127, {"ErrorStoringPasswordSettingsError"}},  // authorization refused
        {192, {"ErrorStoringPasswordSettingsError"}},  // the tool failed
    };
    for (const auto& c : cases) {
        record.alerts.clear();
        // From here on the launcher answers with this code without starting the tool, which allows
        // pkexec's own codes to be tested without pkexec.
        record.forcedExitCode = c.exitCode;
        controller->changeButton()->click();
        type(sheet().passwordTextField(), "secret");
        type(sheet().retypePasswordTextField(), "secret");
        clickSave();
        // Dismissing the authentication dialog is the user's choice and raises no alert; the other
        // two codes are reported.
        EXPECT_EQ(record.alerts, c.alerts) << c.exitCode;
        // The sheet stays open after each failure, so the user can try again without starting
        // over.
        EXPECT_TRUE(sheetOpen());
        EXPECT_EQ(controller->uiStage(), 2u);
        // With a field emptied, Save never sends an empty password.
        std::size_t runs = record.runs.size();
        sheet().retypePasswordTextField()->clear();
        EXPECT_FALSE(sheet().savePasswordButton()->isEnabled());
        // Called directly because a click on the disabled button would have no effect; this shows
        // that the handler checks the fields itself.
        sheet().endPasswordSheet(sheet().savePasswordButton());
        EXPECT_EQ(record.runs.size(), runs);
        // Closes the sheet so that the next case can open it from the main window.
        sheet().savePasswordCancelButton()->click();
    }
    EXPECT_FALSE(store.exists("security-password"));
}

// The same failed read means different things: with the older firmware code 127 is ignored, with
// the newer one it counts as unsupported firmware and quits, and 126 leaves either waiting.
TEST_F(LockwrightTest, FailedReadsWithoutRoot) {
    struct Case {
        bool trb;
        int exitCode;
        std::vector<std::string> alerts;
        bool quits;
    } cases[] = {
        {false, 127, {}, false},  // older firmware: stays at stage 1
        {true, 126, {}, false},   // dismissed: no alert, the user may try again
        {true, 127, {"FirmwareUnsupportedTitle"}, true},
    };
    for (const auto& c : cases) {
        record = {};
        store.clear();
        TrbSimulator firmware(store, 2, 7);
        if (c.trb) firmware.install();
        store.put("security-password", masked("secret"));
        // The forced code is set only after launch, so that only the read started by the button
        // fails.
        launch({1000});
        record.forcedExitCode = c.exitCode;
        controller->changeButton()->click();
        // Holds even for the case that quits, since quitting merely sets a flag in the record.
        EXPECT_EQ(controller->uiStage(), 1u);
        EXPECT_EQ(record.alerts, c.alerts);
        EXPECT_EQ(record.quit, c.quits);
    }
}

// Without root, the application builds the command record itself and has the tool store it with
// -s, so the password never leaves the application in plain form on a command line.
TEST_F(LockwrightTest, NewerFirmwareWithoutRootTurnsOnAndChangesThePassword) {
    TrbSimulator firmware(store, 2, 0x5555);
    firmware.install();
    launch({1000});
    controller->changeButton()->click();
    EXPECT_EQ(controller->uiStage(), 2u);
    EXPECT_TRUE(controller->hasTRB());
    EXPECT_EQ(title(), LKWLocalizedString("PasswordProtectionOffTitle"));

    controller->changeButton()->click();
    type(sheet().passwordTextField(), "secret");
    type(sheet().retypePasswordTextField(), "secret");
    clickSave();
    EXPECT_EQ(controller->uiStage(), 3u);
    EXPECT_EQ(record.runs.back(), (QStringList{"-s", QString::fromStdString(TrbSimulator::commandName())}));
    // The same 77 bytes that the tool stores when it sets a password on its own.
    EXPECT_EQ(record.inputs.back().size(), 77);
    EXPECT_FALSE(argumentsHold("secret"));
    ASSERT_EQ(firmware.applyCommand(), "");
    // Checked with ASSERT because the lines below dereference the entry.
    ASSERT_TRUE(firmware.userEntry());
    EXPECT_EQ(firmware.userEntry()->securityMode(), 1u);
    EXPECT_EQ(VerifyPassword(firmware.version(), "secret", *firmware.userEntry()), 0);

    // A second run changes it, proving the current one to the firmware.
    record = {};
    // The entry applied above is still in the store, so this launch finds a password that is
    // already set.
    launch({1000});
    controller->changeButton()->click();
    EXPECT_EQ(title(), LKWLocalizedString("PasswordProtectionOnTitle"));
    controller->changePasswordButton()->click();
    ASSERT_TRUE(sheetOpen());
    EXPECT_TRUE(sheet().oldPasswordView()->isVisible());
    EXPECT_TRUE(sheet().passwordView()->isVisible());
    EXPECT_EQ(sheet().savePasswordButton()->text(), LKWLocalizedString("ChangePassword"));
    type(sheet().oldPasswordTextField(), "secret");
    type(sheet().passwordTextField(), "newer");
    type(sheet().retypePasswordTextField(), "newer");
    clickSave();
    // A change record is longer than the 77 bytes for setting one, and matches the size the tool
    // produces for -o with -p.
    EXPECT_EQ(record.inputs.back().size(), 140);
    ASSERT_EQ(firmware.applyCommand(), "");
    // The entry verifies against the new password only after the simulator has accepted the
    // record, and with it the proof of the old one.
    EXPECT_EQ(VerifyPassword(firmware.version(), "newer", *firmware.userEntry()), 0);
    EXPECT_EQ(message(), LKWLocalizedString("PasswordWasSavedStatus"));
}

// Root can write the variable itself, so no tool run is recorded, while the stored record has the
// same 104 bytes as one made by the tool's -d.
TEST_F(LockwrightTest, NewerFirmwareAsRootStoresTheDeleteRecordItself) {
    TrbSimulator firmware(store, 1, 0x99);
    firmware.install();
    // The entry is made directly with mode 1, which is command, so the test does not depend on
    // setting a password first.
    auto entry = MakeEntry(firmware.version(), "secret", 0x42, 3, 1);
    Bytes list(TrbEfiUserPwListEntry::kSize);
    entry.serialize(list.data());
    firmware.setList(list);

    launch();
    EXPECT_EQ(controller->uiStage(), 2u);
    EXPECT_EQ(title(), LKWLocalizedString("PasswordProtectionOnTitle"));
    controller->changeButton()->click();
    // This sheet shows only the current password, as protection is being turned off.
    type(sheet().oldPasswordTextField(), "secret");
    clickSave();
    EXPECT_EQ(controller->uiStage(), 3u);
    EXPECT_TRUE(record.runs.empty());
    EXPECT_EQ(store.value(TrbSimulator::commandName())->size(), 104u);
    // The record needs the right password: an accepted command followed by an absent entry shows
    // that the typed one was used.
    ASSERT_EQ(firmware.applyCommand(), "");
    EXPECT_FALSE(firmware.userEntry());
    EXPECT_EQ(message(), LKWLocalizedString("PasswordRemovedStatus"));
}

}  // namespace
}  // namespace halvex::test
