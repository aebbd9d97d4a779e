// The statements that write a changed row back to its base table, each in a
// transaction of its own, rolled back when it would change more than one row
// or refused when it finds none.
#include "data/writeback/RowResolver.h"

#include "core/TextConversions.h"
#include "data/provider/EOleException.h"
#include "data/provider/EOutcomeUnknown.h"
#include "data/provider/QuotedIdentifier.h"
#include "data/writeback/Transaction.h"

RowResolver::RowResolver(const std::vector<ColumnInfo>& columns) {
    const size_t count = columns.size();
    baseColumns_.assign(count, {});
    updatable_.assign(count, false);
    key_.assign(count, false);
    autoIncrement_.assign(count, false);
    const ColumnInfo* table = nullptr;
    for (const auto& column : columns) {
        if (column.baseTable.empty()) continue;
        if (table == nullptr) {
            table = &column;
        } else if (table->baseTable != column.baseTable || table->baseSchema != column.baseSchema) {
            return;  // columns of several tables: a join cannot be written back
        }
    }
    if (table == nullptr) return;
    // Named by its schema as well, so that the row goes back to the table it
    // was read from, whatever the search path finds first by that name.
    table_ = (table->baseSchema.empty() ? "" : QuotedIdentifier(table->baseSchema) + ".") +
             QuotedIdentifier(table->baseTable);
    std::vector<std::string> seen;
    for (size_t i = 0; i < count; ++i) {
        const ColumnInfo& column = columns[i];
        if (column.baseTable.empty()) continue;
        std::string base = LowerCase(column.baseColumn);
        bool repeated = false;
        for (const auto& earlier : seen) repeated = repeated || earlier == base;
        if (repeated) continue;
        seen.push_back(base);
        baseColumns_[i] = column.baseColumn;
        key_[i] = column.primaryKey;
        autoIncrement_[i] = column.autoIncrement;
        if (column.autoIncrement && keyColumn_.empty()) keyColumn_ = column.baseColumn;
        updatable_[i] = !column.autoIncrement;
        hasKey_ = hasKey_ || column.primaryKey;
    }
}

bool RowResolver::ColumnUpdatable(int column) const {
    return column >= 0 && static_cast<size_t>(column) < updatable_.size() &&
           updatable_[static_cast<size_t>(column)];
}

void RowResolver::addCondition(std::string& where, std::vector<Value>& parameters, size_t column,
                               const Value& value) const {
    where += where.empty() ? " WHERE " : " AND ";
    // NULL matches NULL; any other value is compared with '=', which every
    // provider writes alike and which can use the key's index.
    if (value.IsNull()) {
        where += QuotedIdentifier(baseColumns_[column]) + " IS NULL";
        return;
    }
    where += QuotedIdentifier(baseColumns_[column]) + " = ?";
    parameters.push_back(value);
}

bool RowResolver::holds(ProviderConnection& connection, const std::vector<Value>& row) const {
    std::string where;
    std::vector<Value> parameters;
    for (size_t i = 0; i < row.size(); ++i) {
        if (!baseColumns_[i].empty()) addCondition(where, parameters, i, row[i]);
    }
    auto statement = connection.Prepare("SELECT 1 FROM " + table_ + where);
    for (size_t i = 0; i < parameters.size(); ++i)
        statement->Bind(static_cast<int>(i) + 1, parameters[i]);
    const bool found = statement->Step();
    while (statement->Step()) {
    }
    return found;
}

void RowResolver::commit(Transaction& transaction, ProviderConnection& connection,
                         const std::vector<Value>* ifApplied,
                         const std::vector<Value>* ifNotApplied) const {
    try {
        transaction.Commit();
    } catch (const EOutcomeUnknown& unknown) {
        // Only a key tells this row from another of the same values; and a
        // connection that answers again is needed to look.
        if (!hasKey_ || connection.Broken()) throw;
        if (ifApplied != nullptr && holds(connection, *ifApplied)) return;
        if (ifNotApplied != nullptr && holds(connection, *ifNotApplied)) throw unknown.NotApplied();
        // Neither row is there: someone else changed it since, unless one of
        // them is no row at all.
        if (ifApplied == nullptr) return;
        if (ifNotApplied == nullptr) throw unknown.NotApplied();
        throw;
    }
}

int64_t RowResolver::runLocked(ProviderConnection& connection, const std::string& sql,
                               const std::vector<Value>& parameters, const char* action,
                               const std::vector<Value>* ifApplied,
                               const std::vector<Value>* ifNotApplied) const {
    Transaction transaction(connection);
    const int64_t changed = connection.Execute(sql, parameters);
    if (changed > 1) {
        transaction.Rollback();
        throw EOleException(std::string("Insufficient key column information for ") + action, 0,
                            sql);
    }
    if (changed == 0) {
        transaction.Commit();
        return changed;
    }
    commit(transaction, connection, ifApplied, ifNotApplied);
    return changed;
}

