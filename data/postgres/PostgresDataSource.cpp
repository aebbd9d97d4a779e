// PostgresDataSource: reads the entries of a Data Source, as its header
// says, and names them for messages.
#include "PostgresDataSource.h"

#include <charconv>

#include "data/provider/EOleException.h"

namespace {

// Strips spaces and tabs at both ends only, so " db1\t" gives "db1", and an entry of blanks alone
// gives an empty string.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

[[noreturn]] void refuse(const std::string& what, const std::string& entry) {
    throw EOleException("The connection string's Data Source " + what + ": " + entry, 0);
}

// The entry must not be empty, since front() is read; the constructor refuses empty entries before
// calling this. The whole entry with the default port is the starting answer, and a socket folder
// keeps it.
PostgresDataSource::Server serverOf(const std::string& entry, int defaultPort) {
    PostgresDataSource::Server server{entry, defaultPort, false};
    std::string port;
    if (entry.front() == '/') return server;
    if (entry.front() == '[') {
        const size_t close = entry.find(']');
        if (close == std::string::npos) refuse("holds a bracket that does not close", entry);
        server.host = entry.substr(1, close - 1);
        if (server.host.empty()) refuse("names an empty host", entry);
        // After ']' comes nothing or ":port": "[::1]:5433" has close 4, so the host is "::1" and
        // the port text is "5433". "[::1]:" gives empty port text, which ReadPort refuses.
        if (close + 1 < entry.size()) {
            if (entry[close + 1] != ':') refuse("holds text after an address in brackets", entry);
            port = entry.substr(close + 2);
            server.ownPort = true;
        }
    } else if (const size_t colon = entry.find(':');
               colon != std::string::npos && entry.find(':', colon + 1) == std::string::npos) {
        // One colon: a port after the host. More: an IPv6 address.
        server.host = trimmed(entry.substr(0, colon));
        if (server.host.empty()) refuse("names an empty host", entry);
        port = entry.substr(colon + 1);
        server.ownPort = true;
    }
    // Only a port the entry gives is read, so "db:0" is refused while a default port is never
    // checked here.
    if (server.ownPort && !PostgresDataSource::ReadPort(port, server.port))
        refuse("gives a port that is not a port number", entry);
    return server;
}

}  // namespace

bool PostgresDataSource::ReadPort(const std::string& text, int& port) {
    // from_chars would take a leading '-', so signs are refused first. Text left after the digits,
    // as in "54a", or a value out of range fails below.
    if (text.empty() || text.front() == '+' || text.front() == '-') return false;
    int value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || value < 1 ||
        value > 65535)
        return false;
    port = value;
    return true;
}

PostgresDataSource::PostgresDataSource(const std::string& text, int defaultPort) {
    bool ownPorts = false;
    // Splits on commas; with no comma left, the substring runs to the end. A trailing comma or an
    // empty Data Source yields an empty entry and is refused.
    for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        const std::string entry = trimmed(text.substr(start, comma - start));
        if (entry.empty())
            throw EOleException("The connection string's Data Source names an empty host", 0);
        servers_.push_back(serverOf(entry, defaultPort));
        ownPorts = ownPorts || servers_.back().ownPort;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // With no port given anywhere, "a,b" and 5432 name "a,b (port 5432)"; otherwise "a:5433,b"
    // names "a (port 5433), b (port 5432)".
    if (!ownPorts) {
        named_ = text + " (port " + std::to_string(defaultPort) + ")";
        return;
    }
    for (const Server& server : servers_) {
        named_ += (named_.empty() ? "" : ", ") + server.host + " (port " +
                  std::to_string(server.port) + ")";
    }
}
