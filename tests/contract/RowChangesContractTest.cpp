// Editing, inserting and deleting rows of an open query on every provider,
// written back to the database and checked there through a connection of the
// test's own; the optimistic locking between connections.
#include <gtest/gtest.h>

#include "ErrorOf.h"
#include "ProviderTest.h"
#include "Reopen.h"
#include "data/dataset/TADOQuery.h"
#include "data/provider/EDatabaseError.h"
#include "data/provider/EOleException.h"

namespace {

// Each test starts with table new holding rows a, b and c, whose codes come out as 1, 2 and 3, and
// with the query opened on them after the inserts, so that the result holds all three.
class RowChanges : public ProviderTest {
protected:
    RowChanges() {
        query_.SetConnectionString(db_->ConnectionString());
        db_->Exec("insert into new(name, covert) values ('a', 1), ('b', 2), ('c', 3)");
        open("select * from new");
    }

    void open(const std::string& sql) { Reopen(query_, sql); }
    TField& field(const char* name) { return query_.FieldByName(name); }
    // Reads the table through the test's own connection, ordered by code, so that index i is the
    // row with code i+1 as long as no row has been deleted.
    std::vector<std::vector<std::string>> table() {
        return db_->Rows("select code, name, covert from new order by code");
    }
    // The argument is pasted after "from", so it may carry a condition, as in count("twins where n
    // = 1").
    std::string count(const std::string& table) {
        return db_->Rows("select count(*) from " + table)[0][0];
    }

    using Rows = ProviderDatabase::Table;
    TADOQuery query_;
};

// Edit and the field setters change only the dataset's copy of row 2; only Post sends the change,
// which the database then shows as "bee" and 2.25.
TEST_P(RowChanges, EditAndPostWritesTheRow) {
    query_.SetRecNo(2);
    query_.Edit();
    EXPECT_EQ(query_.State(), TDataSetState::dsEdit);
    field("name").SetAsString("bee");
    field("covert").SetAsString("2.25");
    EXPECT_EQ(field("name").AsString(), "bee");
    EXPECT_EQ(table()[1], (std::vector<std::string>{"2", "b", "2"}));  // nothing written yet
    query_.Post();
    EXPECT_EQ(query_.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(table()[1], (std::vector<std::string>{"2", "bee", "2.25"}));
    EXPECT_EQ(field("covert").AsString(), "2.25");
}

// Leaving a row that is being edited posts it, so "alpha" reaches the database; leaving an
// inserted row that was never given a value drops it, so the count goes from 3 to 4 and back to 3.
TEST_P(RowChanges, MovingToAnotherRowPostsAModifiedRowAndCancelsAnUntouchedOne) {
    query_.Edit();
    field("name").SetAsString("alpha");
    query_.Next();
    EXPECT_EQ(query_.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(table()[0][1], "alpha");
    query_.Insert();
    EXPECT_EQ(query_.RecordCount(), 4);
    query_.Next();  // untouched new row: dropped, not written
    EXPECT_EQ(query_.RecordCount(), 3);
    EXPECT_EQ(table().size(), 3u);
}

// The new row takes RecNo 2 and pushes "b" to RecNo 3; its code, 4, is known only once the
// database has stored it, and Append then puts a fifth row at the end with code 5.
TEST_P(RowChanges, InsertPlacesTheRowBeforeTheCurrentAndShowsItsNewCode) {
    query_.SetRecNo(2);
    query_.Insert();
    EXPECT_EQ(query_.State(), TDataSetState::dsInsert);
    EXPECT_EQ(query_.RecNo(), 2);
    EXPECT_EQ(field("name").AsString(), "");
    field("name").SetAsString("new one");
    field("covert").SetAsString("9");
    query_.Post();
    EXPECT_EQ(field("code").AsString(), "4");
    EXPECT_EQ(query_.RecNo(), 2);
    // ValueAt counts rows from zero and columns from zero, so (2, 1) is the name at RecNo 3, where
    // "b" now sits.
    EXPECT_EQ(query_.ValueAt(2, 1).bytes, "b");
    EXPECT_EQ(table()[3], (std::vector<std::string>{"4", "new one", "9"}));
    query_.Append();
    EXPECT_EQ(query_.RecNo(), 5);
    field("name").SetAsString("last");
    query_.Post();
    EXPECT_EQ(field("code").AsString(), "5");
    EXPECT_EQ(table().size(), 5u);
}

// Cancel puts back the row as read and removes an appended row, leaving the cursor on the row it
// was on before, RecNo 3.
TEST_P(RowChanges, CancelDropsChangesAndNewRows) {
    query_.Edit();
    field("name").SetAsString("changed");
    query_.Cancel();
    EXPECT_EQ(field("name").AsString(), "a");
    query_.SetRecNo(3);
    query_.Append();
    field("name").SetAsString("gone");
    query_.Cancel();
    EXPECT_EQ(query_.RecordCount(), 3);
    EXPECT_EQ(query_.RecNo(), 3);
    EXPECT_EQ(table().size(), 3u);
}

// Close throws away both an unposted edit and an unposted new row, and neither reaches the table.
TEST_P(RowChanges, CloseDropsUnpostedChangesWithoutWriting) {
    query_.Edit();
    field("name").SetAsString("never");
    query_.Close();
    EXPECT_EQ(table()[0][1], "a");
    open("select * from new");
    query_.Append();
    field("name").SetAsString("never");
    query_.Close();
    EXPECT_EQ(table().size(), 3u);
}

// Deleting the last row leaves the cursor on the new last row, RecNo 2.
TEST_P(RowChanges, DeleteRemovesTheRowFromResultAndFile) {
    query_.SetRecNo(3);
    query_.Delete();
    EXPECT_EQ(query_.RecordCount(), 2);
    EXPECT_EQ(query_.RecNo(), 2);
    EXPECT_EQ(table(), (Rows{{"1", "a", "1"}, {"2", "b", "2"}}));
}

// The update is refused because name no longer holds the value the query read; the dataset stays
// in edit with "mine", and Cancel brings back "a", the value as read, not "theirs".
TEST_P(RowChanges, AnUpdateNeverOverwritesAnotherWritersChange) {
    query_.Edit();
    field("name").SetAsString("mine");
    db_->Exec("update new set name = 'theirs' where code = 1");
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Post(); }),
              "Row cannot be located for updating. Some values may have been changed since it was "
              "last read");
    EXPECT_EQ(table()[0][1], "theirs");
    // Still editing, with the typed value; the result keeps the row as read.
    EXPECT_EQ(query_.State(), TDataSetState::dsEdit);
    EXPECT_EQ(field("name").AsString(), "mine");
    query_.Cancel();
    EXPECT_EQ(field("name").AsString(), "a");
}

