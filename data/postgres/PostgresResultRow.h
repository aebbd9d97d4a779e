// PostgresResultRow: a result of the server's, the row of it being read,
// and that row's cells decoded from the server's text of each value.
//
// The columns' types come from a description or from a run's result
// (TakeTypes) and say, as PostgresColumnType does, what each cell becomes;
// a value whose text a number cell cannot take (a numeric NaN, say) becomes
// a Text cell with that text. A result taken stands before its first row;
// Next() moves on. The cells read the current row and are valid until the
// next Next(), Take() or Clear(); a bytea cell's bytes are decoded into a
// buffer of the column's, reused from row to row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "PostgresColumnType.h"
#include "PostgresLink.h"
#include "data/provider/Value.h"

class ResultColumn;

class PostgresResultRow {
public:
    // Takes the cells' types from a description, or from a run's result.
    void TakeTypes(const pg_result* described);
    int Columns() const noexcept { return static_cast<int>(types_.size()); }
    const PostgresColumnType& Type(int column) const {
        return types_.at(static_cast<size_t>(column));
    }

    // Reads `rows` from before its first row on.
    void Take(PostgresResult rows);
    // Lets go of the result: no rows.
    void Clear() noexcept;
    const pg_result* Result() const noexcept { return rows_.get(); }
    int Count() const noexcept { return rowCount_; }
    // Moves to the next row; gives whether there is one.
    bool Next() noexcept { return ++row_ < rowCount_; }

    ValueKind Kind(int column) const;
    int64_t Integer(int column) const;
    double Real(int column) const;
    std::string_view Text(int column) const;
    // Appends the row's cells to `columns`, one per column, those marked in
    // `asText` as text.
    void AppendRow(ResultColumn* columns, const std::vector<bool>& asText);

    // Whether the whole of `text` is a decimal integer, and which.
    static bool ParseInteger(std::string_view text, int64_t& value);

private:
    std::string_view raw(int column) const;
    const std::string& decodedBytes(int column) const;

    std::vector<PostgresColumnType> types_;
    PostgresResult rows_;
    int rowCount_ = 0;
    int row_ = -1;
    mutable std::vector<std::string> bytes_;  // bytea cells of the current row, decoded
};
