// The window tests' store on PostgreSQL: the database of the test server
// that the build's connection string names, made and dropped by the tests.
#include "ConfiguredStore.h"
#include "PostgresSession.h"

#ifndef ROWDESK_WINDOW_TEST_DATABASE
#error "ROWDESK_WINDOW_TEST_DATABASE must name the database of the window's settings"
#endif

namespace {

const std::string kName = ROWDESK_WINDOW_TEST_DATABASE;

}  // namespace

// Every row goes into one BEGIN…COMMIT script, so the rows arrive in a single transaction. For
// example, rows 2 adds ('row 1', 1.5) and ('row 2', 2.5), and rows 0 sends just "BEGIN;COMMIT;".
void ConfiguredStore::Make(int rows) {
    PostgresSession::CreateDatabase(kName, true);
    std::string sql = "BEGIN;";
    for (int i = 1; i <= rows; ++i) {
        sql += "INSERT INTO new(name, covert) VALUES ('row " + std::to_string(i) + "', " +
               std::to_string(i) + ".5);";
    }
    PostgresSession(kName).Exec(sql + "COMMIT;");
}

void ConfiguredStore::Remove() {
    PostgresSession::DropDatabase(kName);
}

// Queries pg_database through a session that names no database rather than kName, whose absence is
// what it tests; the count reads "1" when the database is there.
bool ConfiguredStore::Exists() const {
    return PostgresSession()
               .Rows("SELECT count(*) FROM pg_database WHERE datname = '" + kName + "'")
               .at(0)
               .at(0) == "1";
}

void ConfiguredStore::Exec(const std::string& sql) {
    PostgresSession(kName).Exec(sql);
}

// Takes the first column of the first row; .at throws std::out_of_range on an empty result.
std::string ConfiguredStore::Cell(const std::string& sql) {
    return PostgresSession(kName).Rows(sql).at(0).at(0);
}

// Must match the error text exactly, including the socket file for port 5432 in SocketFolder.
std::string ConfiguredStore::MissingError() const {
    return "connection to server on socket \"" + PostgresSession::SocketFolder() +
           "/.s.PGSQL.5432\" failed: database \"" + kName + "\" does not exist";
}
