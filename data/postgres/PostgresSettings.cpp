// Checking a PostgreSQL connection string's keys and writing them out as
// libpq's parameters, leaving none to the environment.
#include "PostgresSettings.h"

#include "PostgresDataSource.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <memory>
#include <vector>

#include "core/TextConversions.h"
#include "data/provider/ConnectionString.h"
#include "data/provider/EOleException.h"

namespace {

std::string required(const ConnectionString& settings, const char* key) {
    std::string value = settings.Get(key).value_or("");
    if (value.empty()) throw EOleException(std::string("The connection string names no ") + key, 0);
    return value;
}

std::string systemUserName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        throw EOleException(
            "The connection string names no User ID and the system user has no name", 0);
    }
    return found->pw_name;
}

// libpq's name of an SSL Mode; the opportunistic modes (allow, prefer),
// which go ahead in plain text when TLS fails, are not offered.
std::string sslModeOf(const std::string& mode) {
    for (const char* known : {"disable", "require", "verify-ca", "verify-full"}) {
        if (SameText(mode, known)) return known;
    }
    throw EOleException(
        "The connection string's SSL Mode is not one of Disable, Require, "
        "Verify-CA and Verify-Full: " +
            mode,
        0);
}

// A value as conninfo text: quoted, with quotes and backslashes escaped.
std::string quoted(const std::string& value) {
    std::string text = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\') text += '\\';
        text += c;
    }
    return text + "'";
}

// How long the system waits on a TCP connection that went silent: a dead
// link is noticed within about half a minute, idle or not.
constexpr const char* kKeepalivesIdleSeconds = "10";
constexpr const char* kKeepalivesIntervalSeconds = "5";
constexpr const char* kKeepalivesCount = "3";
constexpr const char* kTcpUserTimeoutMs = "20000";

// An unused connection closes after five minutes, unless the connection
// string says otherwise; up to a year may be asked for.
constexpr int64_t kIdleLifetimeSeconds = 300;
constexpr int64_t kLongestIdleLifetimeSeconds = 366 * 24 * 3600;

}  // namespace

PostgresSettings::PostgresSettings(const ConnectionString& settings) {
    for (const char* secret : {"Password", "Pwd"}) {
        if (settings.Get(secret).has_value()) {
            throw EOleException(
                "The connection string holds a password, which would be built into the program: "
                "keep it in libpq's password file (~/.pgpass) or use the server's peer or "
                "certificate authentication",
                0);
        }
    }
    settings.CheckKeys({"Provider", "Data Source", "Port", "Initial Catalog", "User ID",
                        "Persist Security Info", "SSL Mode", "Root Certificate", "SSL Certificate",
                        "SSL Key", "Connection Idle Lifetime"});
    const std::string dataSource = required(settings, "Data Source");
    const std::string database = required(settings, "Initial Catalog");
    const std::string port = settings.Get("Port").value_or("5432");
    int portNumber = 0;
    if (!PostgresDataSource::ReadPort(port, portNumber))
        throw EOleException("The connection string's Port is not a port number: " + port, 0);
    const PostgresDataSource servers(dataSource, portNumber);
    for (const PostgresDataSource::Server& server : servers.Servers()) {
        hosts_.push_back(server.host);
        ports_.push_back(std::to_string(server.port));
    }
    const std::string idle = settings.Get("Connection Idle Lifetime").value_or("");
    int64_t idleSeconds = kIdleLifetimeSeconds;
    if (!idle.empty()) {
        const auto [end, error] =
            std::from_chars(idle.data(), idle.data() + idle.size(), idleSeconds);
        if (error != std::errc() || end != idle.data() + idle.size() || idleSeconds < 0 ||
            idleSeconds > kLongestIdleLifetimeSeconds) {
            throw EOleException(
                "The connection string's Connection Idle Lifetime is not a number of seconds: " +
                    idle,
                0);
        }
    }
    idleLifetime_ = std::chrono::seconds(idleSeconds);
    std::string user = settings.Get("User ID").value_or("");
    if (user.empty()) user = systemUserName();

    bool overTcp = false;
    for (const std::string& host : hosts_) overTcp = overTcp || host.front() != '/';
    std::string sslMode = overTcp ? "verify-full" : "disable";
    if (auto mode = settings.Get("SSL Mode")) sslMode = sslModeOf(*mode);
    server_ = servers.Named();

    // Every parameter libpq knows starts blank or at libpq's own default, so
    // that the environment fills none of them.
    std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> defaults(PQconndefaults(),
                                                                            PQconninfoFree);
    if (defaults == nullptr) throw EOleException("Out of memory reading libpq's parameters", 0);
    for (const PQconninfoOption* option = defaults.get(); option->keyword != nullptr; ++option) {
        if (std::string_view(option->keyword) == "service") continue;
        values_[option->keyword] = option->compiled != nullptr ? option->compiled : "";
    }
    // Conninfo() gives the host, its address and its port.
    values_.erase("host");
    values_.erase("hostaddr");
    values_.erase("port");
    // No session settings at the start: a connection pooler refuses them
    // (pgbouncer's "unsupported startup parameter: options"), and one that
    // passed them would keep them for the server connection only. What a
    // transaction needs it sets itself (PostgresConnection).
    values_["options"] = "";
    values_["dbname"] = database;
    values_["user"] = user;
    values_["client_encoding"] = "UTF8";
    values_["application_name"] = "rowdesk";
    values_["fallback_application_name"] = "rowdesk";
    values_["sslmode"] = sslMode;
    values_["sslrootcert"] = settings.Get("Root Certificate").value_or("");
    values_["sslcert"] = settings.Get("SSL Certificate").value_or("");
    values_["sslkey"] = settings.Get("SSL Key").value_or("");
    values_["gssencmode"] = "disable";
    values_["target_session_attrs"] = hosts_.size() > 1 ? "read-write" : "any";
    values_["keepalives"] = "1";
    values_["keepalives_idle"] = kKeepalivesIdleSeconds;
    values_["keepalives_interval"] = kKeepalivesIntervalSeconds;
    values_["keepalives_count"] = kKeepalivesCount;
    values_["tcp_user_timeout"] = kTcpUserTimeoutMs;
}

std::string PostgresSettings::Conninfo(size_t host, const std::string& address) const {
    std::string text = "host=" + quoted(hosts_.at(host)) + " hostaddr=" + quoted(address) +
                       " port=" + quoted(ports_.at(host));
    for (const auto& [keyword, value] : values_) text += " " + keyword + "=" + quoted(value);
    return text;
}
