#pragma once
// Sizing a button to its title while keeping one edge in place, and moving its neighbours.

#include <QList>

class QWidget;

enum : int { kJustifyLeftEdge = 0, kJustifyRightEdge = 1 };

// Sizes the control to fit plus 12 pixels; justification 1 keeps the right edge, any other
// value the left. Returns the change in width.
int sizeToFitWithJustification(QWidget* control, int justification);
// Also moves every other control of the group lying on the growing side by the change.
int sizeToFitWithJustification(QWidget* control, int justification, const QList<QWidget*>& buttonGroup);
