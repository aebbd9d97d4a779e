// The query's operations on every provider: open, execute, close, moving the
// current row, fields, and every error with its text.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "ErrorOf.h"
#include "ProviderTest.h"
#include "data/dataset/TADOQuery.h"
#include "data/dataset/TDataLink.h"
#include "data/dataset/TDataSource.h"
#include "data/provider/EDatabaseError.h"
#include "data/provider/EOleException.h"

namespace {

// Records what a control linked to the query would be told.
class RecordingLink : public TDataLink {
public:
    // Notifications in the order they arrived. The test compares the whole list, so an extra or
    // missing notification fails it.
    std::vector<std::string> events;

protected:
    // Records whether the link is active when the change is reported. Linking to a closed query
    // already yields "inactive".
    void ActiveChanged() override { events.push_back(Active() ? "active" : "inactive"); }
    // No case in the expected event list produces this, so any "changed" entry would fail the
    // links test.
    void DataSetChanged() override { events.push_back("changed"); }
    // from is the row moved away from, and centre is appended when set. In the links test,
    // SetRecNo(3) from row 1 gives "moved from 0 centre", and Prior from row 3 gives "moved from
    // 2" without centre.
    void CurrentRowMoved(int from, bool centre) override {
        events.push_back("moved from " + std::to_string(from) + (centre ? " centre" : ""));
    }
};

// Fixture on a database with the schema, so the table new exists. Its query is bound to that
// database's connection string.
class QueryContract : public ProviderTest {
protected:
    QueryContract() { query_.SetConnectionString(db_->ConnectionString()); }

    // Clears before adding, so the SQL always holds exactly this one line. Its Text then ends in
    // "\r\n", as the later expectations show.
    void setSql(const std::string& line) {
        query_.SQL().Clear();
        query_.SQL().Add(line);
    }
    // Counts through db_, not query_, so it sees what is really stored whatever state the query is
    // in.
    std::string count() { return db_->Rows("select count(*) from new")[0][0]; }

    TADOQuery query_;
};

// Column lookups ignore case: "NAME" and "Covert" both resolve. code is an auto-increment field
// and name has size 50. After SetRecNo(5), row 5 is current, with code "5".
TEST_P(QueryContract, OpenReadsEveryRowAndMakesTheFirstCurrent) {
    db_->Fill(5);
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

// An empty result has RecNo -1 and empty field text. Setting RecNo to -1, the value already
// current, is a no-op. Row 1 is refused with the row count in the message.
TEST_P(QueryContract, EmptyResultHasNoCurrentRow) {
    setSql("select * from new");
    query_.Open();
    EXPECT_EQ(query_.RecordCount(), 0);
    EXPECT_EQ(query_.RecNo(), -1);
    EXPECT_EQ(query_.FieldByName("name").AsString(), "");
    query_.SetRecNo(-1);  // the current "row" itself: nothing happens
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.SetRecNo(1); }),
              "Row 1 does not exist: the result has 0 rows");
}

// From row 2 of 3, each of 0, -5, 4 and 1000 throws. The message names the row asked for, and row
// 2 stays current after every failure.
TEST_P(QueryContract, GoingToARowOutsideTheResultFailsAndMovesNothing) {
    db_->Fill(3);
    setSql("select * from new");
    query_.Open();
    query_.SetRecNo(2);
    for (int n : {0, -5, 4, 1000}) {
        EXPECT_EQ(ErrorOf<EOleException>([&] { query_.SetRecNo(n); }),
                  "Row " + std::to_string(n) + " does not exist: the result has 3 rows");
        EXPECT_EQ(query_.RecNo(), 2);
    }
}

// Expected trace: link set on the closed query gives "inactive", then Open gives "active".
// SetRecNo(1) is already current and adds nothing. SetRecNo(3) and Prior give the two moves, the
// first Close gives "inactive", and the second Close adds nothing.
TEST_P(QueryContract, LinksHearOpenCloseAndMovesButNotTheCurrentRowItself) {
    db_->Fill(3);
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

// Row operations on a closed query throw the "closed dataset" error, prefixed with the component
// name. FieldByName instead reports the field as not found.
TEST_P(QueryContract, ClosedQueryRefusesRowOperations) {
    const std::string closed = "ADOQuery1: Cannot perform this operation on a closed dataset";
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { query_.RecordCount(); }), closed);
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { query_.SetRecNo(1); }), closed);
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { (void)query_.RecNo(); }), closed);
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { query_.FieldByName("name"); }),
              "ADOQuery1: Field 'name' not found");
}

