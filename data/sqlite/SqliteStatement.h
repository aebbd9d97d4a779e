// SqliteStatement: a ProviderStatement over one sqlite3_stmt.
#pragma once

#include <string>

#include "data/provider/ProviderStatement.h"

struct sqlite3;
struct sqlite3_stmt;
class SqliteConnection;

class SqliteStatement final : public ProviderStatement {
public:
    SqliteStatement(const SqliteConnection& connection, sqlite3* db, sqlite3_stmt* statement,
                    std::string sql);
    ~SqliteStatement() override;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void Bind(int index, const Value& value) override;
    bool Step() override;
    void Reset() override;
    // The connection's estimate: the statement is its snapshot's.
    int64_t EstimateRows(size_t rowsRead) override;
    ValueKind Kind(int column) const override;
    int64_t Integer(int column) const override;
    double Real(int column) const override;
    std::string_view Text(int column) const override;
    std::string_view Blob(int column) const override;
    void AppendRow(ResultColumn* columns, const std::vector<bool>& asText) override;
    size_t AppendRows(ResultColumn* columns, const std::vector<bool>& asText, size_t rows) override;

private:
    ColumnInfo describeColumn(int index) const;
    int stepAgainWhileBusy();

    const SqliteConnection& connection_;
    sqlite3* db_;
    sqlite3_stmt* statement_;
    std::string sql_;
    bool started_ = false;  // stepped since it was prepared or reset
    // The columns as prepared: the result's columns were made for these,
    // whatever a later re-preparation after a schema change reports.
    int columnCount_;
};
