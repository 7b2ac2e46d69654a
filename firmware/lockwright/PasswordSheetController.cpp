/*
 * Runs the password dialog for turning protection on, turning it off or changing the password. The
 * dialog and its three rows are built once, and raisePasswordSheet() puts in the rows that the
 * controller's state calls for. Typing goes through controlTextDidChange(), which updates the
 * notes and the save button; endPasswordSheet() checks and saves; finish() empties the fields,
 * takes the rows out and reports to the controller. The two mEnable flags, set at each raising,
 * tell the later steps which fields count.
 */
#include "firmware/lockwright/PasswordSheetController.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "firmware/common/FirmwareStatus.h"
#include "firmware/lockwright/Controller.h"
#include "firmware/lockwright/LKWIndicatorSecureTextField.h"
#include "firmware/lockwright/LockwrightStrings.h"
#include "firmware/lockwright/LowAsciiFormatter.h"

namespace {
// endPasswordSheet() tests for nonzero, so this and a failed lookup of the entry lead to the same
// "incorrect" text.
constexpr int32_t kPasswordMismatch = static_cast<int32_t>(0xE00002C2u);

// Emptied by the program, not by typing: the typing checks do not run.
void emptyField(LKWIndicatorSecureTextField* field) {
    // With signals on, clearing would run controlTextDidChange(), which hides the error mark that
    // endPasswordSheet() has just shown. The save button is not updated either, so callers disable
    // it themselves.
    field->blockSignals(true);
    field->clear();
    field->blockSignals(false);
}

bool fieldPasses(const LKWIndicatorSecureTextField* field) { return LowAsciiFormatter::isPartialStringValid(field->text()); }
}  // namespace

PasswordSheetController::PasswordSheetController(Controller* controller) : mController(controller) {
    mPasswordSheet = new QDialog(controller->window());
    mPasswordSheet->setWindowModality(Qt::WindowModal);
    mPasswordSheet->setMinimumWidth(460);
    auto* layout = new QVBoxLayout(mPasswordSheet);
    mPasswordStackView = new QVBoxLayout;
    layout->addLayout(mPasswordStackView);
    // The rows begin with no parent and no place in the layout; raisePasswordSheet() adds those it
    // needs.
    mOldPasswordView = makeRow("CurrentPasswordLabel", mOldPasswordTextField, mOldPasswordInstructionTextField,
                               mOldPasswordIncorrectNote);
    mPasswordView =
        makeRow("NewPasswordLabel", mPasswordTextField, mPasswordInstructionTextField, mNewPasswordIncorrectNote);
    mVerifyPasswordView = makeRow("VerifyPasswordLabel", mRetypePasswordTextField,
                                  mRetypePasswordInstructionTextField, mRetypePasswordIncorrectNote);
    mPasswordHelpText = new QLabel;
    mPasswordHelpText->setWordWrap(true);
    layout->addWidget(mPasswordHelpText);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    mSavePasswordCancelButton = new QPushButton(LKWLocalizedString("CancelString"));
    mSavePasswordButton = new QPushButton;
    mSavePasswordButton->setDefault(true);
    buttons->addWidget(mSavePasswordCancelButton);
    buttons->addWidget(mSavePasswordButton);
    layout->addLayout(buttons);

    QObject::connect(mSavePasswordButton, &QPushButton::clicked, [this] { endPasswordSheet(mSavePasswordButton); });
    QObject::connect(mSavePasswordCancelButton, &QPushButton::clicked,
                     [this] { endPasswordSheet(mSavePasswordCancelButton); });
    // Escape or closing the dialog is the Cancel button.
    QObject::connect(mPasswordSheet, &QDialog::rejected, [this] {
        // Rows in the stack mean that a sheet is up and not yet finished. finish() empties the
        // stack, so the count keeps one raising from being ended twice.
        if (mPasswordSheet->result() == QDialog::Rejected && mPasswordStackView->count() > 0) finish(0);
    });
    windowDidLoad();
}

PasswordSheetController::~PasswordSheetController() {
    // A row in the layout is a child of the dialog and is deleted with it. A row that finish() has
    // taken out, or that was never added, has no parent and must be deleted here.
    for (QWidget* row : {mOldPasswordView, mPasswordView, mVerifyPasswordView})
        if (!row->parent()) delete row;
}

// Builds one row and hands its field, label and note back through the references. The note sits
// under the field and starts hidden; linking it with setNoteField() lets setShowIndicator() switch
// it along with the mark.
QWidget* PasswordSheetController::makeRow(const char* instructionKey, LKWIndicatorSecureTextField*& field,
                                          QLabel*& instruction, QLabel*& note) {
    auto* row = new QWidget;
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 2, 0, 2);
    instruction = new QLabel(LKWLocalizedString(instructionKey));
    instruction->setMinimumWidth(130);
    field = new LKWIndicatorSecureTextField;
    field->setMinimumWidth(260);
    note = new QLabel;
    note->setWordWrap(true);
    note->setStyleSheet("color: #b00020;");
    note->hide();
    field->setNoteField(note);
    grid->addWidget(instruction, 0, 0);
    grid->addWidget(field, 0, 1);
    grid->addWidget(note, 1, 1);
    return row;
}

