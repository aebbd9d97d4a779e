// Reading the rest of a result in its snapshot, which ends as soon as the
// reader is done: at the last row, on a failure or when stopped.
#include "data/result/ResultReader.h"

ResultReader::ResultReader(ProviderConnection& connection,
                           std::unique_ptr<ProviderStatement> statement, std::vector<bool> asText,
                           std::string sql, std::vector<Value> parameters)
    : connection_(connection),
      statement_(std::move(statement)),
      asText_(std::move(asText)),
      sql_(std::move(sql)),
      parameters_(std::move(parameters)) {}

ResultReader::~ResultReader() {
    Stop();
}

size_t ResultReader::Read(ResultColumn* columns, size_t rows) {
    if (Done()) return 0;
    size_t read = 0;
    try {
        read = statement_->AppendRows(columns, asText_, rows);
    } catch (...) {
        Stop();
        throw;
    }
    if (read < rows) Stop();
    return read;
}

void ResultReader::Stop() noexcept {
    if (Done()) return;
    statement_.reset();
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
