// RowResolver: writes the changed rows of a client-side result back to the
// one base table its columns come from.
//
// A result is updatable when at least one of its columns is a plain column of
// a base table and all such columns come from the same table; a column is
// updatable when it is such a column, is not filled by the database
// (auto-increment), and no earlier column of the result stands for the same
// base column. An expression column (such as sum(x)) is never updatable.
//
// Writes use optimistic locking: an update or delete names the row by its key
// columns (the primary key, when the result holds it) and by the original
// values of the columns it changes (all columns, for a delete), compared so
// that NULL matches NULL (IS NULL, else '='). When no row matches, someone else changed or
// deleted it since it was read: nothing is written and the error says so. A
// statement that would touch more than one row is rolled back. Values are
// bound as parameters, never spliced into the SQL text.
#pragma once

#include <string>
#include <vector>

#include "data/provider/ColumnInfo.h"
#include "data/provider/ProviderConnection.h"
#include "data/provider/Value.h"

class Transaction;

class RowResolver {
public:
    RowResolver() = default;
    explicit RowResolver(const std::vector<ColumnInfo>& columns);

    bool Updatable() const noexcept { return !table_.empty(); }
    bool ColumnUpdatable(int column) const;

    // Inserts the changed columns of `current` as a new row; gives the row as
    // the database then holds it (its key and defaults filled in) where the
    // result has a key to find it by, else `current` with the new key.
    std::vector<Value> Insert(ProviderConnection& connection, const std::vector<Value>& current,
                              const std::vector<bool>& changed) const;
    // Updates the changed columns of the row read as `original`.
    std::vector<Value> Update(ProviderConnection& connection, const std::vector<Value>& original,
                              const std::vector<Value>& current,
                              const std::vector<bool>& changed) const;
    void Delete(ProviderConnection& connection, const std::vector<Value>& original) const;

private:
    // Runs `sql` with `parameters` inside a transaction; gives the rows changed
    // and rolls back when more than one would change. `ifApplied` and
    // `ifNotApplied` are as for commit().
    int64_t runLocked(ProviderConnection& connection, const std::string& sql,
                      const std::vector<Value>& parameters, const char* action,
                      const std::vector<Value>* ifApplied,
                      const std::vector<Value>* ifNotApplied) const;
    // Commits a change of one row. Where the provider cannot tell whether
    // the commit was applied (EOutcomeUnknown: a lost answer, the server's
    // history changed since) and answers again, the row is looked at:
    // `ifApplied` is the row as the change leaves it, `ifNotApplied` as it
    // was (null: no row); the one found is the outcome, the change taken as
    // made or EConnectionLost saying it was not, and where neither is there
    // the outcome stays unknown.
    void commit(Transaction& transaction, ProviderConnection& connection,
                const std::vector<Value>* ifApplied, const std::vector<Value>* ifNotApplied) const;
    // Whether the table holds a row of these values in its base columns.
    bool holds(ProviderConnection& connection, const std::vector<Value>& row) const;
    // The row just inserted from `current` with `key`: as the database
    // holds it where the result has a key to find it by, its base columns'
    // cells as text where `asText` (one per base column) says so.
    std::vector<Value> readBack(ProviderConnection& connection, const std::vector<Value>& current,
                                int64_t key, const std::vector<bool>& asText) const;
    // `current` with its base columns' values taken from `stored`, one per
    // base column in order.
    std::vector<Value> placed(const std::vector<Value>& current,
                              const std::vector<Value>& stored) const;
    void addCondition(std::string& where, std::vector<Value>& parameters, size_t column,
                      const Value& value) const;

    std::string table_;      // as SQL text, by its schema too where the provider gives one
    std::string keyColumn_;  // the base column the database fills for a new row, if any
    std::vector<std::string> baseColumns_;  // per result column; empty when not a base column
    std::vector<bool> updatable_;
    std::vector<bool> key_;
    std::vector<bool> autoIncrement_;
    bool hasKey_ = false;
};
