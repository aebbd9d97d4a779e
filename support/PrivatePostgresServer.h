// PrivatePostgresServer: a PostgreSQL cluster of a test's or a benchmark's
// own, made by scripts/postgres-server, for what the shared test server does
// not offer (TCP, TLS, a second server, a standby, a run of its own). The constructor starts it
// with the settings given, after the script's own; the destructor stops it and removes its folder.
// Its superuser `rowdesk` reaches it on its Unix socket without a password, as on the shared
// server.
#pragma once

#include <string>
#include <vector>

class PrivatePostgresServer {
public:
    explicit PrivatePostgresServer(const std::vector<std::string>& settings = {});
    // The same in `folder`, an absolute path fixed beforehand (a program's
    // settings built to name it); whatever was there is removed first.
    PrivatePostgresServer(std::string folder, const std::vector<std::string>& settings);
    // A streaming standby of `primary`, made from a base backup of it.
    PrivatePostgresServer(const PrivatePostgresServer& primary,
                          const std::vector<std::string>& settings);
    ~PrivatePostgresServer();
    PrivatePostgresServer(const PrivatePostgresServer&) = delete;
    PrivatePostgresServer& operator=(const PrivatePostgresServer&) = delete;

    // The folder of its socket, and of its data (Folder()/data).
    const std::string& Folder() const noexcept { return folder_; }
    // Makes a standby the primary, and waits until it is.
    void Promote();
    // Makes this process the parent of the servers it starts from now on,
    // which KillPostmaster() needs.
    static void AdoptServers();
    // Kills its postmaster with SIGKILL, as a crash of the machine's server
    // would, and waits until every process the postmaster had started has
    // ended (as each does when it finds its postmaster gone).
    void KillPostmaster();
    // Kills the postmaster and every process it had started with SIGKILL
    // at once, as the out-of-memory killer of a machine's cgroup would, and
    // waits until all have ended.
    void KillEveryProcess();
    // Starts it again, with the settings it was made with, after
    // KillPostmaster(): crash recovery runs, and it accepts connections on
    // return.
    void Restart();
    // Asks for a smart shutdown (no new session; the server ends once every
    // session has) and gives whether it ended within `seconds`; once it
    // has, Restart() starts it again.
    bool ShutDownSmart(int seconds);
    // Asks for a fast shutdown (every session is ended at once, as `pg_ctl
    // stop -m fast` does) and waits for it; throws std::runtime_error when
    // the server still runs after a minute. Restart() starts it again.
    void ShutDownFast();
    // A TCP port on 127.0.0.1 that nothing listens on at this moment.
    static int FreePort();
    // Runs a shell command line; throws std::runtime_error, with the line,
    // when it fails.
    static void Shell(const std::string& line);
    // Gives a file or folder to the user the server runs as (when run as
    // root, scripts/postgres-server runs it as `postgres`).
    static void GiveToServer(const std::string& path);

private:
    static std::string settingsText(const std::vector<std::string>& settings);
    // Stops the postmaster, lists the processes it started, kills it (and
    // them, with `everyProcess`) with SIGKILL and waits until all have ended.
    void killProcesses(bool everyProcess);
    std::string shutdownLine(int seconds, const char* mode) const;

    std::string folder_;
    std::string settings_;  // as settingsText() gives them
};