// Only a changed value in the column being written blocks the post: covert was changed elsewhere
// to 42, the post writes name alone, and the row ends up as mine and 42.
TEST_P(RowChanges, AChangeToAnotherColumnDoesNotBlockAnUpdate) {
    query_.Edit();
    field("name").SetAsString("mine");
    db_->Exec("update new set covert = 42 where code = 1");
    query_.Post();
    EXPECT_EQ(table()[0], (std::vector<std::string>{"1", "mine", "42"}));
}

// Code 1 is gone from the table but not from the result, so the update and the delete both fail
// and the result keeps its three rows.
TEST_P(RowChanges, ARowDeletedElsewhereCannotBeUpdatedOrDeleted) {
    db_->Exec("delete from new where code = 1");
    query_.Edit();
    field("covert").SetAsString("5");
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Post(); }),
              "Row cannot be located for updating. Some values may have been changed since it was "
              "last read");
    query_.Cancel();
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Delete(); }),
              "Row cannot be located for deleting. Some values may have been changed since it was "
              "last read");
    EXPECT_EQ(query_.RecordCount(), 3);
    // A row changed elsewhere is not deleted either.
    db_->Exec("update new set covert = 20 where code = 2");
    query_.SetRecNo(2);
    EXPECT_THROW(query_.Delete(), EOleException);
    // With code 1 deleted, index 0 is the row with code 2, still with the covert of 20 written
    // elsewhere.
    EXPECT_EQ(table()[0], (std::vector<std::string>{"2", "b", "20"}));
}

// The table has no key, so the two rows cannot be told apart; the post and the delete are both
// refused and both rows keep n = 1.
TEST_P(RowChanges, RowsThatCannotBeToldApartAreNotAllChanged) {
    // No key, two equal rows: a write that would change both changes neither.
    db_->Exec("create table twins (name varchar(10), n integer)");
    db_->Exec("insert into twins values ('same', 1), ('same', 1)");
    open("select * from twins");
    query_.Edit();
    field("n").SetAsString("2");
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Post(); }),
              "Insufficient key column information for updating or refreshing");
    // Cancel runs first so that Delete starts from browsing; the message checked is the delete's.
    EXPECT_EQ(ErrorOf<EOleException>([&] {
                  query_.Cancel();
                  query_.Delete();
              }),
              "Insufficient key column information for deleting");
    EXPECT_EQ(count("twins where n = 1"), "2");
}

