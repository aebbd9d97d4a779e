// Two hundred people on one table: 200 client processes (fork), each with a
// query of its own set up as the window's (its stored settings, a reading
// host that reads the rest of a result between commands, the open at
// start-up, which connects), through a
// pgbouncer of the benchmark's own in transaction pooling with a pool of 10
// server connections, and straight to the server. Each client runs a fixed
// number of rounds of the window's commands: insert (the insert command),
// select (the select command, to its first rows), enter (of a row number
// among the rows shown), edit and post of that row's covert, one more (the
// grid's change), and the sum of covert. Two runs each: people at the
// keyboard, who wait between commands a random time of 2 s on average
// (exponential), and a closed loop without pauses, the capacity.
//
// Printed per run: p50 and p99 of each command in ms, rounds per second,
// server commits and rollbacks per round (pg_stat_database's xact_commit and
// xact_rollback over the run; a round has four commands that reach the
// database, as enter counts inside the select's snapshot),
// errors besides the refusals of the optimistic locking, those refusals,
// and whether the table holds exactly what the acknowledged commands made
// (every row inserted once, each row's covert raised by exactly the posts
// acknowledged); the p99 of each command in the rounds after each client's
// first, which connects, tells the start-up's share; through the pooler,
// the most clients seen waiting for a server connection at once and the
// longest such wait (SHOW POOLS, every 100 ms). The last line joins
// the figures, each named
// <pooled|direct>_200_<p50|p99>_<command>_ms for the runs with pauses and
// <pooled|direct>_200_closed_... for the closed loops. It takes a few
// minutes (an argument such as "pooled_200_closed" runs only the runs whose
// names, pooled_200_paused and so on, start with it); it is built with the
// benchmarks and never run by the tests.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "data/dataset/TADOQuery.h"
#include "data/provider/EOleException.h"
#include "data/provider/EOutcomeUnknown.h"
#include "records/RecordCommands.h"
#include "records/RecordStoreSettings.h"
#include "support/PlainTextBox.h"
#include "support/PrivatePostgresServer.h"
#include "support/QueuedReadingHost.h"
#include "support/TempFolder.h"

#ifndef ROWDESK_POSTGRES_SCHEMA_FILE
#error "ROWDESK_POSTGRES_SCHEMA_FILE must name db/postgres/schema.sql"
#endif
#ifndef ROWDESK_PGBOUNCER_SCRIPT
#error "ROWDESK_PGBOUNCER_SCRIPT must name scripts/pgbouncer-server"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClients = 200;
constexpr int kPoolSize = 10;
constexpr int kSeedRows = 2000;
constexpr int kPausedRounds = 4;
constexpr int kClosedRounds = 10;
constexpr double kMeanPauseSeconds = 2.0;
const char* const kCommands[] = {"startup", "insert", "open", "enter", "post", "sum"};
const char* const kRefused =
    "Row cannot be located for updating. Some values may have been changed since it was last "
    "read";

std::string ownName(int client, int round) {
    return "c" + std::to_string(client) + " r" + std::to_string(round);
}

// A user's pause, during which the window reads the rest of a result; a
// user without pauses still comes after the events the window has queued,
// the reading's slices among them.
void pause(std::mt19937& random, QueuedReadingHost& host, bool pauses) {
    if (!pauses) {
        host.RunAll();
        return;
    }
    std::exponential_distribution<double> seconds(1.0 / kMeanPauseSeconds);
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(seconds(random)));
    while (Clock::now() < until) {
        if (!host.RunSlice()) std::this_thread::sleep_until(until);
    }
}

void logError(std::ofstream& log, const std::exception& error) {
    std::string text = error.what();
    std::replace(text.begin(), text.end(), '\n', ' ');
    log << "error " << text << "\n";
}

