// TBooleanField: a yes/no column, shown as the settings' true and false texts.
#pragma once

#include "data/fields/TField.h"

class TBooleanField : public TField {
public:
    TBooleanField(FieldValues& values, int column, std::string fieldName)
        : TField(values, column, std::move(fieldName), TFieldType::ftBoolean, 0) {}

    int DisplayWidth() const override;

protected:
    Value Parse(const std::string& text) const override;
    std::string Format(const Value& value) const override;
};