// The sum column is aliased sims, and "SIMS" still finds it. The error for an unknown name keeps
// the caller's spelling, "Name". The sum over the empty table is NULL, so it reads as empty.
TEST_P(QueryContract, UnknownFieldIsNamedAsAsked) {
    setSql("select sum(covert)as sims from new");
    query_.Open();
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { query_.FieldByName("Name"); }),
              "ADOQuery1: Field 'Name' not found");
    EXPECT_EQ(query_.FieldByName("SIMS").AsString(), "");
}

// Names clash regardless of case: "A" after "a" becomes "A_1", and the third column, "a", becomes
// "a_2". The first keeps its name.
TEST_P(QueryContract, RepeatedColumnNamesGetFieldNames) {
    setSql("select 1 as a, 2 as \"A\", 3 as a");
    query_.Open();
    ASSERT_EQ(query_.FieldCount(), 3);
    EXPECT_EQ(query_.Fields(0).FieldName(), "a");
    EXPECT_EQ(query_.Fields(1).FieldName(), "A_1");
    EXPECT_EQ(query_.Fields(2).FieldName(), "a_2");
}

// The rows are filled after the SQL is set. Open is refused before running it: the count stays 2
// and the query stays closed.
TEST_P(QueryContract, StatementWithoutResultIsRefusedBeforeItRuns) {
    setSql("delete from new");
    db_->Fill(2);
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { query_.Open(); }),
              "ADOQuery1: CommandText does not return a result set");
    EXPECT_FALSE(query_.Active());
    EXPECT_EQ(count(), "2");
}

// Each text has a second statement after the first. The third hides semicolons inside a literal, a
// quoted name and both comment kinds, and only the semicolon after the line comment ends the
// statement. Both Open and ExecSQL refuse every text, and the count of 2 shows no delete ran.
TEST_P(QueryContract, OnlyTheFirstStatementEverRuns) {
    db_->Fill(2);
    for (const char* text : {"select * from new; delete from new",
                             "insert into new(name) values ('x'); delete from new",
                             "select ';' as \"a;b\" /* ; */ -- ;\n; delete from new"}) {
        setSql(text);
        EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Open(); }),
                  "Characters found after end of SQL statement");
        EXPECT_EQ(ErrorOf<EOleException>([&] { query_.ExecSQL(); }),
                  "Characters found after end of SQL statement");
    }
    EXPECT_EQ(count(), "2");
    // Blanks, semicolons and comments after the statement are fine.
    setSql("select * from new; -- the end\n/* really */ ;");
    query_.Open();
    EXPECT_EQ(query_.RecordCount(), 2);
    setSql("select * from new -- a comment closes it");
    query_.Open();
    EXPECT_EQ(query_.RecordCount(), 2);
}

// A failed Open leaves the query closed. For the failed insert, the exception carries the provider
// message, the statement with its trailing "\r\n", and either PostgreSQL's SQLSTATE or SQLite's
// extended result code. The query keeps its SQL text and no row is stored.
TEST_P(QueryContract, ProviderErrorsKeepTheQueryClosedAndItsStatement) {
    setSql("select * from missing");
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Open(); }),
              Pick("no such table: missing", "relation \"missing\" does not exist"));
    EXPECT_FALSE(query_.Active());
    setSql("insert into new(name,covert)values('x','abc')");
    try {
        query_.ExecSQL();
        // Reached only if ExecSQL did not throw.
        FAIL();
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), Pick("The value 'abc' for column 'covert' is not a number",
                                    "invalid input syntax for type double precision: \"abc\""));
        EXPECT_EQ(e.Statement(), "insert into new(name,covert)values('x','abc')\r\n");
        if (Postgres()) {
            EXPECT_EQ(e.SqlState(), "22P02");
        } else {
            EXPECT_EQ(e.ErrorCode(), SQLITE_CONSTRAINT_CHECK);
        }
    }
    EXPECT_FALSE(query_.Active());
    EXPECT_EQ(query_.SQL().Text(), "insert into new(name,covert)values('x','abc')\r\n");
    EXPECT_EQ(count(), "0");
}

