// TDateTimeField: a date, time, or date-and-time column.
//
// A cell may hold one as ISO text ("2024-05-01 13:45:00"), as a Julian day
// number (a real) or as Unix seconds (an integer), whichever a provider or
// the program that wrote the row chose; all three are understood.
// The text follows the settings' date and time formats: a date-and-time whose
// time is midnight shows its date alone. A value that is none of these
// shows as it is stored.
#pragma once

#include <optional>

#include "data/fields/TField.h"

class TDateTimeField : public TField {
public:
    struct Parts {
        int year, month, day, hour, minute, second;
    };

    TDateTimeField(FieldValues& values, int column, std::string fieldName, TFieldType dataType)
        : TField(values, column, std::move(fieldName), dataType, 0) {}

    int DisplayWidth() const override { return DataType() == TFieldType::ftDateTime ? 18 : 10; }

    static std::optional<Parts> Decode(const Value& value);

protected:
    // Takes ISO text (2024-05-01, 13:45:00, 2024-05-01 13:45:00) and keeps it
    // as ISO text, the form every provider's date types and functions read.
    Value Parse(const std::string& text) const override;
    std::string Format(const Value& value) const override;
};
