// TField: one column of an open dataset, as the program reads it.
//
// A field belongs to its dataset and lives from the dataset's open to its
// close. It holds no value of its own: it reads the dataset's current row (or
// the row being edited) and any row already read by number for grids; no
// reading reaches the provider. The subclasses give each kind its text;
// NULL, and no current row, always read as empty text.
#pragma once

#include <cstdint>
#include <string>

#include "data/fields/FieldValues.h"
#include "data/fields/TFieldType.h"
#include "data/provider/Value.h"

class TField {
public:
    TField(FieldValues& values, int column, std::string fieldName, TFieldType dataType, int size);
    virtual ~TField() = default;
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    const std::string& FieldName() const noexcept { return fieldName_; }
    TFieldType DataType() const noexcept { return dataType_; }
    // Declared characters of a text field, bytes of a bytes field, else 0.
    int Size() const noexcept { return size_; }
    int Column() const noexcept { return column_; }

    // The current row's value.
    Value AsValue() const;
    bool IsNull() const { return AsValue().IsNull(); }
    std::string AsString() const { return TextOf(AsValue()); }
    // What a grid cell shows; the same as AsString but for large objects.
    std::string DisplayText() const { return DisplayTextOf(AsValue()); }

    // The same readings for any row the dataset has read, numbered from 0;
    // a row not yet read reads as NULL (a control has the rows it shows read
    // first, see TDataSet::FetchRows).
    Value ValueAt(size_t row) const;
    std::string DisplayTextAt(size_t row) const { return DisplayTextOf(ValueAt(row)); }

    // Whether the field takes changes: the dataset's result and the column can
    // be updated, the database does not fill it, and it is no large object
    // or raw bytes.
    bool CanModify() const;
    bool ReadOnly = false;
    // Sets the value of the row being edited from text, as a user types it:
    // empty text is NULL; text that does not convert, or a number out of the
    // kind's range, raises EDatabaseError with the field's name.
    void SetAsString(const std::string& text);
    void SetValue(Value value);
    void Clear() { SetValue(Value::Null()); }
    // Whether a cell editor accepts the character for this kind of field.
    virtual bool IsValidChar(char32_t c) const {
        (void)c;
        return true;
    }

    // Characters a grid column needs for this field's values.
    virtual int DisplayWidth() const = 0;
    // Large objects and raw bytes, which a grid cell cannot edit.
    virtual bool IsBlob() const { return false; }

    std::string TextOf(const Value& value) const;
    std::string DisplayTextOf(const Value& value) const;

protected:
    // Text of a value that is not NULL.
    virtual std::string Format(const Value& value) const = 0;
    virtual std::string FormatDisplay(const Value& value) const { return Format(value); }
    // The value for text that is not empty; raises when it does not convert.
    virtual Value Parse(const std::string& text) const { return Value::Text(text); }
    [[noreturn]] void InvalidValue(const std::string& text, const char* kind) const;
    [[noreturn]] void OutOfRange(double value, double low, double high) const;
    // Raw text or bytes of a value, or the plain decimal of a number.
    static std::string PlainText(const Value& value);

private:
    FieldValues& values_;
    int column_;
    std::string fieldName_;
    TFieldType dataType_;
    int size_;
};
