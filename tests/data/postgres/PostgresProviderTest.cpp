// What only the PostgreSQL provider does, on the test server: its connection
// string and what of libpq's environment it ignores, a server that cannot be
// reached, the statement timeout,
// reading through a cursor inside a snapshot, the columns it reports and the
// keys it gives new rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "ErrorOf.h"
#include "PostgresConnection.h"
#include "PostgresStatement.h"
#include "PostgresTestDatabase.h"
#include "ScopedEnvironment.h"
#include "TempDatabase.h"
#include "data/dataset/TADOQuery.h"
#include "data/provider/EOleException.h"
#include "data/providers/Providers.h"
#include "support/PrivatePostgresServer.h"
#include "support/QueuedReadingHost.h"

namespace {

class PostgresProvider : public testing::Test {
protected:
    // Members are built in the order they are declared, so db_ exists before side_ is made from
    // its name, and the query then points at the same database.
    PostgresProvider() : side_(db_.Name()) { query_.SetConnectionString(db_.ConnectionString()); }

    // Closes first and clears the SQL list, so each call runs only the given statement; without
    // Clear the lines would add up into one longer statement.
    void open(const std::string& sql) {
        query_.Close();
        query_.SQL().Clear();
        query_.SQL().Add(sql);
        query_.Open();
    }
    // A provider connection of its own, below TADOQuery, for the tests that drive snapshots,
    // cursors, statements and inserts directly.
    std::unique_ptr<ProviderConnection> connect() {
        return OpenProviderConnection(db_.ConnectionString());
    }

    // Declared first so that it is built before side_, which takes its name.
    PostgresTestDatabase db_{true};
    PostgresSession side_;    // another session on the same database
    // Declared before query_, so it is destroyed after it: tasks the query queued on it stay valid
    // while the query closes.
    QueuedReadingHost host_;  // for the tests that read as the window does; outlives the query
    TADOQuery query_;
};

// One connection string that must be refused, with the exact message expected.
struct Refused {
    const char* connectionString;
    const char* message;
};

// Each string fails in OpenProviderConnection before any server is reached. The password is
// refused even when empty (PWD=), and keys appear in lower case in the messages, so Port and PORT
// count as one key given twice. Port 0 and 65536 both fall outside the accepted range.
TEST_F(PostgresProvider, ConnectionStringsWithoutWhatTheyNeedWithAPasswordOrUnknownKeysAreRefused) {
    const std::string password =
        "The connection string holds a password, which would be built into the program: keep "
        "it in libpq's password file (~/.pgpass) or use the server's peer or certificate "
        "authentication";
    const Refused cases[] = {
        {"Provider=PostgreSQL;Data Source=/run/x;Initial Catalog=d;Password=secret",
         password.c_str()},
        {"Provider=PostgreSQL;Data Source=/run/x;Initial Catalog=d;PWD=", password.c_str()},
        {"Provider=PostgreSQL;Initial Catalog=d", "The connection string names no Data Source"},
        {"Provider=PostgreSQL;Data Source=/run/x",
         "The connection string names no Initial Catalog"},
        {"Provider=PostgreSQL;Data Source=/run/x;Initial Catalog=d;Port=54x",
         "The connection string's Port is not a port number: 54x"},
        {"Provider=PostgreSQL;Data Source=/run/x;Initial Catalog=d;Port=0",
         "The connection string's Port is not a port number: 0"},
        {"Provider=PostgreSQL;Data Source=db.example.org;Initial Catalog=d;Encrypt=True",
         "The connection string holds the unknown key 'encrypt'"},
        {"Provider=PostgreSQL;Data Source=/run/x;Initial Catalog=d;sslmode=require",
         "The connection string holds the unknown key 'sslmode'"},
        {"Provider=PostgreSQL;Data Source=/run/x;Initial Catalog=d;Port=5432;PORT=5433",
         "The connection string gives the key 'port' more than once"},
        {"Provider=PostgreSQL;Data Source=/run/x;Initial Catalog=d;SSL Mode=Prefer",
         "The connection string's SSL Mode is not one of Disable, Require, Verify-CA and "
         "Verify-Full: Prefer"},
        {"Provider=PostgreSQL;Data Source=/run/x, ;Initial Catalog=d",
         "The connection string's Data Source names an empty host"},
        {"Provider=PostgreSQL;Data Source=db1:5433,db2:x;Initial Catalog=d",
         "The connection string's Data Source gives a port that is not a port number: db2:x"},
        {"Provider=PostgreSQL;Data Source=db1:65536;Initial Catalog=d",
         "The connection string's Data Source gives a port that is not a port number: db1:65536"},
        {"Provider=PostgreSQL;Data Source=:5433;Initial Catalog=d",
         "The connection string's Data Source names an empty host: :5433"},
        {"Provider=PostgreSQL;Data Source=[::1;Initial Catalog=d",
         "The connection string's Data Source holds a bracket that does not close: [::1"},
        {"Provider=PostgreSQL;Data Source=[::1]5433;Initial Catalog=d",
         "The connection string's Data Source holds text after an address in brackets: "
         "[::1]5433"},
    };
    // Each case is checked on its own, and the failing string is printed beside any mismatch.
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf<EOleException>([&] { OpenProviderConnection(c.connectionString); }),
                  c.message)
            << c.connectionString;
    }
}

