#include "RecordStoreSettings.h"

#ifndef ROWDESK_DATABASE_PATH
#error "ROWDESK_DATABASE_PATH must be set by the build"
#endif

const char* ConfiguredDatabasePath() {
    return ROWDESK_DATABASE_PATH;
}

RecordStoreSettings RecordStoreSettings::Stored() {
    return ForDatabase(ConfiguredDatabasePath());
}

RecordStoreSettings RecordStoreSettings::ForDatabase(const std::string& path) {
    RecordStoreSettings settings;
    settings.ConnectionString =
        "Provider=SQLite;Data Source=" + path + ";Persist Security Info=False";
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
