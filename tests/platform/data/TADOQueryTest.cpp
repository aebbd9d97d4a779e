// The query's operations on a real SQLite file: open, execute, close, moving
// the current row, fields, and every error with its text.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "EDatabaseError.h"
#include "EOleException.h"
#include "ErrorOf.h"
#include "TADOQuery.h"
#include "TDataLink.h"
#include "TDataSource.h"
#include "TempDatabase.h"

namespace {

// Records what a control linked to the query would be told.
class RecordingLink : public TDataLink {
public:
    // Each notification the link receives, in the order it arrived.
    std::vector<std::string> events;

protected:
    // Records whether the link is active after the change. Attaching the link to a closed query
    // already gives "inactive".
    void ActiveChanged() override { events.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override { events.push_back("changed"); }
    // `from` is the zero-based row the move started at; " centre" is added when the flag is set.
    // In the test below, SetRecNo(3) from record 1 gives "moved from 0 centre", and Prior from
    // record 3 gives "moved from 2".
    void CurrentRowMoved(int from, bool centre) override {
        events.push_back("moved from " + std::to_string(from) + (centre ? " centre" : ""));
    }
};

// The query is only given the temporary database's connection string here; each test sets the
// statement and opens or executes it.
class QueryTest : public testing::Test {
protected:
    QueryTest() { query_.SetConnectionString(db_.ConnectionString()); }

    // This replaces the whole statement. Changing the SQL closes an open query, as
    // ChangingTheStatementClosesTheQuery shows.
    void setSql(const std::string& line) {
        query_.SQL().Clear();
        query_.SQL().Add(line);
    }

    // The database is declared first, so it is built before the query and outlives it.
    TempDatabase db_;
    TADOQuery query_;
};

// Open reads all rows at once, so RecordCount is the full 5. Records are numbered from 1, and
// FieldByName ignores case ("NAME", "Covert"). The name column reports size 50, and code reads as
// ftAutoInc.
TEST_F(QueryTest, OpenReadsEveryRowAndMakesTheFirstCurrent) {
    db_.Fill(5);
    setSql("select * from new");
    query_.Open();
    EXPECT_EQ(query_.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(query_.RecordCount(), 5);
    EXPECT_EQ(query_.RecNo(), 1);
    ASSERT_EQ(query_.FieldCount(), 3);
    EXPECT_EQ(query_.Fields(0).FieldName(), "code");
    EXPECT_EQ(query_.Fields(0).DataType(), TFieldType::ftAutoInc);
    EXPECT_EQ(query_.Fields(1).DataType(), TFieldType::ftWideString);
    EXPECT_EQ(query_.Fields(1).Size(), 50);
    EXPECT_EQ(query_.Fields(2).DataType(), TFieldType::ftFloat);
    EXPECT_EQ(query_.FieldByName("NAME").AsString(), "row 1");
    EXPECT_EQ(query_.FieldByName("Covert").AsString(), "1.5");
    query_.SetRecNo(5);
    EXPECT_EQ(query_.FieldByName("name").AsString(), "row 5");
    EXPECT_EQ(query_.FieldByName("code").AsString(), "5");
}

// With no rows, RecNo is -1. Moving to -1 is a move to the current position and does nothing. Any
// real row number fails and names the row count, 0.
TEST_F(QueryTest, EmptyResultHasNoCurrentRow) {
    setSql("select * from new");
    query_.Open();
    EXPECT_EQ(query_.RecordCount(), 0);
    EXPECT_EQ(query_.RecNo(), -1);
    EXPECT_EQ(query_.FieldByName("name").AsString(), "");
    query_.SetRecNo(-1);  // the current "row" itself: nothing happens
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.SetRecNo(1); }),
              "Row 1 does not exist: the result has 0 rows");
}

// Records run from 1 to RecordCount, so 0 and negatives fail just as 4 and 1000 do. After each
// failure the current row is still record 2.
TEST_F(QueryTest, GoingToARowOutsideTheResultFailsAndMovesNothing) {
    db_.Fill(3);
    setSql("select * from new");
    query_.Open();
    query_.SetRecNo(2);
    for (int n : {0, -5, 4, 1000}) {
        EXPECT_EQ(ErrorOf<EOleException>([&] { query_.SetRecNo(n); }),
                  "Row " + std::to_string(n) + " does not exist: the result has 3 rows");
        EXPECT_EQ(query_.RecNo(), 2);
    }
}

// Expected trace: attaching the link gives "inactive" and Open gives "active". SetRecNo(1) is
// already current and reports nothing. SetRecNo(3) gives "moved from 0 centre", Prior gives "moved
// from 2", and the first Close gives "inactive". The second Close adds nothing.
TEST_F(QueryTest, LinksHearOpenCloseAndMovesButNotTheCurrentRowItself) {
    db_.Fill(3);
    TDataSource source;
    source.SetDataSet(&query_);
    RecordingLink link;
    link.SetDataSource(&source);
    setSql("select * from new");
    query_.Open();
    query_.SetRecNo(1);  // already current
    query_.SetRecNo(3);
    query_.Prior();
    query_.Close();
    query_.Close();  // a second close does nothing
    EXPECT_EQ(link.events, (std::vector<std::string>{"inactive", "active", "moved from 0 centre",
                                                     "moved from 2", "inactive"}));
}

