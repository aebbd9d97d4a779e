// TStringField: a text column of a declared size in characters, or of none
// (size 0: text of any length, shown `width` characters wide).
#pragma once

#include "data/fields/TField.h"

class TStringField : public TField {
public:
    TStringField(FieldValues& values, int column, std::string fieldName, TFieldType dataType,
                 int size, int width = 0)
        : TField(values, column, std::move(fieldName), dataType, size),
          width_(size > 0 ? size : width) {}

    int DisplayWidth() const override { return width_; }

protected:
    // Takes at most Size() characters of the text.
    Value Parse(const std::string& text) const override;
    std::string Format(const Value& value) const override { return PlainText(value); }

private:
    int width_;
};
