// The data layer's benchmark: what opening a large result costs, against a
// bare SQLite read of the same rows, what the open result keeps in memory
// against the bytes of its values, and whether moving to a row depends on how
// many rows there are.
//
// Every figure comes from one run over real SQLite files built at start in a
// temporary folder (removed at exit). It reports and never fails on a figure;
// after the benchmarks have run, the last line it prints is
//     open_vs_bare=R memory_vs_payload=M rows=N
// so that scripts can read it (nan where a benchmark was filtered out). Ratios
// of times use CPU time, which the other work on a shared machine disturbs
// least; the real-time ratio is printed too.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "BenchmarkStart.h"
#include "CollectingReporter.h"
#include "SampleTable.h"
#include "TADOQuery.h"

namespace {

constexpr int kLargeRows = 1'000'000;
constexpr int kSmallRows = 1'000;
constexpr const char* kSelect = "select * from new";

// The table of that many rows, built on first use and kept for the run.
const SampleTable& tableOf(int rows) {
    static BenchFolder folder;
    static std::map<int, SampleTable> tables;
    auto found = tables.find(rows);
    if (found == tables.end()) {
        auto path = folder.Path() / ("rows-" + std::to_string(rows) + ".sqlite");
        found = tables.emplace(rows, SampleTable::Build(path, rows)).first;
    }
    return found->second;
}

// Bytes of memory the process holds: resident pages, so that column storage
// mapped outside the allocator counts as much as the allocator's own blocks.
uint64_t heapInUse() {
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Pages the process has had to fault in so far: fresh memory costs one fault a
// page on first touch, a large share of an open's time on some machines.
int64_t minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Opens over a connection that stays open, as the program does; one untimed
// open first, so the connection's page cache is as full as it will get and
// later growth of the heap is the result's alone.
void OpenQuery(benchmark::State& state) {
    const SampleTable& table = tableOf(kLargeRows);
    TADOQuery query;
    query.SetConnectionString(table.ConnectionString());
    query.SQL().Clear();
    query.SQL().Add(kSelect);
    query.Open();
    query.Close();

    uint64_t heapGrowth = 0;
    size_t resultBytes = 0;
    int64_t faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        query.Close();
        uint64_t before = heapInUse();
        int64_t faultsBefore = minorFaults();
        state.ResumeTiming();

        query.Open();

        state.PauseTiming();
        faults += minorFaults() - faultsBefore;
        uint64_t after = heapInUse();
        heapGrowth = std::max(heapGrowth, after > before ? after - before : 0);
        resultBytes = query.Result()->MemoryBytes();
        if (query.RecordCount() != table.Rows()) {
            state.SkipWithError("the open result lacks rows");
            break;
        }
        state.ResumeTiming();
    }
    query.Close();

    const double rows = table.Rows();
    const double payload = static_cast<double>(table.PayloadBytes());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * table.Rows());
    state.counters["rows"] = rows;
    state.counters["faults_per_open"] =
        static_cast<double>(faults) / static_cast<double>(state.iterations());
    state.counters["payload_B_per_row"] = payload / rows;
    state.counters["resident_B_per_row"] = static_cast<double>(heapGrowth) / rows;
    state.counters["result_B_per_row"] = static_cast<double>(resultBytes) / rows;
    state.counters["memory_vs_payload"] = static_cast<double>(heapGrowth) / payload;
    state.counters["result_vs_payload"] = static_cast<double>(resultBytes) / payload;
}
BENCHMARK(OpenQuery)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(7);

