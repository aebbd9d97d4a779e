/*
 * Integers and reals both go through FloatToStr, so an integer shows as a float; other kinds show
 * as plain text.
 */
#include "TFloatField.h"

#include "TextConversions.h"

std::string TFloatField::Format(const Value& value) const {
    switch (value.kind) {
        case ValueKind::Integer: return FloatToStr(static_cast<double>(value.integer));
        case ValueKind::Real: return FloatToStr(value.real);
        default: return PlainText(value);
    }
}
