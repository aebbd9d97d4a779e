// The PostgreSQL provider over a slow link: how many round trips connecting
// and opening a query cost, and how a large result reads. A server of the
// benchmark's own listens on 127.0.0.1, and a DelayingProxy in front of it
// holds every byte 20 ms each way (a round trip of 40 ms) and limits no
// rate. Each figure of round trips is the best of several runs through the
// proxy, less the best of the same runs straight to the server, in units of
// 40 ms; the last line printed is
//     pg_open_round_trips=O pg_connect_round_trips=C
//     pg_read_1m_slow_vs_fast_new=N pg_read_1m_slow_vs_fast_open=R
//     pg_read_1m_turns_new=.. pg_read_1m_waits_new=..
//     pg_read_1m_turns_open=.. pg_read_1m_waits_open=..
//     pg_command_insert_round_trips=I pg_grid_insert_round_trips=G
//     pg_grid_update_round_trips=U
// where O is Open to first rows on a query already connected (its first
// rows, as with the window's reading host, and the estimate of the rest);
// the Close before each Open is not timed. N and R are reading a result of
// a million rows to its end, Open included, through the proxy less three
// round trips, against the same straight to the server: N on a new
// connection each time (connecting included), R on one already open (1.2 or
// less is the aim of both). The turns are how often the client stopped to
// ask the server for something while reading through the proxy, the waits
// those turns with nothing on its way to the client (each a round trip the
// client waited for), of the last run.
// I, G and U are the writes on a connection already made: the insert
// command's statement, and the grid's post of a new row and of a changed
// one, each with what tells its outcome where the answer to its COMMIT is
// lost (the transaction's id, which comes with its first statement, and the
// COMMIT on its own).
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "data/dataset/TADOQuery.h"
#include "data/providers/Providers.h"
#include "support/DelayingProxy.h"
#include "support/PrivatePostgresServer.h"
#include "support/QueuedReadingHost.h"

#ifndef ROWDESK_POSTGRES_SCHEMA_FILE
#error "ROWDESK_POSTGRES_SCHEMA_FILE must name db/postgres/schema.sql"
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRoundTrip = std::chrono::milliseconds(40);
constexpr int kRuns = 7;
constexpr int kRows = 5000;  // more than the first rows, so the estimate is asked for
constexpr int kManyRows = 1000000;
constexpr int kReadRuns = 5;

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

// A million rows read to the end, without a reading host: every row, to the
// last, through the proxy and straight to the server by turns, so that a
// machine busy with something else slows both alike. On a new connection
// each run, or on one opened before the runs.
struct Reading {
    Clock::duration fastest = Clock::duration::max();
    int64_t turns = 0;
    int64_t waits = 0;
};

class ManyRows {
public:
    ManyRows(int port, bool newConnection) : port_(port), newConnection_(newConnection) {
        if (!newConnection_) {
            make().Open();
            query_->Close();
        }
    }

    void Run(DelayingProxy* proxy, Reading& reading) {
        TADOQuery& query = newConnection_ ? make() : *query_;
        if (proxy != nullptr) proxy->ResetCounts();
        const auto start = Clock::now();
        query.Open();
        reading.fastest = std::min(reading.fastest, Clock::now() - start);
        if (proxy != nullptr) {
            reading.turns = proxy->Turns();
            reading.waits = proxy->Waits();
        }
        if (query.RecordCount() != kManyRows) throw std::runtime_error("rows are missing");
        query.Close();
    }

private:
    TADOQuery& make() {
        query_.emplace();
        query_->SetConnectionString(connectionString(port_));
        query_->SQL().Add("select * from many");
        return *query_;
    }

    int port_;
    bool newConnection_;
    std::optional<TADOQuery> query_;
};

// The slow and the fast reading, by turns.
std::pair<Reading, Reading> reading(DelayingProxy& proxy, int port, bool newConnection) {
    ManyRows slow(proxy.Port(), newConnection), fast(port, newConnection);
    std::pair<Reading, Reading> readings;
    for (int i = 0; i < kReadRuns; ++i) {
        slow.Run(&proxy, readings.first);
        fast.Run(nullptr, readings.second);
    }
    return readings;
}

double slowVsFast(const Reading& slow, const Reading& fast) {
    return std::chrono::duration<double>(slow.fastest - 3 * kRoundTrip) /
           std::chrono::duration<double>(fast.fastest);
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
        const auto [slowNew, fastNew] = reading(proxy, port, true);
        const auto [slowOpen, fastOpen] = reading(proxy, port, false);
        auto ms = [](const Reading& run) {
            return std::chrono::duration<double, std::milli>(run.fastest).count();
        };
        std::printf(
            "reading a million rows, best of %d (ms): new connection %.0f slow, %.0f fast; "
            "open connection %.0f slow, %.0f fast\n",
            kReadRuns, ms(slowNew), ms(fastNew), ms(slowOpen), ms(fastOpen));
        const double command = roundTrips(commandInserting(proxy.Port()), commandInserting(port));
        const double gridInsert = roundTrips(posting(proxy.Port(), true), posting(port, true));
        const double gridUpdate = roundTrips(posting(proxy.Port(), false), posting(port, false));
        std::printf(
            "pg_open_round_trips=%.1f pg_connect_round_trips=%.1f "
            "pg_read_1m_slow_vs_fast_new=%.2f pg_read_1m_slow_vs_fast_open=%.2f "
            "pg_read_1m_turns_new=%lld pg_read_1m_waits_new=%lld "
            "pg_read_1m_turns_open=%lld pg_read_1m_waits_open=%lld "
            "pg_command_insert_round_trips=%.1f pg_grid_insert_round_trips=%.1f "
            "pg_grid_update_round_trips=%.1f\n",
            open, connect, slowVsFast(slowNew, fastNew), slowVsFast(slowOpen, fastOpen),
            static_cast<long long>(slowNew.turns), static_cast<long long>(slowNew.waits),
            static_cast<long long>(slowOpen.turns), static_cast<long long>(slowOpen.waits), command,
            gridInsert, gridUpdate);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "round_trip_benchmark: %s\n", error.what());
        return 1;
    }
}
