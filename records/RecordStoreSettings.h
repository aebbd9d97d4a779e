// RecordStoreSettings: the stored settings of the record store's query.
//
// The database path is fixed when the build is configured; nothing is read
// at run time.
#pragma once

#include <string>

#include "TADOQuery.h"

struct RecordStoreSettings {
    std::string ConnectionString;
    TCursorType CursorType = TCursorType::ctStatic;
    std::string SQL;
    // Whether the query opens once the window that holds it is complete.
    bool Active = true;

    // The settings as built into the program.
    static RecordStoreSettings Stored();
    // The same settings for the database file at `path`.
    static RecordStoreSettings ForDatabase(const std::string& path);

    // Gives the query these settings without opening it.
    void ApplyTo(TADOQuery& query) const;
};

// The absolute path of the database file that this build was configured with.
const char* ConfiguredDatabasePath();
