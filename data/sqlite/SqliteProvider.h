// The SQLite provider's one public entry: a connection to an existing file.
//
// Everything else of the provider (its connection, statements, sums and the
// guard of declared types) stays inside data/sqlite.
#pragma once

#include <memory>
#include <string>

#include "data/provider/ProviderConnection.h"
#include "data/provider/WaitControl.h"

// Opens the existing database file `path`; it never creates one. A command
// waits up to `timeoutSeconds` in all for a lock that another process holds;
// `control`, when not null, hears of each wait and tells of the user's
// Cancel. The connection is used from one thread at a time.
std::unique_ptr<ProviderConnection> OpenSqliteConnection(const std::string& path,
                                                         int timeoutSeconds,
                                                         WaitControl* control = nullptr);
