// Every write through rowdesk is held to the declared types of the columns it
// writes, on a file a user made by hand with the sqlite3 shell: numeric
// columns take only numbers (text SQLite turns into a number becomes that
// number), sized character columns take at most their size in characters, and
// a refused value gets a clear error that names the column while nothing is
// stored. The insert command's statement and the grid's posts are held alike,
// the file itself is never changed for it, and rows the file already holds
// with values out of their type are shown as stored and stay editable.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>

#include "ErrorOf.h"
#include "ShellDatabase.h"
#include "data/provider/EOleException.h"
#include "records/RecordCommands.h"
#include "records/RecordStoreSettings.h"
#include "support/PlainTextBox.h"
#include "support/Utf8Text.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

const char* const kHandMadeTable =
    "create table new(code integer primary key autoincrement, name varchar(50), covert double);";

const std::string kNotANumber = "The value 'abc' for column 'covert' is not a number";
const std::string kNotFinite = "The value for column 'covert' is not a finite number";
const std::string kNameTooLong =
    "The value for column 'name' has 51 characters, more than the 50 it takes";

class DeclaredTypesTest : public testing::Test {
protected:
    explicit DeclaredTypesTest(const std::string& extra = "") : db_(kHandMadeTable + extra) {
        RecordStoreSettings::ForDatabase(db_.Path()).ApplyTo(query_);
    }
    void insert(const std::string& name, const std::string& covert) {
        InsertRecord(query_, PlainTextBox(name), PlainTextBox(covert));
    }
    Rows stored() { return db_.Rows("select name, typeof(covert), covert from new order by code"); }

    ShellDatabase db_;
    TADOQuery query_;
};

TEST_F(DeclaredTypesTest, TheInsertCommandStoresNumbersAndRefusesAnythingElse) {
    struct Case {
        std::string name, covert;
        std::string error;   // empty: stored
        std::string stored;  // covert as SQLite's text of it
    };
    const std::string fifty = std::string(49, 'n') + Utf8(0xFC);  // 51 bytes
    const Case cases[] = {
        {"number", "12", "", "12.0"},
        {"blanks around", " 12 ", "", "12.0"},
        {"exponent", "1.5e3", "", "1500.0"},
        {"negative", "-0.25", "", "-0.25"},
        {"largest", "1.7976931348623157e308", "", "1.79769313486232e+308"},
        {"text", "abc", kNotANumber, ""},
        {"empty", "", "The value '' for column 'covert' is not a number", ""},
        {"number and text", "12abc", "The value '12abc' for column 'covert' is not a number", ""},
        {"hexadecimal", "0x10", "The value '0x10' for column 'covert' is not a number", ""},
        {"nan", "nan", "The value 'nan' for column 'covert' is not a number", ""},
        {"infinity", "1e400", kNotFinite, ""},
        {"minus infinity", "-1e309", kNotFinite, ""},
        {"long text", std::string(100, '7') + "x",
         "The value '" + std::string(40, '7') + "\u2026' for column 'covert' is not a number", ""},
        {fifty, "1", "", "1.0"},
        {fifty + "n", "1", kNameTooLong, ""},
        {std::string(1 << 20, 'n'), "1",
         "The value for column 'name' has 1048576 characters, more than the 50 it takes", ""},
    };
    Rows expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 60) + " / " + c.covert);
        EXPECT_EQ(ErrorOf<EOleException>([&] { insert(c.name, c.covert); }),
                  c.error.empty() ? "(no error)" : c.error);
        if (c.error.empty()) expected.push_back({c.name, "real", c.stored});
        EXPECT_EQ(stored(), expected);
    }
    // What is stored sums to a number.
    SumOfCovert(query_, [](const std::string& sum) { EXPECT_EQ(sum, "1.79769313486232E308"); });
}

TEST_F(DeclaredTypesTest, TheGridsPostsAreHeldAlike) {
    db_.Rows("insert into new(name, covert) values ('first', 1)");
    struct Case {
        const char* field;
        Value value;
        std::string error;
    };
    const Case cases[] = {
        {"covert", Value::Text("abc"), kNotANumber},
        {"covert", Value::Real(std::numeric_limits<double>::infinity()), kNotFinite},
        {"covert", Value::Real(std::nan("")), "NaN is not a number the database can store"},
        {"covert", Value::Text(" 7 "), ""},
        {"name", Value::Text(std::string(51, 'n')), kNameTooLong},
        {"name", Value::Text(std::string(50, 'n')), ""},
    };
    for (const bool inserting : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(inserting ? "new row, " : "edited row, ") + c.field);
            const Rows before = stored();
            SelectRecords(query_);
            if (inserting) {
                query_.Append();
            } else {
                query_.Edit();
            }
            query_.FieldByName(c.field).SetValue(c.value);
            EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Post(); }),
                      c.error.empty() ? "(no error)" : c.error);
            if (!c.error.empty()) {
                EXPECT_EQ(stored(), before);
                query_.Cancel();
            }
        }
    }
    EXPECT_EQ(stored(), (Rows{{std::string(50, 'n'), "real", "7.0"},
                              {"NULL", "real", "7.0"},
                              {std::string(50, 'n'), "null", "NULL"}}));
}

