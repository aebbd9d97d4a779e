// TBCDField: a fixed-point (decimal or currency) column, shown with at most 4 decimals.
#pragma once

#include "data/fields/TField.h"

class TBCDField : public TField {
public:
    TBCDField(FieldValues& values, int column, std::string fieldName, TFieldType dataType,
              int precision)
        : TField(values, column, std::move(fieldName), dataType, 0), precision_(precision) {}

    int DisplayWidth() const override { return precision_ + 2; }
    bool IsValidChar(char32_t c) const override;

protected:
    Value Parse(const std::string& text) const override;
    std::string Format(const Value& value) const override;

private:
    int precision_;
};
