/*
 * Base column behaviour: values are read through the owning dataset by column index and turned
 * into text. TextOf gives an empty string for null, and otherwise the virtual Format.
 * DisplayTextOf does the same but still formats nulls of blob fields. PlainText is the fallback
 * conversion by value kind.
 */
#include "TField.h"

#include "TDataSet.h"
#include "TextConversions.h"

TField::TField(TDataSet& dataSet, int column, std::string fieldName, TFieldType dataType, int size)
    : dataSet_(dataSet), column_(column), fieldName_(std::move(fieldName)), dataType_(dataType), size_(size) {}

Value TField::AsValue() const { return dataSet_.CurrentValue(column_); }

Value TField::ValueAt(size_t row) const { return dataSet_.ValueAt(row, column_); }

std::string TField::TextOf(const Value& value) const { return value.IsNull() ? std::string() : Format(value); }

std::string TField::DisplayTextOf(const Value& value) const {
    return value.IsNull() && !IsBlob() ? std::string() : FormatDisplay(value);
}

std::string TField::PlainText(const Value& value) {
    switch (value.kind) {
        case ValueKind::Null: return {};
        case ValueKind::Integer: return IntToStr(value.integer);
        case ValueKind::Real: return FloatToStr(value.real);
        case ValueKind::Text:
        case ValueKind::Blob: return value.bytes;
    }
    return {};
}
