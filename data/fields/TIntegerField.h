// TIntegerField: an integer column of 8, 16, 32 or 64 bits, or an auto-increment key.
#pragma once

#include "data/fields/TField.h"

class TIntegerField : public TField {
public:
    TIntegerField(FieldValues& values, int column, std::string fieldName, TFieldType dataType);

    int DisplayWidth() const override;
    // The range of values the field's kind holds.
    int64_t MinValue() const noexcept;
    int64_t MaxValue() const noexcept;

    bool IsValidChar(char32_t c) const override;

protected:
    Value Parse(const std::string& text) const override;
    std::string Format(const Value& value) const override { return PlainText(value); }
};
