// Providers: opens a ProviderConnection for a connection string.
//
// "Provider=SQLite" opens the existing file named by "Data Source"; it never
// creates a file; its other key is "Persist Security Info" (without effect).
// "Provider=PostgreSQL" connects to a server, with the keys PostgresSettings
// describes. Any other provider, an unknown key and a repeated key are errors
// that name them.
#pragma once

#include <memory>
#include <string_view>

#include "data/provider/ProviderConnection.h"

// `timeoutSeconds` bounds the wait for a database that another process holds
// while connecting, as it does for every statement after. The connection's
// calls run on a thread of its own; the caller waits for each through
// `host`, when given, which shows the waits of connecting and after.
std::unique_ptr<ProviderConnection> OpenProviderConnection(std::string_view connectionString,
                                                           int timeoutSeconds = 30,
                                                           ReadingHost* host = nullptr);
