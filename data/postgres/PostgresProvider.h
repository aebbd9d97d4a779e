// The PostgreSQL provider's one public entry: a connection to a server.
//
// Everything else of the provider (the link and its bounded waits, the
// statements and cursors, the settings, TLS, the host addresses) stays
// inside data/postgres.
#pragma once

#include <memory>

#include "data/provider/ConnectionString.h"
#include "data/provider/ProviderConnection.h"
#include "data/provider/WaitControl.h"

// Connects with the keys of `settings` (Provider=PostgreSQL); connecting and
// every statement wait at most `timeoutSeconds` (30 when 0), each wait told
// to `control`, which tells of the user's Cancel, when there is one. The
// connection is used from one thread at a time.
std::unique_ptr<ProviderConnection> OpenPostgresConnection(const ConnectionString& settings,
                                                           int timeoutSeconds,
                                                           WaitControl* control = nullptr);
