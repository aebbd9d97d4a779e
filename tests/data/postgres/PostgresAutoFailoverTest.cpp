// A pair that an HA manager keeps: a pg_auto_failover formation of the
// test's own (a monitor and two data nodes on 127.0.0.1, the standby
// synchronous), reached through a Data Source of both nodes, each at its
// port. Four writer processes insert rows through the data layer while the
// primary's postmaster is killed with SIGKILL: afterwards every row reported
// applied is there, none reported not applied is, every other row was
// reported in doubt. A probe process of its own, outside the data layer,
// writes every 50 ms on a new connection through libpq to whichever node
// takes writes: the test prints when a node took writes again after the
// kill and when a writer's first write on a connection made anew (after one
// of its writes failed) was acknowledged, how far apart they are, and each
// writer's longest wait from one acknowledgement to the next. The server
// processes that the killed postmaster leaves behind may serve the writers'
// connections a while: service counts as back only once the probe's writes
// are taken.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "data/dataset/TADOQuery.h"
#include "data/provider/EOutcomeUnknown.h"
#include "support/PrivatePostgresServer.h"
#include "support/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWriters = 4;

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

// A formation of the test's own, stopped and removed with the object.
class Formation {
public:
    Formation()
        : folder_("/tmp/rowdesk-ha-" + std::to_string(getpid())),
          ports_{PrivatePostgresServer::FreePort(), PrivatePostgresServer::FreePort(),
                 PrivatePostgresServer::FreePort()} {
        PrivatePostgresServer::Shell(std::string(ROWDESK_AUTO_FAILOVER_SCRIPT) + " start " +
                                     folder_ + " " + std::to_string(ports_[0]) + " " +
                                     std::to_string(ports_[1]) + " " + std::to_string(ports_[2]));
    }
    ~Formation() {
        const std::string stop = std::string(ROWDESK_AUTO_FAILOVER_SCRIPT) + " stop " + folder_;
        if (std::system(stop.c_str()) != 0) {
            // A destructor cannot fail the test; the folder stays behind.
        }
    }
    std::string ConnectionString() const {
        return "Provider=PostgreSQL;Data Source=127.0.0.1:" + std::to_string(ports_[1]) +
               ",127.0.0.1:" + std::to_string(ports_[2]) +
               ";Initial Catalog=rowdesk;User ID=postgres;SSL Mode=Disable";
    }
    // libpq's own connection text for the node that takes writes.
    std::string Conninfo() const {
        return "host=127.0.0.1,127.0.0.1 port=" + std::to_string(ports_[1]) + "," +
               std::to_string(ports_[2]) +
               " dbname=rowdesk user=postgres sslmode=disable target_session_attrs=read-write "
               "connect_timeout=2";
    }
    void Psql(const std::string& sql) const {
        PrivatePostgresServer::Shell("psql -q -h 127.0.0.1 -p " + std::to_string(ports_[1]) +
                                     " -U postgres -d rowdesk -c '" + sql + "'");
    }
    // The postmaster of the node that is primary at the start.
    int PrimaryPostmaster() const {
        std::ifstream pidFile(folder_ + "/node1/postmaster.pid");
        int pid = 0;
        pidFile >> pid;
        return pid;
    }

private:
    std::string folder_;
    int ports_[3];
};

void run(TADOQuery& query, const std::string& sql) {
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(sql);
    query.ExecSQL();
}

