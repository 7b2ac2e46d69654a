/*
 * Masks the typed text and gives the indicator its own description and a fixed 13 by 13 size in
 * place of the image's own.
 */
#include "firmware/lockwright/LKWIndicatorSecureTextField.h"

#include "firmware/lockwright/LockwrightStrings.h"

LKWIndicatorSecureTextField::LKWIndicatorSecureTextField(QWidget* parent) : LKWIndicatorTextField(parent) {
    setEchoMode(QLineEdit::Password);
}

QString LKWIndicatorSecureTextField::indicatorDescription() const { return LKWLocalizedString("Error"); }

QSize LKWIndicatorSecureTextField::indicatorFrameSize() const { return QSize(13, 13); }
