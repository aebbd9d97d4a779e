// Each call of the statement posted to its connection's worker and awaited,
// but rows read ahead, which the caller waits for when it needs them.
#include "WorkerStatement.h"

WorkerStatement::WorkerStatement(WorkerCalls& calls, std::unique_ptr<ProviderStatement> statement)
    : calls_(calls), statement_(std::move(statement)) {
    // Described by the provider when it was prepared, on the worker, which
    // is done with it.
    describe(statement_->Columns());
}

WorkerStatement::~WorkerStatement() {
    // After whatever was read ahead, which the worker runs first.
    calls_.Run([this] { statement_.reset(); });
}

void WorkerStatement::Bind(int index, const Value& value) {
    calls_.Run([&] { statement_->Bind(index, value); });
}

bool WorkerStatement::Step() {
    return calls_.Run([&] { return statement_->Step(); });
}

void WorkerStatement::Reset() {
    calls_.Run([&] { statement_->Reset(); });
}

int64_t WorkerStatement::EstimateRows(size_t rowsRead) {
    return calls_.Run([&] { return statement_->EstimateRows(rowsRead); });
}

ValueKind WorkerStatement::Kind(int column) const {
    return calls_.Run([&] { return statement_->Kind(column); });
}

int64_t WorkerStatement::Integer(int column) const {
    return calls_.Run([&] { return statement_->Integer(column); });
}

double WorkerStatement::Real(int column) const {
    return calls_.Run([&] { return statement_->Real(column); });
}

std::string_view WorkerStatement::Text(int column) const {
    return calls_.Run([&] { return statement_->Text(column); });
}

std::string_view WorkerStatement::Blob(int column) const {
    return calls_.Run([&] { return statement_->Blob(column); });
}

void WorkerStatement::AppendRow(ResultColumn* columns, const std::vector<bool>& asText) {
    calls_.Run([&] { statement_->AppendRow(columns, asText); });
}

size_t WorkerStatement::AppendRows(ResultColumn* columns, const std::vector<bool>& asText,
                                   size_t rows) {
    return calls_.Run([&] { return statement_->AppendRows(columns, asText, rows); });
}

std::shared_ptr<CallInFlight> WorkerStatement::ReadAhead(ResultColumn* columns,
                                                         const std::vector<bool>& asText,
                                                         size_t rows, std::shared_ptr<void> keep) {
    return calls_.Post([this, columns, asText, rows, keep = std::move(keep)] {
        return static_cast<int64_t>(statement_->AppendRows(columns, asText, rows));
    });
}
