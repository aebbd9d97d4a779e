// WorkerConnection: a provider connection whose every call runs on a worker
// thread of its own (ConnectionWorker), while the program's thread waits
// through its reading host, painting and answering meanwhile.
//
// The provider's connection is made, used and closed on the worker; its
// statements come wrapped likewise (WorkerStatement). Callers see the same
// connection as before, with the same errors: what changes is only which
// thread waits on the database. Once no call has come for the provider's
// idle lifetime, the worker has it close what it holds on the database's
// side (ProviderConnection::CloseIdle), which its next call opens again.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "data/provider/ProviderConnection.h"
#include "data/provider/WaitControl.h"

class WorkerCalls;

class WorkerConnection : public ProviderConnection {
public:
    // Makes the connection with `open` on the worker, which tells it its
    // waits through the control it is given; `what` is what a wait that
    // lasts says until the provider tells more, and `host` (null for none)
    // is where the caller waits, the open's too.
    using Open = std::function<std::unique_ptr<ProviderConnection>(WaitControl&)>;
    WorkerConnection(const Open& open, std::string what, ReadingHost* host);
    ~WorkerConnection() override;
    WorkerConnection(const WorkerConnection&) = delete;
    WorkerConnection& operator=(const WorkerConnection&) = delete;

    std::unique_ptr<ProviderStatement> Prepare(std::string_view sql) override;
    using ProviderConnection::Execute;
    int64_t Execute(std::string_view sql, const std::vector<Value>& parameters) override;
    int64_t RowsChanged() const override;
    InsertedRow InsertRow(std::string_view sql, const std::vector<Value>& parameters,
                          std::string_view keyColumn, const std::vector<std::string>& storedColumns,
                          const std::vector<bool>& asText) override;
    void Begin() override;
    void Commit() override;
    void Rollback() override;
    // One job on the worker, with the provider's own connection.
    void RunAsOneCall(const std::function<void(ProviderConnection&)>& calls) override;
    void SetTimeout(int seconds) override;
    void BeginSnapshot() override;
    void EndSnapshot() noexcept override;
    bool InSnapshot() const noexcept override;
    int64_t CountRows(std::string_view sql, const std::vector<Value>& parameters) override;
    int64_t ReadRowsAt(std::string_view sql, const std::vector<Value>& parameters,
                       const std::vector<bool>& asText, size_t first, size_t rows, int64_t total,
                       ResultColumn* columns) override;
    void SetReadingHost(ReadingHost* host) noexcept override;
    bool Broken() noexcept override;

private:
    // Held by pointer, so that the const calls run on the worker as well.
    std::unique_ptr<WorkerCalls> calls_;
    std::unique_ptr<ProviderConnection> connection_;
};
