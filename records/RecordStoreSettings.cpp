// The record store's settings that every build configuration shares; what a
// configuration fixes is in ConfiguredSettings.cpp.
#include "records/RecordStoreSettings.h"

#include "data/provider/ConnectionString.h"

RecordStoreSettings RecordStoreSettings::ForDatabase(const std::string& path) {
    return ForConnection("Provider=SQLite;Data Source=" + ConnectionString::Quoted(path) +
                         ";Persist Security Info=False");
}

// Every settings value ends here, so a database file and a configured string get the same static
// cursor, query text and opening flag.
RecordStoreSettings RecordStoreSettings::ForConnection(const std::string& connectionString) {
    RecordStoreSettings settings;
    settings.ConnectionString = connectionString;
    settings.CursorType = TCursorType::ctStatic;
    settings.SQL = "select * from new";
    settings.Active = true;
    return settings;
}

// The SQL lines are cleared before adding, so applying twice leaves one statement; Active is not
// applied here.
void RecordStoreSettings::ApplyTo(TADOQuery& query) const {
    query.SetConnectionString(ConnectionString);
    query.CursorType = CursorType;
    query.SQL().Clear();
    query.SQL().Add(SQL);
}
