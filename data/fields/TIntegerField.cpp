// Integer text, read back only within the range of the field's width.
#include "data/fields/TIntegerField.h"

#include <limits>

#include "core/TextConversions.h"

TIntegerField::TIntegerField(FieldValues& values, int column, std::string fieldName,
                             TFieldType dataType)
    : TField(values, column, std::move(fieldName), dataType, 0) {}

namespace {

// What each kind of integer field holds, and how wide it shows: as many
// characters as the longest value of its range, sign included.
struct IntegerKind {
    int64_t min;
    int64_t max;
    int displayWidth;
};

template <typename Integer>
constexpr IntegerKind KindOf(int displayWidth) {
    return {std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max(), displayWidth};
}

constexpr IntegerKind KindOf(TFieldType type) noexcept {
    switch (type) {
        case TFieldType::ftShortint:
            return KindOf<int8_t>(4);
        case TFieldType::ftSmallint:
            return KindOf<int16_t>(6);
        case TFieldType::ftLargeint:
            return KindOf<int64_t>(20);
        default:
            return KindOf<int32_t>(11);
    }
}

}  // namespace

int64_t TIntegerField::MinValue() const noexcept {
    return KindOf(DataType()).min;
}

int64_t TIntegerField::MaxValue() const noexcept {
    return KindOf(DataType()).max;
}

int TIntegerField::DisplayWidth() const {
    return KindOf(DataType()).displayWidth;
}

Value TIntegerField::Parse(const std::string& text) const {
    auto value = TryStrToInt64(text);
    if (!value) {
        // A number too long even for 64 bits is out of range, not malformed.
        auto approximate = TryStrToFloat(text);
        bool digitsOnly = text.find_first_not_of("+-0123456789") == std::string::npos;
        if (approximate && digitsOnly)
            OutOfRange(*approximate, static_cast<double>(MinValue()),
                       static_cast<double>(MaxValue()));
        InvalidValue(text, "integer");
    }
    if (*value < MinValue() || *value > MaxValue()) {
        OutOfRange(static_cast<double>(*value), static_cast<double>(MinValue()),
                   static_cast<double>(MaxValue()));
    }
    return Value::Integer(*value);
}

bool TIntegerField::IsValidChar(char32_t c) const {
    return IsNumberChar(c, false);
}
