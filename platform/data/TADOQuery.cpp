#include "TADOQuery.h"

#include "FieldFactory.h"
#include "Providers.h"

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
    auto statement = prepare();
    const int count = statement->ColumnCount();
    if (count == 0) DatabaseError("CommandText does not return a result set");

    std::vector<bool> asText;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        ColumnInfo info = statement->Column(i);
        asText.push_back(FieldFactory::ReadsAsText(info));
        names.push_back(info.name);
    }
    Opened opened;
    opened.result = std::make_unique<ResultSet>(ResultSet::Read(*statement, asText, MaxRecords));
    names = FieldFactory::FieldNames(names);
    std::vector<ColumnInfo> infos;
    for (int i = 0; i < count; ++i) infos.push_back(opened.result->Info(i));
    resolver_ = RowResolver(infos);
    for (int i = 0; i < count; ++i) {
        opened.fields.push_back(FieldFactory::Create(*this, i, names[static_cast<size_t>(i)],
                                                     opened.result->Info(i),
                                                     opened.result->Column(i), EnableBCD));
    }
    return opened;
}

int TADOQuery::ExecSQL() {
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
