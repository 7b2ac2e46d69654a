/*
 * Resizes a control to its size hint and shifts its neighbours by the same change in width, so the
 * gaps on the growing side stay as they were.
 */
#include "firmware/lockwright/SizeToFitWithJustification.h"

#include <QWidget>

int sizeToFitWithJustification(QWidget* control, int justification) {
    if (!control) return 0;
    QRect before = control->geometry();
    QRect after = before;
    // With a hint of 88 and an old width of 80, the new width is 100 and the change 20;
    // right-justified, a left of 200 becomes 180.
    after.setWidth(control->sizeHint().width() + 12);
    int change = after.width() - before.width();
    if (justification == kJustifyRightEdge) after.moveLeft(before.left() - change);
    control->setGeometry(after);
    control->update();
    return change;
}

int sizeToFitWithJustification(QWidget* control, int justification, const QList<QWidget*>& buttonGroup) {
    if (!control) return 0;
    // Taken before the resize, which may move the control's left edge; neighbours are compared
    // with the old position.
    QRect before = control->geometry();
    int change = sizeToFitWithJustification(control, justification);
    for (QWidget* other : buttonGroup) {
        if (!other || other == control) continue;
        QRect frame = other->geometry();
        if (justification == kJustifyRightEdge && frame.left() < before.left()) {
            frame.moveLeft(frame.left() - change);
        } else if (justification != kJustifyRightEdge && frame.left() > before.left()) {
            frame.moveLeft(frame.left() + change);
        } else {
            continue;
        }
        other->setGeometry(frame);
        other->update();
    }
    return change;
}
