/*
 * Builds a whole ResultSet. Read copies each column description from the statement, then steps it
 * and appends each row until maxRows or the end. Row insert and erase act on every column
 * together, so all columns keep the same length.
 */
#include "ResultSet.h"

ResultSet::ResultSet(std::vector<ColumnInfo> columns)
    : infos_(std::move(columns)), columns_(infos_.size()) {}

ResultSet ResultSet::Read(ProviderStatement& statement, const std::vector<bool>& asText,
                          int maxRows) {
    const int count = statement.ColumnCount();
    std::vector<ColumnInfo> infos;
    infos.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) infos.push_back(statement.Column(i));
    ResultSet result(std::move(infos));
    size_t rows = 0;
    // A maxRows of 0 or below reads to the end. The limit is checked before Step(), so no extra
    // row is fetched.
    while ((maxRows <= 0 || rows < static_cast<size_t>(maxRows)) && statement.Step()) {
        statement.AppendRow(result.columns_.data(), asText);
        ++rows;
    }
    result.rows_ = rows;
    for (auto& column : result.columns_) column.Shrink();
    return result;
}

void ResultSet::InsertRow(size_t row, const std::vector<Value>& values) {
    for (size_t i = 0; i < columns_.size(); ++i) {
        // Columns beyond the given values get null.
        columns_[i].Insert(row, i < values.size() ? values[i] : Value::Null());
    }
    ++rows_;
}

void ResultSet::EraseRow(size_t row) {
    for (auto& column : columns_) column.Erase(row);
    // The row must exist: with rows_ at 0 it would wrap.
    --rows_;
}

size_t ResultSet::MemoryBytes() const noexcept {
    size_t bytes = 0;
    for (const auto& column : columns_) bytes += column.MemoryBytes();
    return bytes;
}
