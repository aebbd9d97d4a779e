// How the PostgreSQL provider waits on a server that stops answering and on
// a connection that is lost: every wait ends by its deadline or by the
// user's cancel, with a message that names the server and how long it was
// waited for; a lost connection is replaced by the next command, and a
// command whose outcome the loss hides is never sent again.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <chrono>
#include <iostream>
#include <thread>

#include "ErrorOf.h"
#include "PostgresConnection.h"
#include "PostgresLink.h"
#include "PostgresTestDatabase.h"
#include "data/dataset/TADOQuery.h"
#include "data/provider/EConnectionLost.h"
#include "data/provider/EOleException.h"
#include "data/provider/EOutcomeUnknown.h"
#include "data/provider/EWaitCancelled.h"
#include "data/providers/Providers.h"
#include "support/PrivatePostgresServer.h"
#include "support/QueuedReadingHost.h"
#include "support/SilentListener.h"

namespace {

// A server process stopped as by a debugger or a swapped-out machine, and
// continued when the object goes.
class Stopped {
public:
    explicit Stopped(int pid) : pid_(pid) {
        if (kill(pid_, SIGSTOP) != 0) throw std::runtime_error("cannot stop the server process");
    }
    ~Stopped() { kill(pid_, SIGCONT); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;

private:
    int pid_;
};

// A query's reading host for one test.
class InstalledHost {
public:
    explicit InstalledHost(TADOQuery& query) : query_(query) { query_.SetReadingHost(&host_); }
    ~InstalledHost() { query_.SetReadingHost(nullptr); }
    InstalledHost(const InstalledHost&) = delete;
    InstalledHost& operator=(const InstalledHost&) = delete;
    QueuedReadingHost& operator*() { return host_; }
    QueuedReadingHost* operator->() { return &host_; }

private:
    TADOQuery& query_;
    QueuedReadingHost host_;
};

// How long a cancelled wait lasted depends on the machine's load: the
// message is checked around its figure of whole seconds.
bool withSeconds(const std::string& text, const std::string& before, const std::string& after) {
    if (text.size() < before.size() + after.size() || text.compare(0, before.size(), before) != 0)
        return false;
    std::string rest = text.substr(before.size());
    size_t digits = 0;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
    rest.erase(0, digits);
    return digits > 0 && (rest == " second" + after || rest == " seconds" + after);
}

class PostgresWaits : public testing::Test {
protected:
    PostgresWaits() : side_(db_.Name()) { query_.SetConnectionString(db_.ConnectionString()); }

