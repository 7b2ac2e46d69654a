#pragma once
// Text fields that can show an error indicator and an explanatory note beside them.

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>

#include <functional>

class LKWIndicatorImageView;

class LKWIndicatorTextField : public QLineEdit {
public:
    explicit LKWIndicatorTextField(QWidget* parent = nullptr);
    ~LKWIndicatorTextField() override;

    bool isShowingIndicator() const { return mShowIndicator; }
    void setShowIndicator(bool show);
    void setShowIndicator(bool show, const QString& noteString);
    QLabel* noteField() const { return mNoteField; }
    void setNoteField(QLabel* note) { mNoteField = note; }
    LKWIndicatorImageView* indicatorImageView() const { return mIdicatorImageView; }

    virtual bool isSecure() const { return false; }

    static QPixmap _indicatorImage();
    // Whether caps lock is on; replaceable for tests (the default reads the keyboard LEDs).
    static bool capsLockIsOn();
    static void setCapsLockQuery(std::function<bool()> query);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    virtual QString indicatorDescription() const;
    virtual QSize indicatorFrameSize() const;

private:
    void becomeFirstResponder();

    bool mShowIndicator = false;
    LKWIndicatorImageView* mIdicatorImageView = nullptr;  // a child: released with the field
    QPointer<QLabel> mNoteField;
};