// The first host has its own port, from FreePort, where nothing listens; the socket folder has
// none, so it takes the key Port=5432. The open succeeds only if the dead port is tried on the
// first host alone and the second still gets 5432.
TEST_F(PostgresProvider, EachHostOfADataSourceIsReachedAtItsOwnPort) {
    // Nothing listens on the first; the second is the test server, at the
    // default port, which the first's own port does not change.
    const int dead = PrivatePostgresServer::FreePort();
    query_.SetConnectionString("Provider=PostgreSQL;Data Source=127.0.0.1:" + std::to_string(dead) +
                               "," + PostgresSession::SocketFolder() +
                               ";Port=5432;Initial Catalog=" + db_.Name() +
                               ";User ID=rowdesk;SSL Mode=Disable");
    query_.SQL().Add("select count(*) as n from new");
    query_.Open();
    EXPECT_EQ(query_.FieldByName("n").AsString(), "0");

    // Refused everywhere, each host is named at its port.
    query_.SetConnectionString("Provider=PostgreSQL;Data Source=127.0.0.1:" + std::to_string(dead) +
                               ",[::1]:" + std::to_string(dead) +
                               ";Initial Catalog=d;User ID=rowdesk;SSL Mode=Disable");
    // With both hosts refused, the error has to name the first host together with its own port,
    // not the key's.
    const std::string error = ErrorOf<EOleException>([&] { query_.Open(); });
    EXPECT_NE(error.find("connection to server at \"127.0.0.1\", port " + std::to_string(dead) +
                         " failed"),
              std::string::npos)
        << error;
}

// Two connections, with none reserved for superusers, fill the private server once first and
// second hold them, so the query's open is the third and is turned away.
TEST_F(PostgresProvider, AServerWithoutAFreeConnectionSaysItIsFullForThePersonAtTheKeyboard) {
    PrivatePostgresServer small({"max_connections=2", "superuser_reserved_connections=0"});
    PostgresSession first("postgres", small.Folder()), second("postgres", small.Folder());
    query_.SetConnectionString("Provider=PostgreSQL;Data Source=" + small.Folder() +
                               ";Initial Catalog=postgres;User ID=rowdesk");
    query_.SQL().Add("select 1");
    // The message leads with the plain reason and keeps libpq's own text in brackets at its end.
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Open(); }),
              "The server " + small.Folder() +
                  " (port 5432) is full: it has no connection free for another user; try again "
                  "later, or ask whoever keeps the server (connection to server on socket \"" +
                  small.Folder() + "/.s.PGSQL.5432\" failed: sorry, too many clients already)");
}

