/*
 * Shows real values in fixed-point notation and every other kind as plain text.
 */
#include "TBCDField.h"

#include "TextConversions.h"

std::string TBCDField::Format(const Value& value) const {
    if (value.kind == ValueKind::Real) return FixedToStr(value.real);
    return PlainText(value);
}
