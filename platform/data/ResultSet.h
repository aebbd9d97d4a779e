// ResultSet: a whole result read to the client, column by column.
//
// Rows are numbered from 0 here; every column holds exactly RowCount() cells.
// The result owns the provider's description of its columns, so fields and
// the write-back of changed rows can tell which base column a cell came from.
#pragma once

#include <cstdint>
#include <vector>

#include "ColumnInfo.h"
#include "ProviderStatement.h"
#include "ResultColumn.h"

class ResultSet {
public:
    // Reads every row that `statement` yields (at most maxRows when above 0).
    // `asText` marks the columns whose cells are to be kept as text whatever
    // their storage class, as a text field shows them.
    static ResultSet Read(ProviderStatement& statement, const std::vector<bool>& asText,
                          int maxRows);

    explicit ResultSet(std::vector<ColumnInfo> columns);

    int ColumnCount() const noexcept { return static_cast<int>(columns_.size()); }
    const ColumnInfo& Info(int column) const { return infos_[static_cast<size_t>(column)]; }
    const ResultColumn& Column(int column) const { return columns_[static_cast<size_t>(column)]; }
    ResultColumn& Column(int column) { return columns_[static_cast<size_t>(column)]; }
    size_t RowCount() const noexcept { return columns_.empty() ? rows_ : columns_.front().Size(); }

    void InsertRow(size_t row, const std::vector<Value>& values);
    void EraseRow(size_t row);
    size_t MemoryBytes() const noexcept;

private:
    std::vector<ColumnInfo> infos_;
    std::vector<ResultColumn> columns_;
    size_t rows_ = 0;
};