// An empty temporary folder has no socket file in it, so libpq fails with the OS reason, and the
// query is left unconnected.
TEST_F(PostgresProvider, AServerThatCannotBeReachedOrADatabaseThatIsMissingIsNamed) {
    TempFolder nowhere;
    query_.SetConnectionString("Provider=PostgreSQL;Data Source=" + nowhere.Path().string() +
                               ";Initial Catalog=rowdesk;User ID=rowdesk");
    query_.SQL().Add("select * from new");
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Open(); }),
              "connection to server on socket \"" + nowhere.Path().string() +
                  "/.s.PGSQL.5432\" failed: No such file or directory");
    EXPECT_FALSE(query_.Connected());

    // The program looks names up itself, within its own deadline; a name
    // that has no address is named, with the resolver's reason after it.
    query_.SetConnectionString(
        "Provider=PostgreSQL;Data Source=no-such-host.invalid;Initial Catalog=rowdesk");
    // Only the prefix is checked, because the reason after it comes from the resolver and varies;
    // it must not be empty.
    const std::string unknown = ErrorOf<EOleException>([&] { query_.Open(); });
    const std::string prefix =
        "could not translate host name \"no-such-host.invalid\" to address: ";
    EXPECT_EQ(unknown.substr(0, prefix.size()), prefix);
    EXPECT_GT(unknown.size(), prefix.size());

    // A database that does not exist yet: the first open fails, and once it is created, the same
    // connection string opens without anything else being reset.
    const std::string missing = db_.Name() + "_later";
    query_.SetConnectionString(PostgresSession::ConnectionString(missing));
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Open(); }),
              "connection to server on socket \"" + PostgresSession::SocketFolder() +
                  "/.s.PGSQL.5432\" failed: database \"" + missing + "\" does not exist");
    // The next open tries again.
    PostgresSession::CreateDatabase(missing, true);
    query_.Open();
    EXPECT_EQ(query_.RecordCount(), 0);
    // Cleared before the drop, because the server refuses to drop a database while any session is
    // connected to it.
    query_.SetConnectionString({});
    PostgresSession::DropDatabase(missing);
}

// Each variable would steer libpq elsewhere or change a session setting if it were read. The query
// still reaches the test server over its socket as rowdesk, with the provider's own settings.
TEST_F(PostgresProvider, LibpqsEnvironmentVariablesChangeNothing) {
    const std::pair<const char*, const char*> variables[] = {
        {"PGHOST", "/nowhere"},
        {"PGHOSTADDR", "127.0.0.1"},
        {"PGPORT", "1"},
        {"PGDATABASE", "postgres"},
        {"PGUSER", "nobody"},
        {"PGOPTIONS", "-c statement_timeout=1"},
        {"PGSSLMODE", "require"},
        {"PGREQUIRESSL", "1"},
        {"PGGSSENCMODE", "require"},
        {"PGDATESTYLE", "German"},
        {"PGAPPNAME", "other"},
        {"PGCLIENTENCODING", "LATIN1"},
        {"PGTARGETSESSIONATTRS", "read-only"},
        {"PGCONNECT_TIMEOUT", "1"},
        {"PGREQUIREPEER", "nobody"},
    };
    // The ScopedEnvironment objects are held in the vector for the whole test, so every variable
    // is set while the open runs.
    std::vector<std::unique_ptr<ScopedEnvironment>> set;
    for (const auto& [name, value] : variables)
        set.push_back(std::make_unique<ScopedEnvironment>(name, value));
    open(
        "select current_user as u, current_database() as d, "
        "current_setting('statement_timeout') as t, current_setting('DateStyle') as s, "
        "current_setting('application_name') as a, current_setting('client_encoding') as e, "
        "inet_server_addr() is null as socket");
    EXPECT_EQ(query_.FieldByName("u").AsString(), "rowdesk");
    EXPECT_EQ(query_.FieldByName("d").AsString(), db_.Name());
    // Still 30s and not PGOPTIONS' 1 millisecond; likewise the DateStyle is ISO, YMD and not
    // German, and the encoding is UTF8 and not LATIN1.
    EXPECT_EQ(query_.FieldByName("t").AsString(), "30s");
    EXPECT_EQ(query_.FieldByName("s").AsString(), "ISO, YMD");
    EXPECT_EQ(query_.FieldByName("a").AsString(), "rowdesk");
    EXPECT_EQ(query_.FieldByName("e").AsString(), "UTF8");
    EXPECT_EQ(query_.FieldByName("socket").AsString(), "True");
}

