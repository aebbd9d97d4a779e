/*
 * Opens a provider connection from a connection string. It parses the string, reads its Provider
 * key and, for SQLite, opens the file named by Data Source with the given timeout. Every other
 * provider name, and a missing Provider or Data Source, raises EOleException with code 0.
 */
#include "Providers.h"

#include <cctype>

#include "ConnectionString.h"
#include "EOleException.h"
#include "SqliteConnection.h"

namespace {

// Compares without regard to ASCII case, and only when the lengths match, so "sqlite" equals
// "SQLite" but "SQLite3" does not.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::unique_ptr<ProviderConnection> OpenProviderConnection(std::string_view connectionString,
                                                           int timeoutSeconds) {
    ConnectionString parsed = ConnectionString::Parse(connectionString);
    // A missing key and an empty value give the same error below.
    std::string provider = parsed.Get("Provider").value_or("");
    if (provider.empty()) throw EOleException("The connection string names no provider", 0);
    if (equalsIgnoringCase(provider, "SQLite")) {
        std::string file = parsed.Get("Data Source").value_or("");
        if (file.empty()) throw EOleException("The connection string names no Data Source", 0);
        return std::make_unique<SqliteConnection>(file, timeoutSeconds);
    }
    throw EOleException("Provider '" + provider + "' is not available: the providers are SQLite",
                        0);
}
