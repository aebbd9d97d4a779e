// RecordStoreSettings: the stored settings of the record store's query.
//
// The connection is fixed when the build is configured: the SQLite database
// file at ROWDESK_DATABASE, or, where the build names one in
// ROWDESK_CONNECTION_STRING, that connection string instead (a PostgreSQL
// server shared by several people). Nothing is read at run time.
#pragma once

#include <string>

#include "data/dataset/TADOQuery.h"

struct RecordStoreSettings {
    std::string ConnectionString;
    TCursorType CursorType = TCursorType::ctStatic;
    std::string SQL;
    // Whether the query opens once the window that holds it is complete.
    bool Active = true;

    // The settings as built into the program.
    static RecordStoreSettings Stored();
    // The same settings for the SQLite database file at `path`.
    static RecordStoreSettings ForDatabase(const std::string& path);
    // The same settings on any connection string.
    static RecordStoreSettings ForConnection(const std::string& connectionString);

    // Gives the query these settings without opening it.
    void ApplyTo(TADOQuery& query) const;
};

// The absolute path of the database file that this build was configured with.
const char* ConfiguredDatabasePath();
// The connection string that this build was configured with: its
// ROWDESK_CONNECTION_STRING, or the SQLite string of ConfiguredDatabasePath().
std::string ConfiguredConnectionString();
