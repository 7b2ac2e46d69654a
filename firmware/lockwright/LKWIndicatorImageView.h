#pragma once
// The error indicator shown inside a password field.

#include <QLabel>
#include <QPoint>

class LKWIndicatorTextField;

class LKWIndicatorImageView : public QLabel {
public:
    explicit LKWIndicatorImageView(LKWIndicatorTextField* parent);

    void setSavedFrameOrigin(const QPoint& origin) { mSavedOrigin = origin; }
    QPoint savedFrameOrigin() const { return mSavedOrigin; }
    LKWIndicatorTextField* parent() const { return mParent; }
    void setParent(LKWIndicatorTextField* parent) { mParent = parent; }
    // Where the view belongs now: its saved origin, 20 pixels further left in a secure field
    // while caps lock is on in the active window (the caps-lock mark sits there).
    QPoint currentOrigin() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint mSavedOrigin;
    LKWIndicatorTextField* mParent;  // not retained
};
