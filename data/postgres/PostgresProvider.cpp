// The PostgreSQL provider's entry: hands out its connection as the interface.
#include "data/postgres/PostgresProvider.h"

#include "PostgresConnection.h"

std::unique_ptr<ProviderConnection> OpenPostgresConnection(const ConnectionString& settings,
                                                           int timeoutSeconds,
                                                           WaitControl* control) {
    return std::make_unique<PostgresConnection>(settings, timeoutSeconds, control);
}
