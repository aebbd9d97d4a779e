// The kind of field each column gets, and the text each field gives.
#include <gtest/gtest.h>

#include "FormatSettings.h"
#include "TADOQuery.h"
#include "TBCDField.h"
#include "TempDatabase.h"

namespace {

class FieldText : public testing::Test {
protected:
    void SetUp() override {
        // The settings are global, so the values from before the test are kept here and given back
        // in TearDown.
        saved_ = DefaultFormatSettings();
        // Each test starts from default settings, so a separator left by another test or by the
        // process cannot change the expected texts.
        DefaultFormatSettings() = FormatSettings{};
        query_.SetConnectionString(db_.ConnectionString());
    }
    // gtest runs TearDown even after a failed expectation, so a test that changes the settings,
    // such as DecimalSeparatorComesFromTheSettings, never leaks that change into the next one.
    void TearDown() override { DefaultFormatSettings() = saved_; }

    // Opens `select` and gives the first row's field `name`.
    TField& open(const std::string& select, const std::string& name = "v") {
        // Closing and clearing first lets one test open several statements in turn; the returned
        // field belongs to the newly opened result, so use it before the next call to open.
        query_.Close();
        query_.SQL().Clear();
        query_.SQL().Add(select);
        query_.Open();
        return query_.FieldByName(name);
    }