// v must be above 0; the expected message is one of two texts, depending on the provider.
TEST_P(RowChanges, AFailedPostKeepsTheRowInEditingAndTheResultUnchanged) {
    db_->Exec(Sql("create table t (code {key}, v integer check (v > 0))"));
    db_->Exec("insert into t(v) values (1)");
    open("select * from t");
    query_.Edit();
    field("v").SetAsString("-5");
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Post(); }),
              Pick("CHECK constraint failed: v > 0",
                   "new row for relation \"t\" violates check constraint \"t_v_check\""));
    EXPECT_EQ(query_.State(), TDataSetState::dsEdit);
    EXPECT_EQ(field("v").AsString(), "-5");
    // After the failed post the field still shows -5 while the result's cell keeps 1, the value as
    // read; posting 7 then succeeds.
    EXPECT_EQ(query_.Result()->Column(1).At(0), Value::Integer(1));
    field("v").SetAsString("7");
    query_.Post();
    EXPECT_EQ(db_->Rows("select v from t")[0][0], "7");
    // A failed insert keeps the new row in editing, still not in the table.
    query_.Append();
    field("v").SetAsString("0");
    // 0 fails the check too, so the appended row stays in insert and the table keeps one row.
    EXPECT_THROW(query_.Post(), EOleException);
    EXPECT_EQ(query_.State(), TDataSetState::dsInsert);
    EXPECT_EQ(count("t"), "1");
}

TEST_P(RowChanges, OnlyPlainColumnsOfOneTableTakeChanges) {
    EXPECT_FALSE(field("code").CanModify());  // filled by the database
    EXPECT_TRUE(field("name").CanModify());
    // A column the database fills is refused even outside edit, while a plain column is refused
    // only because the dataset is in browse.
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { field("code").SetAsString("9"); }),
              "Field 'code' cannot be modified");
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { field("name").SetAsString("x"); }),
              "ADOQuery1: Dataset not in edit or insert mode");

    // A sum is no column of a table, so the whole dataset is read-only.
    open("select sum(covert)as sims from new");
    EXPECT_FALSE(query_.CanModify());
    EXPECT_FALSE(field("sims").CanModify());
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { query_.Edit(); }),
              "ADOQuery1: Cannot modify a read-only dataset");

    db_->Exec(Sql("create table other (id {key}, note varchar(10), data {blob})"));
    // Two tables in one select make the dataset read-only; a computed column next to a plain one
    // blocks only itself.
    open("select new.name, other.note from new, other");
    EXPECT_FALSE(query_.CanModify());
    open("select name, upper(name) as shout from new");
    EXPECT_TRUE(field("name").CanModify());
    EXPECT_FALSE(field("shout").CanModify());
    open("select * from other");
    EXPECT_TRUE(field("note").CanModify());
    EXPECT_FALSE(field("data").CanModify());  // raw bytes
    // Set before the reopen, so that it applies when the query opens again; then even a plain
    // column is read-only.
    query_.LockType = TADOLockType::ltReadOnly;
    open("select * from other");
    EXPECT_FALSE(field("note").CanModify());
}

struct Rejected {
    const char* column;
    const char* text;
    const char* message;
};