// side_ holds an exclusive lock in an open transaction, so the read blocks until the server
// cancels it after CommandTimeout's one second (SQLSTATE 57014).
TEST_F(PostgresProvider, CommandTimeoutIsTheStatementTimeout) {
    side_.Exec("BEGIN; LOCK TABLE new IN ACCESS EXCLUSIVE MODE");
    query_.CommandTimeout = 1;
    query_.SQL().Add("select * from new");
    try {
        query_.Open();
        FAIL() << "the locked table was read";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), "canceling statement due to statement timeout");
        EXPECT_EQ(e.SqlState(), "57014");
        // The statement is reported as the query's SQL list gives it, with the line ending that
        // Add put after it.
        EXPECT_EQ(e.Statement(), "select * from new\r\n");
    }
    // Once side_ commits, the lock is gone and the same query opens; the table is empty.
    side_.Exec("COMMIT");
    query_.Open();
    EXPECT_EQ(query_.RecordCount(), 0);

    // Results opened in snapshots (with a reading host, as the window has)
    // keep the timeout known in between, and a change of it still counts.
    query_.SetReadingHost(&host_);
    const std::string timeout = "select current_setting('statement_timeout') as t";
    // Each value is used twice in a row, so a reopen with an unchanged timeout must still carry
    // it, and the change from 1 to 7 must show up on the very next open.
    for (const auto& [seconds, expected] : {std::pair{1, "1s"}, {1, "1s"}, {7, "7s"}, {7, "7s"}}) {
        query_.CommandTimeout = seconds;
        open(timeout);
        EXPECT_EQ(query_.FieldByName("t").AsString(), expected);
        // Runs the queued reading to its end, so the snapshot closes before the next open.
        host_.RunAll();
    }
    query_.CommandTimeout = 1;
    // The lock is taken again after the timeout went back to 1, so the failing open shows that the
    // newest value is the one that reached the server.
    side_.Exec("BEGIN; LOCK TABLE new IN ACCESS EXCLUSIVE MODE");
    query_.Close();
    EXPECT_EQ(ErrorOf<EOleException>([&] { open("select * from new"); }),
              "canceling statement due to statement timeout");
    side_.Exec("COMMIT");
    query_.SetReadingHost(nullptr);
}

TEST_F(PostgresProvider, InsideASnapshotAQueryStreamsThroughACursorAndSeesNoLaterRows) {
    // Two full batches and 123 more: the reading takes three fetches, and the last one is partial.
    constexpr int rows = 2 * PostgresConnection::CursorBatchRows + 123;
    side_.Exec(
        "insert into new(name, covert) select 'row ' || i, i + 0.5 from "
        "generate_series(1, " +
        std::to_string(rows) + ") i");
    auto connection = connect();
    connection->BeginSnapshot();
    // The count is taken inside the snapshot, before the 'later' row is added at the next step, so
    // that row stays hidden from everything read until EndSnapshot.
    EXPECT_EQ(connection->CountRows("select * from new", {}), rows);
    side_.Exec("insert into new(name, covert) values ('later', 1)");

    // The rows come through a cursor on the server, open while they are
    // read; outside a snapshot it is closed once the last has come, inside
    // one it ends with the snapshot.
    auto cursorsOpen = [&connection] {
        auto cursors = connection->Prepare(
            "select count(*) from pg_cursors where position('fr' || 'om new' in statement) > 0");
        EXPECT_TRUE(cursors->Step());
        return cursors->Integer(0);
    };
    auto statement = connection->Prepare("select code, name, covert from new order by code");
    // Reads the whole result at once; all rows, and still none of the later one, in the snapshot.
    ResultSet read = ResultSet::Read(*statement, {false, true, false}, 0);
    ASSERT_EQ(read.RowCount(), static_cast<size_t>(rows));
    EXPECT_EQ(read.Column(1).At(0), Value::Text("row 1"));
    EXPECT_EQ(read.Column(2).At(rows - 1), Value::Real(rows + 0.5));
    statement->Reset();
    int seen = 0;
    while (statement->Step()) {
        // At row CursorBatchRows + 1 the second fetch has just come, so the cursor is still open
        // on the server.
        if (++seen == PostgresConnection::CursorBatchRows + 1) {
            EXPECT_GE(cursorsOpen(), 1);
        }
    }
    EXPECT_EQ(seen, rows);
    // The statement is released before EndSnapshot, which ends the cursor along with the snapshot.
    statement.reset();
    connection->EndSnapshot();

    // Outside a snapshot it streams as well, in a transaction of its own.
    statement = connection->Prepare("select * from new");
    seen = 0;
    while (statement->Step()) {
        if (++seen == 1) {
            EXPECT_EQ(cursorsOpen(), 1);
        }
    }
    EXPECT_EQ(seen, rows + 1);
    EXPECT_EQ(cursorsOpen(), 0);
}

