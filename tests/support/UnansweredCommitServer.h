// UnansweredCommitServer: a PostgreSQL server of a test's own whose
// database `rowdesk` (the table `new` and one row named "kept") commits
// nothing without a synchronous standby that never comes: a commit there is
// made on the server's disk and never answered, so that a test can end its
// session at that moment, as a lost connection would, and know that the
// change was applied. Sessions of the test's own (Exec) commit locally.
//
// EndWhenWaiting() ends the program's session once it waits where it is
// told (pg_stat_activity's wait_event), with the postmaster stopped first
// where asked, so that no connection is answered from then on until
// ResumePostmaster() or the end of the object.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/PrivatePostgresServer.h"

class PostgresSession;

class UnansweredCommitServer {
public:
    // A server in a folder of its own, or in `folder` where one is given
    // (a program's settings built to name it), with `settings` after those
    // it needs.
    explicit UnansweredCommitServer(const std::string& folder = "",
                                    const std::vector<std::string>& settings = {});
    ~UnansweredCommitServer();
    UnansweredCommitServer(const UnansweredCommitServer&) = delete;
    UnansweredCommitServer& operator=(const UnansweredCommitServer&) = delete;

    const std::string& Folder() const noexcept { return server_->Folder(); }
    PrivatePostgresServer& Server() noexcept { return *server_; }
    // The provider's connection string for the database `rowdesk`.
    std::string ConnectionString() const;
    // Runs statements on a session of the test's own, whose commits are
    // answered.
    void Exec(const std::string& sql);
    // The rows of the table named `name`, counted from outside.
    int RowsNamed(const std::string& name);

    // Starts a thread that waits for a session of the database's, other
    // than the test's own, to wait in `waitEvent`, and then runs `act` with
    // that session's pid and a session of the test's own that was connected
    // before. What `act` throws fails the running test with its text.
    using Act = std::function<void(const std::string& pid, PostgresSession& own)>;
    std::thread WhenWaiting(const std::string& waitEvent, Act act);
    // The same, stopping the postmaster where `stopPostmaster` and ending
    // the session that waits.
    std::thread EndWhenWaiting(const std::string& waitEvent, bool stopPostmaster);
    // Lets a stopped postmaster go on; nothing where none was stopped.
    void ResumePostmaster();

private:
    std::unique_ptr<PrivatePostgresServer> server_;
    pid_t stopped_ = 0;  // written by the thread, read once it has ended
};