    void setSql(const std::string& sql) {
        query_.Close();
        query_.SQL().Clear();
        query_.SQL().Add(sql);
    }
    void open(const std::string& sql) {
        setSql(sql);
        query_.Open();
    }
    // The server process that serves the query's connection now.
    int backend() {
        open("select pg_backend_pid() as pid");
        const int pid = std::stoi(query_.FieldByName("pid").AsString());
        query_.Close();
        return pid;
    }
    void waitUntilGone(int pid) {
        while (side_.Rows("select count(*) from pg_stat_activity where pid = " +
                          std::to_string(pid))[0][0] != "0") {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Ends the server process `pid` once it runs a statement, from a
    // session of its own.
    std::thread terminateWhenActive(int pid) {
        return std::thread([name = db_.Name(), pid] {
            PostgresSession killer(name);
            const std::string sql =
                "select pg_terminate_backend(pid) from pg_stat_activity where pid = " +
                std::to_string(pid) + " and state = 'active'";
            while (killer.Rows(sql).empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
    }
    static std::string server() { return PostgresSession::SocketFolder() + " (port 5432)"; }
    static std::string lost() { return "The connection to the server " + server() + " was lost"; }

    PostgresTestDatabase db_{true};
    PostgresSession side_;
    TADOQuery query_;
};

TEST_F(PostgresWaits, AServerThatAcceptsAndNeverAnswersEndsTheConnectingAtTheTimeout) {
    SilentListener silent;
    const std::string port = std::to_string(silent.Port());
    // Without TLS the start-up message goes unanswered; with it, the request
    // for TLS does.
    for (const char* sslMode : {";SSL Mode=Disable", ""}) {
        query_.SetConnectionString("Provider=PostgreSQL;Data Source=127.0.0.1;Port=" + port +
                                   ";Initial Catalog=rowdesk;User ID=rowdesk" + sslMode);
        query_.CommandTimeout = 1;
        setSql("select 1");
        EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Open(); }),
                  "The server 127.0.0.1 (port " + port + ") did not answer within 1 second")
            << sslMode;
        EXPECT_FALSE(query_.Connected());
    }
}

struct SilenceCase {
    const char* name;
    SilentListener::Silence silence;
};

const SilenceCase kSilences[] = {
    {"queued", SilentListener::Silence::Queued},
    {"accepted", SilentListener::Silence::Accepted},
    {"queue full", SilentListener::Silence::Full},
};

// A host list whose first host is silent: it costs its share of the bound
// (two of CommandTimeout's four seconds), and the test server, the second
// host, serves the command within what is left; the whole bound on the first
// would leave nothing for it. The next command after a lost connection
// passes the silent host the same way.
TEST_F(PostgresWaits, ASilentFirstHostOfAListLeavesTheNextOneTimeToServe) {
    for (const SilenceCase& c : kSilences) {
        SilentListener silent(c.silence);
        const std::string source =
            "Provider=PostgreSQL;Data Source=127.0.0.1:" + std::to_string(silent.Port()) + "," +
            PostgresSession::SocketFolder() + ";Initial Catalog=" + db_.Name() +
            ";User ID=rowdesk;SSL Mode=Disable";
        TADOQuery writer;
        writer.SetConnectionString(source);
        writer.CommandTimeout = 4;
        writer.SQL().Add(std::string("insert into new(name, covert) values ('") + c.name + "', 1)");
        const auto started = std::chrono::steady_clock::now();
        writer.ExecSQL();
        // Not asserted: a loaded machine may take longer.
        std::cout
            << "silent first host (" << c.name << "): the insert took "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
            << " s\n";
        EXPECT_EQ(
            side_.Rows(std::string("select count(*) from new where name = '") + c.name + "'")[0][0],
            "1")
            << c.name;

        query_.SetConnectionString(source);
        query_.CommandTimeout = 4;
        // The socket's server has no address.
        open(
            "select name, inet_server_addr() is null as local, pg_backend_pid() as pid from new "
            "where name = '" +
            std::string(c.name) + "'");
        ASSERT_EQ(query_.RecordCount(), 1) << c.name;
        EXPECT_EQ(query_.FieldByName("local").AsString(), "True") << c.name;
        const std::string pid = query_.FieldByName("pid").AsString();
        query_.Close();
        side_.Exec("select pg_terminate_backend(" + pid + ")");
        waitUntilGone(std::stoi(pid));
        open("select count(*) as n from new where name = '" + std::string(c.name) + "'");
        EXPECT_EQ(query_.FieldByName("n").AsString(), "1") << c.name;
        query_.Close();
    }
}

// Where no host answers, the command ends at CommandTimeout with the
// timeout's message; where one refuses, each host's reason is named, the
// silent one's with its share. The user's Cancel ends the connecting at
// once, whichever host it waits for.
TEST_F(PostgresWaits, AHostListWithoutAnAnswerEndsAtTheTimeoutOrTheUsersCancel) {
    SilentListener queued(SilentListener::Silence::Queued),
        accepted(SilentListener::Silence::Accepted), full(SilentListener::Silence::Full);
    auto at = [](int port) { return "127.0.0.1:" + std::to_string(port); };
    auto named = [](int port) { return "127.0.0.1 (port " + std::to_string(port) + ")"; };
    auto sourceOf = [](const std::string& hosts) {
        return "Provider=PostgreSQL;Data Source=" + hosts +
               ";Initial Catalog=rowdesk;User ID=rowdesk;SSL Mode=Disable";
    };
    setSql("select 1");
    query_.SetConnectionString(
        sourceOf(at(queued.Port()) + "," + at(accepted.Port()) + "," + at(full.Port())));
    query_.CommandTimeout = 6;
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Open(); }),
              "The server " + named(queued.Port()) + ", " + named(accepted.Port()) + ", " +
                  named(full.Port()) + " did not answer within 6 seconds");
    EXPECT_FALSE(query_.Connected());

