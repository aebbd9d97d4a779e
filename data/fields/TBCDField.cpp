// Fixed-point text: at most four decimals shown, and only values within the
// range of a currency amount taken.
#include "data/fields/TBCDField.h"

#include "core/TextConversions.h"

std::string TBCDField::Format(const Value& value) const {
    if (value.kind == ValueKind::Real) return FixedToStr(value.real);
    return PlainText(value);
}

bool TBCDField::IsValidChar(char32_t c) const {
    return IsNumberChar(c, true);
}

Value TBCDField::Parse(const std::string& text) const {
    auto value = TryStrToFloat(text);
    if (!value) InvalidValue(text, "floating point");
    // Four decimals kept in 64 bits: the range of a currency amount.
    constexpr double limit = 922337203685477.5807;
    if (*value < -limit || *value > limit) OutOfRange(*value, -limit, limit);
    return Value::Real(*value);
}
