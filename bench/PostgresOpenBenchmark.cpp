// The PostgreSQL provider's benchmark: what opening a large result from the
// server costs, against a bare libpq loop reading the same rows, with the
// SQLite open of the same rows beside it.
//
// It starts a private server the way the tests do (scripts/postgres-server,
// in a folder of its own, stopped at exit), loads the sample table's rows
// into it, and runs every figure in that one run. It reports and never fails
// on a figure; after the benchmarks have run, the last line it prints is
//     pg_open_vs_bare=R pg_cursor_vs_bare=C pg_open_vs_sqlite_open=S rows=N
// (nan where a benchmark was filtered out). Ratios of times use the client's
// CPU time, as the data layer's benchmark does: the server's work is the same
// on both sides and runs in another process; the real-time ratios are printed
// on the line before.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "BenchmarkStart.h"
#include "CollectingReporter.h"
#include "SampleTable.h"
#include "data/dataset/TADOQuery.h"
#include "data/fields/FieldFactory.h"
#include "data/providers/Providers.h"
#include "data/result/ResultSet.h"
#include "support/PrivatePostgresServer.h"
#include "support/TempFolder.h"

#ifndef ROWDESK_POSTGRES_SCHEMA_FILE
#error "ROWDESK_POSTGRES_SCHEMA_FILE must name db/postgres/schema.sql"
#endif