// Row operations on a never-opened query throw EDatabaseError with the text prefixed by the
// query's name. FieldByName reports the field as not found because a closed query has no fields.
TEST_F(QueryTest, ClosedQueryRefusesRowOperations) {
    const std::string closed = "ADOQuery1: Cannot perform this operation on a closed dataset";
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { query_.RecordCount(); }), closed);
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { query_.SetRecNo(1); }), closed);
    // The cast discards the result; only the throw is under test.
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { (void)query_.RecNo(); }), closed);
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { query_.FieldByName("name"); }),
              "ADOQuery1: Field 'name' not found");
}

// The error repeats the name exactly as asked, "Name", while the lookup itself ignores case, so
// "SIMS" finds sims. The table is empty, so the sum is NULL and its text is empty.
TEST_F(QueryTest, UnknownFieldIsNamedAsAsked) {
    setSql("select sum(covert)as sims from new");
    query_.Open();
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { query_.FieldByName("Name"); }),
              "ADOQuery1: Field 'Name' not found");
    EXPECT_EQ(query_.FieldByName("SIMS").AsString(), "");
}

// Duplicate names are compared without regard to case and get a suffix, so a, A_1 and a_2 stay
// distinct. An empty name becomes COLUMN plus the one-based position, so the fourth column is
// COLUMN4.
TEST_F(QueryTest, RepeatedAndMissingColumnNamesGetFieldNames) {
    setSql("select 1 as a, 2 as A, 3 as a, 4 as \"\"");
    query_.Open();
    ASSERT_EQ(query_.FieldCount(), 4);
    EXPECT_EQ(query_.Fields(0).FieldName(), "a");
    EXPECT_EQ(query_.Fields(1).FieldName(), "A_1");
    EXPECT_EQ(query_.Fields(2).FieldName(), "a_2");
    EXPECT_EQ(query_.Fields(3).FieldName(), "COLUMN4");
}

TEST_F(QueryTest, StatementWithoutResultIsRefusedBeforeItRuns) {
    setSql("delete from new");
    db_.Fill(2);
    // Open refuses a statement that returns no rows without executing it: the count below is still
    // 2, not 0.
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { query_.Open(); }),
              "ADOQuery1: CommandText does not return a result set");
    EXPECT_FALSE(query_.Active());
    EXPECT_EQ(db_.Rows("select count(*) from new")[0][0], "2");
}

// Text holding a second statement is refused as a whole, by both Open and ExecSQL, before anything
// runs. Neither the delete nor the insert happens, so the count stays 2.
TEST_F(QueryTest, OnlyTheFirstStatementEverRuns) {
    db_.Fill(2);
    for (const char* text : {"select * from new; delete from new",
                             "insert into new(name) values ('x'); delete from new"}) {
        setSql(text);
        EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Open(); }),
                  "Characters found after end of SQL statement");
        EXPECT_EQ(ErrorOf<EOleException>([&] { query_.ExecSQL(); }),
                  "Characters found after end of SQL statement");
    }
    EXPECT_EQ(db_.Rows("select count(*) from new")[0][0], "2");
    // Blanks, semicolons and comments after the statement are fine.
    setSql("select * from new; -- the end\n/* really */ ;");
    query_.Open();
    EXPECT_EQ(query_.RecordCount(), 2);
}

// SQLite's message is passed through unchanged as the exception text.
TEST_F(QueryTest, ProviderErrorsKeepTheQueryClosedAndItsStatement) {
    setSql("select * from missing");
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Open(); }), "no such table: missing");
    EXPECT_FALSE(query_.Active());
    setSql("insert into new(name,covert)values('x','abc')");
    try {
        query_.ExecSQL();
        // Reached only if ExecSQL did not throw.
        FAIL();
    } catch (const EOleException& e) {
        EXPECT_EQ(
            e.Message(),
            "CHECK constraint failed: covert IS NULL OR typeof(covert) IN ('integer', 'real')");
        // Statement() and SQL().Text() give the text with CRLF after each line.
        EXPECT_EQ(e.Statement(), "insert into new(name,covert)values('x','abc')\r\n");
        // The error code is SQLite's extended code, not just SQLITE_CONSTRAINT.
        EXPECT_EQ(e.ErrorCode(), SQLITE_CONSTRAINT_CHECK);
    }
    EXPECT_FALSE(query_.Active());
    EXPECT_EQ(query_.SQL().Text(), "insert into new(name,covert)values('x','abc')\r\n");
    // The failed insert left no row, and the query stays closed with its statement unchanged.
    EXPECT_TRUE(db_.Rows("select * from new").empty());
}

