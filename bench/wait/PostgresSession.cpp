// A plain libpq connection as user rowdesk to database rowdesk over the
// socket in a folder, nothing set on it; of each statement's answer only the
// first cell is kept, which is all the benchmark reads.
#include "PostgresSession.h"

#include <libpq-fe.h>

#include <stdexcept>

PostgresSession::PostgresSession(const std::string& folder, const std::string& port) {
    const char* keys[] = {"host", "port", "dbname", "user", nullptr};
    const char* values[] = {folder.c_str(), port.c_str(), "rowdesk", "rowdesk", nullptr};
    conn_ = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn_) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(conn_);
        PQfinish(conn_);
        throw std::runtime_error("cannot connect: " + message);
    }
}

PostgresSession::~PostgresSession() {
    PQfinish(conn_);
}

std::string PostgresSession::Exec(const std::string& sql) {
    PGresult* result = PQexec(conn_, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    std::string cell;
    if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) cell = PQgetvalue(result, 0, 0);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(sql + ": " + PQerrorMessage(conn_));
    return cell;
}
