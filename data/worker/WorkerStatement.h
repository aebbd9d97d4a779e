// WorkerStatement: a provider statement whose every call runs on its
// connection's worker (see WorkerConnection), made, used and finalized
// there.
//
// The cells that Text() and Blob() give lie in the provider's statement and
// stay valid until its next Step(), as the provider's own do: the worker
// touches the statement only within a call. Rows read ahead (ReadAhead) are
// appended on the worker while the caller gets on; the statement is used for
// nothing else until they are in, since the worker takes its calls in turn.
#pragma once

#include <memory>

#include "WorkerCalls.h"
#include "data/provider/ProviderStatement.h"

class WorkerStatement : public ProviderStatement {
public:
    // `calls` are the connection's, which outlives the statement.
    WorkerStatement(WorkerCalls& calls, std::unique_ptr<ProviderStatement> statement);
    ~WorkerStatement() override;
    WorkerStatement(const WorkerStatement&) = delete;
    WorkerStatement& operator=(const WorkerStatement&) = delete;

    void Bind(int index, const Value& value) override;
    bool Step() override;
    void Reset() override;
    int64_t EstimateRows(size_t rowsRead) override;
    ValueKind Kind(int column) const override;
    int64_t Integer(int column) const override;
    double Real(int column) const override;
    std::string_view Text(int column) const override;
    std::string_view Blob(int column) const override;
    void AppendRow(ResultColumn* columns, const std::vector<bool>& asText) override;
    size_t AppendRows(ResultColumn* columns, const std::vector<bool>& asText, size_t rows) override;
    std::shared_ptr<CallInFlight> ReadAhead(ResultColumn* columns, const std::vector<bool>& asText,
                                            size_t rows, std::shared_ptr<void> keep) override;

private:
    WorkerCalls& calls_;
    std::unique_ptr<ProviderStatement> statement_;
};
