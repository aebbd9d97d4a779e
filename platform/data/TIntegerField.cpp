/*
 * An integer column whose DataType picks the range: shortint, smallint and largeint use the 8-,
 * 16- and 64-bit limits, and any other type uses 32-bit limits. Parse reads 64-bit text and sends
 * values outside the range to OutOfRange, and malformed text to InvalidValue. DisplayWidth matches
 * the widest value in characters.
 */
#include "TIntegerField.h"

#include <limits>

#include "TextConversions.h"

TIntegerField::TIntegerField(TDataSet& dataSet, int column, std::string fieldName,
                             TFieldType dataType)
    : TField(dataSet, column, std::move(fieldName), dataType, 0) {}

int64_t TIntegerField::MinValue() const noexcept {
    switch (DataType()) {
        case TFieldType::ftShortint:
            return std::numeric_limits<int8_t>::min();
        case TFieldType::ftSmallint:
            return std::numeric_limits<int16_t>::min();
        case TFieldType::ftLargeint:
            return std::numeric_limits<int64_t>::min();
        default:
            return std::numeric_limits<int32_t>::min();
    }
}

int64_t TIntegerField::MaxValue() const noexcept {
    switch (DataType()) {
        case TFieldType::ftShortint:
            return std::numeric_limits<int8_t>::max();
        case TFieldType::ftSmallint:
            return std::numeric_limits<int16_t>::max();
        case TFieldType::ftLargeint:
            return std::numeric_limits<int64_t>::max();
        default:
            return std::numeric_limits<int32_t>::max();
    }
}

int TIntegerField::DisplayWidth() const {
    // As many characters as the longest value of the range, sign included.
    switch (DataType()) {
        case TFieldType::ftShortint:
            return 4;
        case TFieldType::ftSmallint:
            return 6;
        case TFieldType::ftLargeint:
            return 20;
        default:
            // For example, the 32-bit minimum -2147483648 is 10 digits plus the sign.
            return 11;
    }
}

Value TIntegerField::Parse(const std::string& text) const {
    auto value = TryStrToInt64(text);
    if (!value) {
        // A number too long even for 64 bits is out of range, not malformed.
        auto approximate = TryStrToFloat(text);
        // Only signs and digits count. Twenty nines fail TryStrToInt64 but parse as a float, so
        // they are reported out of range, while "12a" stays invalid.
        bool digitsOnly = text.find_first_not_of("+-0123456789") == std::string::npos;
        if (approximate && digitsOnly)
            OutOfRange(*approximate, static_cast<double>(MinValue()),
                       static_cast<double>(MaxValue()));
        // Text with other characters, or that no float parse accepts, is reported as malformed.
        InvalidValue(text, "integer");
    }
    // For example, ftShortint with "200" parses to 200, which is above 127 and goes to OutOfRange.
    if (*value < MinValue() || *value > MaxValue()) {
        OutOfRange(static_cast<double>(*value), static_cast<double>(MinValue()),
                   static_cast<double>(MaxValue()));
    }
    return Value::Integer(*value);
}

bool TIntegerField::IsValidChar(char32_t c) const {
    return IsNumberChar(c, false);
}
