// PostgresSession: a libpq session of the benchmark's own on its server (or
// through its pooler), beside the window's, for holding the table and
// watching it. Closed when the object goes; failures throw
// std::runtime_error with the server's message.
#pragma once

#include <string>

struct pg_conn;

// A session of its own on the server, for holding the table and watching it.
class PostgresSession {
public:
    explicit PostgresSession(const std::string& folder, const std::string& port = "5432");
    ~PostgresSession();
    PostgresSession(const PostgresSession&) = delete;
    PostgresSession& operator=(const PostgresSession&) = delete;

    // The first cell of the statement's result ("" for none); throws on an error.
    std::string Exec(const std::string& sql);

private:
    pg_conn* conn_ = nullptr;
};
