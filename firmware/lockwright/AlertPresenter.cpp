/*
 * Shows a localized warning with one button and blocks until the user closes it, so a caller can
 * quit as soon as it returns.
 */
#include "firmware/lockwright/AlertPresenter.h"

#include <QMessageBox>

#include "firmware/lockwright/LockwrightStrings.h"

void AlertPresenter::showAlert(QWidget* window, const char* titleKey, const char* textKey, const char* buttonKey) {
    QMessageBox box(window);
    box.setIcon(QMessageBox::Warning);
    box.setText(LKWLocalizedString(titleKey));
    box.setInformativeText(LKWLocalizedString(textKey));
    box.addButton(LKWLocalizedString(buttonKey), QMessageBox::AcceptRole);
    box.exec();
}