    const int refusing = PrivatePostgresServer::FreePort();
    query_.SetConnectionString(sourceOf(at(full.Port()) + "," + at(refusing)));
    query_.CommandTimeout = 4;
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Open(); }),
              "connection to server at \"127.0.0.1\", port " + std::to_string(full.Port()) +
                  " failed: no answer within 2 seconds; connection to server at \"127.0.0.1\", "
                  "port " +
                  std::to_string(refusing) + " failed: Connection refused");

    InstalledHost host(query_);
    query_.SetConnectionString(sourceOf(at(accepted.Port()) + "," + at(queued.Port())));
    query_.CommandTimeout = 0;
    host->CancelWaits(true);
    const std::string cancelled = ErrorOf<EWaitCancelled>([&] { query_.Open(); });
    host->CancelWaits(false);
    EXPECT_TRUE(withSeconds(cancelled,
                            "Connecting to the server " + named(accepted.Port()) + ", " +
                                named(queued.Port()) + " was cancelled after ",
                            ""))
        << cancelled;
}

TEST_F(PostgresWaits, AStoppedServerEndsEachCommandAtItsTimeoutAndTheNextOneConnectsAnew) {
    db_.Fill(2);
    const int pid = backend();
    {
        Stopped stopped(pid);
        query_.CommandTimeout = 1;
        setSql("select * from new");
        EXPECT_EQ(ErrorOf<EConnectionLost>([&] { query_.Open(); }),
                  "The server " + server() +
                      " did not answer within 3 seconds; the connection was closed");
        EXPECT_FALSE(query_.Active());
    }
    // The stopped process is no longer the query's: the next command goes to
    // a new one at once.
    query_.CommandTimeout = 30;
    EXPECT_NE(backend(), pid);
    open("select * from new");
    EXPECT_EQ(query_.RecordCount(), 2);

    // A change that was sent and never answered was not committed: a write
    // on its own runs in a transaction of its own, whose COMMIT was never
    // sent.
    auto connection = OpenProviderConnection(db_.ConnectionString(), 1);
    auto pidStatement = connection->Prepare("select pg_backend_pid()");
    ASSERT_TRUE(pidStatement->Step());
    const int second = static_cast<int>(pidStatement->Integer(0));
    EXPECT_FALSE(pidStatement->Step());  // its transaction ends with it
    auto insert = connection->Prepare("insert into new(name, covert) values ('sent', 1)");
    {
        Stopped stopped(second);
        EXPECT_EQ(ErrorOf<EConnectionLost>([&] { insert->Step(); }),
                  "The server " + server() +
                      " did not answer within 3 seconds; the connection was closed; the change "
                      "was not applied");
    }
    EXPECT_TRUE(connection->Broken());
}

TEST_F(PostgresWaits, TheUserCancelsAWaitWithoutLimitAndAConnectingThatHangs) {
    InstalledHost host(query_);
    query_.CommandTimeout = 0;
    // The user cancels the waits of the commands that hang, and those alone:
    // the steps between them may wait as well on a busy machine, and those
    // waits are sat out.
    auto cancelledOpen = [&] {
        host->CancelWaits(true);
        const std::string error = ErrorOf<EWaitCancelled>([&] { query_.Open(); });
        host->CancelWaits(false);
        return error;
    };
    const int pid = backend();
    {
        Stopped stopped(pid);
        setSql("select * from new");
        const std::string error = cancelledOpen();
        EXPECT_TRUE(withSeconds(error,
                                "Waiting for the server " + server() + " was cancelled after ",
                                "; the connection was closed"))
            << error;
        EXPECT_EQ(host->LastWaitFor(), "Waiting for the server " + server());
    }

    // A statement the server is running is cancelled there as well, rather
    // than left to run for a connection that is gone: its process ends.
    const int running = backend();
    setSql("select pg_sleep(600)");
    const std::string cancelled = cancelledOpen();
    EXPECT_TRUE(withSeconds(cancelled,
                            "Waiting for the server " + server() + " was cancelled after ",
                            "; the connection was closed"))
        << cancelled;
    waitUntilGone(running);

    SilentListener silent;
    const std::string listener = "127.0.0.1 (port " + std::to_string(silent.Port()) + ")";
    query_.SetConnectionString(
        "Provider=PostgreSQL;Data Source=127.0.0.1;Port=" + std::to_string(silent.Port()) +
        ";Initial Catalog=rowdesk;User ID=rowdesk;SSL Mode=Disable");
    setSql("select 1");
    const std::string error = cancelledOpen();
    EXPECT_TRUE(
        withSeconds(error, "Connecting to the server " + listener + " was cancelled after ", ""))
        << error;
}

