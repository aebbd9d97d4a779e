// The four record commands end to end on every provider.
#include <gtest/gtest.h>

#include "ErrorOf.h"
#include "ProviderTest.h"
#include "core/EConvertError.h"
#include "data/provider/EDatabaseError.h"
#include "data/provider/EOleException.h"
#include "records/RecordCommands.h"
#include "records/RecordStoreSettings.h"
#include "support/PlainTextBox.h"

namespace {

// Fixture on the schema database. RecordStoreSettings sets up query_ for the connection. edit1_
// carries the name, edit2_ the covert, and edit3_ the row number typed for EnterRecord.
class RecordCommandsContract : public ProviderTest {
protected:
    RecordCommandsContract() {
        RecordStoreSettings::ForConnection(db_->ConnectionString()).ApplyTo(query_);
    }

    // Fills the name and covert boxes, then runs the insert command on them.
    void insert(const std::string& name, const std::string& covert) {
        edit1_.SetText(name);
        edit2_.SetText(covert);
        InsertRecord(query_, edit1_, edit2_);
    }
    // Puts the row number in edit3_. EnterRecord then moves to that row and copies its name and
    // covert into edit1_ and edit2_.
    void enter(const std::string& number) {
        edit3_.SetText(number);
        EnterRecord(query_, edit3_, edit1_, edit2_);
    }
    // Collects each text SumOfCovert passes to its callback. Exactly one is expected; if none
    // comes, the placeholder makes the comparison fail visibly.
    std::string sum() {
        std::vector<std::string> shown;
        SumOfCovert(query_, [&](const std::string& text) { shown.push_back(text); });
        EXPECT_EQ(shown.size(), 1u);
        return shown.empty() ? "(nothing shown)" : shown[0];
    }

    TADOQuery query_;
    PlainTextBox edit1_, edit2_, edit3_;
};

// After the insert the query is closed and holds the insert statement, with the quote doubled as
// 'it''s'. SelectRecords then puts "select * from new" in the SQL and opens it. The first row
// inserted gets code 1.
TEST_P(RecordCommandsContract, InsertThenSelectListsTheNewRow) {
    query_.Open();
    insert("it's", "12");
    EXPECT_FALSE(query_.Active());
    EXPECT_EQ(query_.SQL().Text(), "insert into new(name,covert)values('it''s','12')\r\n");
    EXPECT_EQ(edit1_.Text(), "it's");  // the boxes keep their text
    EXPECT_EQ(edit2_.Text(), "12");
    SelectRecords(query_);
    EXPECT_EQ(query_.SQL().Text(), "select * from new\r\n");
    ASSERT_EQ(query_.RecordCount(), 1);
    EXPECT_EQ(query_.FieldByName("name").AsString(), "it's");
    EXPECT_EQ(query_.FieldByName("covert").AsString(), "12");
    EXPECT_EQ(query_.FieldByName("code").AsString(), "1");
}

TEST_P(RecordCommandsContract, InsertStoresAwkwardNamesExactlyAsTyped) {
    db_->Exec("insert into new(name, covert) values ('keep', 1)");
    const std::string names[] = {"O'Brien",
                                 "'",
                                 "''",
                                 "a;b",
                                 "x'); delete from new; --",
                                 "-- comment",
                                 "back\\slash",
                                 "\\'",
                                 "Grüße",
                                 "東京 🙂",
                                 "\"double\"",
                                 ""};
    // Every name goes through the same insert command with covert 2.5. That includes quotes,
    // comment markers, an embedded statement and the empty name.
    for (const auto& name : names) insert(name, "2.5");
    auto rows = db_->Rows("select name, covert from new order by code");
    // The extra row is the "keep" row inserted first. A name read as SQL would change this count
    // or drop that row.
    ASSERT_EQ(rows.size(), std::size(names) + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"keep", "1"}));
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(rows[i + 1], (std::vector<std::string>{names[i], "2.5"}));
    }
}

// The statement is still built and left in the SQL, but the database refuses it. The query stays
// closed and the table stays empty.
TEST_P(RecordCommandsContract, InsertWithEmptyBoxesIsRejectedByTheDatabase) {
    EXPECT_THROW(insert("", ""), EOleException);
    EXPECT_EQ(query_.SQL().Text(), "insert into new(name,covert)values('','')\r\n");
    EXPECT_FALSE(query_.Active());
    EXPECT_TRUE(db_->Rows("select * from new").empty());
}

TEST_P(RecordCommandsContract, ACovertThatIsNoFiniteNumberIsRefusedAndTheSumStaysANumber) {
    insert("kept", "2.5");
    // SQLite holds the column to its declared type before its CHECK runs.
    const auto notANumber = [&](const std::string& covert) {
        return Pick("The value '" + covert + "' for column 'covert' is not a number",
                    "new row for relation \"new\" violates check constraint \"covert is a "
                    "finite number\"");
    };
    const std::string tooLarge = Pick("The value for column 'covert' is not a finite number",
                                      "\"1e400\" is out of range for type double precision");
    const std::pair<const char*, std::string> cases[] = {
        {"nan", notANumber("nan")},
        {"NaN", notANumber("NaN")},
        {"inf", notANumber("inf")},
        {"Infinity", notANumber("Infinity")},
        {"-Infinity", notANumber("-Infinity")},
        {"1e400", tooLarge},
    };
    // Each refusal leaves the query closed.
    for (const auto& [covert, error] : cases) {
        EXPECT_EQ(ErrorOf<EOleException>([&] { insert("x", covert); }), error) << covert;
        EXPECT_FALSE(query_.Active());
    }
    // Nor can a statement of another program store one.
    EXPECT_THROW(db_->Exec(Pick("insert into new(name, covert) values ('y', 9e999)",
                                "insert into new(name, covert) values ('y', 'NaN')")),
                 std::exception);
    // Only the "kept" row is stored, so the sum below must be 2.5.
    EXPECT_EQ(db_->Rows("select count(*) from new"),
              (std::vector<std::vector<std::string>>{{"1"}}));
    EXPECT_EQ(sum(), "2.5");
}

