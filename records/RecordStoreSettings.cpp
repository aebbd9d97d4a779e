#include "RecordStoreSettings.h"

#include "ConnectionString.h"
#include "RecordStorePath.h"

const char* ConfiguredDatabasePath() {
    return ROWDESK_DATABASE_PATH;
}

std::string ConfiguredConnectionString() {
    const std::string configured = ROWDESK_CONNECTION_STRING;
    if (!configured.empty()) return configured;
    return RecordStoreSettings::ForDatabase(ConfiguredDatabasePath()).ConnectionString;
}

RecordStoreSettings RecordStoreSettings::Stored() {
    return ForConnection(ConfiguredConnectionString());
}

RecordStoreSettings RecordStoreSettings::ForDatabase(const std::string& path) {
    return ForConnection("Provider=SQLite;Data Source=" + ConnectionString::Quoted(path) +
                         ";Persist Security Info=False");
}

RecordStoreSettings RecordStoreSettings::ForConnection(const std::string& connectionString) {
    RecordStoreSettings settings;
    settings.ConnectionString = connectionString;
    settings.CursorType = TCursorType::ctStatic;
    settings.SQL = "select * from new";
    settings.Active = true;
    return settings;
}

void RecordStoreSettings::ApplyTo(TADOQuery& query) const {
    query.SetConnectionString(ConnectionString);
    query.CursorType = CursorType;
    query.SQL().Clear();
    query.SQL().Add(SQL);
}
