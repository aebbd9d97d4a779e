// The compact column storage: cells of every kind, mixed kinds, edits in
// place, the compact forms of whole blocks and what they cost, and blocks
// moved to the result's temporary file and read back, their memory reused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <variant>

#include "ScopedEnvironment.h"
#include "data/result/ResultColumn.h"
#include "data/result/SpillFile.h"
#include "support/TempFolder.h"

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

// Cells that fit 32 bits and cells that do not, arriving by an append, an
// edit or an insert: every cell, negative integers and text alike, keeps
// its value, also for cells appended after the edit.
TEST(ResultColumn, WideCellsAmongNarrowOnesChangeNoOtherCell) {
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
}

TEST(ResultColumn, LargeColumnsGrowShrinkAndGiveMemoryBack) {
    // Several megabytes of reals and text, sealed block by block on the way.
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
    // Memory held stays within a few megabytes of what the cells need.
    EXPECT_LT(numbers.MemoryBytes(), rows * 8 + (size_t{4} << 20));
    EXPECT_GE(numbers.MemoryBytes(), rows * 8);
    ResultColumn moved = std::move(numbers);
    EXPECT_EQ(moved.RealAt(rows - 1), static_cast<double>(rows - 1) / 3);
}

// Columns of many shapes over blocks and a partial last one: every cell
// reads back as appended, at the blocks' edges too, and each shape costs no
// more than its values need.
TEST(ResultColumn, EveryShapeReadsBackAndCostsWhatItsValuesNeed) {
    constexpr size_t kRows = 40 * ResultColumn::kBlockRows + 77;
    struct Shape {
        const char* name;
        std::function<Value(size_t)> cell;
        double bytesPerRow;  // at most, besides the bytes of text and blobs
    };
    auto name = [](size_t row) { return "name " + std::to_string(row); };
    const Shape shapes[] = {
        {"a rising key", [](size_t row) { return Value::Integer(static_cast<int64_t>(row) + 1); },
         0.3},
        {"a key with gaps",
         [](size_t row) { return Value::Integer(static_cast<int64_t>(row * 3 + (row % 7 == 0))); },
         1.3},
        {"a run broken by a falling value",
         [](size_t row) { return Value::Integer(row == 5000 ? -1 : static_cast<int64_t>(row)); },
         0.3},
        {"NULLs appearing late",
         [](size_t row) {
             return row > kRows - 3000 && row % 3 == 0 ? Value::Null()
                                                       : Value::Integer(static_cast<int64_t>(row));
         },
         0.4},
        {"the integer extremes",
         [](size_t row) {
             return Value::Integer(row % 2 ? INT64_MIN + static_cast<int64_t>(row)
                                           : INT64_MAX - static_cast<int64_t>(row));
         },
         8.3},
        {"reals", [](size_t row) { return Value::Real(static_cast<double>(row) / 3); }, 8.3},
        {"text", [&](size_t row) { return Value::Text(name(row)); }, 1.4},
        {"long text and NULLs now and then",
         [&](size_t row) {
             if (row % 5000 == 4999) return Value::Null();
             return Value::Text(row % 1000 == 0 ? std::string(300, 'x') + name(row) : name(row));
         },
         1.7},
        {"several kinds in a block",
         [&](size_t row) {
             switch (row % 5) {
                 case 0:
                     return Value::Integer(-static_cast<int64_t>(row));
                 case 1:
                     return Value::Real(0.5 + static_cast<double>(row));
                 case 2:
                     return Value::Text(name(row));
                 case 3:
                     return Value::Blob(std::string("\0", 1) + name(row));
                 default:
                     return Value::Null();
             }
         },
         10},
        {"only NULLs", [](size_t) { return Value::Null(); }, 0.3},
    };
    for (const Shape& shape : shapes) {
        ResultColumn column;
        size_t bytes = 0;
        for (size_t row = 0; row < kRows; ++row) {
            const Value cell = shape.cell(row);
            bytes += cell.bytes.size();
            column.Append(cell);
        }
        column.Shrink();
        ASSERT_EQ(column.Size(), kRows) << shape.name;
        for (size_t row = 0; row < kRows; ++row) {
            const Value expected = shape.cell(row);
            ASSERT_EQ(column.At(row), expected) << shape.name << ", row " << row;
            ASSERT_EQ(column.KindAt(row), expected.kind) << shape.name << ", row " << row;
        }
        EXPECT_LE(static_cast<double>(column.MemoryBytes() - bytes) / kRows, shape.bytesPerRow)
            << shape.name;
    }
}

// Writes the column's sealed blocks to `file`, as the result does.
void spill(ResultColumn& column, SpillFile& file) {
    std::vector<SpillFile::Part> parts;
    column.AddUnspilled(parts);
    const auto written = file.Write(parts);
    ASSERT_TRUE(std::holds_alternative<uint64_t>(written));
    column.Spilled(std::get<uint64_t>(written));
}