// The client's whole life: its rounds, each command's time and each
// acknowledged change written to `logPath` as it returns. It never returns
// into the benchmark.
[[noreturn]] void client(const std::string& connectionString, int number, int rounds, bool pauses,
                         const std::string& logPath) {
    std::ofstream log(logPath);
    std::mt19937 random(static_cast<unsigned>(number) * 7919u + 1u);
    QueuedReadingHost host;
    TADOQuery query;
    const RecordStoreSettings settings = RecordStoreSettings::ForConnection(connectionString);
    settings.ApplyTo(query);
    query.SetReadingHost(&host);
    int round = 0;
    auto timed = [&](const char* command, auto&& run) {
        const auto start = Clock::now();
        run();
        log << "time " << command << " " << (round == 0 ? "first " : "later ")
            << std::chrono::duration<double, std::milli>(Clock::now() - start).count() << "\n";
    };
    // The window's start-up: its query opens, and connects, before the user
    // does anything; people start it at moments of their own.
    pause(random, host, pauses);
    try {
        if (settings.Active) timed("startup", [&] { query.Open(); });
    } catch (const std::exception& error) {
        logError(log, error);
    }
    for (; round < rounds; ++round) {
        try {
            pause(random, host, pauses);
            PlainTextBox name(ownName(number, round)), covert("1");
            try {
                timed("insert", [&] { InsertRecord(query, name, covert); });
                log << "insert " << ownName(number, round) << "\n";
            } catch (const EOutcomeUnknown&) {
                log << "doubt " << ownName(number, round) << "\n";
                throw;
            }
            pause(random, host, pauses);
            timed("open", [&] { SelectRecords(query); });
            pause(random, host, pauses);
            // A row among the first rows shown.
            std::uniform_int_distribution<int> row(1, kSeedRows / 2);
            PlainTextBox rowNumber(std::to_string(row(random))), shownName, shownCovert;
            timed("enter", [&] { EnterRecord(query, rowNumber, shownName, shownCovert); });
            pause(random, host, pauses);
            const std::string code = query.FieldByName("code").AsString();
            timed("post", [&] {
                query.Edit();
                TField& field = query.FieldByName("covert");
                field.SetAsString(std::to_string(std::stoll(field.AsString()) + 1));
                try {
                    query.Post();
                    log << "raise " << code << "\n";
                } catch (const EOleException& error) {
                    query.Cancel();
                    if (error.Message() != kRefused) throw;
                    log << "refused\n";
                }
            });
            pause(random, host, pauses);
            timed("sum", [&] { SumOfCovert(query, [](const std::string&) {}); });
            log << "round\n";
        } catch (const std::exception& error) {
            logError(log, error);
            query.Close();
        }
        log.flush();
    }
    log.flush();
    _exit(0);
}

int64_t number(const std::string& psql, const std::string& sql) {
    const std::string line = psql + "-Atc \"" + sql + "\"";
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + line);
    char buffer[64] = {};
    const bool read = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
    if (pclose(pipe) != 0 || !read) throw std::runtime_error("failed: " + line);
    return std::stoll(buffer);
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

struct Run {
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, std::vector<double>> laterTimes;  // of rounds after the first
    int rounds = 0;
    int errors = 0;
    int refused = 0;
    double seconds = 0;
    double commitsPerRound = 0;
    double rollbacksPerRound = 0;  // a snapshot's end is one
    bool exact = false;
    std::string firstError;
    // Through the pooler: the most clients seen waiting for a server
    // connection at once, and the longest wait among them (SHOW POOLS).
    int mostWaiting = -1;
    double longestWaitMs = -1;
};

