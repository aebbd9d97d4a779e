// PostgresSettings: what a PostgreSQL connection string asks for, checked,
// and written out as libpq's connection parameters.
//
// The keys: "Data Source" (a host name, or the folder of the server's Unix
// socket; several, separated by commas, for a primary and its standbys, of
// which the one that accepts writes is taken; each host may give its own
// port, as PostgresDataSource says), "Port" (5432 when not given; the port of
// every host that gives none), "Initial Catalog" (the database), "User ID" (the
// system user's name when not given), "Persist Security Info" (accepted,
// without effect) and the TLS keys "SSL Mode" (Disable, Require, Verify-CA or
// Verify-Full), "Root Certificate", "SSL Certificate" and "SSL Key" (files),
// and "Connection Idle Lifetime" (the seconds an unused connection stays
// open, PostgresConnection; 300 when not given, 0 for as long as it lives).
// Over TCP the mode is Verify-Full unless the string says otherwise; a Unix
// socket needs none. A password, an unknown key and a repeated key are
// refused, each naming the key.
//
// Conninfo() gives libpq every parameter it knows, each explicitly (blank
// where none applies), so that no environment variable (PGHOST, PGHOSTADDR,
// PGSSLMODE, PGOPTIONS, ...) changes where or how the program connects. Only
// "service" is left unset, since libpq looks up any name given there, a
// blank one included; whatever a service defines fills only parameters left
// unset, and there are none.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

class ConnectionString;

class PostgresSettings {
public:
    explicit PostgresSettings(const ConnectionString& settings);

    // The hosts of the Data Source, in order; those that begin with '/' are
    // the folders of Unix sockets, the others are reached over TCP.
    const std::vector<std::string>& Hosts() const noexcept { return hosts_; }
    // The port of each host of Hosts().
    const std::vector<std::string>& Ports() const noexcept { return ports_; }
    // The connection text of host `host` of Hosts() at its port, reached at
    // `address`, one of its numeric addresses (empty for a socket), so that
    // libpq looks up no name itself: its look-up would wait without a limit
    // of the program's. With several hosts it asks for a session that takes
    // writes, which libpq checks once connected.
    std::string Conninfo(size_t host, const std::string& address) const;
    // How messages name the server: its host (or hosts) and port.
    const std::string& Server() const noexcept { return server_; }
    // How long an unused connection stays open; zero for as long as it lives.
    std::chrono::milliseconds IdleLifetime() const noexcept { return idleLifetime_; }

private:
    std::map<std::string, std::string> values_;  // libpq's keyword, value
    std::vector<std::string> hosts_;
    std::vector<std::string> ports_;  // of each host
    std::string server_;
    std::chrono::milliseconds idleLifetime_{0};
};