// The text '12' is stored as the real 12.0, so it passes the CHECK on covert, and ExecSQL returns
// 1 row affected. An empty name, a non-numeric covert, and a 51-character name are each rejected.
TEST_F(QueryTest, SchemaRejectsWhatATypedDatabaseRejects) {
    setSql("insert into new(name,covert)values('twelve','12')");
    EXPECT_EQ(query_.ExecSQL(), 1);
    EXPECT_EQ(db_.Rows("select typeof(covert), covert from new")[0],
              (std::vector<std::string>{"real", "12.0"}));
    for (const std::string& bad : std::vector<std::string>{
             "insert into new(name,covert)values('','')",
             "insert into new(name,covert)values('x','abc')",
             "insert into new(name,covert)values('" + std::string(51, 'n') + "','1')"}) {
        setSql(bad);
        EXPECT_THROW(query_.ExecSQL(), EOleException) << bad;
    }
    // Fifty characters, the size the name field reports, is accepted. The count of 2 below is this
    // row plus the '12' one, so none of the rejected inserts added a row.
    setSql("insert into new(name,covert)values('" + std::string(50, 'n') + "','1')");
    query_.ExecSQL();
    EXPECT_EQ(db_.Rows("select count(*) from new")[0][0], "2");
}

TEST_F(QueryTest, ChangingTheStatementClosesTheQuery) {
    setSql("select * from new");
    query_.Open();
    // Adding a line changes the statement, which closes the query; the lines are then joined with
    // CRLF.
    query_.SQL().Add("where code > 0");
    EXPECT_FALSE(query_.Active());
    EXPECT_EQ(query_.SQL().Text(), "select * from new\r\nwhere code > 0\r\n");
}

// A failed connect leaves the query unconnected and creates no file, so a later Open tries again.
// Once connected, a Close followed by an Open keeps the same connection object.
TEST_F(QueryTest, ConnectsOnceAndRetriesAFailedConnect) {
    TempFolder folder;
    auto path = folder.Path() / "later.sqlite";
    query_.SetConnectionString("Provider=SQLite;Data Source=" + path.string() +
                               ";Persist Security Info=False");
    setSql("select * from new");
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Open(); }),
              "unable to open database file: " + path.string());
    EXPECT_FALSE(query_.Connected());
    EXPECT_FALSE(std::filesystem::exists(path));
    db_.Exec("PRAGMA wal_checkpoint(TRUNCATE)");  // the whole database in the one file
    // The file appears only after the failed Open, so the second Open works only because the
    // connect is retried.
    std::filesystem::copy_file(db_.Path(), path);
    query_.Open();
    EXPECT_TRUE(query_.Connected());
    ProviderConnection* first = &query_.Connection();
    query_.Close();
    query_.Open();
    EXPECT_EQ(&query_.Connection(), first);
}

// The text is written so the file is longer than a header. The error names the file that is not a
// database.
TEST_F(QueryTest, AFileThatIsNotADatabaseIsNamed) {
    TempFolder folder;
    auto path = folder.Path() / "notes.txt";
    std::ofstream(path)
        << "this is not a database, just some words that fill more than a header would";
    query_.SetConnectionString("Provider=SQLite;Data Source=" + path.string());
    setSql("select * from new");
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Open(); }),
              "file is not a database: " + path.string());
}

TEST_F(QueryTest, WaitsForALockedDatabaseThenFails) {
    db_.Fill(1);
    // In WAL mode readers never wait for a writer; a rollback journal makes them.
    db_.Exec("PRAGMA journal_mode=DELETE");
    // The exclusive transaction on the database's own connection keeps the query from reading.
    // With CommandTimeout set to 1, Open gives up and names the locked file; after COMMIT the same
    // query opens.
    db_.Exec("BEGIN EXCLUSIVE");
    query_.CommandTimeout = 1;
    setSql("select * from new");
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Open(); }), "database is locked: " + db_.Path());
    db_.Exec("COMMIT");
    query_.Open();
    EXPECT_EQ(query_.RecordCount(), 1);
}

// MaxRecords caps how many rows are read, so 10 stored rows give a RecordCount of 4.
TEST_F(QueryTest, MaxRecordsLimitsTheRowsRead) {
    db_.Fill(10);
    query_.MaxRecords = 4;
    setSql("select * from new");
    query_.Open();
    EXPECT_EQ(query_.RecordCount(), 4);
}

// Non-ASCII text, written directly and matched in the WHERE clause, comes back byte for byte from
// AsString.
TEST_F(QueryTest, TextPassesUnchanged) {
    const std::string name = "Grüße aus 東京 — ‘quoted’ 🙂";
    db_.Exec("insert into new(name, covert) values ('" + name + "', 1)");
    setSql("select * from new where name = '" + name + "'");
    query_.Open();
    ASSERT_EQ(query_.RecordCount(), 1);
    EXPECT_EQ(query_.FieldByName("name").AsString(), name);
}

}  // namespace