// Looks at the pooler's pools every 100 ms while the clients run, for as
// long as `running`; `console` is psql on the pooler's admin database.
void watchPools(const std::string& console, const std::atomic<bool>& running, Run& run) {
    while (running) {
        FILE* pipe = popen((console + "-Ac 'show pools' 2>/dev/null").c_str(), "r");
        if (pipe == nullptr) return;
        std::vector<std::string> header;
        char line[1024];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::vector<std::string> cells;
            std::istringstream fields(line);
            for (std::string cell; std::getline(fields, cell, '|');) {
                if (!cell.empty() && cell.back() == '\n') cell.pop_back();
                cells.push_back(cell);
            }
            if (header.empty()) {
                header = cells;
                continue;
            }
            if (cells.size() != header.size() || cells[0] != "rowdesk") continue;
            auto cell = [&](const char* name) {
                const auto at = std::find(header.begin(), header.end(), name);
                return at == header.end() ? 0.0 : std::stod(cells[at - header.begin()]);
            };
            run.mostWaiting = std::max(run.mostWaiting, static_cast<int>(cell("cl_waiting")));
            run.longestWaitMs =
                std::max(run.longestWaitMs, cell("maxwait") * 1000 + cell("maxwait_us") / 1000);
        }
        pclose(pipe);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// One run of kClients clients on `connectionString`, on a table seeded
// afresh; `psql` reaches the server itself.
Run run(const std::string& connectionString, const std::string& psql, const std::string& console,
        int rounds, bool pauses) {
    PrivatePostgresServer::Shell(
        psql +
        "-qc \"truncate new restart identity; insert into new(name, covert) select 'seed ' || i, "
        "0 from generate_series(1, " +
        std::to_string(kSeedRows) + ") i\" -c 'vacuum analyze new'");
    // A backend's counts reach pg_stat_database once it has been idle a
    // while (or ends); the benchmark's own statements count, few as they are.
    std::this_thread::sleep_for(std::chrono::seconds(11));
    const int64_t commitsBefore =
        number(psql, "select xact_commit from pg_stat_database where datname = 'rowdesk'");
    const int64_t rollbacksBefore =
        number(psql, "select xact_rollback from pg_stat_database where datname = 'rowdesk'");
    TempFolder logs;
    std::vector<pid_t> children;
    Run result;
    const auto start = Clock::now();
    for (int i = 0; i < kClients; ++i) {
        const std::string log = (logs.Path() / std::to_string(i)).string();
        const pid_t child = fork();
        if (child < 0) throw std::runtime_error("fork failed");
        if (child == 0) client(connectionString, i, rounds, pauses, log);
        children.push_back(child);
    }
    // Once every client is forked: a child has only the thread that forked.
    std::atomic<bool> running{true};
    std::thread watching;
    if (!console.empty()) watching = std::thread([&] { watchPools(console, running, result); });
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
    }
    running = false;
    if (watching.joinable()) watching.join();
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::seconds(11));
    const int64_t commitsAfter =
        number(psql, "select xact_commit from pg_stat_database where datname = 'rowdesk'");
    const int64_t rollbacksAfter =
        number(psql, "select xact_rollback from pg_stat_database where datname = 'rowdesk'");

    std::map<std::string, int> inserted;  // acknowledged, by name
    std::map<std::string, int> raised;    // acknowledged raises, by code
    int doubts = 0;
    for (int i = 0; i < kClients; ++i) {
        std::ifstream log(logs.Path() / std::to_string(i));
        for (std::string line; std::getline(log, line);) {
            std::istringstream words(line);
            std::string what;
            words >> what;
            std::string rest;
            std::getline(words >> std::ws, rest);
            if (what == "time") {
                std::istringstream parts(rest);
                std::string command, when;
                double ms = 0;
                parts >> command >> when >> ms;
                result.times[command].push_back(ms);
                if (when == "later") result.laterTimes[command].push_back(ms);
            } else if (what == "insert") {
                ++inserted[rest];
            } else if (what == "raise") {
                ++raised[rest];
            } else if (what == "refused") {
                ++result.refused;
            } else if (what == "round") {
                ++result.rounds;
            } else if (what == "doubt") {
                ++doubts;
            } else if (what == "error") {
                ++result.errors;
                if (result.firstError.empty()) result.firstError = rest;
            }
        }
    }
    if (result.rounds > 0) {
        const auto done = static_cast<double>(result.rounds);
        result.commitsPerRound = static_cast<double>(commitsAfter - commitsBefore) / done;
        result.rollbacksPerRound = static_cast<double>(rollbacksAfter - rollbacksBefore) / done;
    }

    // Exactly what the acknowledged commands made: each row inserted once,
    // with covert 1, none other of a client's name; each row's covert its
    // start plus its raises. A change in doubt leaves the check undecided.
    const std::string dump = psql + "-Atc \"select code, name, covert from new\"";
    FILE* pipe = popen(dump.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + dump);
    std::map<std::string, int> found;
    bool covertsRight = true;
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        const size_t first = text.find('|'), second = text.rfind('|');
        const std::string code = text.substr(0, first);
        const std::string name = text.substr(first + 1, second - first - 1);
        const double covert = std::stod(text.substr(second + 1));
        const bool seeded = name.rfind("seed ", 0) == 0;
        if (!seeded) ++found[name];
        const auto raises = raised.find(code);
        const double expected = (seeded ? 0 : 1) + (raises == raised.end() ? 0 : raises->second);
        covertsRight = covertsRight && covert == expected;
    }
    pclose(pipe);
    result.exact = doubts == 0 && covertsRight && found == inserted;
    return result;
}

