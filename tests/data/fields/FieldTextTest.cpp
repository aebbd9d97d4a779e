// The kind of field that SQLite's untyped values get, and the values SQLite
// keeps whatever the declared type. The kinds and texts of declared types,
// which every provider shares, are in tests/contract.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "Reopen.h"
#include "TempDatabase.h"
#include "core/FormatSettings.h"
#include "data/dataset/TADOQuery.h"
#include "data/fields/TBCDField.h"
#include "data/fields/TIntegerField.h"

namespace {

class FieldText : public testing::Test {
protected:
    void SetUp() override {
        saved_ = DefaultFormatSettings();
        DefaultFormatSettings() = FormatSettings{};
        query_.SetConnectionString(db_.ConnectionString());
    }
    void TearDown() override { DefaultFormatSettings() = saved_; }

    // Opens `select` and gives the first row's field `name`.
    TField& open(const std::string& select, const std::string& name = "v") {
        Reopen(query_, select);
        return query_.FieldByName(name);
    }

    TempDatabase db_{false};
    TADOQuery query_;
    FormatSettings saved_;
};

TEST_F(FieldText, ExpressionsTakeTheKindOfTheirValues) {
    db_.Exec("CREATE TABLE t (i INTEGER, d DOUBLE)");
    db_.Exec("INSERT INTO t VALUES (1, 1.5), (2, 2)");
    EXPECT_EQ(open("select sum(d) as v from t").DataType(), TFieldType::ftFloat);
    EXPECT_EQ(query_.FieldByName("v").AsString(), "3.5");
    EXPECT_EQ(open("select sum(i) as v from t").DataType(), TFieldType::ftInteger);
    EXPECT_EQ(query_.FieldByName("v").AsString(), "3");
    TField& text = open("select 'abc' || i as v from t");
    EXPECT_EQ(text.DataType(), TFieldType::ftWideString);
    // No declared size, so no limit: the longest value sets only the width.
    EXPECT_EQ(text.Size(), 0);
    EXPECT_EQ(text.DisplayWidth(), 4);
    EXPECT_EQ(open("select 'é' as v").DisplayWidth(), 1);  // characters, not bytes
    EXPECT_EQ(open("select 5000000000 as v").DataType(), TFieldType::ftLargeint);
    EXPECT_EQ(open("select x'00' as v").DataType(), TFieldType::ftBlob);
}

TEST_F(FieldText, EachIntegerKindHoldsItsRangeAndShowsAsWideAsItsLongestValue) {
    db_.Exec("CREATE TABLE t (s TINYINT, m SMALLINT, i INTEGER, l BIGINT)");
    db_.Exec("INSERT INTO t VALUES (-7, 300, 5, 5)");
    struct Expected {
        const char* column;
        TFieldType type;
        int64_t min;
        int64_t max;
    };
    const Expected kinds[] = {
        {"s", TFieldType::ftShortint, INT8_MIN, INT8_MAX},
        {"m", TFieldType::ftSmallint, INT16_MIN, INT16_MAX},
        {"i", TFieldType::ftInteger, INT32_MIN, INT32_MAX},
        {"l", TFieldType::ftLargeint, std::numeric_limits<int64_t>::min(),
         std::numeric_limits<int64_t>::max()},
    };
    for (const Expected& kind : kinds) {
        SCOPED_TRACE(kind.column);
        auto* field = dynamic_cast<TIntegerField*>(&open("select * from t", kind.column));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->DataType(), kind.type);
        EXPECT_EQ(field->MinValue(), kind.min);
        EXPECT_EQ(field->MaxValue(), kind.max);
        // The longest value is the lowest, with its sign.
        EXPECT_EQ(field->DisplayWidth(), static_cast<int>(std::to_string(kind.min).size()));
    }
}

TEST_F(FieldText, StoredValuesAreKeptExactly) {
    // A fraction in an INTEGER column, and a long text in a VARCHAR(3): SQLite
    // allows both; the field neither rounds nor cuts them.
    db_.Exec("CREATE TABLE t (i INTEGER, s VARCHAR(3), f DOUBLE)");
    db_.Exec("INSERT INTO t VALUES (2.75, 'much longer', 123456789012345678)");
    open("select * from t", "i");
    EXPECT_EQ(query_.FieldByName("i").DataType(), TFieldType::ftFloat);
    EXPECT_EQ(query_.FieldByName("i").AsString(), "2.75");
    EXPECT_EQ(query_.FieldByName("s").AsString(), "much longer");
    EXPECT_EQ(query_.FieldByName("f").AsValue().real, 123456789012345678.0);
    EXPECT_EQ(query_.FieldByName("f").AsString(), "1.23456789012346E17");
}

}  // namespace
