// The record store's settings as one build configuration fixes them: the
// database path and the connection string that the build passes in as
// ROWDESK_DATABASE_PATH and ROWDESK_CONNECTION_STRING. The declarations are
// in RecordStoreSettings.h. This file alone is compiled once for each
// configuration (rowdesk_settings_library in CMakeLists.txt); the rest of
// the settings is compiled once, in rowdesk_store_settings.
#include "RecordStoreSettings.h"

#ifndef ROWDESK_DATABASE_PATH
#error "ROWDESK_DATABASE_PATH must be set by the build"
#endif
#ifndef ROWDESK_CONNECTION_STRING
#error "ROWDESK_CONNECTION_STRING must be set by the build (empty for the SQLite file)"
#endif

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
