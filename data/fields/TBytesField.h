// TBytesField: raw bytes of a declared size; the text is the bytes themselves.
#pragma once

#include "data/fields/TField.h"

class TBytesField : public TField {
public:
    TBytesField(FieldValues& values, int column, std::string fieldName, TFieldType dataType,
                int size)
        : TField(values, column, std::move(fieldName), dataType, size) {}

    int DisplayWidth() const override { return Size() * 2; }
    bool IsBlob() const override { return true; }

protected:
    Value Parse(const std::string& text) const override { return Value::Blob(text); }
    std::string Format(const Value& value) const override { return PlainText(value); }
};
