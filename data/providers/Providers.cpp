// The choice of provider by the connection string's Provider key, and the
// keys each provider takes; the providers parse the rest, and their
// connections are made and used on a worker thread of their own.
#include "data/providers/Providers.h"

#include "core/TextConversions.h"
#include "data/postgres/PostgresProvider.h"
#include "data/provider/ConnectionString.h"
#include "data/provider/EOleException.h"
#include "data/sqlite/SqliteProvider.h"
#include "data/worker/WorkerConnection.h"

std::unique_ptr<ProviderConnection> OpenProviderConnection(std::string_view connectionString,
                                                           int timeoutSeconds, ReadingHost* host) {
    ConnectionString parsed = ConnectionString::Parse(connectionString);
    std::string provider = parsed.Get("Provider").value_or("");
    if (provider.empty()) throw EOleException("The connection string names no provider", 0);
    if (SameText(provider, "SQLite")) {
        parsed.CheckKeys({"Provider", "Data Source", "Persist Security Info"});
        std::string file = parsed.Get("Data Source").value_or("");
        if (file.empty()) throw EOleException("The connection string names no Data Source", 0);
        return std::make_unique<WorkerConnection>(
            [&](WaitControl& control) {
                return OpenSqliteConnection(file, timeoutSeconds, &control);
            },
            "Waiting for " + file, host);
    }
    if (SameText(provider, "PostgreSQL")) {
        return std::make_unique<WorkerConnection>(
            [&](WaitControl& control) {
                return OpenPostgresConnection(parsed, timeoutSeconds, &control);
            },
            "Waiting for the server", host);
    }
    throw EOleException(
        "Provider '" + provider + "' is not available: the providers are SQLite and PostgreSQL", 0);
}
