// The SQLite provider's entry: hands out its connection as the interface.
#include "data/sqlite/SqliteProvider.h"

#include "SqliteConnection.h"

std::unique_ptr<ProviderConnection> OpenSqliteConnection(const std::string& path,
                                                         int timeoutSeconds, WaitControl* control) {
    return std::make_unique<SqliteConnection>(path, timeoutSeconds, control);
}
