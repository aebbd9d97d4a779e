// ResultReader: the unread rest of a result that opened in a snapshot.
//
// It holds the provider statement, positioned after the last row read, and
// the connection's snapshot in which the statement began, so the rows still
// to come, and the exact count that CountRows gives on the same snapshot, are
// exactly those of the database as it was at the open: none that others
// committed later, none missed or repeated. The snapshot ends as soon as the
// reader is done, whether the last row was read, reading failed or it was
// stopped; after that it reads nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/provider/ProviderConnection.h"
#include "data/provider/ProviderStatement.h"

class ResultColumn;

class ResultReader {
public:
    // `connection` is in a snapshot and outlives the reader.
    // `sql` and `parameters` are the statement's, for counting its rows.
    ResultReader(ProviderConnection& connection, std::unique_ptr<ProviderStatement> statement,
                 std::vector<bool> asText, std::string sql, std::vector<Value> parameters);
    ~ResultReader();
    ResultReader(const ResultReader&) = delete;
    ResultReader& operator=(const ResultReader&) = delete;

    bool Done() const noexcept { return statement_ == nullptr; }
    // Appends up to `rows` rows to `columns`; gives how many it appended. Fewer
    // means the result has ended, and the reader is done. Raises the
    // provider's error, and is then done too.
    size_t Read(ResultColumn* columns, size_t rows);
    void Stop() noexcept;
    // The statement's estimate of its rows in all, having read `rowsRead`
    // (ProviderStatement::EstimateRows); -1 once done.
    int64_t EstimateRows(size_t rowsRead);
    // The statement's rows in all, counted inside the snapshot without
    // reading them (ProviderConnection::CountRows); -1 once done, or where
    // the provider cannot count them. Raises the provider's error.
    int64_t CountRows();
    // Appends to `columns` the rows [first, first + rows) of the statement,
    // read inside the snapshot at their position while the reading in order
    // stays where it is (ProviderConnection::ReadRowsAt; `total` is the
    // count, or -1). Gives the rows appended, or -1 once done or where the
    // provider cannot. Raises the provider's error.
    int64_t ReadAt(size_t first, size_t rows, int64_t total, ResultColumn* columns);

private:
    ProviderConnection& connection_;
    std::unique_ptr<ProviderStatement> statement_;
    std::vector<bool> asText_;
    std::string sql_;
    std::vector<Value> parameters_;
};
