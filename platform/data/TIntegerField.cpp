#include "TIntegerField.h"

#include <limits>

TIntegerField::TIntegerField(TDataSet& dataSet, int column, std::string fieldName, TFieldType dataType)
    : TField(dataSet, column, std::move(fieldName), dataType, 0) {}

int64_t TIntegerField::MinValue() const noexcept {
    switch (DataType()) {
        case TFieldType::ftShortint: return std::numeric_limits<int8_t>::min();
        case TFieldType::ftSmallint: return std::numeric_limits<int16_t>::min();
        case TFieldType::ftLargeint: return std::numeric_limits<int64_t>::min();
        default: return std::numeric_limits<int32_t>::min();
    }
}

int64_t TIntegerField::MaxValue() const noexcept {
    switch (DataType()) {
        case TFieldType::ftShortint: return std::numeric_limits<int8_t>::max();
        case TFieldType::ftSmallint: return std::numeric_limits<int16_t>::max();
        case TFieldType::ftLargeint: return std::numeric_limits<int64_t>::max();
        default: return std::numeric_limits<int32_t>::max();
    }
}

int TIntegerField::DisplayWidth() const {
    // As many characters as the longest value of the range, sign included.
    switch (DataType()) {
        case TFieldType::ftShortint: return 4;
        case TFieldType::ftSmallint: return 6;
        case TFieldType::ftLargeint: return 20;
        default: return 11;
    }
}