TEST_F(PostgresProvider, TheFirstBatchBringsTheCountOrThePlannersEstimate) {
    // Read in a snapshot, as the window reads: Open holds the first rows.
    query_.SetReadingHost(&host_);
    // Few enough rows to fit in the first batch, so the count shown after Open is exact, although
    // the reading is not yet marked as done.
    constexpr int few = 3000;
    side_.Exec("insert into new(name, covert) select 'row ' || i, i from generate_series(1, " +
               std::to_string(few) + ") i");
    open("select * from new");
    ASSERT_FALSE(query_.AllRowsRead());
    EXPECT_EQ(query_.ShownRowCount(), static_cast<size_t>(few)) << "the batch held them all";

    constexpr int many = 3 * PostgresConnection::CursorBatchRows;
    side_.Exec("insert into new(name, covert) select 'row ' || i, i from generate_series(" +
               std::to_string(few + 1) + ", " + std::to_string(many) + ") i");
    // ANALYZE gives the planner statistics, so the estimate used for larger results lands near the
    // truth.
    side_.Exec("analyze new");
    struct Case {
        std::vector<Value> parameters;
        const char* sql;
        int rows;
    };
    // covert runs from 1 to many, so covert > many/2 leaves exactly many/2 rows. The shown count
    // may be off by a tenth, while RecordCount, which reads everything, must be exact; the
    // trailing comment must not break the statement.
    const Case cases[] = {
        {{}, "select * from new", many},
        {{Value::Integer(many / 2)}, "select * from new where covert > ? -- a comment", many / 2},
    };
    for (const Case& c : cases) {
        query_.Parameters = c.parameters;
        open(c.sql);
        ASSERT_FALSE(query_.AllRowsRead()) << c.sql;
        EXPECT_NEAR(static_cast<double>(query_.ShownRowCount()), c.rows, c.rows / 10.0) << c.sql;
        EXPECT_EQ(query_.RecordCount(), c.rows) << c.sql;
    }
    // A cursor that fails fails the Open with its reason, though the rest of
    // its round trip went unanswered; the query opens again.
    query_.Parameters = {Value::Text("not a number")};
    // The text cannot be read as the float8 covert, so the cursor fails; the Open reports the
    // server's reason, and the next open with 0 works.
    EXPECT_EQ(ErrorOf<EOleException>([&] { open("select * from new where covert > ?"); }),
              "invalid input syntax for type double precision: \"not a number\"");
    query_.Parameters = {Value::Integer(0)};
    open("select * from new where covert > ?");
    EXPECT_EQ(query_.RecordCount(), many);

    // An estimate that cannot be had leaves the reading as it was. This
    // function, claimed immutable, is run when a query is planned, and
    // fails the second time in a transaction: the cursor's plan passes, the
    // estimate's does not.
    side_.Exec(
        "create function planned_once() returns int language plpgsql immutable as $$ begin "
        "if current_setting('rowdesk.planned', true) = 'yes' then "
        "raise exception 'planned twice'; end if; "
        "perform set_config('rowdesk.planned', 'yes', false); return 1; end $$");
    query_.Parameters.clear();
    open("select * from new where planned_once() = 1");
    ASSERT_FALSE(query_.AllRowsRead());
    EXPECT_EQ(query_.RecordCount(), many);
    query_.SetReadingHost(nullptr);

    // A snapshot in which nothing ran leaves no transaction behind.
    auto connection = connect();
    connection->BeginSnapshot();
    connection->EndSnapshot();
    connection->Execute("insert into new(name, covert) values ('seen', 1)");
    EXPECT_EQ(side_.Rows("select count(*) from new where name = 'seen'")[0][0], "1");
}

