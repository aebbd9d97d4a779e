// The record store's settings as one build configuration fixes them: the
// database path and the connection string that the build writes, as literals
// of their exact bytes, into the RecordStorePath.h it makes from
// RecordStorePath.h.in for this configuration. The declarations are
// in RecordStoreSettings.h. This file alone is compiled once for each
// configuration (rowdesk_settings_library in CMakeLists.txt); the rest of
// the settings is compiled once, in rowdesk_store_settings.
#include "records/RecordStoreSettings.h"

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