void PasswordSheetController::windowDidLoad() {
    for (auto* field : {mOldPasswordTextField, mPasswordTextField, mRetypePasswordTextField})
        QObject::connect(field, &QLineEdit::textChanged, [this] { controlTextDidChange(); });
    mEnableOldPassword = true;
    mEnableNewAndConfPassword = true;
}

void PasswordSheetController::raisePasswordSheet() {
    // The dialog is reused, so marks and notes from the last raising have to go before it is shown
    // again.
    for (auto* field : {mOldPasswordTextField, mPasswordTextField, mRetypePasswordTextField}) {
        emptyField(field);
        field->setShowIndicator(false);
        field->noteField()->hide();
    }
    mSavePasswordButton->setEnabled(false);

    mEnableOldPassword = mController->hasPasswordSet();
    mEnableNewAndConfPassword = mController->userWantsToChangePassword();

    // The layout appends, so the order of these calls is the order on screen: current password,
    // new password, repetition. Adding a row also makes it a child of the dialog.
    if (mEnableOldPassword) mPasswordStackView->addWidget(mOldPasswordView);
    if (mEnableNewAndConfPassword) {
        mPasswordStackView->addWidget(mPasswordView);
        mPasswordStackView->addWidget(mVerifyPasswordView);
    }
    // Tab goes from the new password to its repetition, and from the current one to the new one.
    if (mEnableNewAndConfPassword) QWidget::setTabOrder(mPasswordTextField, mRetypePasswordTextField);
    if (mEnableOldPassword && mEnableNewAndConfPassword) QWidget::setTabOrder(mOldPasswordTextField, mPasswordTextField);
    // A row just given a new parent is hidden and has to be shown explicitly. Doing this before
    // the rows are added would open a parentless row as a window of its own.
    mOldPasswordView->setVisible(mEnableOldPassword);
    mPasswordView->setVisible(mEnableNewAndConfPassword);
    mVerifyPasswordView->setVisible(mEnableNewAndConfPassword);

    // New password alone means turning protection on, current password alone means turning it off,
    // and both together mean a change.
    if (mEnableNewAndConfPassword && !mEnableOldPassword) {
        mPasswordHelpText->setText(LKWLocalizedString("PasswordFormatRulesEnable"));
        mSavePasswordButton->setText(LKWLocalizedString("SetPassword"));
    } else if (mEnableOldPassword && !mEnableNewAndConfPassword) {
        mSavePasswordButton->setText(LKWLocalizedString("TurnOffPassword"));
        mPasswordHelpText->setText(LKWLocalizedString("PasswordFormatRulesDisable"));
    } else {
        mPasswordHelpText->setText(LKWLocalizedString("PasswordFormatRulesChange"));
        mSavePasswordButton->setText(LKWLocalizedString("ChangePassword"));
    }

    mPasswordSheet->adjustSize();
    // open() returns at once; the result arrives later through the buttons or the rejected signal.
    mPasswordSheet->open();
    (mEnableOldPassword ? mOldPasswordTextField : mPasswordTextField)->setFocus();
}

// Empty text passes the character rule, so it is tested for separately. Rows that are not in use
// are ignored. Differing new passwords are let through here: "abcd" and "abce" enable the button,
// and endPasswordSheet() reports the mismatch.
bool PasswordSheetController::saveAllowed() const {
    if (mEnableOldPassword && (!fieldPasses(mOldPasswordTextField) || mOldPasswordTextField->text().isEmpty()))
        return false;
    if (mEnableNewAndConfPassword &&
        (!fieldPasses(mPasswordTextField) || !fieldPasses(mRetypePasswordTextField) ||
         mPasswordTextField->text().isEmpty() || mRetypePasswordTextField->text().isEmpty()))
        return false;
    return true;
}

void PasswordSheetController::controlTextDidChange() {
    auto check = [](LKWIndicatorSecureTextField* field, bool askedFor) {
        if (!askedFor) return;
        if (fieldPasses(field)) {
            field->noteField()->hide();
        } else {
            field->noteField()->setText(LKWLocalizedString("PasswordErrorInvalid"));
            field->noteField()->show();
        }
    };
    check(mOldPasswordTextField, mEnableOldPassword);
    check(mPasswordTextField, mEnableNewAndConfPassword);
    check(mRetypePasswordTextField, mEnableNewAndConfPassword);
    // Hiding the indicators must leave the invalid-text notes as they are.
    for (auto* field : {mOldPasswordTextField, mPasswordTextField}) {
        // setShowIndicator(false) also hides the note, so its state is read first and put back
        // after. isVisibleTo() gives the note's own state relative to the sheet, even if the sheet
        // itself is not on screen. The repetition field is left out because endPasswordSheet()
        // never puts a mark on it.
        bool noteShown = field->noteField()->isVisibleTo(mPasswordSheet);
        field->setShowIndicator(false);
        field->noteField()->setVisible(noteShown);
    }
    mSavePasswordButton->setEnabled(saveAllowed());
    mPasswordSheet->adjustSize();
}

