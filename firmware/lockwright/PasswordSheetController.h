/*
 * Holds the dialog, its two buttons, a help text and three password rows, each with a view, an
 * instruction label, a secure field and a note label. Two flags record whether the old password
 * and the new password with its repetition are enabled. The public accessors return the stored
 * pointers and flags as they are, so other code can look at the sheet's parts without changing
 * which widgets it holds.
 */
#pragma once
// The password sheet: a window-modal dialog on Lockwright's window asking for the current
// password, the new one and its repetition as the chosen action needs, checked while typing.

#include <QString>

#include <cstdint>

// The header handles these types only by pointer, so forward declarations are enough; code that
// calls into a widget it gets from here must include that widget's own header.
class Controller;
class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;
class LKWIndicatorSecureTextField;

class PasswordSheetController {
public:
    explicit PasswordSheetController(Controller* controller);
    ~PasswordSheetController();
    // Copying is deleted because a copy would share the same raw widget and controller pointers,
    // leaving two objects acting on one dialog.
    PasswordSheetController(const PasswordSheetController&) = delete;
    PasswordSheetController& operator=(const PasswordSheetController&) = delete;

    void raisePasswordSheet();
    void endPasswordSheet(QPushButton* sender);
    void controlTextDidChange();
    int32_t validateExistingPassword(const QString& text) const;

    Controller* controller() const { return mController; }
    bool oldPasswordEnabled() const { return mEnableOldPassword; }
    bool newAndConfirmationEnabled() const { return mEnableNewAndConfPassword; }

    // These return raw pointers that start out null, so a caller must allow for null until the
    // widget has been assigned.
    QDialog* passwordSheet() const { return mPasswordSheet; }
    QPushButton* savePasswordButton() const { return mSavePasswordButton; }
    QPushButton* savePasswordCancelButton() const { return mSavePasswordCancelButton; }
    QLabel* passwordHelpText() const { return mPasswordHelpText; }
    LKWIndicatorSecureTextField* oldPasswordTextField() const { return mOldPasswordTextField; }
    LKWIndicatorSecureTextField* passwordTextField() const { return mPasswordTextField; }
    LKWIndicatorSecureTextField* retypePasswordTextField() const { return mRetypePasswordTextField; }
    QLabel* oldPasswordIncorrectNote() const { return mOldPasswordIncorrectNote; }
    QLabel* newPasswordIncorrectNote() const { return mNewPasswordIncorrectNote; }
    QLabel* retypePasswordIncorrectNote() const { return mRetypePasswordIncorrectNote; }
    QWidget* oldPasswordView() const { return mOldPasswordView; }
    QWidget* passwordView() const { return mPasswordView; }
    QWidget* verifyPasswordView() const { return mVerifyPasswordView; }

private:
    void windowDidLoad();
    // The row's widget is the return value, while the field, instruction and note come back
    // through references to pointers, so one helper can fill a different set of members for each
    // row.
    QWidget* makeRow(const char* instructionKey, LKWIndicatorSecureTextField*& field, QLabel*& instruction,
                     QLabel*& note);
    bool saveAllowed() const;
    void finish(int returnCode);

    Controller* mController;  // owns this sheet controller
    QDialog* mPasswordSheet = nullptr;
    QPushButton* mSavePasswordButton = nullptr;
    QPushButton* mSavePasswordCancelButton = nullptr;
    QVBoxLayout* mPasswordStackView = nullptr;
    QWidget* mOldPasswordView = nullptr;
    QWidget* mPasswordView = nullptr;
    QWidget* mVerifyPasswordView = nullptr;
    QLabel* mOldPasswordInstructionTextField = nullptr;
    QLabel* mPasswordInstructionTextField = nullptr;
    QLabel* mRetypePasswordInstructionTextField = nullptr;
    QLabel* mPasswordHelpText = nullptr;
    LKWIndicatorSecureTextField* mOldPasswordTextField = nullptr;
    LKWIndicatorSecureTextField* mPasswordTextField = nullptr;
    LKWIndicatorSecureTextField* mRetypePasswordTextField = nullptr;
    QLabel* mOldPasswordIncorrectNote = nullptr;
    QLabel* mNewPasswordIncorrectNote = nullptr;
    QLabel* mRetypePasswordIncorrectNote = nullptr;
    // The new password and its repetition share one flag, so neither can be enabled without the
    // other.
    bool mEnableOldPassword = false;
    bool mEnableNewAndConfPassword = false;
};
