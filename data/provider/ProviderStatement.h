// ProviderStatement: one prepared statement of a provider connection.
//
// The cell accessors read the row that the last Step() made current and are
// valid until the next Step(). Text() gives text cells, and for a number cell
// the provider's own text of the number; Blob() gives the bytes of a blob.
// The result's columns are described once, when the statement is prepared:
// ColumnCount() and Column() only read that description. Every failure
// raises EOleException carrying the statement.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "data/provider/CallInFlight.h"
#include "data/provider/ColumnInfo.h"
#include "data/provider/Value.h"

// The client-side result's column storage (data/result), which a provider
// fills directly: reading a whole result is the one hot loop of the program.
class ResultColumn;

class ProviderStatement {
public:
    virtual ~ProviderStatement() = default;

    int ColumnCount() const noexcept { return static_cast<int>(columns_.size()); }
    const ColumnInfo& Column(int index) const { return columns_.at(static_cast<size_t>(index)); }
    const std::vector<ColumnInfo>& Columns() const noexcept { return columns_; }

    // Binds parameter `index` (from 1) for the next run.
    virtual void Bind(int index, const Value& value) = 0;
    // Runs to the next row: true when one is ready, false when done.
    virtual bool Step() = 0;
    // Makes the statement ready to run again with its bindings.
    virtual void Reset() = 0;
    // About how many rows the statement yields in all, run inside its
    // connection's snapshot and having yielded its first `rowsRead`, without
    // reading the rest; -1 when the provider cannot tell. It need not be
    // right: a control shows it only until the exact count is known.
    virtual int64_t EstimateRows(size_t rowsRead) {
        (void)rowsRead;
        return -1;
    }

    virtual ValueKind Kind(int column) const = 0;
    virtual int64_t Integer(int column) const = 0;
    virtual double Real(int column) const = 0;
    virtual std::string_view Text(int column) const = 0;
    virtual std::string_view Blob(int column) const = 0;
    // The current row's cell in `column` as a value of its kind; `asText`
    // gives any cell but NULL as the provider's text of it (a number as
    // the database writes it), for a field that holds text.
    Value Cell(int column, bool asText) const;

    // Appends the current row's cells to `columns` (one per result column),
    // keeping the cells of columns marked in `asText` as text. Reading a whole
    // result is this call once per row, so each provider does it from its own
    // row, without the per-cell calls above.
    virtual void AppendRow(ResultColumn* columns, const std::vector<bool>& asText) = 0;
    // Steps to and appends up to `rows` rows; gives how many it appended,
    // fewer only when the result has ended.
    virtual size_t AppendRows(ResultColumn* columns, const std::vector<bool>& asText, size_t rows);
    // Starts appending up to `rows` rows to `columns`, as AppendRows does,
    // where the statement runs, and gives the call to wait for, whose
    // Count() is then the rows appended (its error the provider's). Until it
    // is over nothing else may touch `columns`, which `keep` holds alive
    // meanwhile, and every other call of the statement waits its turn. By
    // default the rows are appended before it returns.
    virtual std::shared_ptr<CallInFlight> ReadAhead(ResultColumn* columns,
                                                    const std::vector<bool>& asText, size_t rows,
                                                    std::shared_ptr<void> keep);

protected:
    // The provider's description of the result's columns, given as it
    // prepares the statement.
    void describe(std::vector<ColumnInfo> columns) { columns_ = std::move(columns); }

    // The batch loop over `statement`'s own Step and AppendRow: given a
    // final class, they are called directly rather than through two virtual
    // calls a row.
    template <typename Statement>
    static size_t appendRowsOf(Statement& statement, ResultColumn* columns,
                               const std::vector<bool>& asText, size_t rows) {
        size_t appended = 0;
        while (appended < rows && statement.Step()) {
            statement.AppendRow(columns, asText);
            ++appended;
        }
        return appended;
    }

private:
    std::vector<ColumnInfo> columns_;
};
