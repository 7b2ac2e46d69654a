/*
 * Keeps the error image at its place inside the field: the field saves an origin and moves the
 * view there, and painting in a secure field moves it again if caps lock or window activation has
 * shifted that place.
 */
#include "firmware/lockwright/LKWIndicatorImageView.h"

#include "firmware/lockwright/LKWIndicatorTextField.h"

LKWIndicatorImageView::LKWIndicatorImageView(LKWIndicatorTextField* parent) : QLabel(parent), mParent(parent) {
    setScaledContents(true);
}

QPoint LKWIndicatorImageView::currentOrigin() const {
    QPoint origin = mSavedOrigin;
    if (mParent && mParent->isSecure() && LKWIndicatorTextField::capsLockIsOn() && window()->isActiveWindow())
        origin.rx() -= 20;
    return origin;
}

void LKWIndicatorImageView::paintEvent(QPaintEvent* event) {
    if (!mParent || parentWidget() != mParent) {
        hide();
        return;
    }
    if (mParent->isSecure() && pos() != currentOrigin()) move(currentOrigin());
    QLabel::paintEvent(event);
}
