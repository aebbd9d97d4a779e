// OneConnectionPool: a pgbouncer of the benchmark's own (scripts/
// pgbouncer-server) whose pool holds one server connection, so that one
// session in a transaction makes it full for every other client.
#pragma once

#include <string>

// A pgbouncer of its own in transaction pooling with one server connection
// to `server`, listening in a folder of its own on port 6432; stopped when
// the object goes.
class OneConnectionPool {
public:
    // Throws std::runtime_error, with the script's line, when it does not start.
    explicit OneConnectionPool(const std::string& server);
    ~OneConnectionPool();
    OneConnectionPool(const OneConnectionPool&) = delete;
    OneConnectionPool& operator=(const OneConnectionPool&) = delete;
    const std::string& Folder() const noexcept { return folder_; }

private:
    std::string folder_;
};
