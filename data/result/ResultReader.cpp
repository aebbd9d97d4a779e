// Reading the rest of a result in its snapshot, two batches ahead, which ends
// as soon as the reader is done: at the last row, on a failure or when stopped.
#include "data/result/ResultReader.h"

#include <algorithm>

#include "data/result/ResultColumn.h"

// Rows read ahead into columns of their own, shared with the thread that
// fills them until it is done.
struct ResultReader::Batch {
    std::vector<ResultColumn> columns;
    size_t asked = 0;
    // Asked for by a caller that wanted no more (the open's first rows):
    // nothing is read ahead after it until rows are asked for again.
    bool wanted = false;
    std::shared_ptr<CallInFlight> call;
};

ResultReader::ResultReader(ProviderConnection& connection,
                           std::unique_ptr<ProviderStatement> statement, std::vector<bool> asText,
                           std::string sql, std::vector<Value> parameters, ReadingHost* host)
    : connection_(connection),
      statement_(std::move(statement)),
      asText_(std::move(asText)),
      sql_(std::move(sql)),
      parameters_(std::move(parameters)),
      host_(host) {}

ResultReader::~ResultReader() {
    Stop();
}

void ResultReader::readAhead(ResultColumn* columns, size_t held, size_t limit, size_t want) {
    auto batch = std::make_shared<Batch>();
    batch->columns.resize(asText_.size());
    for (size_t i = 0; i < batch->columns.size(); ++i)
        batch->columns[i].TakeSpareMemory(columns[i], kBatchBlocks);
    // Up to the end of a block, so that the next batches start where blocks
    // do. Every hand-off costs both threads a wake-up, which on a busy or
    // virtual machine weighs more than a block's sealing: a batch is
    // several blocks, still a few milliseconds of the worker's time, so
    // that a call queued behind the batches ahead (a count, a stretch of
    // rows far on) waits little, and the result's memory is looked at often.
    const size_t full =
        std::min(limit, kBatchBlocks * ResultColumn::kBlockRows - held % ResultColumn::kBlockRows);
    batch->asked = std::min(full, want);
    batch->wanted = batch->asked < full;
    batch->call = statement_->ReadAhead(batch->columns.data(), asText_, batch->asked, batch);
    ahead_.push_back(std::move(batch));
}

size_t ResultReader::Read(ResultColumn* columns, size_t held, size_t want, size_t limit,
                          Clock::time_point deadline) {
    if (Done() || limit == 0) return 0;
    if (ahead_.empty()) readAhead(columns, held, limit, std::max<size_t>(want, 1));
    CallInFlight& call = *ahead_.front()->call;
    if (deadline == Clock::time_point::max()) {
        ReadingHost::Wait(host_, call);
    } else {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (!call.Ready(std::max(left, std::chrono::milliseconds(0)))) return 0;
    }
    const std::shared_ptr<Batch> batch = std::move(ahead_.front());
    ahead_.pop_front();
    try {
        call.Rethrow();
    } catch (...) {
        Stop();
        throw;
    }
    const auto read = static_cast<size_t>(call.Count());
    if (read < batch->asked) {
        for (size_t i = 0; i < batch->columns.size(); ++i)
            columns[i].Adopt(std::move(batch->columns[i]));
        Stop();
        return read;
    }
    // The batches after it start before it is handed over, so that the
    // worker reads on while this thread takes it.
    if (!batch->wanted) {
        size_t next = held + read, left = limit - read;
        for (const std::shared_ptr<Batch>& coming : ahead_) {
            next += coming->asked;
            left -= std::min(left, coming->asked);
        }
        while (ahead_.size() < kBatchesAhead && left > 0) {
            readAhead(columns, next, left, SIZE_MAX);
            next += ahead_.back()->asked;
            left -= ahead_.back()->asked;
        }
    }
    for (size_t i = 0; i < batch->columns.size(); ++i)
        columns[i].Adopt(std::move(batch->columns[i]));
    return read;
}

void ResultReader::Stop() noexcept {
    if (Done()) return;
    // A batch still being read is the statement's to finish first, which it
    // does before the statement goes.
    statement_.reset();
    ahead_.clear();
    connection_.EndSnapshot();
}

int64_t ResultReader::EstimateRows(size_t rowsRead) {
    return Done() ? -1 : statement_->EstimateRows(rowsRead);
}

int64_t ResultReader::CountRows() {
    return Done() ? -1 : connection_.CountRows(sql_, parameters_);
}

int64_t ResultReader::ReadAt(size_t first, size_t rows, int64_t total, ResultColumn* columns) {
    return Done() ? -1
                  : connection_.ReadRowsAt(sql_, parameters_, asText_, first, rows, total, columns);
}
