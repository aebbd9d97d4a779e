#include "TADOQuery.h"

#include "FieldFactory.h"
#include "Providers.h"
#include "ReadingHost.h"
#include "ResultReader.h"

#include <algorithm>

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
    if (!connection_) connection_ = OpenProviderConnection(connectionString_, CommandTimeout);
    return *connection_;
}

std::unique_ptr<ProviderStatement> TADOQuery::prepare() {
    ProviderConnection& connection = Connection();
    connection.SetTimeout(CommandTimeout);
    auto statement = connection.Prepare(sql_.Text());
    for (size_t i = 0; i < Parameters.size(); ++i)
        statement->Bind(static_cast<int>(i) + 1, Parameters[i]);
    return statement;
}

TDataSet::Opened TADOQuery::InternalOpen() {
    // With a host to read the rest between events, a result opens with its
    // count and first rows, read in one snapshot that the reader keeps until
    // its last row; without one, or when the provider cannot count the rows
    // beforehand, it is read whole.
    ProviderConnection& connection = Connection();
    const bool counted = ReadingHost::Current() != nullptr && !connection.InSnapshot();
    if (counted) connection.BeginSnapshot();
    std::unique_ptr<ProviderStatement> statement;
    int64_t total = -1;
    try {
        statement = prepare();
        if (statement->ColumnCount() == 0)
            DatabaseError("CommandText does not return a result set");
        if (counted) total = connection.CountRows(sql_.Text(), Parameters);
    } catch (...) {
        if (counted) connection.EndSnapshot();
        throw;
    }
    if (counted && total < 0) connection.EndSnapshot();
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
    if (total >= 0) {
        if (MaxRecords > 0) total = std::min<int64_t>(total, MaxRecords);
        auto reader = std::make_unique<ResultReader>(connection, std::move(statement), asText);
        opened.result =
            std::make_unique<ResultSet>(infos, std::move(reader), static_cast<size_t>(total));
        // The first rows, enough for any screen, decide the kinds of the
        // fields where the declared types leave them open.
        constexpr size_t kFirstRows = 1024;
        opened.result->ReadMore(kFirstRows, ResultSet::Clock::time_point::max());
    } else {
        opened.result =
            std::make_unique<ResultSet>(ResultSet::Read(*statement, asText, MaxRecords));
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
    auto statement = prepare();
    while (statement->Step()) {
    }
    rowsAffected_ = static_cast<int>(Connection().RowsChanged());
    return rowsAffected_;
}

bool TADOQuery::InternalCanModify() const {
    return LockType != TADOLockType::ltReadOnly && resolver_.Updatable();
}

bool TADOQuery::InternalCanModifyColumn(int column) const {
    return resolver_.ColumnUpdatable(column);
}

std::vector<Value> TADOQuery::InternalPost(const RowChange& change) {
    ProviderConnection& connection = Connection();
    connection.SetTimeout(CommandTimeout);
    if (change.inserting) return resolver_.Insert(connection, change.current, change.changed);
    return resolver_.Update(connection, change.original, change.current, change.changed);
}

void TADOQuery::InternalDelete(const std::vector<Value>& original) {
    ProviderConnection& connection = Connection();
    connection.SetTimeout(CommandTimeout);
    resolver_.Delete(connection, original);
}
