// PostgresDataSource: the servers a connection string's Data Source names,
// each with its port.
//
// The Data Source is a list separated by commas, blanks around each entry
// left out. An entry is a host name or an IPv4 address, with ":port" after
// it where that host's port is not the default one; an IPv6 address in
// brackets, with ":port" after them or not ("[2001:db8::1]:5433"; one
// without brackets is taken whole, with the default port); or the folder of
// a server's Unix socket, which begins with '/' and is taken whole, with the
// default port (the connection string's Port, 5432 when it names none). An
// empty entry, a port that is not a number from 1 to 65535, and brackets
// that do not close or are followed by anything but ":port" are refused,
// each with its own message.
#pragma once

#include <string>
#include <vector>

class PostgresDataSource {
public:
    struct Server {
        std::string host;  // without brackets
        int port = 0;
        bool ownPort = false;  // given in the entry, not the default
    };

    PostgresDataSource(const std::string& text, int defaultPort);

    const std::vector<Server>& Servers() const noexcept { return servers_; }
    // How messages name them: the Data Source and its port, or each host
    // with its own where they have several.
    const std::string& Named() const noexcept { return named_; }

    // Reads a port number (1 to 65535, decimal digits only) into `port`.
    static bool ReadPort(const std::string& text, int& port);

private:
    std::vector<Server> servers_;
    std::string named_;
};