// The floor for OpenQuery: the same statement stepped to the end on a
// connection of its own, reading every cell once and keeping nothing. It
// prepares and finalises on every pass, as an open does.
void BareLoop(benchmark::State& state) {
    const SampleTable& table = tableOf(kLargeRows);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(table.Path().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        state.SkipWithError("cannot open the database");
        return;
    }
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> owner(db, sqlite3_close);

    auto pass = [db] {
        sqlite3_stmt* statement = nullptr;
        CheckSqlite(db, sqlite3_prepare_v2(db, kSelect, -1, &statement, nullptr), "prepare select");
        uint64_t sum = 0;
        double total = 0;
        int64_t rows = 0;
        int code;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            sum += static_cast<uint64_t>(sqlite3_column_int64(statement, 0));
            const unsigned char* name = sqlite3_column_text(statement, 1);
            int bytes = sqlite3_column_bytes(statement, 1);
            if (name != nullptr && bytes > 0) sum += name[bytes - 1] + static_cast<uint64_t>(bytes);
            total += sqlite3_column_double(statement, 2);
            ++rows;
        }
        sqlite3_finalize(statement);
        CheckSqlite(db, code, "step select");
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(total);
        return rows;
    };

    pass();
    for (auto _ : state) {
        if (pass() != table.Rows()) {
            state.SkipWithError("the bare loop lacks rows");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * table.Rows());
    state.counters["rows"] = table.Rows();
}
BENCHMARK(BareLoop)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(7);

// From the first row to the last and back, reading the name each time: every
// pass really moves, and the two row counts should take the same time.
void JumpToLastRow(benchmark::State& state) {
    const SampleTable& table = tableOf(static_cast<int>(state.range(0)));
    TADOQuery query;
    query.SetConnectionString(table.ConnectionString());
    query.SQL().Clear();
    query.SQL().Add(kSelect);
    query.Open();
    const int last = query.RecordCount();

    bool toLast = true;
    for (auto _ : state) {
        query.SetRecNo(toLast ? last : 1);
        std::string name = query.FieldByName("name").AsString();
        benchmark::DoNotOptimize(name.data());
        toLast = !toLast;
    }
    query.Close();
    state.counters["rows"] = table.Rows();
}
BENCHMARK(JumpToLastRow)
    ->Arg(kSmallRows)
    ->Arg(kLargeRows)
    ->Unit(benchmark::kNanosecond)
    ->MinTime(0.1)
    ->Repetitions(9);

using Measured = CollectingReporter::Measured;

double counterOf(const Measured* measured, const std::string& name) {
    if (measured == nullptr) return NAN;
    auto found = measured->counters.find(name);
    return found == measured->counters.end() ? NAN : found->second.value;
}

void printSummary(const CollectingReporter& reporter) {
    const Measured* open = reporter.Find("OpenQuery");
    const Measured* bare = reporter.Find("BareLoop");
    const Measured* jumpSmall = reporter.Find("JumpToLastRow/" + std::to_string(kSmallRows));
    const Measured* jumpLarge = reporter.Find("JumpToLastRow/" + std::to_string(kLargeRows));
    const double nan = NAN;
    auto cpu = [nan](const Measured* m) { return m != nullptr ? m->cpuNs : nan; };
    auto real = [nan](const Measured* m) { return m != nullptr ? m->realNs : nan; };

    std::printf(
        "open_ms=%.1f bare_ms=%.1f (cpu) open_vs_bare_real=%.2f faults_per_open=%.0f "
        "resident_B_per_row=%.1f result_B_per_row=%.1f payload_B_per_row=%.1f "
        "result_vs_payload=%.2f\n",
        cpu(open) / 1e6, cpu(bare) / 1e6, Ratio(real(open), real(bare)),
        counterOf(open, "faults_per_open"), counterOf(open, "resident_B_per_row"),
        counterOf(open, "result_B_per_row"), counterOf(open, "payload_B_per_row"),
        counterOf(open, "result_vs_payload"));
    std::printf("jump_1k_ns=%.1f jump_1m_ns=%.1f jump_1m_vs_1k=%.2f\n", cpu(jumpSmall),
                cpu(jumpLarge), Ratio(cpu(jumpLarge), cpu(jumpSmall)));
    std::printf("open_vs_bare=%.2f memory_vs_payload=%.2f rows=%d\n", Ratio(cpu(open), cpu(bare)),
                counterOf(open, "memory_vs_payload"), kLargeRows);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (!StartBenchmarks(argc, argv)) return 1;
    return RunWithSummary("open_benchmark", printSummary);
}