TEST(DeclaredTypes, EachDeclaredTypeTakesWhatATypedDatabaseTakes) {
    struct Case {
        const char* declared;
        const char* value;   // an SQL literal
        const char* stored;  // typeof() of what is stored, or the error
    };
    const Case cases[] = {
        {"integer", "'42'", "integer"},
        {"integer", "'4.5'", "real"},
        {"integer", "'four'", "The value 'four' for column 'c' is not a number"},
        {"bigint", "x'00'", "The binary value for column 'c' is not a number"},
        {"real", "'-1e-5'", "real"},
        {"float", "'1,5'", "The value '1,5' for column 'c' is not a number"},
        {"numeric", "'7'", "integer"},
        {"decimal(10,2)", "'12.50'", "real"},
        {"money", "'10$'", "The value '10$' for column 'c' is not a number"},
        {"integer not null", "NULL", "NOT NULL constraint failed: t.c"},
        {"double", "NULL", "null"},
        {"date", "'2024-05-01'", "text"},
        {"datetime", "'2024-05-01 12:00'", "text"},
        {"boolean", "'true'", "text"},
        {"varchar(3)", "'abc'", "text"},
        {"varchar(3)", "'abcd'",
         "The value for column 'c' has 4 characters, more than the 3 it takes"},
        {"varchar(3)", "1234",
         "The value for column 'c' has 4 characters, more than the 3 it takes"},
        {"nvarchar(2)", "'日本'", "text"},
        {"char(1)", "'ab'", "The value for column 'c' has 2 characters, more than the 1 it takes"},
        {"character varying(2)", "'abc'",
         "The value for column 'c' has 3 characters, more than the 2 it takes"},
        {"char", "'any length'", "text"},
        {"text", "'any length'", "text"},
        {"blob", "'anything'", "text"},
        {"", "'anything'", "text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.declared) + " <- " + c.value);
        ShellDatabase db(std::string("create table t(c ") + c.declared + ");");
        TADOQuery query;
        query.SetConnectionString("Provider=SQLite;Data Source=" + db.Path());
        query.SQL().Add(std::string("insert into t(c) values (") + c.value + ")");
        const std::string error = ErrorOf<EOleException>([&] { query.ExecSQL(); });
        if (error == "(no error)") {
            EXPECT_EQ(db.Rows("select typeof(c) from t"), Rows{{c.stored}});
        } else {
            EXPECT_EQ(error, c.stored);
            EXPECT_EQ(db.Rows("select count(*) from t"), Rows{{"0"}});
        }
    }
}

class HeldRowsTest : public DeclaredTypesTest {
protected:
    HeldRowsTest()
        : DeclaredTypesTest("insert into new(name, covert) values ('" + std::string(60, 'n') +
                            "', 'abc');") {}
};

TEST_F(HeldRowsTest, RowsTheFileHoldsAreShownAsStoredAndStayEditable) {
    SelectRecords(query_);
    EXPECT_EQ(query_.FieldByName("name").AsString(), std::string(60, 'n'));
    EXPECT_EQ(query_.FieldByName("covert").AsString(), "abc");
    // The sum cannot leave the row out without a word.
    EXPECT_EQ(ErrorOf<EOleException>([&] { SumOfCovert(query_, [](const std::string&) {}); }),
              "The value 'abc' cannot be summed: it is not a number");
    SelectRecords(query_);
    // A change to one column leaves the other's stored value as it is.
    query_.Edit();
    query_.FieldByName("name").SetValue(Value::Text("short"));
    query_.Post();
    EXPECT_EQ(stored(), (Rows{{"short", "text", "abc"}}));
    query_.Edit();
    query_.FieldByName("covert").SetAsString("5");
    query_.Post();
    EXPECT_EQ(stored(), (Rows{{"short", "real", "5.0"}}));
}

TEST_F(DeclaredTypesTest, TheFileIsNeverChangedForItAndOtherProgramsSeeNothingOfIt) {
    const std::string before = db_.Bytes();
    SelectRecords(query_);
    EXPECT_THROW(insert("x", "abc"), EOleException);
    EXPECT_EQ(db_.Bytes(), before);
    const std::filesystem::directory_iterator files(db_.Folder().Path());
    EXPECT_EQ(std::distance(begin(files), end(files)), 1);  // no file of its own beside it
    // Another program on the file neither sees nor runs the checks.
    EXPECT_EQ(db_.Rows("select count(*) from sqlite_schema where type = 'trigger'"), Rows{{"0"}});
    db_.Rows("insert into new(name, covert) values ('theirs', 'abc')");
    EXPECT_EQ(stored(), (Rows{{"theirs", "text", "abc"}}));
}

}  // namespace
