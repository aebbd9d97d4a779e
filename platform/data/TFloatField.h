// TFloatField: a floating-point column, shown with at most 15 significant digits.
#pragma once

#include "TField.h"

class TFloatField : public TField {
public:
    TFloatField(TDataSet& dataSet, int column, std::string fieldName)
        : TField(dataSet, column, std::move(fieldName), TFieldType::ftFloat, 0) {}

    int DisplayWidth() const override { return 10; }

protected:
    std::string Format(const Value& value) const override;
};
