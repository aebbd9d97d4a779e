// TFloatField: a floating-point column, shown with at most 15 significant digits.
#pragma once

#include "data/fields/TField.h"

class TFloatField : public TField {
public:
    TFloatField(FieldValues& values, int column, std::string fieldName)
        : TField(values, column, std::move(fieldName), TFieldType::ftFloat, 0) {}

    int DisplayWidth() const override { return 10; }
    bool IsValidChar(char32_t c) const override;
    // A range that set values must keep to; none while both are 0.
    double MinValue = 0;
    double MaxValue = 0;

protected:
    Value Parse(const std::string& text) const override;
    std::string Format(const Value& value) const override;
};
