// A test's own libpq connection to the test server, for making databases
// and changing them behind the provider's back; failures throw.
#include "PostgresSession.h"

#include <libpq-fe.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

struct ResultDeleter {
    void operator()(PGresult* result) const noexcept { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Doubles every double quote and wraps the name in double quotes, so a"b becomes "a""b" and cannot
// end the identifier early.
std::string quotedIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::string PostgresSession::SocketFolder() {
    return ROWDESK_TEST_POSTGRES_FOLDER;
}

std::string PostgresSession::ConnectionString(const std::string& database) {
    return "Provider=PostgreSQL;Data Source=" + SocketFolder() + ";Initial Catalog=" + database +
           ";User ID=rowdesk;Persist Security Info=False";
}

PostgresSession::PostgresSession(const std::string& database)
    : PostgresSession(database, SocketFolder()) {}

PostgresSession::PostgresSession(const std::string& database, const std::string& folder, int port) {
    // Keys and values pair up by position and both end in nullptr. A host given as a folder path
    // makes libpq use the Unix socket in that folder, and the port names the socket's file.
    const char* keys[] = {"host", "port", "dbname", "user", "client_encoding", nullptr};
    const std::string portText = std::to_string(port);
    const char* values[] = {folder.c_str(), portText.c_str(), database.c_str(),
                            "rowdesk",      "UTF8",           nullptr};
    // An expand_dbname of 0 takes dbname as a plain name, not as a connection string to parse.
    conn_ = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn_) != CONNECTION_OK) {
        // The message is copied before PQfinish frees the connection that holds it.
        std::string message = PQerrorMessage(conn_);
        PQfinish(conn_);
        throw std::runtime_error("cannot reach the test server in " + folder +
                                 " (ctest starts it; see README): " + message);
    }
    // Quiet the notices of DROP ... IF EXISTS.
    Exec("SET client_min_messages = warning");
}

PostgresSession::~PostgresSession() {
    PQfinish(conn_);
}

void PostgresSession::Exec(const std::string& sql) {
    // Result clears the PGresult on every path, the throw below included.
    Result result(PQexec(conn_, sql.c_str()));
    const ExecStatusType status = PQresultStatus(result.get());
    // COMMAND_OK covers statements without rows and TUPLES_OK those with rows; any other status,
    // such as an error, throws. With several statements in `sql`, PQexec reports the last one's
    // result and stops at the first that fails.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error("test SQL failed: " + std::string(PQerrorMessage(conn_)) + " in " +
                                 sql);
}

std::vector<std::vector<std::string>> PostgresSession::Rows(const std::string& sql) {
    Result result(PQexec(conn_, sql.c_str()));
    // Only a query that returns rows passes; a statement without rows throws even when it
    // succeeded.
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        throw std::runtime_error("test query failed: " + std::string(PQerrorMessage(conn_)) +
                                 " in " + sql);
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < PQnfields(result.get()); ++column) {
            // Values come in libpq's text format; the copy takes PQgetlength bytes rather than
            // reading up to a terminator.
            cells.push_back(
                PQgetisnull(result.get(), row, column)
                    ? "NULL"
                    : std::string(PQgetvalue(result.get(), row, column),
                                  static_cast<size_t>(PQgetlength(result.get(), row, column))));
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

void PostgresSession::CreateDatabase(const std::string& name, bool withSchema) {
    {
        // The drop and create run from a session on the postgres database, since a session cannot
        // drop the database it is on; the block closes it before the schema step.
        PostgresSession admin;
        // WITH (FORCE) ends any other session on the old database, which would otherwise make the
        // drop fail.
        admin.Exec("DROP DATABASE IF EXISTS " + quotedIdentifier(name) + " WITH (FORCE)");
        admin.Exec("CREATE DATABASE " + quotedIdentifier(name));
    }
    if (!withSchema) return;
    // The whole schema file goes to one Exec on a temporary session of the new database. A file
    // that cannot be read gives empty text, which PQexec reports as an empty query, so Exec
    // throws.
    std::ifstream schema(ROWDESK_POSTGRES_SCHEMA_FILE);
    std::stringstream text;
    text << schema.rdbuf();
    PostgresSession(name).Exec(text.str());
}

void PostgresSession::DropDatabase(const std::string& name) {
    PostgresSession admin;
    admin.Exec("DROP DATABASE IF EXISTS " + quotedIdentifier(name) + " WITH (FORCE)");
}
