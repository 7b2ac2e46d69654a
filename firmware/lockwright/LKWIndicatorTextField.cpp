/*
 * Shows an error mark at the right end of a line edit, together with an optional note label. Until
 * the first focus paintEvent() draws the mark itself; becomeFirstResponder() then creates a child
 * view that takes over. setShowIndicator() switches the mark and the note together. The caps-lock
 * state, which shifts the mark in secure fields, comes from a query shared by all fields or, if
 * none is set, from the keyboard LEDs.
 */
#include "firmware/lockwright/LKWIndicatorTextField.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QStyle>

#include "firmware/lockwright/LKWIndicatorImageView.h"
#include "firmware/lockwright/LockwrightStrings.h"

namespace {

// Created on first use, so a query can be set at any point in start-up. An empty function means
// that the LEDs are read.
std::function<bool()>& capsLockQuery() {
    static std::function<bool()> query;
    return query;
}

// The kernel shows each keyboard's caps-lock LED under /sys/class/leds.
bool capsLockFromLeds() {
    QDir leds("/sys/class/leds");
    for (const QString& name : leds.entryList({"*capslock*"}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile brightness(leds.filePath(name + "/brightness"));
        // One lit LED is enough when several keyboards are attached. The file's text ends in a
        // newline, hence the trim before comparing with "0"; a file that cannot be opened is
        // skipped.
        if (brightness.open(QIODevice::ReadOnly) && brightness.readAll().trimmed() != "0") return true;
    }
    return false;
}

}  // namespace

LKWIndicatorTextField::LKWIndicatorTextField(QWidget* parent) : QLineEdit(parent) {}

LKWIndicatorTextField::~LKWIndicatorTextField() = default;

QPixmap LKWIndicatorTextField::_indicatorImage() {
    static QPixmap image;
    // Built on first call rather than at load time, because a QPixmap needs the running
    // application.
    if (image.isNull()) {
        QIcon icon = QIcon::fromTheme("dialog-error", QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical));
        image = icon.pixmap(13, 13);
    }
    return image;
}

bool LKWIndicatorTextField::capsLockIsOn() {
    if (auto& query = capsLockQuery()) return query();
    return capsLockFromLeds();
}

void LKWIndicatorTextField::setCapsLockQuery(std::function<bool()> query) { capsLockQuery() = std::move(query); }

void LKWIndicatorTextField::setShowIndicator(bool show) {
    mShowIndicator = show;
    if (mIdicatorImageView) mIdicatorImageView->setVisible(show);
    if (mNoteField) mNoteField->setVisible(show);
    update();
}

void LKWIndicatorTextField::setShowIndicator(bool show, const QString& noteString) {
    // An empty string keeps the note's present text, and hiding never changes it.
    if (show && mNoteField && !noteString.isEmpty()) mNoteField->setText(noteString);
    setShowIndicator(show);
}

QString LKWIndicatorTextField::indicatorDescription() const { return LKWLocalizedString("IndicatorTextFieldError"); }

QSize LKWIndicatorTextField::indicatorFrameSize() const { return _indicatorImage().size(); }

void LKWIndicatorTextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    becomeFirstResponder();
}

void LKWIndicatorTextField::becomeFirstResponder() {
    QPixmap image = _indicatorImage();
    if (!mIdicatorImageView) {
        mIdicatorImageView = new LKWIndicatorImageView(this);
        mIdicatorImageView->setPixmap(image);
        mIdicatorImageView->setAccessibleDescription(indicatorDescription());
        mIdicatorImageView->resize(indicatorFrameSize());
    }
    // Worked out at each focus, so a resized field gets a fresh position. A field of 260 by 24
    // with a 13 by 13 image gives x = 260 - 13 - 6 = 241 and y = 11 / 2 = 5.
    QPoint origin(width() - image.width() - 6, (height() - image.height()) / 2);
    mIdicatorImageView->setSavedFrameOrigin(origin);
    // currentOrigin() starts from the saved origin, so that has to be stored first.
    mIdicatorImageView->move(mIdicatorImageView->currentOrigin());
    if (!mShowIndicator) {
        mIdicatorImageView->hide();
        if (mNoteField) mNoteField->hide();
    } else {
        mIdicatorImageView->show();
    }
}

void LKWIndicatorTextField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    // Until the field has had focus its image view does not exist; the field draws the mark.
    if (!mShowIndicator || mIdicatorImageView) return;
    QPixmap image = _indicatorImage();
    QPainter painter(this);
    // For the same 260 by 24 field this gives x = 256 - 13 = 243 and y = 5 + 3 = 8, slightly off
    // the place the child view takes later.
    QRect box(rect().left() + (width() - 4) - image.width(), rect().top() + (height() - image.height()) / 2 + 3, 13,
              13);
    painter.drawPixmap(box, image);
}
