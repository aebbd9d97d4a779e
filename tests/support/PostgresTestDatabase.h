// PostgresTestDatabase: a ProviderDatabase of the PostgreSQL provider, a
// database of its own on the test server, made for the object and dropped
// with it. Names never clash between the test processes that run at once.
// The provider reaches it directly, or through one of the test set-up's
// pgbouncers (scripts/pgbouncer-server, started with the test server), in
// session or in transaction pooling; the test's own session always goes
// directly.
#pragma once

#include <memory>

#include "PostgresSession.h"
#include "ProviderDatabase.h"

class PostgresTestDatabase : public ProviderDatabase {
public:
    enum class Route { Direct, PoolingSessions, PoolingTransactions };

    explicit PostgresTestDatabase(bool withSchema, Route route = Route::Direct);
    ~PostgresTestDatabase() override;

    const std::string& Name() const noexcept { return name_; }
    std::string ConnectionString() const override;
    void Exec(const std::string& sql) override { session_->Exec(sql); }
    Table Rows(const std::string& sql) override { return session_->Rows(sql); }

private:
    std::string name_;
    Route route_;
    std::unique_ptr<PostgresSession> session_;
};
