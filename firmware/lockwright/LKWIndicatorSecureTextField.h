#pragma once
// The password field with an error indicator; the indicator makes room for the caps-lock mark.

#include "firmware/lockwright/LKWIndicatorTextField.h"

class LKWIndicatorSecureTextField : public LKWIndicatorTextField {
public:
    explicit LKWIndicatorSecureTextField(QWidget* parent = nullptr);
    bool isSecure() const override { return true; }

protected:
    QString indicatorDescription() const override;
    QSize indicatorFrameSize() const override;
};
