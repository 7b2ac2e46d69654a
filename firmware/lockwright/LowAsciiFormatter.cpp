/*
 * Passes a field's text to the shared password rule and turns the answer into a validator state.
 */
#include "firmware/lockwright/LowAsciiFormatter.h"

#include <QVariant>

#include "firmware/common/LowAsciiRule.h"

bool LowAsciiFormatter::isPartialStringValid(const QString& text) {
    // The rule reads the string's own UTF-16 units without a copy, so a character above U+FFFF
    // counts as two.
    return PasswordTextIsValid(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                   static_cast<std::size_t>(text.size())));
}

QString LowAsciiFormatter::stringForObjectValue(const QVariant& value) {
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QValidator::State LowAsciiFormatter::validate(QString& input, int&) const {
    return isPartialStringValid(input) ? Acceptable : Intermediate;
}
