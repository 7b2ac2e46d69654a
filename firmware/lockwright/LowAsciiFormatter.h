#pragma once
// The password character rule as a field validator: at most 128 characters from U+0020 to U+007F.

#include <QValidator>

class LowAsciiFormatter : public QValidator {
public:
    explicit LowAsciiFormatter(QObject* parent = nullptr) : QValidator(parent) {}

    // Empty text passes.
    static bool isPartialStringValid(const QString& text);
    static QString stringForObjectValue(const QVariant& value);

    // Invalid text is kept (Intermediate) so that the sheet can say what is wrong with it.
    State validate(QString& input, int& position) const override;
};
