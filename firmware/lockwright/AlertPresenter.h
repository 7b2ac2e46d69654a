#pragma once
// Lockwright's alerts; tests replace the presenter, so that no modal dialog blocks them.

class QWidget;

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // An alert whose title, text and only button are string-table keys.
    virtual void showAlert(QWidget* window, const char* titleKey, const char* textKey, const char* buttonKey);
};