// A statement stepped once and then dropped must not hold its transaction; otherwise the insert
// that follows would stay invisible to side_.
TEST_F(PostgresProvider, AQueryLeftUnreadEndsItsTransactionAndQueriesThatCannotStreamRunWhole) {
    db_.Fill(3);
    auto connection = connect();
    auto statement = connection->Prepare("select * from new");
    ASSERT_TRUE(statement->Step());
    statement.reset();
    // No transaction is left open: a write is seen by others at once.
    connection->Execute("insert into new(name, covert) values ('seen', 1)");
    EXPECT_EQ(side_.Rows("select count(*) from new where name = 'seen'")[0][0], "1");

    // A query that writes cannot be a cursor's, and SELECT INTO yields no rows.
    statement = connection->Prepare(
        "with added as (insert into new(name, covert) values ('w', 2) returning code) "
        "select code from added");
    ASSERT_TRUE(statement->Step());
    EXPECT_EQ(statement->Text(0), "5");
    EXPECT_FALSE(statement->Step());
    // SELECT INTO returns no rows and is executed as a command; copied then holds all five rows of
    // new.
    query_.SQL().Add("select * into copied from new");
    query_.ExecSQL();
    EXPECT_EQ(side_.Rows("select count(*) from copied")[0][0], "5");
}

// A count on a missing table fails inside the snapshot, yet the next count on the same snapshot
// answers 0.
TEST_F(PostgresProvider, AFailedCountLeavesTheSnapshotUsable) {
    auto connection = connect();
    connection->BeginSnapshot();
    EXPECT_EQ(ErrorOf<EOleException>([&] { connection->CountRows("select * from missing", {}); }),
              "relation \"missing\" does not exist");
    EXPECT_EQ(connection->CountRows("select * from new", {}), 0);
    connection->EndSnapshot();
}

// Seventeen columns, one for each type. uuid is reported with an empty declared type. Every column
// is traced to kinds and its own name, and none is a key, auto-filled or NOT NULL.
TEST_F(PostgresProvider, ColumnsReportTheirTypesBaseColumnsAndKeys) {
    side_.Exec(
        "create table kinds (a int2, b int4, c int8, d float4, e float8, f numeric(10,2), "
        "g numeric, h varchar(7), i varchar, j char(3), k text, l bool, m date, n time, "
        "o timestamp, p bytea, q uuid)");
    auto connection = connect();
    auto statement = connection->Prepare("select * from kinds");
    const char* declared[] = {"INT2",          "INT4",    "INT8",       "FLOAT4",  "FLOAT8",
                              "NUMERIC(10,2)", "NUMERIC", "VARCHAR(7)", "VARCHAR", "CHAR(3)",
                              "TEXT",          "BOOL",    "DATE",       "TIME",    "TIMESTAMP",
                              "BYTEA",         ""};
    ASSERT_EQ(statement->ColumnCount(), 17);
    for (int i = 0; i < 17; ++i) {
        ColumnInfo info = statement->Column(i);
        EXPECT_EQ(info.declaredType, declared[i]) << info.name;
        EXPECT_EQ(info.baseTable, "kinds");
        EXPECT_EQ(info.baseColumn, info.name);
        EXPECT_FALSE(info.primaryKey || info.autoIncrement || info.notNull) << info.name;
    }

    // code is the serial primary key. name keeps its base column under the alias n. An expression
    // has no base table, and its type is that of covert (float8) times an integer.
    statement = connection->Prepare("select code, name as n, covert * 2 as twice from new");
    ColumnInfo code = statement->Column(0);
    EXPECT_TRUE(code.primaryKey && code.autoIncrement && code.notNull);
    ColumnInfo name = statement->Column(1);
    EXPECT_EQ(name.name, "n");
    EXPECT_EQ(name.baseColumn, "name");
    EXPECT_FALSE(name.primaryKey || name.autoIncrement);
    ColumnInfo twice = statement->Column(2);
    EXPECT_EQ(twice.baseTable, "");
    EXPECT_EQ(twice.declaredType, "FLOAT8");
    // This statement has no parameters, so binding the first is refused with the count.
    EXPECT_EQ(ErrorOf<EOleException>([&] { statement->Bind(1, Value::Integer(1)); }),
              "Parameter 1 is not in the statement, which has 0");
}

