// The PostgreSQL provider over a slow link: how many round trips connecting
// and opening a query cost. A server of the benchmark's own listens on
// 127.0.0.1, and a DelayingProxy in front of it adds 20 ms to every round
// trip. Each figure is the best of several runs through the proxy, less the
// best of the same runs straight to the server, in units of 20 ms; the last
// line printed is
//     pg_open_round_trips=O pg_connect_round_trips=C
//     pg_read_1m_slow_vs_fast=R
//     pg_command_insert_round_trips=I pg_grid_insert_round_trips=G
//     pg_grid_update_round_trips=U
// where O is Open to first rows on a query already connected (its first
// rows, as with the window's reading host, and the estimate of the rest);
// the Close before each Open is not timed. R is reading a result of a
// million rows to its end, Open included, through the proxy less three
// round trips, against the same straight to the server: the batches of a
// cursor cost no round trip of their own when each is asked for while the
// one before is taken (1.3 or less is the aim). I, G and U are the writes on
// a connection already made: the insert command's statement, and the grid's
// post of a new row and of a changed one, each with what tells its outcome
// where the answer to its COMMIT is lost (the transaction's id, which comes
// with its first statement, and the COMMIT on its own).
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include "DelayingProxy.h"
#include "data/dataset/TADOQuery.h"
#include "data/providers/Providers.h"
#include "support/PrivatePostgresServer.h"
#include "support/QueuedReadingHost.h"

#ifndef ROWDESK_POSTGRES_SCHEMA_FILE
#error "ROWDESK_POSTGRES_SCHEMA_FILE must name db/postgres/schema.sql"
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRoundTrip = std::chrono::milliseconds(20);
constexpr int kRuns = 7;
constexpr int kRows = 5000;  // more than the first rows, so the estimate is asked for
constexpr int kManyRows = 1000000;
constexpr int kReadRuns = 3;

std::string connectionString(int port) {
    return "Provider=PostgreSQL;Data Source=127.0.0.1;Port=" + std::to_string(port) +
           ";Initial Catalog=rowdesk;User ID=rowdesk;SSL Mode=Disable";
}

// The fastest of the runs of `run`, each after an untimed `before`.
Clock::duration best(
    const std::function<void()>& run, const std::function<void()>& before = [] {}) {
    Clock::duration fastest = Clock::duration::max();
    for (int i = 0; i < kRuns; ++i) {
        before();
        const auto start = Clock::now();
        run();
        fastest = std::min(fastest, Clock::now() - start);
    }
    return fastest;
}

double roundTrips(Clock::duration slow, Clock::duration fast) {
    return std::chrono::duration<double>(slow - fast) / kRoundTrip;
}

Clock::duration connecting(int port) {
    return best([&] { OpenProviderConnection(connectionString(port)); });
}

Clock::duration opening(int port) {
    QueuedReadingHost host;
    TADOQuery query;
    query.SetReadingHost(&host);
    query.SetConnectionString(connectionString(port));
    query.SQL().Add("select * from new");
    query.Open();  // connected, and the table's columns known
    query.Close();
    const Clock::duration time = best([&] { query.Open(); }, [&] { query.Close(); });
    query.Close();
    return time;
}

Clock::duration reading(int port) {
    TADOQuery query;
    query.SetConnectionString(connectionString(port));
    query.SQL().Add("select * from many");
    Clock::duration fastest = Clock::duration::max();
    for (int i = 0; i < kReadRuns; ++i) {
        query.Close();
        const auto start = Clock::now();
        query.Open();  // without a reading host: every row, to the last
        fastest = std::min(fastest, Clock::now() - start);
        if (query.RecordCount() != kManyRows) throw std::runtime_error("rows are missing");
    }
    return fastest;
}

// The insert command's statement, as the record commands run it.
Clock::duration commandInserting(int port) {
    TADOQuery query;
    query.SetConnectionString(connectionString(port));
    query.SQL().Add("insert into new(name, covert) values ('command', 1)");
    query.ExecSQL();  // connected
    return best([&] { query.ExecSQL(); });
}

// A row posted through the grid: a new one, or the first one changed.
Clock::duration posting(int port, bool inserting) {
    TADOQuery query;
    query.SetConnectionString(connectionString(port));
    query.SQL().Add("select * from new where code <= 1");
    query.Open();
    int run = 0;
    return best([&] {
        if (inserting) {
            query.Append();
        } else {
            query.First();
            query.Edit();
        }
        query.FieldByName("name").SetAsString("posted " + std::to_string(++run));
        query.Post();
    });
}

}  // namespace

int main() {
    try {
        const int port = PrivatePostgresServer::FreePort();
        const PrivatePostgresServer server(
            {"listen_addresses=127.0.0.1", "port=" + std::to_string(port)});
        const std::string psql =
            "psql -q -h " + server.Folder() + " -p " + std::to_string(port) + " -U rowdesk ";
        PrivatePostgresServer::Shell(psql + "-d postgres -c 'create database rowdesk'");
        PrivatePostgresServer::Shell(psql + "-d rowdesk -f " + ROWDESK_POSTGRES_SCHEMA_FILE);
        PrivatePostgresServer::Shell(
            psql +
            "-d rowdesk -c \"insert into new(name, covert) select 'row ' || i, i from "
            "generate_series(1, " +
            std::to_string(kRows) + ") i\"");
        PrivatePostgresServer::Shell(
            psql +
            "-d rowdesk -c \"create table many as select i as code, 'row ' || i as name, "
            "i + 0.5 as covert from generate_series(1, " +
            std::to_string(kManyRows) + ") i\"");
        DelayingProxy proxy(port, kRoundTrip / 2);
        const double connect = roundTrips(connecting(proxy.Port()), connecting(port));
        const double open = roundTrips(opening(proxy.Port()), opening(port));
        const Clock::duration slowRead = reading(proxy.Port());
        const Clock::duration fastRead = reading(port);
        const double read = std::chrono::duration<double>(slowRead - 3 * kRoundTrip) /
                            std::chrono::duration<double>(fastRead);
        const double command = roundTrips(commandInserting(proxy.Port()), commandInserting(port));
        const double gridInsert = roundTrips(posting(proxy.Port(), true), posting(port, true));
        const double gridUpdate = roundTrips(posting(proxy.Port(), false), posting(port, false));
        std::printf(
            "pg_open_round_trips=%.1f pg_connect_round_trips=%.1f "
            "pg_read_1m_slow_vs_fast=%.2f\n"
            "pg_command_insert_round_trips=%.1f pg_grid_insert_round_trips=%.1f "
            "pg_grid_update_round_trips=%.1f\n",
            open, connect, read, command, gridInsert, gridUpdate);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "round_trip_benchmark: %s\n", error.what());
        return 1;
    }
}
