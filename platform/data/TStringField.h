// TStringField: a text column of a declared size in characters.
#pragma once

#include "TField.h"

class TStringField : public TField {
public:
    TStringField(TDataSet& dataSet, int column, std::string fieldName, TFieldType dataType,
                 int size)
        : TField(dataSet, column, std::move(fieldName), dataType, size) {}

    int DisplayWidth() const override { return Size(); }

protected:
    // Takes at most Size() characters of the text.
    Value Parse(const std::string& text) const override;
    std::string Format(const Value& value) const override { return PlainText(value); }
};
