// SqliteTestDatabase: a ProviderDatabase of the SQLite provider, a real file
// in a temporary folder that goes with the object (TempDatabase).
#pragma once

#include "ProviderDatabase.h"
#include "TempDatabase.h"

struct sqlite3;

class SqliteTestDatabase : public ProviderDatabase {
public:
    explicit SqliteTestDatabase(bool withSchema);
    // The table `new` in the form of `mode` (TempDatabase).
    explicit SqliteTestDatabase(JournalMode mode);
    ~SqliteTestDatabase() override;

    std::string ConnectionString() const override { return file_.ConnectionString(); }
    void Exec(const std::string& sql) override { file_.Exec(sql); }
    Table Rows(const std::string& sql) override;
    // The result code of one statement through a connection of its own that
    // does not wait for another's lock.
    int ExecWithoutWaiting(const std::string& sql) const;

private:
    void open();

    TempDatabase file_;
    sqlite3* db_ = nullptr;
};