std::vector<Value> RowResolver::Insert(ProviderConnection& connection,
                                       const std::vector<Value>& current,
                                       const std::vector<bool>& changed) const {
    std::string names, marks;
    std::vector<Value> parameters;
    for (size_t i = 0; i < current.size(); ++i) {
        if (!updatable_[i] || !changed[i]) continue;
        names += (names.empty() ? "" : ",") + QuotedIdentifier(baseColumns_[i]);
        marks += marks.empty() ? "?" : ",?";
        parameters.push_back(current[i]);
    }
    std::string sql =
        "INSERT INTO " + table_ +
        (names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + marks + ")");
    // One transaction holds the insert and the reading of its key and row:
    // a connection lost before the COMMIT leaves no row behind, a COMMIT
    // answered is the row stored whatever follows, and the key read is this
    // insert's even where a pooler gives each transaction a server
    // connection of its own.
    Transaction transaction(connection);
    // The row as stored is wanted where the result has a key to find it
    // by: a provider that has it come back with the insert saves reading it.
    std::vector<std::string> storedColumns;
    std::vector<bool> asText;
    for (size_t i = 0; hasKey_ && i < current.size(); ++i) {
        if (baseColumns_[i].empty()) continue;
        storedColumns.push_back(baseColumns_[i]);
        asText.push_back(current[i].kind == ValueKind::Text);
    }
    ProviderConnection::InsertedRow inserted =
        connection.InsertRow(sql, parameters, keyColumn_, storedColumns, asText);
    std::vector<Value> stored = inserted.stored.empty()
                                    ? readBack(connection, current, inserted.key, asText)
                                    : placed(current, inserted.stored);
    commit(transaction, connection, &stored, nullptr);
    return stored;
}

std::vector<Value> RowResolver::placed(const std::vector<Value>& current,
                                       const std::vector<Value>& stored) const {
    std::vector<Value> row = current;
    size_t next = 0;
    for (size_t i = 0; i < row.size(); ++i) {
        if (!baseColumns_[i].empty()) row[i] = stored.at(next++);
    }
    return row;
}

std::vector<Value> RowResolver::readBack(ProviderConnection& connection,
                                         const std::vector<Value>& current, int64_t key,
                                         const std::vector<bool>& asText) const {
    std::vector<Value> stored = current;
    for (size_t i = 0; i < stored.size(); ++i) {
        if (autoIncrement_[i]) stored[i] = Value::Integer(key);
    }
    // Read the row back by its key, so defaults the database filled show too.
    if (!hasKey_) return stored;
    std::string select, where;
    std::vector<Value> keyValues;
    for (size_t i = 0; i < stored.size(); ++i) {
        if (baseColumns_[i].empty()) continue;
        select += (select.empty() ? "" : ",") + QuotedIdentifier(baseColumns_[i]);
        if (key_[i]) addCondition(where, keyValues, i, stored[i]);
    }
    auto reread = connection.Prepare("SELECT " + select + " FROM " + table_ + where);
    for (size_t i = 0; i < keyValues.size(); ++i)
        reread->Bind(static_cast<int>(i) + 1, keyValues[i]);
    if (!reread->Step()) return stored;
    std::vector<Value> read;
    for (size_t column = 0; column < asText.size(); ++column)
        read.push_back(reread->Cell(static_cast<int>(column), asText[column]));
    return placed(current, read);
}

std::vector<Value> RowResolver::Update(ProviderConnection& connection,
                                       const std::vector<Value>& original,
                                       const std::vector<Value>& current,
                                       const std::vector<bool>& changed) const {
    std::string set, where;
    std::vector<Value> parameters;
    std::vector<Value> stored = original;
    for (size_t i = 0; i < current.size(); ++i) {
        if (!updatable_[i] || !changed[i]) continue;
        set += (set.empty() ? " SET " : ",") + QuotedIdentifier(baseColumns_[i]) + "=?";
        parameters.push_back(current[i]);
        stored[i] = current[i];
    }
    if (set.empty()) return original;
    for (size_t i = 0; i < current.size(); ++i) {
        if (baseColumns_[i].empty()) continue;
        bool locates = hasKey_ ? key_[i] || (updatable_[i] && changed[i]) : true;
        if (locates) addCondition(where, parameters, i, original[i]);
    }
    std::string sql = "UPDATE " + table_ + set + where;
    if (runLocked(connection, sql, parameters, "updating or refreshing", &stored, &original) == 0) {
        throw EOleException(
            "Row cannot be located for updating. Some values may have been changed since it was "
            "last read",
            0, sql);
    }
    return stored;
}

void RowResolver::Delete(ProviderConnection& connection, const std::vector<Value>& original) const {
    std::string where;
    std::vector<Value> parameters;
    for (size_t i = 0; i < original.size(); ++i) {
        if (!baseColumns_[i].empty()) addCondition(where, parameters, i, original[i]);
    }
    std::string sql = "DELETE FROM " + table_ + where;
    if (runLocked(connection, sql, parameters, "deleting", nullptr, &original) == 0) {
        throw EOleException(
            "Row cannot be located for deleting. Some values may have been changed since it was "
            "last read",
            0, sql);
    }
}
