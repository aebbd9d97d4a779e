// ResultReader: the unread rest of a result that opened in a snapshot.
//
// It holds the provider statement, positioned after the last row read, and
// the connection's snapshot in which the statement began, so the rows still
// to come, and the exact count that CountRows gives on the same snapshot, are
// exactly those of the database as it was at the open: none that others
// committed later, none missed or repeated. The snapshot ends as soon as the
// reader is done, whether the last row was read, reading failed or it was
// stopped; after that it reads nothing more.
//
// Rows are read ahead: batches go on being read, one after the other, where
// the statement runs (its connection's worker), each into columns of its
// own, while the result is read and shown; Read() takes the oldest over
// whole (ResultColumn::Adopt), having first started those after it, so that
// two are always on their way and the worker never waits for the hand-off;
// but after the open's first rows, which wait for the rows to be asked for
// again. A batch ends where a block of the result's
// columns does (a few blocks each), so that its sealed blocks move over as
// they are. Nothing
// else touches a batch until it is taken over, so the result's own columns
// are never written by another thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "data/provider/ProviderConnection.h"
#include "data/provider/ProviderStatement.h"
#include "data/provider/ReadingHost.h"

class ResultColumn;

class ResultReader {
public:
    using Clock = std::chrono::steady_clock;

    // `connection` is in a snapshot and outlives the reader.
    // `sql` and `parameters` are the statement's, for counting its rows;
    // `host` (null for none) is where a read without a deadline waits.
    ResultReader(ProviderConnection& connection, std::unique_ptr<ProviderStatement> statement,
                 std::vector<bool> asText, std::string sql, std::vector<Value> parameters,
                 ReadingHost* host = nullptr);
    ~ResultReader();
    ResultReader(const ResultReader&) = delete;
    ResultReader& operator=(const ResultReader&) = delete;

    bool Done() const noexcept { return statement_ == nullptr; }
    // Appends to `columns`, which hold `held` rows, the next batch of rows,
    // at most `limit`, once it has come, waiting for it until `deadline`
    // (Clock::time_point::max(): through the host); gives how many it
    // appended, 0 when the batch has not come by then. A batch not yet
    // begun is of `want` rows at most. Fewer than the batch asked for means
    // the result has ended, and the reader is done. Raises the provider's
    // error, and is then done too.
    size_t Read(ResultColumn* columns, size_t held, size_t want, size_t limit,
                Clock::time_point deadline);
    void Stop() noexcept;
    // The statement's estimate of its rows in all, having read `rowsRead`
    // (ProviderStatement::EstimateRows); -1 once done. Asked after the
    // open's first rows, after which nothing is read ahead yet, so the
    // statement stands just past them.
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
    struct Batch;
    // Starts reading the batch after the `held` rows of `columns`, of at
    // most `limit`, and of `want` rows where that is fewer than a batch;
    // the batch's columns take what spare memory `columns` have.
    void readAhead(ResultColumn* columns, size_t held, size_t limit, size_t want);

    ProviderConnection& connection_;
    std::unique_ptr<ProviderStatement> statement_;
    std::vector<bool> asText_;
    std::string sql_;
    std::vector<Value> parameters_;
    ReadingHost* host_;
    // Batches on their way while the rest is read: the next and the one after.
    static constexpr size_t kBatchesAhead = 2;
    // Blocks of the result's columns a batch read ahead fills.
    static constexpr size_t kBatchBlocks = 4;
    std::deque<std::shared_ptr<Batch>> ahead_;  // the batches being read, oldest first
};