// The rows hold a/1.5, b/NULL, NULL/3 and d/4. NULL is copied as empty text. " 3" with a leading
// blank and "$2" both convert. "5", one past the last of four rows, leaves row 4 current and the
// boxes unchanged. Entering the current row again overwrites typed text.
TEST_P(RecordCommandsContract, EnterCopiesTheRowIntoTheBoxes) {
    db_->Exec("insert into new(name, covert) values ('a', 1.5), ('b', NULL), (NULL, 3), ('d', 4)");
    SelectRecords(query_);
    enter(" 3");
    EXPECT_EQ(query_.RecNo(), 3);
    EXPECT_EQ(edit1_.Text(), "");
    EXPECT_EQ(edit2_.Text(), "3");
    enter("$2");
    EXPECT_EQ(edit1_.Text(), "b");
    EXPECT_EQ(edit2_.Text(), "");
    enter("4");  // the last row
    EXPECT_EQ(edit1_.Text(), "d");
    edit1_.SetText("typed");
    enter("4");  // the current row still copies
    EXPECT_EQ(edit1_.Text(), "d");
    enter("5");  // one past the end: nothing changes
    EXPECT_EQ(query_.RecNo(), 4);
    EXPECT_EQ(edit1_.Text(), "d");
    enter("1");
    EXPECT_EQ(edit2_.Text(), "1.5");
}

// "abc" and "3 " with a trailing blank fail conversion. "-0" converts to 0, which the query itself
// refuses, and the name box keeps "kept". After insert the query is closed, so entering fails
// until SelectRecords reopens it.
TEST_P(RecordCommandsContract, EnterErrors) {
    db_->Exec("insert into new(name, covert) values ('a', 1)");
    SelectRecords(query_);
    edit1_.SetText("kept");
    EXPECT_EQ(ErrorOf<EConvertError>([&] { enter("abc"); }), "'abc' is not a valid integer value");
    EXPECT_EQ(ErrorOf<EConvertError>([&] { enter("3 "); }), "'3 ' is not a valid integer value");
    // Below 1 goes to the store, which refuses it.
    EXPECT_EQ(ErrorOf<EOleException>([&] { enter("-0"); }),
              "Row 0 does not exist: the result has 1 row");
    EXPECT_EQ(edit1_.Text(), "kept");
    insert("b", "2");
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { enter("1"); }),
              "ADOQuery1: Cannot perform this operation on a closed dataset");
    SelectRecords(query_);
    enter("2");
    EXPECT_EQ(edit1_.Text(), "b");
}

// Empty table: the sum row is NULL and shows "". After inserting 1.5 and 2 it shows "3.5". The
// query stays open on that single sum row, so entering 1 fails for the missing name field and
// entering 2 is above the count and does nothing. With a "," separator the sum shows "3,5".
TEST_P(RecordCommandsContract, SumShowsTheTotalAndLeavesTheSumRowOpen) {
    EXPECT_EQ(sum(), "");  // empty table: the sum is NULL
    db_->Exec("insert into new(name, covert) values ('a', 1.5), ('b', 2)");
    EXPECT_EQ(sum(), "3.5");
    EXPECT_TRUE(query_.Active());
    EXPECT_EQ(query_.RecordCount(), 1);
    EXPECT_EQ(query_.SQL().Text(), "select sum(covert)as sims from new\r\n");
    edit1_.SetText("kept");
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { enter("1"); }), "ADOQuery1: Field 'name' not found");
    EXPECT_EQ(edit1_.Text(), "kept");
    enter("2");  // above the count of 1: nothing happens
    EXPECT_EQ(edit1_.Text(), "kept");
    DefaultFormatSettings().DecimalSeparator = ",";
    EXPECT_EQ(sum(), "3,5");
}

// With new dropped, both commands throw the provider's missing-table text and leave the query
// closed.
TEST_P(RecordCommandsContract, SelectAndSumOnAMissingTableFailAndStayClosed) {
    db_->Exec("DROP TABLE new");
    const std::string missing = Pick("no such table: new", "relation \"new\" does not exist");
    EXPECT_EQ(ErrorOf<EOleException>([&] { SelectRecords(query_); }), missing);
    EXPECT_FALSE(query_.Active());
    EXPECT_EQ(ErrorOf<EOleException>([&] { sum(); }), missing);
    EXPECT_FALSE(query_.Active());
}

// Runs each test once per provider from ContractProviders(), with the name ContractProviderName
// gives it.
INSTANTIATE_TEST_SUITE_P(Providers, RecordCommandsContract, testing::ValuesIn(ContractProviders()),
                         ContractProviderName);

}  // namespace