TEST_P(RowChanges, ValuesThatDoNotFitTheirFieldAreRefused) {
    db_->Exec(
        Sql("create table k (id {key}, i integer, s smallint, b bigint, f {double}, t "
            "varchar(3))"));
    db_->Exec("insert into k(i) values (1)");
    open("select * from k");
    query_.Edit();
    // Each value is refused at SetAsString, before it reaches the row; a bigint that overflows is
    // reported as 1E20.
    const Rejected cases[] = {
        {"i", "abc", "'abc' is not a valid integer value for field 'i'"},
        {"i", "1.5", "'1.5' is not a valid integer value for field 'i'"},
        {"i", "2147483648",
         "2147483648 is not a valid value for field 'i'. The allowed range is -2147483648 to "
         "2147483647"},
        {"s", "-40000",
         "-40000 is not a valid value for field 's'. The allowed range is -32768 to 32767"},
        {"b", "99999999999999999999",
         "1E20 is not a valid value for field 'b'. The allowed range is -9.22337203685478E18 to "
         "9.22337203685478E18"},
        {"f", "1,5", "'1,5' is not a valid floating point value for field 'f'"},
        {"f", "1e999", "'1e999' is not a valid floating point value for field 'f'"},
        {"f", "--1", "'--1' is not a valid floating point value for field 'f'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf<EDatabaseError>([&] { field(c.column).SetAsString(c.text); }), c.message)
            << c.text;
    }
    // None of the refused values counted as a change.
    EXPECT_FALSE(query_.Modified());
    // The lowest int value fits; -1.5E3 is stored as -1500; "abcdef" is cut to "abc" for
    // varchar(3).
    field("i").SetAsString("-2147483648");
    field("f").SetAsString("-1.5E3");
    field("t").SetAsString("abcdef");  // a text field takes at most its size
    field("s").SetAsString("");        // empty text is NULL
    query_.Post();
    EXPECT_EQ(db_->Rows("select i, s, f, t from k")[0],
              (std::vector<std::string>{"-2147483648", "NULL", "-1500", "abc"}));
}

TEST_P(RowChanges, NumberFieldsAcceptOnlyTheCharactersOfANumber) {
    // With "," as the separator, a float field takes the digits, the signs, e, E and ","; an
    // integer field takes only the digits and the signs; "." is refused by both; a text field
    // takes any character.
    DefaultFormatSettings().DecimalSeparator = ",";
    TField& code = field("code");
    TField& covert = field("covert");
    TField& name = field("name");
    for (char32_t c : {U'0', U'9', U'+', U'-'}) {
        EXPECT_TRUE(code.IsValidChar(c));
        EXPECT_TRUE(covert.IsValidChar(c));
    }
    for (char32_t c : {U'e', U'E', U','}) {
        EXPECT_FALSE(code.IsValidChar(c));
        EXPECT_TRUE(covert.IsValidChar(c));
    }
    for (char32_t c : {U'a', U'.', U' ', U'x', U'é'}) {
        EXPECT_FALSE(code.IsValidChar(c));
        EXPECT_FALSE(covert.IsValidChar(c));
        EXPECT_TRUE(name.IsValidChar(c));
    }
}

// Edit on a result with no rows turns into an insert, so the count is 1 before anything is posted.
TEST_P(RowChanges, EditingAnEmptyResultStartsANewRow) {
    db_->Exec("delete from new");
    open("select * from new");
    query_.Edit();
    EXPECT_EQ(query_.State(), TDataSetState::dsInsert);
    EXPECT_EQ(query_.RecordCount(), 1);
    field("name").SetAsString("first");
    query_.Post();
    EXPECT_EQ(db_->Rows("select name from new")[0][0], "first");
}

// Both queries read row 1 as "a"; the first post wins, and the second is refused because the name
// no longer matches what its query read.
TEST_P(RowChanges, OfTwoConnectionsEditingOneRowTheSecondToPostFails) {
    TADOQuery other("ADOQuery2");
    other.SetConnectionString(db_->ConnectionString());
    // Ordered: an update may move a row within a table's unordered rows.
    other.SQL().Add("select * from new order by code");
    other.Open();
    query_.Edit();
    field("name").SetAsString("first");
    other.Edit();
    other.FieldByName("name").SetAsString("second");
    query_.Post();
    EXPECT_EQ(ErrorOf<EOleException>([&] { other.Post(); }),
              "Row cannot be located for updating. Some values may have been changed since it was "
              "last read");
    EXPECT_EQ(table()[0][1], "first");
    // Read again, the row takes the second change; a delete of the row as
    // first read fails the same way.
    other.Cancel();
    other.Close();
    other.Open();
    other.Edit();
    other.FieldByName("name").SetAsString("second");
    other.Post();
    EXPECT_EQ(table()[0][1], "second");
    // query_ still holds "first", the value it posted, but the database now has "second", so the
    // delete is refused and the table keeps three rows.
    EXPECT_THROW(query_.Delete(), EOleException);
    EXPECT_EQ(table().size(), 3u);
}

// The row starts with b, d and n all null; the second pass can post only if the values the first
// wrote locate the row, and reopening shows the same values as stored.
TEST_P(RowChanges, YesNoDateAndDecimalFieldsWriteBackAndLocateTheirRow) {
    db_->Exec(Sql("create table kinds (id {key}, b boolean, d date, n numeric(10,2))"));
    db_->Exec("insert into kinds(b) values (null)");
    open("select * from kinds");
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass finds the row by the values the first wrote.
        query_.Edit();
        field("b").SetAsString(pass == 0 ? "True" : "False");
        field("d").SetAsString(pass == 0 ? "2024-06-01" : "2024-06-02");
        field("n").SetAsString(pass == 0 ? "12.5" : "-3");
        query_.Post();
    }
    EXPECT_EQ(field("b").AsString(), "False");
    EXPECT_EQ(field("d").AsString(), "2024-06-02");
    EXPECT_EQ(field("n").AsString(), "-3");
    open("select * from kinds");
    EXPECT_EQ(field("b").AsString(), "False");
    EXPECT_EQ(field("d").AsString(), "2024-06-02");
    EXPECT_EQ(field("n").AsString(), "-3");
}

// Runs every test once per provider that ContractProviders gives, named by ContractProviderName.
INSTANTIATE_TEST_SUITE_P(Providers, RowChanges, testing::ValuesIn(ContractProviders()),
                         ContractProviderName);

}  // namespace
