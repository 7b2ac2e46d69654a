// The three stages of the window and its two buttons.

#include <QLabel>
#include <QPushButton>

#include "firmware/lockwright/Controller.h"
#include "firmware/lockwright/LockwrightStrings.h"
#include "firmware/lockwright/PasswordSheetController.h"
#include "firmware/lockwright/SizeToFitWithJustification.h"

// The title goes in before the fit so that the button is fitted to the new text, not the one it
// replaces.
void Controller::setMainButtonTitle(const char* key, int justification) {
    mChangeButton->setText(LKWLocalizedString(key));
    sizeToFitWithJustification(mChangeButton, justification);
}

// Leaves one working button, whose click runs the stage 1 branch of changeButtonClicked(). The
// second button is disabled as well as hidden, and stage 2 turns it back on if a password is set.
void Controller::stage1UI() {
    mUIStage = 1;
    mWindowTitleTextField->setText(LKWLocalizedString("NeedToAuthenticateTitle"));
    mWindowMessageTextField->setText(LKWLocalizedString("NeedToAuthenticateMessage"));
    mChangePasswordButton->hide();
    mChangePasswordButton->setEnabled(false);
    setMainButtonTitle("Authenticate", kJustifyRightEdge);
    mChangeButton->setEnabled(true);
    mChangeButton->show();
}

void Controller::stage2UI() {
    mUIStage = 2;
    mWindowTitleTextField->show();
    mWindowMessageTextField->show();
    mChangeButton->setEnabled(true);
    mChangeButton->show();
    if (hasPasswordSet()) {
        mWindowTitleTextField->setText(LKWLocalizedString("PasswordProtectionOnTitle"));
        mWindowMessageTextField->setText(LKWLocalizedString("PasswordProtectionExplanationEnabled"));
        mChangePasswordButton->setText(LKWLocalizedString("ChangeFirmwarePassword"));
        mChangePasswordButton->setEnabled(true);
        sizeToFitWithJustification(mChangePasswordButton, kJustifyLeftEdge);
        mChangePasswordButton->show();
        mChangeButton->setText(LKWLocalizedString("TurnOffFirmwarePassword"));
    } else {
        mWindowTitleTextField->setText(LKWLocalizedString("PasswordProtectionOffTitle"));
        mWindowMessageTextField->setText(LKWLocalizedString("PasswordProtectionExplanationDisabled"));
        mChangePasswordButton->setEnabled(false);
        mChangePasswordButton->hide();
        mChangeButton->setText(LKWLocalizedString("TurnOnFirmwarePassword"));
    }
    // The fit comes after both branches because each gives the button a different title.
    sizeToFitWithJustification(mChangeButton, kJustifyRightEdge);
    // stage3UI() reads this flag, so drawing stage 2 between a password change and stage 3 would
    // lose the fact that the password changed.
    mChangingPassword = false;
}

void Controller::stage3UI() {
    mUIStage = 3;
    mChangePasswordButton->hide();
    mChangePasswordButton->setEnabled(false);
    setMainButtonTitle("QuitString", kJustifyRightEdge);
    mChangeButton->setEnabled(true);
    QString format = LKWLocalizedString("ConfirmationScreentTitle");
    if (mSecurityMode != 0) {
        // With mode 1 before and after, the flag decides: unset gives the no-change text, set
        // gives the saved text. The no-change case leaves the window title as it was.
        if (mSecurityMode == mOriginalSecurityMode && !mChangingPassword) {
            mWindowMessageTextField->setText(LKWLocalizedString("PasswordNoChangeStatus"));
        } else {
            mWindowMessageTextField->setText(LKWLocalizedString("PasswordWasSavedStatus"));
            mWindowTitleTextField->setText(
                QString(format).replace("%@", LKWLocalizedString("ConfirmationScreenTitleProtectionEnabled")));
        }
    } else {
        mWindowMessageTextField->setText(LKWLocalizedString("PasswordRemovedStatus"));
        mWindowTitleTextField->setText(
            QString(format).replace("%@", LKWLocalizedString("ConfirmationScreenTitleProtectionDisabled")));
    }
}

void Controller::changeButtonClicked(QAbstractButton* sender) {
    // At stage 3 the main button quits.
    if (mUIStage == 3) return quit();
    // Each click starts again from the original mode, so a choice from an earlier sheet does not
    // carry over. After "turn off" has set 0 and the sheet was cancelled, a click on the other
    // button works with the original mode again.
    mSecurityMode = mOriginalSecurityMode;
    if (mUIStage == 2) {
        if (sender == mChangePasswordButton) {
            mChangingPassword = true;
        } else if (hasPasswordSet()) {
            // Off or on as the button's title says: a mode left without a password, or an entry
            // without a mode, must not turn it into the other action.
            mSecurityMode = 0;
            mChangingPassword = false;
        } else {
            mSecurityMode = 1;  // command mode
            mChangingPassword = true;
        }
        // The sheet asks the controller which rows to show, so the mode and the flag must be set
        // before it is raised.
        mPasswordSheetController->raisePasswordSheet();
    } else if (mUIStage == 1) {
        // quitting_ is read after initData() returns, so a quit begun during that call keeps stage
        // 2 from being drawn. A nonzero result leaves stage 1 up for another click.
        if (initData() == 0 && !quitting_) stage2UI();
    }
}
