// Starting and stopping a private PostgreSQL cluster through
// scripts/postgres-server; the destructor stops it and removes its folder.
#include "support/PrivatePostgresServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace {

std::string freshFolder() {
    // Short: a socket's path is limited to about 100 bytes.
    static int made = 0;
    return "/tmp/rowdesk-own-" + std::to_string(getpid()) + "-" + std::to_string(++made);
}

}  // namespace

std::string PrivatePostgresServer::settingsText(const std::vector<std::string>& settings) {
    std::string text;
    for (const std::string& setting : settings) text += " '" + setting + "'";
    return text;
}

PrivatePostgresServer::PrivatePostgresServer(const std::vector<std::string>& settings)
    : folder_(freshFolder()) {
    Shell(std::string(ROWDESK_POSTGRES_SERVER_SCRIPT) + " start " + folder_ +
          settingsText(settings));
}

PrivatePostgresServer::PrivatePostgresServer(const PrivatePostgresServer& primary,
                                             const std::vector<std::string>& settings)
    : folder_(freshFolder()) {
    Shell(std::string(ROWDESK_POSTGRES_SERVER_SCRIPT) + " standby " + folder_ + " " +
          primary.folder_ + settingsText(settings));
}

void PrivatePostgresServer::Promote() {
    Shell(std::string(ROWDESK_POSTGRES_SERVER_SCRIPT) + " promote " + folder_);
}

PrivatePostgresServer::~PrivatePostgresServer() {
    const std::string line = std::string(ROWDESK_POSTGRES_SERVER_SCRIPT) + " stop " + folder_;
    if (std::system(line.c_str()) != 0) {
        // Nothing to do but leave it: a destructor cannot fail the test.
    }
}

int PrivatePostgresServer::FreePort() {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (probe < 0 || bind(probe, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (probe >= 0) close(probe);
        throw std::runtime_error("no free TCP port on 127.0.0.1");
    }
    close(probe);
    return ntohs(address.sin_port);
}

void PrivatePostgresServer::Shell(const std::string& line) {
    if (std::system(line.c_str()) != 0) throw std::runtime_error("failed: " + line);
}

void PrivatePostgresServer::GiveToServer(const std::string& path) {
    if (geteuid() != 0) return;
    const passwd* server = getpwnam("postgres");
    if (server == nullptr) throw std::runtime_error("no user postgres to run the server");
    Shell("chown -R postgres: '" + path + "'");
}