// The checks run in a fixed order: text rules, current password, match of the new ones, then the
// save. The first failure ends the attempt and leaves the sheet open.
void PasswordSheetController::endPasswordSheet(QPushButton* sender) {
    if (sender != mSavePasswordButton) return finish(0);
    // Only what the checks let through is ever saved: never an emptied field.
    if (!saveAllowed()) {
        mSavePasswordButton->setEnabled(false);
        return;
    }
    QString current = mOldPasswordTextField->text();
    QString password = mPasswordTextField->text();
    QString retyped = mRetypePasswordTextField->text();

    // Skipped when protection is being turned on, since there is no current password to check.
    if (mEnableOldPassword && validateExistingPassword(current) != 0) {
        mOldPasswordTextField->setShowIndicator(true, LKWLocalizedString("PasswordErrorIncorrect"));
        mNewPasswordIncorrectNote->hide();
        mRetypePasswordIncorrectNote->hide();
        // Emptied without signals, so the mark and note stay until the user types again.
        emptyField(mOldPasswordTextField);
        mOldPasswordIncorrectNote->show();
        mOldPasswordTextField->setFocus();
        mSavePasswordButton->setEnabled(false);
        mPasswordSheet->adjustSize();
        return;
    }
    if (mEnableNewAndConfPassword && password != retyped) {
        mPasswordTextField->setShowIndicator(true, LKWLocalizedString("PasswordErrorNoMatch"));
        mOldPasswordIncorrectNote->hide();
        mRetypePasswordIncorrectNote->hide();
        // Both new fields are emptied below without signals, so nothing else would turn the button
        // off. The current password stays typed in, as it has already passed its check.
        mSavePasswordButton->setEnabled(false);
        emptyField(mPasswordTextField);
        emptyField(mRetypePasswordTextField);
        mNewPasswordIncorrectNote->show();
        mPasswordTextField->setFocus();
        mPasswordSheet->adjustSize();
        return;
    }
    // When protection is being turned off the new password is empty, as its field was cleared at
    // raising. A nonzero status keeps the sheet open with the typed text in place.
    if (mController->saveSettingsWithOldPassword(current, password) != 0) return;
    finish(1);
}

void PasswordSheetController::finish(int returnCode) {
    for (QWidget* row : {mOldPasswordView, mPasswordView, mVerifyPasswordView}) {
        mPasswordStackView->removeWidget(row);
        // removeWidget() only takes the row out of the layout; it would remain a child of the
        // dialog. Dropping the parent also hides it, ready for the next raising to choose rows
        // afresh.
        row->setParent(nullptr);
    }
    for (auto* field : {mOldPasswordTextField, mPasswordTextField, mRetypePasswordTextField}) emptyField(field);
    // done() emits rejected on a cancel, and the handler connected in the constructor answers that
    // signal with finish().
    mPasswordSheet->blockSignals(true);
    mPasswordSheet->done(returnCode == 1 ? QDialog::Accepted : QDialog::Rejected);
    mPasswordSheet->blockSignals(false);
    // Told last, when the rows, fields and dialog are already reset, so the controller does not
    // act on a half-closed sheet.
    mController->sheetDidEnd(returnCode);
}

// Checks against the controller's password entry if hasTRB() holds, otherwise against the password
// text it keeps. Zero means a match.
int32_t PasswordSheetController::validateExistingPassword(const QString& text) const {
    if (mController->hasTRB()) {
        const TrbEfiUserPwListEntry* entry = mController->trbEfiUserPwListEntry();
        if (!entry) return kFirmwareBadArgument;
        SecureString ascii;
        // Stops one short of the buffer size to leave room for the terminating null. Characters
        // outside ASCII become '?', so "aéb" is checked as "a?b".
        for (qsizetype i = 0; i < text.size() && ascii.size() < kPasswordBufferSize - 1; ++i)
            ascii.push_back(text.at(i).unicode() < 0x80 ? static_cast<char>(text.at(i).unicode()) : '?');
        return VerifyPassword(mController->trbVersion(), ascii.c_str(), *entry);
    }
    QByteArray typed = text.toUtf8();
    const SecureString& stored = mController->oldPassword();
    // The sizes are compared first because std::equal reads as many bytes from typed as stored
    // holds. With 8 stored bytes and 5 typed ones it is never called.
    bool equal = static_cast<std::size_t>(typed.size()) == stored.size() &&
                 std::equal(stored.begin(), stored.end(), typed.constData());
    // Wipes this UTF-8 copy of the password before its memory is released; the call is one that
    // the compiler does not drop as a dead store.
    OPENSSL_cleanse(typed.data(), static_cast<std::size_t>(typed.size()));
    return equal ? 0 : kPasswordMismatch;
}