// Blocks on the file cannot be read until held (a reader's fault, which ends
// the program rather than show a wrong value), then read as appended; edits of
// their rows keep every other cell; the file has no name and is the user's
// alone.
TEST(ResultColumn, SpilledBlocksReadBackWhenHeldAndTakeEdits) {
    TempFolder cache;
    ScopedEnvironment cacheHome("XDG_CACHE_HOME", cache.Path().string());
    constexpr size_t kRows = 40 * ResultColumn::kBlockRows + 5;
    ResultColumn column;
    std::vector<Value> expected;
    for (size_t row = 0; row < kRows; ++row) {
        expected.push_back(Value::Text("row " + std::to_string(row)));
        column.Append(expected.back());
    }
    auto made = SpillFile::Create();
    ASSERT_TRUE(std::holds_alternative<SpillFile>(made));
    SpillFile& file = std::get<SpillFile>(made);
    const size_t inMemory = column.MemoryBytes();
    spill(column, file);
    EXPECT_GT(column.FileBytes(), kRows * 8);
    EXPECT_LT(column.MemoryBytes(), inMemory / 2);
    // Not held: no read behind the reader's back, and no NULL in its place.
    constexpr const char* kNotHeld = "row 0 read while its block is only on the result's temporary";
    EXPECT_DEATH((void)column.At(0), kNotHeld);
    EXPECT_DEATH((void)column.KindAt(0), kNotHeld);

    auto check = [&](size_t first, size_t count, const char* when) {
        column.Hold(first, count, kRows - 1, 1, &file);
        for (size_t row = first; row < std::min(first + count, expected.size()); ++row)
            ASSERT_EQ(column.At(row), expected[row]) << when << ", row " << row;
        ASSERT_EQ(column.At(column.Size() - 1), expected.back()) << when;
    };
    const size_t edge = 3 * ResultColumn::kBlockRows;
    check(0, 40, "as read");
    check(edge - 20, 40, "over a block's edge");
    column.Set(edge, Value::Integer(7));
    expected[edge] = Value::Integer(7);
    column.Insert(edge - 1, Value::Text("new"));
    expected.insert(expected.begin() + edge - 1, Value::Text("new"));
    column.Erase(edge + 5);
    expected.erase(expected.begin() + edge + 5);
    for (size_t first = 0; first < kRows; first += ResultColumn::kBlockRows)
        check(first, 10, "after moving through");
    check(edge - 20, 40, "edited");

    // A row held while its block is still being filled stays at hand once
    // that block is sealed and spilled, however many follow it.
    const size_t filling = column.Size() - 1;
    column.Hold(filling, 1, 0, 0, &file);
    for (size_t row = 0; row < 12 * ResultColumn::kBlockRows; ++row)
        column.Append(Value::Text("later"));
    spill(column, file);
    EXPECT_EQ(column.At(filling), expected.back());

    // Protected and nameless: the folder is the user's, and holds no name.
    struct stat folder {};
    ASSERT_EQ(stat((cache.Path() / "rowdesk").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(cache.Path() / "rowdesk"));
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const std::string target = std::filesystem::read_symlink(entry.path()).string();
        if (target.rfind((cache.Path() / "rowdesk").string(), 0) != 0) continue;
        struct stat opened {};
        ASSERT_EQ(stat(entry.path().c_str(), &opened), 0);
        EXPECT_EQ(opened.st_mode & 0777, 0600u);
        EXPECT_EQ(opened.st_nlink, 0u);
        found = true;
    }
    EXPECT_TRUE(found);
}

// Batches filled apart take the memory of blocks gone to the file and hand
// back what they leave unused: every cell reads back as appended, also in
// the memory taken over, a row held throughout keeps its value while the
// memory around it is reused, and the column's memory stays bounded.
TEST(ResultColumn, BatchesReuseTheMemoryOfSpilledBlocks) {
    TempFolder cache;
    ScopedEnvironment cacheHome("XDG_CACHE_HOME", cache.Path().string());
    auto made = SpillFile::Create();
    ASSERT_TRUE(std::holds_alternative<SpillFile>(made));
    SpillFile& file = std::get<SpillFile>(made);
    // Texts of growing length, so that later blocks need more room than the
    // spare ones; a NULL and an integer now and then, so that blocks of
    // other forms take the same memory.
    auto valueOf = [](size_t row) {
        if (row % 997 == 0) return Value::Null();
        if (row % 1499 == 0) return Value::Integer(static_cast<int64_t>(row));
        return Value::Text(std::string(1 + row / 100'000, 'a' + static_cast<char>(row % 26)) +
                           std::to_string(row));
    };
    constexpr size_t kBatches = 30;
    constexpr size_t kBatchRows = 4 * ResultColumn::kBlockRows;
    ResultColumn column;
    size_t most = 0;
    for (size_t batch = 0; batch < kBatches; ++batch) {
        ResultColumn apart;
        apart.TakeSpareMemory(column, 4);
        for (size_t row = batch * kBatchRows; row < (batch + 1) * kBatchRows; ++row)
            apart.Append(valueOf(row));
        column.Adopt(std::move(apart));
        spill(column, file);
        column.Hold(5, 1, column.Size() - 1, 1, &file);
        ASSERT_EQ(column.At(5), valueOf(5)) << "batch " << batch;
        ASSERT_EQ(column.At(column.Size() - 1), valueOf(column.Size() - 1)) << "batch " << batch;
        if (batch >= 4) most = std::max(most, column.MemoryBytes());
    }
    for (size_t first = 0; first < column.Size(); first += ResultColumn::kBlockRows) {
        column.Hold(first, ResultColumn::kBlockRows, 5, 1, &file);
        for (size_t row = first; row < first + ResultColumn::kBlockRows; ++row)
            ASSERT_EQ(column.At(row), valueOf(row)) << "row " << row;
    }
    // The cache, the spare blocks and room for a block being filled: a few
    // dozen blocks' worth, whatever the column's size.
    EXPECT_LT(most, size_t{40} * ResultColumn::kBlockRows * 16);
    column.Shrink();
    EXPECT_LT(column.MemoryBytes(), most);
}

}  // namespace