// The query names other.t; its edit, insert and delete must reach other.t and not public.t, which
// the search path would find first.
TEST_F(PostgresProvider, ARowIsWrittenBackToTheTableItWasReadFromWhateverTheSearchPathFinds) {
    // public.t comes first on the search path; the rows are other.t's.
    side_.Exec(
        "create schema other;"
        "create table public.t (id serial primary key, v varchar(9));"
        "create table other.t (id serial primary key, v varchar(9));"
        "insert into public.t(v) values ('public');"
        "insert into other.t(v) values ('other')");
    open("select * from other.t");
    query_.Edit();
    query_.FieldByName("v").SetAsString("changed");
    query_.Post();
    query_.Append();
    query_.FieldByName("v").SetAsString("new");
    query_.Post();
    // other.t held id 1, so the appended row gets 2 from its sequence; the first row, id 1, is
    // then deleted.
    EXPECT_EQ(query_.FieldByName("id").AsString(), "2");
    query_.First();
    query_.Delete();
    EXPECT_EQ(side_.Rows("select id, v from other.t order by id"),
              (std::vector<std::vector<std::string>>{{"2", "new"}}));
    EXPECT_EQ(side_.Rows("select id, v from public.t order by id"),
              (std::vector<std::vector<std::string>>{{"1", "public"}}));
}

// In s and i each gets 1 and then 2 from the server. The id field cannot be modified in the grid,
// and a generated-always identity would refuse a typed value anyway.
TEST_F(PostgresProvider, SerialAndIdentityKeysOfNewRowsComeFromTheServer) {
    side_.Exec(
        "create table s (id serial primary key, v varchar(9));"
        "create table i (id bigint generated always as identity primary key, v varchar(9));"
        "create table plain (k varchar(5) primary key, v int)");
    for (const char* table : {"s", "i"}) {
        open(std::string("select * from ") + table);
        EXPECT_FALSE(query_.FieldByName("id").CanModify()) << table;
        for (const char* expected : {"1", "2"}) {
            query_.Append();
            query_.FieldByName("v").SetAsString("x");
            query_.Post();
            EXPECT_EQ(query_.FieldByName("id").AsString(), expected) << table;
        }
    }
    // The last table opened in the loop is i, whose bigint identity maps to ftLargeint.
    EXPECT_EQ(query_.Fields(0).DataType(), TFieldType::ftLargeint);
    open("select * from plain");
    query_.Append();
    query_.FieldByName("k").SetAsString("key");
    query_.FieldByName("v").SetAsString("7");
    query_.Post();
    EXPECT_EQ(side_.Rows("select k, v from plain"),
              (std::vector<std::vector<std::string>>{{"key", "7"}}));
    // The key comes back with the insert itself, on a session of its own;
    // a table whose columns the server fills none of has none to tell.
    auto connection = connect();
    // With no key column named, InsertRow returns 0 as the key and still reports one row changed.
    EXPECT_EQ(connection
                  ->InsertRow("insert into plain values (?, ?)",
                              {Value::Text("other"), Value::Integer(1)}, "", {}, {})
                  .key,
              0);
    EXPECT_EQ(connection->RowsChanged(), 1);
    // Ids 1 and 2 of s are taken, so the next one is 3.
    EXPECT_EQ(connection->InsertRow("insert into s(v) values ('y')", {}, "id", {}, {}).key, 3);
    EXPECT_EQ(connection->RowsChanged(), 1);
}

