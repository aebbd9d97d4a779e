// Files of other shapes than rowdesk's own schema, as users bring them: each
// row of the table is one shape of the table `new`, made by the sqlite3 shell
// with one row in it, and goes through the four commands and the grid's
// changes. Each step either works as on rowdesk's own file or fails with a
// clear error where the file lacks what it needs; the schema never changes,
// and no row is written that the steps did not ask for.
#include <gtest/gtest.h>

#include "ErrorOf.h"
#include "ShellDatabase.h"
#include "data/provider/EOleException.h"
#include "records/RecordCommands.h"
#include "records/RecordStoreSettings.h"
#include "support/PlainTextBox.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

const Rows kAllWritten = {{"b", "2.0"}, {"c", "3.0"}, {"edited", "1.5"}};

struct Shape {
    const char* name;
    std::string schema;  // also puts the row (1, 'a', 1.5) in
    // The error of each step, empty where it works: the insert command of
    // ('b', 2), the grid's change of row 1's name to 'edited', and a new row
    // ('c', 3) from the grid.
    std::string insertError{}, editError{}, appendError{};
    std::string sum = "6.5";    // what the sum command shows
    Rows stored = kAllWritten;  // name and covert of every row afterwards
    const char* table = "new";  // where the rows are stored
    // Of "select * from new".
    std::vector<std::string> fieldNames = {"code", "name", "covert"};
    bool codeFilled = true;  // by the database, so the grid does not edit it
};

void PrintTo(const Shape& shape, std::ostream* out) {
    *out << shape.name;
}

class FileShapesTest : public testing::TestWithParam<Shape> {};

std::string errorOf(const std::function<void()>& step) {
    const std::string error = ErrorOf<EOleException>(step);
    return error == "(no error)" ? "" : error;
}

TEST_P(FileShapesTest, EachStepWorksOrFailsClearlyAndNothingElseIsWritten) {
    const Shape& shape = GetParam();
    ShellDatabase db(shape.schema);
    const Rows schema = db.Rows("select * from sqlite_schema order by name");
    TADOQuery query;
    RecordStoreSettings::ForDatabase(db.Path()).ApplyTo(query);

    EXPECT_EQ(errorOf([&] { InsertRecord(query, PlainTextBox("b"), PlainTextBox("2")); }),
              shape.insertError);

    SelectRecords(query);
    std::vector<std::string> fields;
    for (int i = 0; i < query.FieldCount(); ++i) fields.push_back(query.Fields(i).FieldName());
    EXPECT_EQ(fields, shape.fieldNames);
    EXPECT_EQ(query.FieldByName("code").CanModify(), !shape.codeFilled);
    PlainTextBox name, covert;
    EnterRecord(query, PlainTextBox("1"), name, covert);
    EXPECT_EQ(name.Text() + " " + covert.Text(), "a 1.5");

    EXPECT_EQ(errorOf([&] {
                  query.Edit();
                  query.FieldByName("name").SetAsString("edited");
                  query.Post();
              }),
              shape.editError);
    if (query.State() != TDataSetState::dsBrowse) query.Cancel();
    EXPECT_EQ(errorOf([&] {
                  query.Append();
                  query.FieldByName("name").SetAsString("c");
                  // A text column without a size is a large object, which
                  // the grid does not edit.
                  if (query.FieldByName("covert").CanModify())
                      query.FieldByName("covert").SetAsString("3");
                  query.Post();
              }),
              shape.appendError);
    if (query.State() != TDataSetState::dsBrowse) query.Cancel();

    std::string sum = "(not shown)";
    EXPECT_EQ(errorOf([&] { SumOfCovert(query, [&](const std::string& text) { sum = text; }); }),
              "");
    EXPECT_EQ(sum, shape.sum);

    query.Close();
    EXPECT_EQ(db.Rows(std::string("select name, covert from ") + shape.table + " order by name"),
              shape.stored);
    EXPECT_EQ(db.Rows("select * from sqlite_schema order by name"), schema);
}

const char* const kRow = "insert into new(code, name, covert) values (1, 'a', 1.5);";

const std::string kTable =
    "create table new(code integer primary key autoincrement, name varchar(50), covert double);";

const Shape shapes[] = {
    {.name = "HandMade", .schema = kTable + kRow},
    {.name = "ColumnsInAnotherOrder",
     .schema = "create table new(covert double, name varchar(50), "
               "code integer primary key autoincrement);" +
               std::string(kRow),
     .fieldNames = {"covert", "name", "code"}},
    {.name = "FurtherColumns",
     .schema = "create table new(code integer primary key autoincrement, name varchar(50), "
               "covert double, note text default 'none', "
               "created datetime default current_timestamp);" +
               std::string(kRow),
     .fieldNames = {"code", "name", "covert", "note", "created"}},
    {.name = "WithoutAutoincrement",
     .schema = "create table new(code integer primary key, name varchar(50), covert double);" +
               std::string(kRow)},
    {.name = "WithoutRowid",
     .schema = "create table new(code integer primary key, name varchar(50), covert double) "
               "without rowid;" +
               std::string(kRow),
     .insertError = "NOT NULL constraint failed: new.code",
     .appendError = "NOT NULL constraint failed: new.code",
     .sum = "1.5",
     .stored = {{"edited", "1.5"}},
     .codeFilled = false},
    {.name = "CodeNotTheKey",
     .schema = "create table new(id integer primary key, code integer, name varchar(50), "
               "covert double);" +
               std::string(kRow),
     .fieldNames = {"id", "code", "name", "covert"},
     .codeFilled = false},
    {.name = "WithoutAnyKey",
     .schema =
         "create table new(code integer, name varchar(50), covert double);" + std::string(kRow),
     .codeFilled = false},
    {.name = "CodeNotUnique",
     .schema = "create table new(code integer, name varchar(50), covert double);" +
               std::string(kRow) + kRow,
     .editError = "Insufficient key column information for updating or refreshing",
     .sum = "8",
     .stored = {{"a", "1.5"}, {"a", "1.5"}, {"b", "2.0"}, {"c", "3.0"}},
     .codeFilled = false},
    {.name = "CovertDeclaredText",
     .schema = "create table new(code integer primary key autoincrement, name varchar(50), "
               "covert text);" +
               std::string(kRow),
     .sum = "3.5",
     .stored = {{"b", "2"}, {"c", "NULL"}, {"edited", "1.5"}}},
    {.name = "NewIsAView",
     .schema = "create table t(code integer primary key autoincrement, name varchar(50), "
               "covert double);"
               "insert into t(code, name, covert) values (1, 'a', 1.5);"
               "create view new as select * from t;",
     .insertError = "cannot modify new because it is a view",
     .sum = "4.5",
     .stored = {{"c", "3.0"}, {"edited", "1.5"}},
     .table = "t"},
    {.name = "NamesInOtherCases",
     .schema = "create table NEW(CODE integer primary key autoincrement, Name varchar(50), "
               "COVERT double);" +
               std::string(kRow),
     .fieldNames = {"CODE", "Name", "COVERT"}},
    {.name = "WithoutDeclaredTypes",
     .schema = "create table new(code integer primary key, name, covert);" + std::string(kRow),
     .stored = {{"b", "2"}, {"c", "3"}, {"edited", "1.5"}}},
};

INSTANTIATE_TEST_SUITE_P(Shapes, FileShapesTest, testing::ValuesIn(shapes),
                         [](const testing::TestParamInfo<Shape>& test) {
                             return std::string(test.param.name);
                         });

}  // namespace