std::string figures(const std::string& prefix, const Run& run, bool closed) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(1);
    const std::string name = prefix + "_200_" + (closed ? "closed_" : "");
    const std::vector<double> none;
    auto of = [&](const std::map<std::string, std::vector<double>>& all,
                  const char* command) -> const std::vector<double>& {
        const auto found = all.find(command);
        return found == all.end() ? none : found->second;
    };
    for (const char* command : kCommands) {
        const std::vector<double>& times = of(run.times, command);
        text << name << "p50_" << command << "_ms=" << percentile(times, 0.5) << " " << name
             << "p99_" << command << "_ms=" << percentile(times, 0.99) << " ";
    }
    // Without each client's first round, which connects.
    for (const char* command : kCommands) {
        text << name << "later_rounds_p99_" << command
             << "_ms=" << percentile(of(run.laterTimes, command), 0.99) << " ";
    }
    text.precision(2);
    text << name << "rounds_per_s=" << run.rounds / run.seconds << " " << name
         << "commits_per_round=" << run.commitsPerRound << " " << name
         << "rollbacks_per_round=" << run.rollbacksPerRound << " " << name
         << "errors=" << run.errors << " " << name << "refused_posts=" << run.refused << " " << name
         << "exact=" << (run.exact ? 1 : 0);
    if (run.mostWaiting >= 0) {
        text.precision(0);
        text << " " << name << "most_waiting_for_a_server=" << run.mostWaiting << " " << name
             << "longest_wait_for_a_server_ms=" << run.longestWaitMs;
    }
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    // A name given picks the runs whose figures start with it
    // ("pooled_200_closed", "direct"); all four otherwise.
    const std::string only = argc > 1 ? argv[1] : "";
    try {
        const PrivatePostgresServer server({"max_connections=300", "shared_buffers=256MB"});
        const std::string psql = "psql -q -h " + server.Folder() + " -U rowdesk ";
        PrivatePostgresServer::Shell(psql + "-d postgres -c 'create database rowdesk'");
        PrivatePostgresServer::Shell(psql + "-d rowdesk -f " + ROWDESK_POSTGRES_SCHEMA_FILE);
        const std::string bouncer = "/tmp/rowdesk-bench-pgb-" + std::to_string(getpid());
        // Stopped however the benchmark ends, as the server is.
        struct Bouncer {
            std::string folder;
            ~Bouncer() {
                const std::string line = std::string(ROWDESK_PGBOUNCER_SCRIPT) + " stop " + folder;
                if (std::system(line.c_str()) != 0)
                    std::fprintf(stderr, "failed: %s\n", line.c_str());
            }
        } stopping{bouncer};
        PrivatePostgresServer::Shell(
            std::string(ROWDESK_PGBOUNCER_SCRIPT) + " start " + bouncer + " " + server.Folder() +
            " transaction default_pool_size=" + std::to_string(kPoolSize) +
            " max_client_conn=" + std::to_string(2 * kClients) + " stats_users=rowdesk");
        const std::string common = ";Initial Catalog=rowdesk;User ID=rowdesk";
        const std::string pooled =
            "Provider=PostgreSQL;Data Source=" + bouncer + ";Port=6432" + common;
        const std::string direct = "Provider=PostgreSQL;Data Source=" + server.Folder() + common;
        const std::string table = psql + "-d rowdesk ";
        const std::string console = "psql -q -h " + bouncer + " -p 6432 -U rowdesk -d pgbouncer ";

        std::vector<std::string> summary;
        for (const auto& [prefix, connection] :
             {std::pair{std::string("pooled"), pooled}, std::pair{std::string("direct"), direct}}) {
            for (const bool closed : {false, true}) {
                const std::string name = prefix + "_200_" + (closed ? "closed" : "paused");
                if (name.rfind(only, 0) != 0) continue;
                const Run result = run(connection, table, prefix == "pooled" ? console : "",
                                       closed ? kClosedRounds : kPausedRounds, !closed);
                summary.push_back(figures(prefix, result, closed));
                std::printf("%s\n", summary.back().c_str());
                if (!result.firstError.empty())
                    std::printf("  first error: %s\n", result.firstError.c_str());
                std::fflush(stdout);
            }
        }
        std::string line;
        for (const std::string& part : summary) line += (line.empty() ? "" : " ") + part;
        std::printf("%s\n", line.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "shared_use_benchmark: %s\n", error.what());
        return 1;
    }
}