namespace {

constexpr int kRows = 1'000'000;
constexpr const char* kSelect = "select * from new";
constexpr const char* kDatabase = "rowdesk_bench";

struct ResultDeleter {
    void operator()(PGresult* result) const noexcept { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;
struct ConnDeleter {
    void operator()(PGconn* conn) const noexcept { PQfinish(conn); }
};
using Conn = std::unique_ptr<PGconn, ConnDeleter>;

// The server of this run, on its own socket, and how to reach it.
class BenchServer {
public:
    const std::string& Folder() const noexcept { return server_.Folder(); }
    Conn Connect(const std::string& database) const {
        const char* keys[] = {"host", "dbname", "user", "client_encoding", nullptr};
        const char* values[] = {Folder().c_str(), database.c_str(), "rowdesk", "UTF8", nullptr};
        Conn conn(PQconnectdbParams(keys, values, 0));
        if (PQstatus(conn.get()) != CONNECTION_OK)
            throw std::runtime_error(std::string("cannot connect: ") + PQerrorMessage(conn.get()));
        return conn;
    }
    std::string ConnectionString() const {
        return "Provider=PostgreSQL;Data Source=" + Folder() + ";Initial Catalog=" + kDatabase +
               ";User ID=rowdesk";
    }

private:
    PrivatePostgresServer server_;
};

void exec(PGconn* conn, const std::string& sql) {
    Result result(PQexec(conn, sql.c_str()));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(sql + ": " + PQerrorMessage(conn));
}

// The sample table's rows, copied from its SQLite file into the server's
// table `new`, code for code, so both providers read the same bytes.
void load(const BenchServer& server, const SampleTable& table) {
    exec(server.Connect("postgres").get(), std::string("CREATE DATABASE ") + kDatabase);
    Conn conn = server.Connect(kDatabase);
    std::FILE* schema = std::fopen(ROWDESK_POSTGRES_SCHEMA_FILE, "r");
    if (schema == nullptr) throw std::runtime_error("cannot read the PostgreSQL schema");
    std::string text;
    for (int c; (c = std::fgetc(schema)) != EOF;) text += static_cast<char>(c);
    std::fclose(schema);
    exec(conn.get(), text);

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(table.Path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + table.Path());
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> owner(db, sqlite3_close);
    sqlite3_stmt* select = nullptr;
    CheckSqlite(db,
                sqlite3_prepare_v2(db, "select code, name, covert from new", -1, &select, nullptr),
                "prepare select");
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(select, sqlite3_finalize);

    Result copying(PQexec(conn.get(), "COPY new (code, name, covert) FROM STDIN"));
    if (PQresultStatus(copying.get()) != PGRES_COPY_IN)
        throw std::runtime_error(std::string("copy: ") + PQerrorMessage(conn.get()));
    std::string lines;
    auto flush = [&] {
        if (PQputCopyData(conn.get(), lines.data(), static_cast<int>(lines.size())) != 1)
            throw std::runtime_error(std::string("copy: ") + PQerrorMessage(conn.get()));
        lines.clear();
    };
    int code;
    while ((code = sqlite3_step(select)) == SQLITE_ROW) {
        char number[32];
        lines += std::to_string(sqlite3_column_int64(select, 0));
        lines += '\t';
        lines += reinterpret_cast<const char*>(sqlite3_column_text(select, 1));  // letters only
        lines += '\t';
        auto end =
            std::to_chars(number, number + sizeof number, sqlite3_column_double(select, 2)).ptr;
        lines.append(number, end);
        lines += '\n';
        if (lines.size() > (1 << 20)) flush();
    }
    CheckSqlite(db, code, "read the sample table");
    flush();
    if (PQputCopyEnd(conn.get(), nullptr) != 1)
        throw std::runtime_error(std::string("copy: ") + PQerrorMessage(conn.get()));
    Result copied(PQgetResult(conn.get()));
    if (PQresultStatus(copied.get()) != PGRES_COMMAND_OK)
        throw std::runtime_error(std::string("copy: ") + PQerrorMessage(conn.get()));
    while (Result(PQgetResult(conn.get()))) {
    }
    // Every run then reads the table as it will stay: visibility settled,
    // statistics known.
    exec(conn.get(), "VACUUM ANALYZE new");
}

// The rows of the run in both databases, made on first use and kept to the end.
struct Fixture {
    Fixture() : table(SampleTable::Build(folder.Path() / "rows.sqlite", kRows)) {
        load(server, table);
    }
    TempFolder folder{"rowdesk-bench-"};
    SampleTable table;
    BenchServer server;
};

Fixture& fixture() {
    static Fixture made;
    return made;
}

// Pages the process has had to fault in so far: fresh memory costs one fault
// a page on first touch.
int64_t minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Counts the faults of the timed passes, per pass.
class FaultCounter {
public:
    explicit FaultCounter(benchmark::State& state) : state_(state), start_(minorFaults()) {}
    ~FaultCounter() {
        state_.counters["faults_per_pass"] =
            static_cast<double>(minorFaults() - start_) /
            static_cast<double>(std::max<int64_t>(1, static_cast<int64_t>(state_.iterations())));
    }

private:
    benchmark::State& state_;
    int64_t start_;
};

void openAndCheck(benchmark::State& state, TADOQuery& query) {
    query.Open();
    state.PauseTiming();
    if (query.RecordCount() != kRows) state.SkipWithError("the open result lacks rows");
    query.Close();
    state.ResumeTiming();
}

// TADOQuery's open over a connection that stays open, as the program's; one
// untimed open first.
void PgOpenQuery(benchmark::State& state) {
    TADOQuery query;
    query.SetConnectionString(fixture().server.ConnectionString());
    query.SQL().Add(kSelect);
    query.Open();
    query.Close();
    {
        FaultCounter faults(state);
        for (auto _ : state) openAndCheck(state, query);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(PgOpenQuery)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);

// The same rows as a large open will read them: counted and then streamed
// through a cursor inside a snapshot, into a result of the client's.
void PgCursorRead(benchmark::State& state) {
    auto connection = OpenProviderConnection(fixture().server.ConnectionString());
    FaultCounter faults(state);
    for (auto _ : state) {
        connection->BeginSnapshot();
        const int64_t counted = connection->CountRows(kSelect, {});
        auto statement = connection->Prepare(kSelect);
        std::vector<bool> asText;
        for (int i = 0; i < statement->ColumnCount(); ++i)
            asText.push_back(FieldFactory::ReadsAsText(statement->Column(i)));
        ResultSet result = ResultSet::Read(*statement, asText, 0);
        statement.reset();
        connection->EndSnapshot();
        if (counted != kRows || result.RowCount() != static_cast<size_t>(kRows))
            state.SkipWithError("the cursor lacks rows");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(PgCursorRead)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);

// The floor: the same statement through libpq alone, on a connection of its
// own, turning every cell into the value it stands for once and keeping
// nothing.
void PgBareLoop(benchmark::State& state) {
    Conn conn = fixture().server.Connect(kDatabase);
    auto pass = [&conn] {
        Result result(PQexec(conn.get(), kSelect));
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
            throw std::runtime_error(std::string("bare select: ") + PQerrorMessage(conn.get()));
        uint64_t sum = 0;
        double total = 0;
        const int rows = PQntuples(result.get());
        for (int row = 0; row < rows; ++row) {
            const char* code = PQgetvalue(result.get(), row, 0);
            int64_t value = 0;
            std::from_chars(code, code + PQgetlength(result.get(), row, 0), value);
            sum += static_cast<uint64_t>(value);
            const int bytes = PQgetlength(result.get(), row, 1);
            if (bytes > 0)
                sum += static_cast<unsigned char>(PQgetvalue(result.get(), row, 1)[bytes - 1]) +
                       static_cast<uint64_t>(bytes);
            const char* covert = PQgetvalue(result.get(), row, 2);
            double real = 0;
            std::from_chars(covert, covert + PQgetlength(result.get(), row, 2), real);
            total += real;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(total);
        return rows;
    };
    pass();
    FaultCounter faults(state);
    for (auto _ : state) {
        if (pass() != kRows) {
            state.SkipWithError("the bare loop lacks rows");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(PgBareLoop)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);

// The SQLite provider's open of the same rows, in the same run.
void SqliteOpenQuery(benchmark::State& state) {
    TADOQuery query;
    query.SetConnectionString(fixture().table.ConnectionString());
    query.SQL().Add(kSelect);
    query.Open();
    query.Close();
    for (auto _ : state) openAndCheck(state, query);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(SqliteOpenQuery)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);

void printSummary(const CollectingReporter& reporter) {
    const auto* open = reporter.Find("PgOpenQuery");
    const auto* cursor = reporter.Find("PgCursorRead");
    const auto* bare = reporter.Find("PgBareLoop");
    const auto* sqlite = reporter.Find("SqliteOpenQuery");
    auto cpu = [](const CollectingReporter::Measured* m) { return m ? m->cpuNs : NAN; };
    auto real = [](const CollectingReporter::Measured* m) { return m ? m->realNs : NAN; };
    std::printf(
        "pg_open_ms=%.1f pg_cursor_ms=%.1f pg_bare_ms=%.1f sqlite_open_ms=%.1f (cpu) "
        "pg_open_vs_bare_real=%.2f pg_cursor_vs_bare_real=%.2f pg_open_vs_sqlite_open_real=%.2f\n",
        cpu(open) / 1e6, cpu(cursor) / 1e6, cpu(bare) / 1e6, cpu(sqlite) / 1e6,
        Ratio(real(open), real(bare)), Ratio(real(cursor), real(bare)),
        Ratio(real(open), real(sqlite)));
    std::printf("pg_open_vs_bare=%.2f pg_cursor_vs_bare=%.2f pg_open_vs_sqlite_open=%.2f rows=%d\n",
                Ratio(cpu(open), cpu(bare)), Ratio(cpu(cursor), cpu(bare)),
                Ratio(cpu(open), cpu(sqlite)), kRows);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (!StartBenchmarks(argc, argv)) return 1;
    return RunWithSummary("postgres_benchmark", printSummary);
}
