// The kind of field each column type gets on every provider, and the text
// each field gives: the same values read the same.
#include <gtest/gtest.h>

#include "ProviderTest.h"
#include "Reopen.h"
#include "data/dataset/TADOQuery.h"

namespace {

// Fixture for reading field kinds and texts. It asks ProviderTest for a database without the
// schema, because every test here creates its own tables, and it points its own query at that
// database.
class FieldTextContract : public ProviderTest {
protected:
    FieldTextContract() : ProviderTest(false) {
        query_.SetConnectionString(db_->ConnectionString());
    }

    // Opens `select` and gives the first row's field `name`.
    TField& open(const std::string& select, const std::string& name = "v") {
        Reopen(query_, select);
        return query_.FieldByName(name);
    }

    TADOQuery query_;
};

// One column type to try. A null postgresType makes the loop skip the case on PostgreSQL. The
// value is the SQL literal inserted, and the text is what AsString must give back.
struct KindCase {
    const char* sqliteType;
    const char* postgresType;  // null: a type PostgreSQL does not have
    const char* value;         // SQL literal stored
    TFieldType type;
    const char* text;
    // On PostgreSQL this literal replaces value when it is set. The BLOB case uses it to write the
    // same three bytes in that provider's form.
    const char* postgresValue = nullptr;  // where PostgreSQL writes it otherwise
};

TEST_P(FieldTextContract, DeclaredTypesGiveTheirKindAndText) {
    // Cases to note: INTEGER holding 4294967296 must come back as ftLargeint, not cut to 32 bits.
    // NUMERIC(9,0) reads as ftInteger but NUMERIC(10,0) as ftBCD. NUMERIC(10,6) storing 1.23456789
    // reads as "1.2346". A whole-day TIMESTAMP prints without its time.
    const KindCase cases[] = {
        {"TINYINT", nullptr, "-7", TFieldType::ftShortint, "-7"},
        {"SMALLINT", "int2", "300", TFieldType::ftSmallint, "300"},
        {"INTEGER", "int4", "-42", TFieldType::ftInteger, "-42"},
        {"BIGINT", "int8", "9007199254740993", TFieldType::ftLargeint, "9007199254740993"},
        // Declared 32-bit, but holding a wider value: widened, never cut.
        {"INTEGER", nullptr, "4294967296", TFieldType::ftLargeint, "4294967296"},
        {"SMALLINT", nullptr, "70000", TFieldType::ftInteger, "70000"},
        {"DOUBLE", "float8", "0.30000000000000004", TFieldType::ftFloat, "0.3"},
        {"REAL", "double precision", "2.5E15", TFieldType::ftFloat, "2.5E15"},
        {"FLOAT", "float", "12", TFieldType::ftFloat, "12"},
        {"FLOAT4", "float4", "3.25", TFieldType::ftFloat, "3.25"},
        {"DOUBLE", "float8", "1E20", TFieldType::ftFloat, "1E20"},
        {"DOUBLE", "float8", "-0.00000015", TFieldType::ftFloat, "-1.5E-7"},
        {"CURRENCY", nullptr, "10", TFieldType::ftCurrency, "10"},
        {"MONEY", nullptr, "12.5", TFieldType::ftCurrency, "12.5"},
        {"DECIMAL(12,2)", "decimal(12,2)", "1234.5", TFieldType::ftBCD, "1234.5"},
        {"NUMERIC(10,6)", "numeric(10,6)", "1.23456789", TFieldType::ftBCD, "1.2346"},
        {"NUMERIC(9,0)", "numeric(9,0)", "123456789", TFieldType::ftInteger, "123456789"},
        {"NUMERIC(10,0)", "numeric(10,0)", "1234567890", TFieldType::ftBCD, "1234567890"},
        {"NUMERIC", "numeric", "10", TFieldType::ftBCD, "10"},
        {"VARCHAR(50)", "varchar(50)", "'hello'", TFieldType::ftWideString, "hello"},
        // A number stored in a text column reads as the database's text of it.
        {"VARCHAR(10)", "varchar(10)", "12", TFieldType::ftWideString, "12"},
        {"TEXT", "text", "'long text'", TFieldType::ftWideMemo, "long text"},
        {"BOOLEAN", "boolean", "'1'", TFieldType::ftBoolean, "True"},
        {"BOOLEAN", "bool", "'0'", TFieldType::ftBoolean, "False"},
        {"DATE", "date", "'2024-05-01'", TFieldType::ftDate, "2024-05-01"},
        {"DATETIME", "timestamp", "'2024-05-01 13:45:07'", TFieldType::ftDateTime,
         "2024-05-01 13:45:07"},
        {"TIMESTAMP", "timestamp", "'2024-05-01 00:00:00'", TFieldType::ftDateTime, "2024-05-01"},
        {"DATETIME", nullptr, "2460431.75", TFieldType::ftDateTime, "2024-05-01 06:00:00"},
        {"TIME", "time", "'08:30:00'", TFieldType::ftTime, "08:30:00"},
        {"BLOB", "bytea", "x'414243'", TFieldType::ftBlob, "ABC", "'\\x414243'"},
        {"VARBINARY(4)", nullptr, "x'4142'", TFieldType::ftVarBytes, "AB"},
    };
    // Counts only the cases actually run. Each case gets its own table t1, t2, …, so a column type
    // declared earlier never affects a later case.
    int n = 0;
    for (const auto& c : cases) {
        // Each provider gets its own type name. Cases with no type for the provider at hand run
        // only on the other provider.
        const char* declared = Postgres() ? c.postgresType : c.sqliteType;
        if (declared == nullptr) continue;
        const char* value = Postgres() && c.postgresValue != nullptr ? c.postgresValue : c.value;
        std::string table = std::string("t").append(std::to_string(++n));
        db_->Exec("CREATE TABLE " + table + " (v " + declared + ")");
        db_->Exec("INSERT INTO " + table + " VALUES (" + value + ")");
        TField& field = open("select v from " + table);
        // The streamed declared type and value name the case that failed, since all cases share
        // one test.
        EXPECT_EQ(field.DataType(), c.type) << declared << " " << value;
        EXPECT_EQ(field.AsString(), c.text) << declared << " " << value;
    }
}

// A NULL in any column kind reads as empty text. After DELETE the reopened result has no current
// row: RecNo is -1, yet field lookups still work and give empty text rather than throwing.
TEST_P(FieldTextContract, NullAndNoCurrentRowGiveEmptyText) {
    // Sql() fills in the per-provider names for {double} and {blob}.
    db_->Exec(Sql("CREATE TABLE t (v {double}, w VARCHAR(5), b BOOLEAN, d DATE, x {blob})"));
    db_->Exec("INSERT INTO t VALUES (NULL, NULL, NULL, NULL, NULL)");
    open("select * from t");
    for (const char* name : {"v", "w", "b", "d", "x"})
        EXPECT_EQ(query_.FieldByName(name).AsString(), "") << name;
    db_->Exec("DELETE FROM t");
    open("select * from t");
    EXPECT_EQ(query_.RecNo(), -1);
    for (const char* name : {"v", "w", "b", "d", "x"})
        EXPECT_EQ(query_.FieldByName(name).AsString(), "") << name;
}

// The separator is changed before opening. Both the floating-point field and the DECIMAL (BCD)
// field must then use "," in their text.
TEST_P(FieldTextContract, DecimalSeparatorComesFromTheSettings) {
    DefaultFormatSettings().DecimalSeparator = ",";
    db_->Exec(Sql("CREATE TABLE t (f {double}, m DECIMAL(12,2))"));
    db_->Exec("INSERT INTO t VALUES (3.5, 12.25)");
    // The field returned here is not used; both columns are read by name below.
    open("select * from t", "f");
    EXPECT_EQ(query_.FieldByName("f").AsString(), "3,5");
    EXPECT_EQ(query_.FieldByName("m").AsString(), "12,25");
}

// With EnableBCD off, a DECIMAL column is read as ftFloat. 0.30000000000000004 then prints as
// "0.3", the same as the DOUBLE case above.
TEST_P(FieldTextContract, WithoutBcdDecimalsAreFloatingPoint) {
    query_.EnableBCD = false;
    db_->Exec("CREATE TABLE t (v DECIMAL(10,2))");
    db_->Exec("INSERT INTO t VALUES (0.30000000000000004)");
    EXPECT_EQ(open("select v from t").DataType(), TFieldType::ftFloat);
    EXPECT_EQ(query_.FieldByName("v").AsString(), "0.3");
}

// 1.5 + 2 = 3.5 and 1 + 2 = 3. A sum over no rows (no i > 5) is NULL and so reads as empty text,
// while count(*) reads as "2".
TEST_P(FieldTextContract, SumsReadAsTheirValues) {
    db_->Exec(Sql("CREATE TABLE t (i INTEGER, d {double})"));
    db_->Exec("INSERT INTO t VALUES (1, 1.5), (2, 2)");
    EXPECT_EQ(open("select sum(d) as v from t").AsString(), "3.5");
    EXPECT_EQ(open("select sum(i) as v from t").AsString(), "3");
    EXPECT_EQ(open("select count(*) as v from t").AsString(), "2");
    EXPECT_EQ(open("select sum(d) as v from t where i > 5").AsString(), "");
}

// Runs each test once per provider from ContractProviders(), with the name ContractProviderName
// gives it.
INSTANTIATE_TEST_SUITE_P(Providers, FieldTextContract, testing::ValuesIn(ContractProviders()),
                         ContractProviderName);

}  // namespace
