// Starting and stopping a private PostgreSQL cluster through
// scripts/postgres-server; the destructor stops it and removes its folder.
#include "support/PrivatePostgresServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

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
    : folder_(freshFolder()), settings_(settingsText(settings)) {
    Shell(std::string(ROWDESK_POSTGRES_SERVER_SCRIPT) + " start " + folder_ + settings_);
}

PrivatePostgresServer::PrivatePostgresServer(std::string folder,
                                             const std::vector<std::string>& settings)
    : folder_(std::move(folder)), settings_(settingsText(settings)) {
    Shell(std::string(ROWDESK_POSTGRES_SERVER_SCRIPT) + " start " + folder_ + settings_);
}

PrivatePostgresServer::PrivatePostgresServer(const PrivatePostgresServer& primary,
                                             const std::vector<std::string>& settings)
    : folder_(freshFolder()), settings_(settingsText(settings)) {
    Shell(std::string(ROWDESK_POSTGRES_SERVER_SCRIPT) + " standby " + folder_ + " " +
          primary.folder_ + settings_);
}

namespace {

// The processes whose parent is `parent`, from /proc.
std::vector<int> childrenOf(int parent) {
    std::vector<int> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (command) state ppid ...": the command may hold blanks.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
            state != 'Z') {
            children.push_back(std::stoi(name));
        }
    }
    return children;
}

// Whether process `pid` still runs; a zombie of this process's is reaped.
bool running(int pid) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

}  // namespace

void PrivatePostgresServer::AdoptServers() {
    // The postmaster outlives the pg_ctl that started it; its parent is then
    // this process, which reaps it once killed, where a zombie would pass
    // for a postmaster still running and keep the next one from starting.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

void PrivatePostgresServer::KillPostmaster() {
    killProcesses(false);
}

void PrivatePostgresServer::KillEveryProcess() {
    killProcesses(true);
}

void PrivatePostgresServer::killProcesses(bool everyProcess) {
    std::ifstream pidFile(folder_ + "/data/postmaster.pid");
    int postmaster = 0;
    if (!(pidFile >> postmaster) || postmaster <= 0)
        throw std::runtime_error("no postmaster runs in " + folder_);
    // Stopped first, so that it starts no process between the listing and
    // its end.
    ::kill(postmaster, SIGSTOP);
    std::vector<int> processes = childrenOf(postmaster);
    if (::kill(postmaster, SIGKILL) != 0)
        throw std::runtime_error("cannot kill the postmaster in " + folder_);
    // A child that ended since the listing keeps its pid until it is
    // reaped: not by its stopped parent, and then only by this process
    // (AdoptServers).
    if (everyProcess) {
        for (int pid : processes) ::kill(pid, SIGKILL);
    }
    processes.push_back(postmaster);
    // Each process ends once it finds its postmaster gone; a bounded wait.
    for (int pid : processes) {
        for (int i = 0; running(pid); ++i) {
            if (i == 30000) throw std::runtime_error("a server process outlived its postmaster");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Every process of the server is gone, so its lock files are stale: the
    // data folder's and its socket's (the socket lives in folder_). Left
    // there, either would keep the next start from the folder wherever
    // another process has taken the dead postmaster's pid by then, as it
    // soon may where pids wrap (pid_max of 32768).
    std::filesystem::remove(folder_ + "/data/postmaster.pid");
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        const std::string name = entry.path().filename();
        if (name.starts_with(".s.PGSQL.") && name.ends_with(".lock"))
            std::filesystem::remove(entry.path());
    }
}

void PrivatePostgresServer::Restart() {
    Shell(std::string(ROWDESK_POSTGRES_SERVER_SCRIPT) + " restart " + folder_ + settings_);
}

std::string PrivatePostgresServer::shutdownLine(int seconds, const char* mode) const {
    return std::string(ROWDESK_POSTGRES_SERVER_SCRIPT) + " shutdown " + folder_ + " " +
           std::to_string(seconds) + " " + mode;
}

bool PrivatePostgresServer::ShutDownSmart(int seconds) {
    return std::system(shutdownLine(seconds, "smart").c_str()) == 0;
}

void PrivatePostgresServer::ShutDownFast() {
    Shell(shutdownLine(60, "fast"));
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
