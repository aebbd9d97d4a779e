// PostgresTestDatabase: a ProviderDatabase of the PostgreSQL provider, a
// database of its own on the test server, made for the object and dropped
// with it. Names never clash between the test processes that run at once.
#pragma once

#include <memory>

#include "PostgresSession.h"
#include "ProviderDatabase.h"

class PostgresTestDatabase : public ProviderDatabase {
public:
    explicit PostgresTestDatabase(bool withSchema);
    ~PostgresTestDatabase() override;

    const std::string& Name() const noexcept { return name_; }
    std::string ConnectionString() const override;
    void Exec(const std::string& sql) override { session_->Exec(sql); }
    Table Rows(const std::string& sql) override { return session_->Rows(sql); }

private:
    std::string name_;
    std::unique_ptr<PostgresSession> session_;
};
