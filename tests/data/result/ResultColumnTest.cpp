// The compact column storage: cells of every kind, mixed kinds, edits in
// place, and columns large enough to live in their own mappings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/result/ResultColumn.h"

namespace {

TEST(ResultColumn, KeepsEveryKindExactly) {
    ResultColumn column;
    const Value cells[] = {Value::Integer(INT64_MIN),
                           Value::Real(0.30000000000000004),
                           Value::Null(),
                           Value::Text(""),
                           Value::Text(std::string(200, 'x')),
                           Value::Blob(std::string("a\0b", 3)),
                           Value::Integer(INT64_MAX),
                           Value::Text("Grüße")};
    for (const auto& cell : cells) column.Append(cell);
    ASSERT_EQ(column.Size(), std::size(cells));
    for (size_t row = 0; row < std::size(cells); ++row)
        EXPECT_EQ(column.At(row), cells[row]) << row;
    EXPECT_EQ(column.MinInteger(), INT64_MIN);
    EXPECT_EQ(column.MaxInteger(), INT64_MAX);
}

TEST(ResultColumn, EditsInPlaceKeepTheOtherCells) {
    ResultColumn column;
    for (int i = 0; i < 5; ++i) column.AppendInteger(i);
    column.Set(2, Value::Text("two"));  // another kind in a uniform column
    column.Insert(0, Value::Null());
    column.Insert(6, Value::Real(5.5));
    column.Erase(3);  // "two", moved down one by the first insert
    const Value expected[] = {Value::Null(),     Value::Integer(0), Value::Integer(1),
                              Value::Integer(3), Value::Integer(4), Value::Real(5.5)};
    ASSERT_EQ(column.Size(), std::size(expected));
    for (size_t row = 0; row < std::size(expected); ++row)
        EXPECT_EQ(column.At(row), expected[row]) << row;
    column.Set(0, Value::Text("first"));
    EXPECT_EQ(column.At(0), Value::Text("first"));
    EXPECT_EQ(column.At(1), Value::Integer(0));
}

// Cells that fit 32 bits share narrow slots until one does not; then every
// cell, negative integers and text offsets alike, must survive the widening,
// whichever way the wide cell arrives.
TEST(ResultColumn, NarrowSlotsWidenWithoutChangingACell) {
    const Value narrowCells[] = {Value::Integer(-1),        Value::Text("abc"),
                                 Value::Integer(INT32_MIN), Value::Null(),
                                 Value::Integer(INT32_MAX), Value::Blob("\x01")};
    const Value wideCells[] = {Value::Integer(int64_t{INT32_MAX} + 1), Value::Integer(INT64_MIN),
                               Value::Real(-0.5)};
    enum class Way { Append, Set, Insert };
    for (const Value& wide : wideCells) {
        for (Way way : {Way::Append, Way::Set, Way::Insert}) {
            ResultColumn column;
            for (const auto& cell : narrowCells) column.Append(cell);
            std::vector<Value> expected(std::begin(narrowCells), std::end(narrowCells));
            switch (way) {
                case Way::Append:
                    column.Append(wide);
                    expected.push_back(wide);
                    break;
                case Way::Set:
                    column.Set(3, wide);
                    expected[3] = wide;
                    break;
                case Way::Insert:
                    column.Insert(2, wide);
                    expected.insert(expected.begin() + 2, wide);
                    break;
            }
            column.Append(Value::Integer(-7));
            expected.push_back(Value::Integer(-7));
            ASSERT_EQ(column.Size(), expected.size());
            for (size_t row = 0; row < expected.size(); ++row)
                EXPECT_EQ(column.At(row), expected[row])
                    << "row " << row << " after way " << static_cast<int>(way);
        }
    }
    // Narrow slots take half the room.
    ResultColumn codes;
    const size_t rows = 100'000;
    for (size_t row = 0; row < rows; ++row) codes.AppendInteger(static_cast<int64_t>(row));
    codes.Shrink();
    EXPECT_LT(codes.MemoryBytes(), rows * 5);
    codes.AppendReal(0.5);
    codes.Shrink();
    EXPECT_GE(codes.MemoryBytes(), rows * 8);
    EXPECT_EQ(codes.At(rows - 1), Value::Integer(static_cast<int64_t>(rows) - 1));
}

TEST(ResultColumn, LargeColumnsGrowShrinkAndGiveMemoryBack) {
    // Several megabytes of slots and text: the buffers move into mappings of
    // their own on the way.
    ResultColumn numbers, names;
    const size_t rows = 600'000;
    for (size_t row = 0; row < rows; ++row) {
        numbers.AppendReal(static_cast<double>(row) / 3);
        names.AppendBytes(ValueKind::Text, "name " + std::to_string(row));
    }
    numbers.Shrink();
    names.Shrink();
    for (size_t row : {size_t{0}, size_t{1}, rows / 2, rows - 1}) {
        EXPECT_EQ(numbers.RealAt(row), static_cast<double>(row) / 3);
        EXPECT_EQ(names.BytesAt(row), "name " + std::to_string(row));
    }
    names.Insert(rows / 2, Value::Text("inserted"));
    EXPECT_EQ(names.BytesAt(rows / 2), "inserted");
    EXPECT_EQ(names.BytesAt(rows / 2 + 1), "name " + std::to_string(rows / 2));
    // Memory held stays within a few huge pages of what the cells need.
    EXPECT_LT(numbers.MemoryBytes(), rows * 8 + (size_t{4} << 20));
    EXPECT_GE(numbers.MemoryBytes(), rows * 8);
    ResultColumn moved = std::move(numbers);
    EXPECT_EQ(moved.RealAt(rows - 1), static_cast<double>(rows - 1) / 3);
}

}  // namespace