// A writer's life: inserts until `stop` exists, each outcome on a line of
// `logPath` with the time it came ("applied", "doubt" or "not", the name,
// the time in ms, the time the insert began). It never returns into the test.
[[noreturn]] void write(const std::string& connectionString, int writer, const std::string& logPath,
                        const std::string& stop) {
    std::ofstream log(logPath);
    TADOQuery query;
    query.SetConnectionString(connectionString);
    query.CommandTimeout = 5;
    for (int n = 1; access(stop.c_str(), F_OK) != 0; ++n) {
        const std::string name = "w" + std::to_string(writer) + " " + std::to_string(n);
        const char* outcome = "applied";
        const long long begun = nowMs();
        try {
            run(query, "insert into new(name,covert)values('" + name + "','1')");
        } catch (const EOutcomeUnknown&) {
            outcome = "doubt";
        } catch (const Exception&) {
            outcome = "not";
        }
        log << outcome << '\t' << name << '\t' << nowMs() << '\t' << begun << std::endl;
        if (std::string(outcome) != "applied")
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    _exit(0);
}

// The probe's life: until `stop` exists, every 50 ms a new connection to
// the node that takes writes (libpq's own walk of the hosts) and an insert
// of its own, each acknowledged one on a line of `logPath` (the time it was
// acknowledged and the time it began, in ms). It never returns into the test.
[[noreturn]] void probe(const std::string& conninfo, const std::string& logPath,
                        const std::string& stop) {
    std::ofstream log(logPath);
    while (access(stop.c_str(), F_OK) != 0) {
        const long long begun = nowMs();
        PGconn* conn = PQconnectdb(conninfo.c_str());
        if (PQstatus(conn) == CONNECTION_OK) {
            PGresult* result = PQexec(conn, "insert into probe default values");
            if (PQresultStatus(result) == PGRES_COMMAND_OK)
                log << "applied\tprobe\t" << nowMs() << '\t' << begun << std::endl;
            PQclear(result);
        }
        PQfinish(conn);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    _exit(0);
}

struct Line {
    std::string outcome, name;
    long long ms = 0;
    long long begun = 0;
};

std::vector<Line> linesOf(const std::string& path) {
    std::vector<Line> lines;
    std::ifstream log(path);
    Line line;
    std::string ms, begun;
    while (std::getline(log, line.outcome, '\t') && std::getline(log, line.name, '\t') &&
           std::getline(log, ms, '\t') && std::getline(log, begun)) {
        line.ms = std::stoll(ms);
        line.begun = std::stoll(begun);
        lines.push_back(line);
    }
    return lines;
}

// The first acknowledgement in `lines` of a write begun after `ms`; 0 for none.
long long firstBegunAfter(const std::vector<Line>& lines, long long ms) {
    for (const Line& line : lines) {
        if (line.outcome == "applied" && line.begun > ms) return line.ms;
    }
    return 0;
}

TEST(PostgresAutoFailover, NoAcknowledgedRowIsLostWhenThePrimarysPostmasterIsKilled) {
    // Where the time went, for a run that ends by a timeout.
    const long long started = nowMs();
    auto phase = [started](const char* what) {
        std::cout << "failover: " << what << " after " << (nowMs() - started) / 1000.0 << " s"
                  << std::endl;
    };
    Formation formation;
    phase("the formation is up");
    // By psql: a name looked up in this process before the fork would
    // leave the writers' own look-ups waiting for a resolver that fork()
    // did not copy.
    formation.Psql(
        "create table new (code integer generated by default as identity primary key, "
        "name varchar(50), covert double precision)");
    formation.Psql("create table probe (at timestamptz default now())");
    TempFolder logs;
    const std::string stop = (logs.Path() / "stop").string();
    const std::string probeLog = (logs.Path() / "probe").string();
    const pid_t prober = fork();
    ASSERT_GE(prober, 0) << "fork failed";
    if (prober == 0) probe(formation.Conninfo(), probeLog, stop);
    std::vector<pid_t> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        const pid_t child = fork();
        ASSERT_GE(child, 0) << "fork failed";
        if (child == 0)
            write(formation.ConnectionString(), writer, (logs.Path() / std::to_string(writer)),
                  stop);
        writers.push_back(child);
    }
    auto logOf = [&](int writer) { return linesOf(logs.Path() / std::to_string(writer)); };
    // Every writer under way, then the kill.
    auto everyWriterAppliedAfter = [&](long long ms) {
        for (int writer = 0; writer < kWriters; ++writer) {
            bool applied = false;
            for (const Line& line : logOf(writer))
                applied = applied || (line.outcome == "applied" && line.ms > ms);
            if (!applied) return false;
        }
        return true;
    };
    for (int i = 0; i < 600 && !everyWriterAppliedAfter(0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    phase("every writer is under way");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long long killed = nowMs();
    ASSERT_EQ(kill(formation.PrimaryPostmaster(), SIGKILL), 0);
    // Service again for every writer, within a bound: the server processes
    // that the postmaster leaves behind may serve the writers' connections a
    // while, so it counts only once a node takes new connections' writes
    // again (the probe's), and each writer has had a write acknowledged since.
    bool back = false;
    long long writable = 0;
    for (int i = 0; i < 1200; ++i) {
        if (writable == 0) writable = firstBegunAfter(linesOf(probeLog), killed);
        if ((back = writable > 0 && everyWriterAppliedAfter(writable))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::ofstream(stop).put('\n');
    for (pid_t child : writers) waitpid(child, nullptr, 0);
    waitpid(prober, nullptr, 0);
    EXPECT_TRUE(back) << "a writer had no service again";
    phase("the writers are over");

    // The manager may still be at work (a failover after the restart):
    // the rows are read once a node takes writes again, within a bound.
    std::set<std::string> stored;
    {
        TADOQuery query;
        query.SetConnectionString(formation.ConnectionString());
        query.SQL().Add("select name from new");
        for (int i = 0; !query.Active(); ++i) {
            try {
                query.Open();
            } catch (const Exception&) {
                if (i == 600) throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        for (int row = 1; row <= query.RecordCount(); ++row) {
            query.SetRecNo(row);
            stored.insert(query.FieldByName("name").AsString());
        }
    }
    int acknowledged = 0, missing = 0, doubt = 0, doubtStored = 0, notApplied = 0;
    // A writer's time without service: its longest wait from one
    // acknowledgement to the next, from the last before the kill on. Its
    // first acknowledgement after a write of its own failed after the kill
    // is the first on a connection made anew.
    long long withoutService = 0, firstAnew = 0;
    std::set<std::string> reported;
    for (int writer = 0; writer < kWriters; ++writer) {
        long long lastAcknowledged = 0, failed = 0;
        for (const Line& line : logOf(writer)) {
            reported.insert(line.name);
            const bool there = stored.count(line.name) == 1;
            if (line.outcome == "applied") {
                ++acknowledged;
                if (!there) ++missing;
                EXPECT_TRUE(there) << line.name << " was reported applied";
                if (line.ms > killed && lastAcknowledged > 0)
                    withoutService = std::max(withoutService, line.ms - lastAcknowledged);
                lastAcknowledged = line.ms;
                if (failed > 0 && (firstAnew == 0 || line.ms < firstAnew)) firstAnew = line.ms;
                failed = 0;
                continue;
            }
            if (line.ms > killed && failed == 0) failed = line.ms;
            if (line.outcome == "doubt") {
                ++doubt;
                doubtStored += there;
            } else {
                ++notApplied;
                EXPECT_FALSE(there) << line.name << " was reported not applied";
            }
        }
    }
    for (const std::string& name : stored)
        EXPECT_EQ(reported.count(name), 1u) << name << " was never reported";
    std::cout << "failover: " << acknowledged << " acknowledged, " << missing << " missing, "
              << doubt << " in doubt (" << doubtStored << " of them stored), " << notApplied
              << " not applied, " << withoutService / 1000.0 << " seconds without service\n";
    // Not asserted: the manager's time, and the machine's load, vary.
    auto after = [killed](long long ms) {
        if (ms == 0) return std::string("never");
        std::ostringstream text;
        text << std::fixed << std::setprecision(3) << (ms - killed) / 1000.0 << " s";
        return text.str();
    };
    std::cout << "failover: a node took writes again " << after(writable)
              << " after the kill (the probe's first write on a new connection); the writers' "
                 "first write on a new connection was acknowledged "
              << after(firstAnew) << " after it";
    if (writable > 0 && firstAnew > 0)
        std::cout << ", " << std::fixed << std::setprecision(3) << (firstAnew - writable) / 1000.0
                  << " s after the node";
    std::cout << std::endl;
}

}  // namespace
