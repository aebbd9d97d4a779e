// Floating-point text with at most 15 significant digits, read back within
// the field's range when it has one.
#include "data/fields/TFloatField.h"

#include "core/TextConversions.h"

std::string TFloatField::Format(const Value& value) const {
    switch (value.kind) {
        case ValueKind::Integer:
            return FloatToStr(static_cast<double>(value.integer));
        case ValueKind::Real:
            return FloatToStr(value.real);
        default:
            return PlainText(value);
    }
}

bool TFloatField::IsValidChar(char32_t c) const {
    return IsNumberChar(c, true);
}

Value TFloatField::Parse(const std::string& text) const {
    auto value = TryStrToFloat(text);
    if (!value) InvalidValue(text, "floating point");
    if ((MinValue != 0 || MaxValue != 0) && (*value < MinValue || *value > MaxValue)) {
        OutOfRange(*value, MinValue, MaxValue);
    }
    return Value::Real(*value);
}
