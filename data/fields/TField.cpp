// What every field shares: reading its column of the dataset's rows held,
// its texts of NULL, and setting a value only where the field may change.
#include "data/fields/TField.h"

#include "core/TextConversions.h"
#include "data/provider/EDatabaseError.h"

// Keeps a reference to values, which must outlive the field; every reading and change goes through
// it.
TField::TField(FieldValues& values, int column, std::string fieldName, TFieldType dataType,
               int size)
    : values_(values),
      column_(column),
      fieldName_(std::move(fieldName)),
      dataType_(dataType),
      size_(size) {}

Value TField::AsValue() const {
    return values_.CurrentValue(column_);
}

Value TField::ValueAt(size_t row) const {
    return values_.ValueAt(row, column_);
}

std::string TField::TextOf(const Value& value) const {
    // NULL gives empty text before Format is reached, so Format only ever sees values that are not
    // NULL.
    return value.IsNull() ? std::string() : Format(value);
}

std::string TField::DisplayTextOf(const Value& value) const {
    // Blob fields reach FormatDisplay even when NULL, so a large-object field chooses its own text
    // for an empty cell.
    return value.IsNull() && !IsBlob() ? std::string() : FormatDisplay(value);
}

std::string TField::PlainText(const Value& value) {
    switch (value.kind) {
        case ValueKind::Null:
            return {};
        case ValueKind::Integer:
            return IntToStr(value.integer);
        case ValueKind::Real:
            return FloatToStr(value.real);
        case ValueKind::Text:
        case ValueKind::Blob:
            return value.bytes;
    }
    // Reached only for a kind that none of the cases above names.
    return {};
}

bool TField::CanModify() const {
    // All four conditions must hold; FieldValues decides whether the result's column itself can be
    // updated.
    return !ReadOnly && !IsBlob() && dataType_ != TFieldType::ftAutoInc &&
           values_.CanModifyColumn(column_);
}

void TField::SetValue(Value value) {
    if (!CanModify()) throw EDatabaseError("Field '" + fieldName_ + "' cannot be modified");
    values_.SetFieldValue(column_, std::move(value));
}

void TField::SetAsString(const std::string& text) {
    if (!CanModify()) throw EDatabaseError("Field '" + fieldName_ + "' cannot be modified");
    // Empty text is stored as NULL without calling Parse, so Parse never sees empty text; a Parse
    // that raises leaves the row's value unchanged.
    values_.SetFieldValue(column_, text.empty() ? Value::Null() : Parse(text));
}

void TField::InvalidValue(const std::string& text, const char* kind) const {
    throw EDatabaseError("'" + text + "' is not a valid " + kind + " value for field '" +
                         fieldName_ + "'");
}

// The message names the value, the field and both bounds, all written with FloatToStr, even for
// integer fields.
void TField::OutOfRange(double value, double low, double high) const {
    throw EDatabaseError(FloatToStr(value) + " is not a valid value for field '" + fieldName_ +
                         "'. The allowed range is " + FloatToStr(low) + " to " + FloatToStr(high));
}
