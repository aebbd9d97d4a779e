// Each call of the connection posted to its worker and awaited; the
// provider's connection made there and closed there.
#include "data/worker/WorkerConnection.h"

#include "WorkerCalls.h"
#include "WorkerStatement.h"

WorkerConnection::WorkerConnection(const Open& open, std::string what, ReadingHost* host)
    : calls_(std::make_unique<WorkerCalls>(std::move(what))) {
    calls_->SetHost(host);
    WaitControl& control = calls_->Control();
    connection_ = calls_->Run([&] { return open(control); });
    // A connection nobody has used for its idle lifetime lets go of what it
    // holds on the database's side, on the worker, between calls.
    const std::chrono::milliseconds lifetime =
        calls_->Run([&] { return connection_->IdleLifetime(); });
    if (lifetime.count() > 0)
        calls_->SetIdleJob(lifetime, [connection = connection_.get()] { connection->CloseIdle(); });
}

WorkerConnection::~WorkerConnection() {
    // An idle job under way ends before the connection goes, and none starts after.
    calls_->SetIdleJob({}, nullptr);
    calls_->Run([this] { connection_.reset(); });
}

std::unique_ptr<ProviderStatement> WorkerConnection::Prepare(std::string_view sql) {
    auto statement = calls_->Run([&] { return connection_->Prepare(sql); });
    return std::make_unique<WorkerStatement>(*calls_, std::move(statement));
}

int64_t WorkerConnection::Execute(std::string_view sql, const std::vector<Value>& parameters) {
    return calls_->Run([&] { return connection_->Execute(sql, parameters); });
}

int64_t WorkerConnection::RowsChanged() const {
    return calls_->Run([&] { return connection_->RowsChanged(); });
}

ProviderConnection::InsertedRow WorkerConnection::InsertRow(
    std::string_view sql, const std::vector<Value>& parameters, std::string_view keyColumn,
    const std::vector<std::string>& storedColumns, const std::vector<bool>& asText) {
    return calls_->Run(
        [&] { return connection_->InsertRow(sql, parameters, keyColumn, storedColumns, asText); });
}

void WorkerConnection::Begin() {
    calls_->Run([&] { connection_->Begin(); });
}

void WorkerConnection::Commit() {
    calls_->Run([&] { connection_->Commit(); });
}

void WorkerConnection::Rollback() {
    calls_->Run([&] { connection_->Rollback(); });
}

void WorkerConnection::RunAsOneCall(const std::function<void(ProviderConnection&)>& calls) {
    calls_->Run([&] { calls(*connection_); });
}

void WorkerConnection::SetTimeout(int seconds) {
    calls_->Run([&] { connection_->SetTimeout(seconds); });
}

void WorkerConnection::BeginSnapshot() {
    calls_->Run([&] { connection_->BeginSnapshot(); });
}

void WorkerConnection::EndSnapshot() noexcept {
    calls_->Run([&] { connection_->EndSnapshot(); });
}

bool WorkerConnection::InSnapshot() const noexcept {
    return calls_->Run([&] { return connection_->InSnapshot(); });
}

int64_t WorkerConnection::CountRows(std::string_view sql, const std::vector<Value>& parameters) {
    // A count may be left to end on its own after the user's Cancel
    // (WaitControl::MayLeave): it owns what it uses, and the connection
    // goes only after it, on the worker.
    auto call = calls_->Post([connection = connection_.get(), text = std::string(sql),
                              values = parameters] { return connection->CountRows(text, values); });
    calls_->Wait(call);
    return call->Count();
}

int64_t WorkerConnection::ReadRowsAt(std::string_view sql, const std::vector<Value>& parameters,
                                     const std::vector<bool>& asText, size_t first, size_t rows,
                                     int64_t total, ResultColumn* columns) {
    return calls_->Run([&] {
        return connection_->ReadRowsAt(sql, parameters, asText, first, rows, total, columns);
    });
}

void WorkerConnection::SetReadingHost(ReadingHost* host) noexcept {
    calls_->SetHost(host);
}

bool WorkerConnection::Broken() noexcept {
    return calls_->Run([&] { return connection_->Broken(); });
}
