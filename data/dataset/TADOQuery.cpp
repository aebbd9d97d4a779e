// The query over its connection: connecting (anew after a lost server),
// preparing its one statement with its parameters, opening the result whole
// or in a snapshot for background reading, and writing changed rows back
// through the row resolver.
#include "data/dataset/TADOQuery.h"

#include <algorithm>
#include <optional>

#include "data/fields/FieldFactory.h"
#include "data/provider/EOutcomeUnknown.h"
#include "data/providers/Providers.h"
#include "data/result/ResultReader.h"
#include "data/writeback/SnapshotGuard.h"

TADOQuery::TADOQuery(std::string name) : TDataSet(std::move(name)) {
    sql_.OnChanging = [this] { Close(); };
}

TADOQuery::~TADOQuery() {
    sql_.OnChanging = nullptr;
    Close();
}

void TADOQuery::SetConnectionString(std::string connectionString) {
    if (connectionString == connectionString_) return;
    Close();
    connection_.reset();
    connectionString_ = std::move(connectionString);
}

ProviderConnection& TADOQuery::Connection() {
    // A connection whose server went away is dropped, so this use connects anew.
    if (connection_ && connection_->Broken()) connection_.reset();
    if (!connection_)
        connection_ = OpenProviderConnection(connectionString_, CommandTimeout, ReadingHostInUse());
    return *connection_;
}

void TADOQuery::SetReadingHost(ReadingHost* host) {
    TDataSet::SetReadingHost(host);
    if (connection_) connection_->SetReadingHost(host);
}

ProviderConnection& TADOQuery::commandConnection() {
    // A connection made now was given the timeout when it opened.
    const bool connected = connection_ && !connection_->Broken();
    ProviderConnection& connection = Connection();
    if (connected) connection.SetTimeout(CommandTimeout);
    return connection;
}

std::unique_ptr<ProviderStatement> TADOQuery::prepare() {
    ProviderConnection& connection = Connection();
    auto statement = connection.Prepare(sql_.Text());
    for (size_t i = 0; i < Parameters.size(); ++i)
        statement->Bind(static_cast<int>(i) + 1, Parameters[i]);
    return statement;
}

TDataSet::Opened TADOQuery::InternalOpen() {
    // With a host to read the rest between events, a result opens in a
    // snapshot with its first rows, which the reader then keeps until its
    // last row; when more rows follow, the provider estimates how many.
    // Without a host it is read whole.
    ProviderConnection& connection = commandConnection();
    const bool background = ReadingHostInUse() != nullptr && !connection.InSnapshot();
    std::optional<SnapshotGuard> snapshot;
    if (background) snapshot.emplace(connection);
    std::unique_ptr<ProviderStatement> statement = prepare();
    if (statement->ColumnCount() == 0) DatabaseError("CommandText does not return a result set");
    const int count = statement->ColumnCount();

    std::vector<bool> asText;
    std::vector<std::string> names;
    std::vector<ColumnInfo> infos;
    for (int i = 0; i < count; ++i) {
        infos.push_back(statement->Column(i));
        asText.push_back(FieldFactory::ReadsAsText(infos.back()));
        names.push_back(infos.back().name);
    }
    Opened opened;
    if (background) {
        // From here the reader owns the snapshot, and ends it when it is done.
        auto reader = std::make_unique<ResultReader>(connection, std::move(statement), asText,
                                                     sql_.Text(), Parameters, ReadingHostInUse());
        snapshot->Release();
        const size_t limit = MaxRecords > 0 ? static_cast<size_t>(MaxRecords) : SIZE_MAX;
        opened.result = std::make_unique<ResultSet>(infos, std::move(reader), limit, ResultBudget);
        // The first rows, enough for any screen, also decide the kinds of the
        // fields where the declared types leave them open.
        constexpr size_t kFirstRows = 1024;
        const auto noDeadline = ResultSet::Clock::time_point::max();
        opened.result->ReadMore(kFirstRows, noDeadline);
        // Counting would read every page of the result before the first
        // paint; the reading counts the rows anyway, and until it ends the
        // provider's estimate stands in.
        opened.result->EstimateFromProvider();
    } else {
        opened.result = std::make_unique<ResultSet>(
            ResultSet::Read(*statement, asText, MaxRecords, ResultBudget));
    }
    names = FieldFactory::FieldNames(names);
    resolver_ = RowResolver(infos);
    for (int i = 0; i < count; ++i) {
        opened.fields.push_back(FieldFactory::Create(*this, i, names[static_cast<size_t>(i)],
                                                     opened.result->Info(i),
                                                     opened.result->Column(i), EnableBCD));
    }
    return opened;
}

int TADOQuery::ExecSQL() {
    // Never inside the snapshot of a result still being read.
    FetchAll();
    ProviderConnection& connection = commandConnection();
    // From the connection that ran it: once its answer has come the change
    // is made, and a connection lost since must not turn it into an error.
    try {
        return static_cast<int>(connection.Execute(sql_.Text(), Parameters));
    } catch (EOutcomeUnknown& unknown) {
        unknown.Append(LookBeforeTyping);
        throw;
    }
}

bool TADOQuery::InternalCanModify() const {
    return LockType != TADOLockType::ltReadOnly && resolver_.Updatable();
}

bool TADOQuery::InternalCanModifyColumn(int column) const {
    return resolver_.ColumnUpdatable(column);
}

std::vector<Value> TADOQuery::InternalPost(const RowChange& change) {
    ProviderConnection& connection = commandConnection();
    // The change's transaction, its look at the row after a lost COMMIT
    // included, is one call of the connection: its COMMIT follows the
    // statement without waiting for this thread.
    std::vector<Value> stored;
    connection.RunAsOneCall([&](ProviderConnection& provider) {
        stored = change.inserting
                     ? resolver_.Insert(provider, change.current, change.changed)
                     : resolver_.Update(provider, change.original, change.current, change.changed);
    });
    return stored;
}

void TADOQuery::InternalDelete(const std::vector<Value>& original) {
    ProviderConnection& connection = commandConnection();
    connection.RunAsOneCall(
        [&](ProviderConnection& provider) { resolver_.Delete(provider, original); });
}