TEST_F(PostgresProvider,
       TheRowAnInsertStoredComesBackWithItsDefaultsAndTextsAsTheServerWritesThem) {
    side_.Exec(
        "create table d (id serial primary key, v numeric(10,2) default 12.5,"
        " t varchar(9) default 'filled', n int)");
    auto connection = connect();
    // Only n is given; the server fills id, v and t. The stored values come back as the server
    // writes them: 12.50 at the column's scale of two, and n as text.
    const ProviderConnection::InsertedRow inserted =
        connection->InsertRow("insert into d(n) values (?)", {Value::Integer(7)}, "id",
                              {"id", "v", "t", "n"}, {false, true, false, true});
    EXPECT_EQ(inserted.key, 1);
    EXPECT_EQ(inserted.stored, (std::vector<Value>{Value::Integer(1), Value::Text("12.50"),
                                                   Value::Text("filled"), Value::Text("7")}));
    // Through the grid: the new row shows what the server filled in.
    open("select * from d");
    query_.Append();
    query_.FieldByName("t").SetAsString("typed");
    query_.Post();
    // The grid's new row gets the next id, 2, and the default of v, while the typed t stays as
    // typed and n stays null.
    EXPECT_EQ(query_.FieldByName("id").AsString(), "2");
    EXPECT_EQ(query_.FieldByName("v").AsString(), "12.5");
    EXPECT_EQ(query_.FieldByName("t").AsString(), "typed");
    EXPECT_TRUE(query_.FieldByName("n").IsNull());
}

// A statement, the values given for it, and the refusal expected.
struct WrongParameters {
    const char* sql;
    std::vector<Value> parameters;
    const char* message;
};

// Too many values, values for a statement that has none, and a $2 left without a value are each
// refused before anything runs, both alone and inside a transaction; the one row is still 'kept',
// 1 at the end.
TEST_F(PostgresProvider, AStatementRunWithTheWrongNumberOfParametersIsRefusedAndRunsNothing) {
    side_.Exec("insert into new(name, covert) values ('kept', 1)");
    const WrongParameters cases[] = {
        {"insert into new(name, covert) values (?, ?)",
         {Value::Text("a"), Value::Integer(1), Value::Integer(2)},
         "Parameter 3 is not in the statement, which has 2"},
        {"update new set covert = 5",
         {Value::Integer(1)},
         "Parameter 1 is not in the statement, which has 0"},
        {"update new set covert = $2 where name = ?",
         {Value::Text("kept")},
         "Parameter 2 of the statement has no value"},
    };
    auto connection = connect();
    for (const auto& c : cases) {
        // On its own, and inside a transaction, which goes on to roll back.
        EXPECT_EQ(ErrorOf<EOleException>([&] { connection->Execute(c.sql, c.parameters); }),
                  c.message)
            << c.sql;
        connection->Begin();
        EXPECT_EQ(ErrorOf<EOleException>([&] { connection->Execute(c.sql, c.parameters); }),
                  c.message)
            << c.sql;
        connection->Rollback();
    }
    EXPECT_EQ(side_.Rows("select name, covert from new"),
              (std::vector<std::vector<std::string>>{{"kept", "1"}}));
    // The same statement with its parameters right runs.
    EXPECT_EQ(connection->Execute("update new set covert = $2 where name = ?",
                                  {Value::Text("kept"), Value::Integer(3)}),
              1);
    EXPECT_EQ(side_.Rows("select name, covert from new"),
              (std::vector<std::vector<std::string>>{{"kept", "3"}}));
}

}  // namespace
