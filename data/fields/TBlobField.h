// TBlobField: a large object, of raw bytes (ftBlob) or of text (ftMemo, ftWideMemo).
//
// AsString gives the whole content; a grid cell shows only the kind, in
// capitals when there is content: "(MEMO)", "(Memo)", "(BLOB)", "(Blob)".
#pragma once

#include "data/fields/TField.h"

class TBlobField : public TField {
public:
    TBlobField(FieldValues& values, int column, std::string fieldName, TFieldType dataType)
        : TField(values, column, std::move(fieldName), dataType, 0) {}

    int DisplayWidth() const override { return 10; }
    bool IsBlob() const override { return true; }

protected:
    Value Parse(const std::string& text) const override {
        return DataType() == TFieldType::ftBlob ? Value::Blob(text) : Value::Text(text);
    }
    std::string Format(const Value& value) const override { return PlainText(value); }
    std::string FormatDisplay(const Value& value) const override;
};
