// PostgresSession: a libpq connection of a test's own to one database of the
// test server (the one scripts/postgres-server starts for the tests), used to
// make databases and to change and inspect them behind the back of the
// provider under test.
//
// Every failure throws std::runtime_error with the server's message and the
// SQL; a test that finds no server fails with the folder it looked in.
#pragma once

#include <string>
#include <vector>

struct pg_conn;

class PostgresSession {
public:
    explicit PostgresSession(const std::string& database = "postgres");
    // A session on another server, reached by its socket's folder and port.
    PostgresSession(const std::string& database, const std::string& socketFolder, int port = 5432);
    ~PostgresSession();
    PostgresSession(const PostgresSession&) = delete;
    PostgresSession& operator=(const PostgresSession&) = delete;

    // The folder of the test server's socket, and the provider's connection
    // string for one of its databases.
    static std::string SocketFolder();
    static std::string ConnectionString(const std::string& database);
    // Makes database `name` afresh, dropping any of that name first, with the
    // table `new` of db/postgres/schema.sql when `withSchema`.
    static void CreateDatabase(const std::string& name, bool withSchema);
    // Drops the database, ending any session still on it; none there is fine.
    static void DropDatabase(const std::string& name);

    // Runs one or more statements.
    void Exec(const std::string& sql);
    // Every row of a query, each cell as the server's text ("NULL" for NULL).
    std::vector<std::vector<std::string>> Rows(const std::string& sql);

private:
    pg_conn* conn_ = nullptr;
};