// The text '12' is accepted as covert and reads back "12". Rejected: the empty pair, the
// non-number 'abc', and a 51-character name. The 50-character name fits, so the count is 2.
TEST_P(QueryContract, SchemaRejectsWhatATypedDatabaseRejects) {
    setSql("insert into new(name,covert)values('twelve','12')");
    EXPECT_EQ(query_.ExecSQL(), 1);
    EXPECT_EQ(db_->Rows("select covert from new")[0][0], "12");
    for (const std::string& bad : std::vector<std::string>{
             "insert into new(name,covert)values('','')",
             "insert into new(name,covert)values('x','abc')",
             "insert into new(name,covert)values('" + std::string(51, 'n') + "','1')"}) {
        setSql(bad);
        EXPECT_THROW(query_.ExecSQL(), EOleException) << bad;
    }
    setSql("insert into new(name,covert)values('" + std::string(50, 'n') + "','1')");
    query_.ExecSQL();
    EXPECT_EQ(count(), "2");
}

// Adding a line to the SQL of an open query closes it. The new line is appended after the old one.
TEST_P(QueryContract, ChangingTheStatementClosesTheQuery) {
    setSql("select * from new");
    query_.Open();
    query_.SQL().Add("where code > 0");
    EXPECT_FALSE(query_.Active());
    EXPECT_EQ(query_.SQL().Text(), "select * from new\r\nwhere code > 0\r\n");
}

// Only 4 of the 10 filled rows are read.
TEST_P(QueryContract, MaxRecordsLimitsTheRowsRead) {
    db_->Fill(10);
    query_.MaxRecords = 4;
    setSql("select * from new");
    query_.Open();
    EXPECT_EQ(query_.RecordCount(), 4);
}

// Non-ASCII text, including a character outside the BMP, must match exactly after a round trip
// through insert, where clause and field.
TEST_P(QueryContract, TextPassesUnchanged) {
    const std::string name = "Grüße aus 東京 — ‘quoted’ 🙂";
    db_->Exec("insert into new(name, covert) values ('" + name + "', 1)");
    setSql("select * from new where name = '" + name + "'");
    query_.Open();
    ASSERT_EQ(query_.RecordCount(), 1);
    EXPECT_EQ(query_.FieldByName("name").AsString(), name);
}

// Parameters bind by position. covert > 2 and name <> 'row 4' leave two rows, with "row 2" first
// by code. In the second statement only the '?' in the where clause counts, so one parameter fills
// it.
TEST_P(QueryContract, ParametersAreBoundInOrder) {
    db_->Fill(4);
    query_.Parameters = {Value::Real(2), Value::Text("row 4")};
    setSql("select name from new where covert > ? and name <> ? order by code");
    query_.Open();
    ASSERT_EQ(query_.RecordCount(), 2);
    EXPECT_EQ(query_.FieldByName("name").AsString(), "row 2");
    query_.Close();
    // A '?' inside a literal, a quoted name or a comment is no parameter.
    query_.Parameters = {Value::Text("row 1")};
    setSql("select '?' as \"?\", name from new /* ? */ where name = ? -- ?");
    query_.Open();
    ASSERT_EQ(query_.RecordCount(), 1);
    EXPECT_EQ(query_.FieldByName("?").AsString(), "?");
}

// Inside a snapshot, CountRows counts with bound parameters and also accepts a trailing semicolon
// and comment. A prepared statement steps through the rows in code order.
TEST_P(QueryContract, SnapshotsCountTheRowsThatTheyThenRead) {
    db_->Fill(3);
    ProviderConnection& connection = query_.Connection();
    connection.BeginSnapshot();
    EXPECT_TRUE(connection.InSnapshot());
    EXPECT_EQ(connection.CountRows("select * from new where covert > ?", {Value::Real(2)}), 2);
    EXPECT_EQ(connection.CountRows("select * from new; -- all", {}), 3);
    auto statement = connection.Prepare("select name from new order by code");
    std::vector<std::string> names;
    while (statement->Step()) names.emplace_back(statement->Text(0));
    EXPECT_EQ(names, (std::vector<std::string>{"row 1", "row 2", "row 3"}));
    // The prepared statement is released before the snapshot ends.
    statement.reset();
    connection.EndSnapshot();
    EXPECT_FALSE(connection.InSnapshot());
    // A second EndSnapshot, with none open, is a no-op.
    connection.EndSnapshot();  // none: nothing happens
    // CountRows on a statement that returns no rows gives -1. The count of 3 afterwards shows the
    // delete was not carried out.
    EXPECT_EQ(connection.CountRows("delete from new", {}), -1);
    EXPECT_EQ(count(), "3");
}

INSTANTIATE_TEST_SUITE_P(Providers, QueryContract, testing::ValuesIn(ContractProviders()),
                         ContractProviderName);

}  // namespace