TEST_F(PostgresWaits, AConnectionTheServerEndedWhileIdleIsReplacedByTheNextCommand) {
    db_.Fill(2);
    const int pid = backend();
    side_.Exec("select pg_terminate_backend(" + std::to_string(pid) + ")");
    waitUntilGone(pid);
    open("select * from new");
    EXPECT_EQ(query_.RecordCount(), 2);
    EXPECT_NE(backend(), pid);
}

struct LostCase {
    const char* sql;
    bool execute;
    const char* note;  // what the message says of the change
};

TEST_F(PostgresWaits, ACommandWhoseConnectionIsLostOnItsWayGivesTheServersReasonAndIsNotResent) {
    const LostCase cases[] = {
        {"select pg_sleep(30)", false, ""},
        {"insert into new(name, covert) select 'late', 1 from pg_sleep(30)", true,
         "; the change was not applied"},
    };
    for (const auto& c : cases) {
        std::thread terminator = terminateWhenActive(backend());
        setSql(c.sql);
        try {
            if (c.execute) {
                query_.ExecSQL();
            } else {
                query_.Open();
            }
            ADD_FAILURE() << "no error: " << c.sql;
        } catch (const EConnectionLost& e) {
            EXPECT_EQ(e.Message(),
                      lost() + ": terminating connection due to administrator command" + c.note);
            EXPECT_EQ(dynamic_cast<const EOutcomeUnknown*>(&e), nullptr);
            EXPECT_EQ(e.SqlState(), "57P01");
            EXPECT_EQ(e.Statement(), std::string(c.sql) + "\r\n");
        }
        terminator.join();
    }
    // The insert ended with its session and was never sent again; the next
    // command works on a connection of its own.
    open("select count(*) as n from new");
    EXPECT_EQ(query_.FieldByName("n").AsString(), "0");
}

TEST_F(PostgresWaits, AGridChangeLostInsideItsTransactionSaysItWasNotApplied) {
    db_.Fill(1);
    const int pid = backend();
    open("select * from new");
    // Another session holds the row, so the change waits inside its
    // transaction until its connection is ended.
    side_.Exec("BEGIN; SELECT * FROM new FOR UPDATE");
    std::thread terminator = terminateWhenActive(pid);
    query_.Edit();
    query_.FieldByName("name").SetAsString("changed");
    EXPECT_EQ(ErrorOf<EConnectionLost>([&] { query_.Post(); }),
              lost() +
                  ": terminating connection due to administrator command; the change was not "
                  "applied");
    terminator.join();
    side_.Exec("COMMIT");
    query_.Cancel();
    open("select name from new");
    EXPECT_NE(query_.FieldByName("name").AsString(), "changed");
}

TEST_F(PostgresWaits, AReadThatLosesItsConnectionPartWayRaisesInsteadOfEnding) {
    constexpr int kRows = 3 * PostgresConnection::CursorBatchRows + 10;
    side_.Exec("insert into new(name, covert) select 'row', i from generate_series(1, " +
               std::to_string(kRows) + ") i");
    auto connection = OpenProviderConnection(db_.ConnectionString());
    auto pidStatement = connection->Prepare("select pg_backend_pid()");
    ASSERT_TRUE(pidStatement->Step());
    const int pid = static_cast<int>(pidStatement->Integer(0));
    pidStatement.reset();
    auto statement = connection->Prepare("select * from new");
    ASSERT_TRUE(statement->Step());
    side_.Exec("select pg_terminate_backend(" + std::to_string(pid) + ")");
    waitUntilGone(pid);
    int read = 1;
    const std::string error = ErrorOf<EConnectionLost>([&] {
        while (statement->Step()) ++read;
    });
    // The server's reason, or libpq's where the end came first.
    EXPECT_TRUE(error == lost() + ": terminating connection due to administrator command" ||
                (error.rfind(lost() + " after ", 0) == 0 &&
                 error.find(": server closed the connection unexpectedly") != std::string::npos))
        << error;
    // Whole batches, the one asked for ahead perhaps among them, and not all.
    EXPECT_EQ(read % PostgresConnection::CursorBatchRows, 0) << read;
    EXPECT_LT(read, kRows);
    EXPECT_TRUE(connection->Broken());
}

}  // namespace