    // Members are destroyed in reverse order, so the query goes before the database it reads.
    TempDatabase db_{false};
    TADOQuery query_;
    FormatSettings saved_;
};

// One row of the table below: the column's declared type, the SQL literal inserted into it, and
// the field kind and text expected when it is read back.
struct KindCase {
    const char* declared;
    const char* value;  // SQL literal stored
    TFieldType type;
    const char* text;
};

TEST_F(FieldText, DeclaredTypesGiveTheirKindAndText) {
    // The cases show that the kind can follow the value as well as the declaration: INTEGER
    // holding 4294967296 becomes ftLargeint and SMALLINT holding 70000 becomes ftInteger. Text can
    // also be shorter than the stored value: NUMERIC(10,6) 1.23456789 reads "1.2346", and a
    // DATETIME at midnight drops its time. NUMERIC(9,0) gives ftInteger where NUMERIC(10,0) gives
    // ftBCD.
    const KindCase cases[] = {
        {"TINYINT", "-7", TFieldType::ftShortint, "-7"},
        {"SMALLINT", "300", TFieldType::ftSmallint, "300"},
        {"INTEGER", "-42", TFieldType::ftInteger, "-42"},
        {"BIGINT", "9007199254740993", TFieldType::ftLargeint, "9007199254740993"},
        // Declared 32-bit, but holding a wider value: widened, never cut.
        {"INTEGER", "4294967296", TFieldType::ftLargeint, "4294967296"},
        {"SMALLINT", "70000", TFieldType::ftInteger, "70000"},
        {"DOUBLE", "0.30000000000000004", TFieldType::ftFloat, "0.3"},
        {"REAL", "2.5E15", TFieldType::ftFloat, "2.5E15"},
        {"FLOAT", "12", TFieldType::ftFloat, "12"},
        {"CURRENCY", "10", TFieldType::ftCurrency, "10"},
        {"MONEY", "12.5", TFieldType::ftCurrency, "12.5"},
        {"DECIMAL(12,2)", "1234.5", TFieldType::ftBCD, "1234.5"},
        {"NUMERIC(10,6)", "1.23456789", TFieldType::ftBCD, "1.2346"},
        {"NUMERIC(9,0)", "123456789", TFieldType::ftInteger, "123456789"},
        {"NUMERIC(10,0)", "1234567890", TFieldType::ftBCD, "1234567890"},
        {"VARCHAR(50)", "'hello'", TFieldType::ftWideString, "hello"},
        // A number stored in a text column reads as SQLite's text of it.
        {"VARCHAR(10)", "12", TFieldType::ftWideString, "12"},
        {"TEXT", "'long text'", TFieldType::ftWideMemo, "long text"},
        {"BOOLEAN", "1", TFieldType::ftBoolean, "True"},
        {"BOOLEAN", "0", TFieldType::ftBoolean, "False"},
        {"DATE", "'2024-05-01'", TFieldType::ftDate, "2024-05-01"},
        {"DATETIME", "'2024-05-01 13:45:07'", TFieldType::ftDateTime, "2024-05-01 13:45:07"},
        {"DATETIME", "'2024-05-01 00:00:00'", TFieldType::ftDateTime, "2024-05-01"},
        {"DATETIME", "2460431.75", TFieldType::ftDateTime, "2024-05-01 06:00:00"},
        {"TIME", "'08:30:00'", TFieldType::ftTime, "08:30:00"},
        {"BLOB", "x'414243'", TFieldType::ftBlob, "ABC"},
        {"VARBINARY(4)", "x'4142'", TFieldType::ftVarBytes, "AB"},
    };
    // Tables are named t1, t2 and so on, so each case has its own single-column table whose only
    // declared type is the one under test.
    int n = 0;
    for (const auto& c : cases) {
        std::string table = std::string("t").append(std::to_string(++n));
        db_.Exec("CREATE TABLE " + table + " (v " + c.declared + ")");
        db_.Exec("INSERT INTO " + table + " VALUES (" + c.value + ")");
        TField& field = open("select v from " + table);
        // All cases run in one test, so the declared type and the literal go into each failure
        // message to show which row failed.
        EXPECT_EQ(field.DataType(), c.type) << c.declared << " " << c.value;
        EXPECT_EQ(field.AsString(), c.text) << c.declared << " " << c.value;
    }
}

// Expression columns have no declared type, so their kind comes from the values. sum(d) is 1.5 + 2
// = 3.5, a float, and sum(i) is 1 + 2 = 3, an integer.
TEST_F(FieldText, ExpressionsTakeTheKindOfTheirValues) {
    db_.Exec("CREATE TABLE t (i INTEGER, d DOUBLE)");
    db_.Exec("INSERT INTO t VALUES (1, 1.5), (2, 2)");
    EXPECT_EQ(open("select sum(d) as v from t").DataType(), TFieldType::ftFloat);
    EXPECT_EQ(query_.FieldByName("v").AsString(), "3.5");
    EXPECT_EQ(open("select sum(i) as v from t").DataType(), TFieldType::ftInteger);
    EXPECT_EQ(query_.FieldByName("v").AsString(), "3");
    TField& text = open("select 'abc' || i as v from t");
    EXPECT_EQ(text.DataType(), TFieldType::ftWideString);
    // Both rows give four characters, "abc1" and "abc2", so the size is 4.
    EXPECT_EQ(text.Size(), 4);
    // In UTF-8 'é' takes two bytes, but the size counts one character.
    EXPECT_EQ(open("select 'é' as v").Size(), 1);  // characters, not bytes
    EXPECT_EQ(open("select 5000000000 as v").DataType(), TFieldType::ftLargeint);
    EXPECT_EQ(open("select x'00' as v").DataType(), TFieldType::ftBlob);
}

// A NULL gives empty text for every kind. After the rows are deleted, the result has no current
// row (RecNo is -1), yet each field can still be found by name and still gives empty text.
TEST_F(FieldText, NullAndNoCurrentRowGiveEmptyText) {
    db_.Exec("CREATE TABLE t (v DOUBLE, w VARCHAR(5), b BOOLEAN, d DATE)");
    db_.Exec("INSERT INTO t VALUES (NULL, NULL, NULL, NULL)");
    open("select * from t");
    for (const char* name : {"v", "w", "b", "d"})
        EXPECT_EQ(query_.FieldByName(name).AsString(), "") << name;
    db_.Exec("DELETE FROM t");
    open("select * from t");
    EXPECT_EQ(query_.RecNo(), -1);
    for (const char* name : {"v", "w", "b", "d"})
        EXPECT_EQ(query_.FieldByName(name).AsString(), "") << name;
}

// The separator is set before the query opens. It applies to both the float and the currency
// field. TearDown puts it back.
TEST_F(FieldText, DecimalSeparatorComesFromTheSettings) {
    DefaultFormatSettings().DecimalSeparator = ",";
    db_.Exec("CREATE TABLE t (f DOUBLE, m MONEY)");
    db_.Exec("INSERT INTO t VALUES (3.5, 12.25)");
    // The name "f" only picks the field that open returns; both fields are then read by name.
    open("select * from t", "f");
    EXPECT_EQ(query_.FieldByName("f").AsString(), "3,5");
    EXPECT_EQ(query_.FieldByName("m").AsString(), "12,25");
}

TEST_F(FieldText, StoredValuesAreKeptExactly) {
    // A fraction in an INTEGER column, and a long text in a VARCHAR(3): SQLite
    // allows both; the field neither rounds nor cuts them.
    db_.Exec("CREATE TABLE t (i INTEGER, s VARCHAR(3), f DOUBLE)");
    db_.Exec("INSERT INTO t VALUES (2.75, 'much longer', 123456789012345678)");
    open("select * from t", "i");
    // A fraction stored under INTEGER makes the field a float, so 2.75 is not rounded to an
    // integer.
    EXPECT_EQ(query_.FieldByName("i").DataType(), TFieldType::ftFloat);
    EXPECT_EQ(query_.FieldByName("i").AsString(), "2.75");
    EXPECT_EQ(query_.FieldByName("s").AsString(), "much longer");
    // The DOUBLE column stores the nearest double to the integer literal, and the field's value
    // equals that double.
    EXPECT_EQ(query_.FieldByName("f").AsValue().real, 123456789012345678.0);
    // The text shows 15 significant digits in exponent form, while the value above keeps the full
    // double.
    EXPECT_EQ(query_.FieldByName("f").AsString(), "1.23456789012346E17");
}

TEST_F(FieldText, WithoutBcdDecimalsAreFloatingPoint) {
    // This is set before open. Without BCD, DECIMAL(10,2) reads as ftFloat and shows the same
    // "0.3" as a DOUBLE column would.
    query_.EnableBCD = false;
    db_.Exec("CREATE TABLE t (v DECIMAL(10,2))");
    db_.Exec("INSERT INTO t VALUES (0.30000000000000004)");
    EXPECT_EQ(open("select v from t").DataType(), TFieldType::ftFloat);
    EXPECT_EQ(query_.FieldByName("v").AsString(), "0.3");
}

}  // namespace
