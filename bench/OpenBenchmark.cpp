// The data layer's benchmark, at a million and at ten million rows: how soon
// an open result has its first rows, what reading the whole result
// costs against a bare SQLite read of the same rows (at a hundred million
// rows too, most of whose cells go to the result's temporary file), what the
// result keeps in memory against the bytes of its values, and whether moving
// to a row depends on how many rows there are.
//
// Every figure comes from one run over real SQLite files built at start in a
// temporary folder (removed at exit); the hundred million rows (3.3 GB) are
// the window benchmark's, built once into the benchmarks' cache folder and
// reused. It reports and never fails on a figure;
// after the benchmarks have run, the last line it prints is
//     first_rows_1m_ms=F first_rows_10m_ms=G whole_vs_bare_1m=R
//     whole_vs_bare_10m=S whole_vs_bare_100m=H memory_vs_payload=M
// so that scripts can read it (nan where a benchmark was filtered out). Ratios
// of times use CPU time, which the other work on a shared machine disturbs
// least, of the whole process, since a connection reads on a thread of its
// own; the real-time ratio is printed too.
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

#include "BenchmarkStart.h"
#include "CollectingReporter.h"
#include "SampleTable.h"
#include "data/dataset/TADOQuery.h"
#include "support/QueuedReadingHost.h"
#include "support/TempFolder.h"

namespace {

constexpr int kLargeRows = 1'000'000;
constexpr int kHugeRows = 10'000'000;
constexpr int kGiantRows = 100'000'000;
constexpr int kSmallRows = 1'000;
constexpr const char* kSelect = "select * from new";

// The table of that many rows, built on first use and kept for the run.
const SampleTable& tableOf(int rows) {
    static TempFolder folder("rowdesk-bench-");
    static std::map<int, SampleTable> tables;
    auto found = tables.find(rows);
    if (found == tables.end()) {
        auto path = folder.Path() / ("rows-" + std::to_string(rows) + ".sqlite");
        found = tables
                    .emplace(rows, rows == kGiantRows
                                       ? SampleTable::Reuse(ROWDESK_BENCH_GIANT_DATABASE, rows,
                                                            SampleTable::Kind::Shell)
                                       : SampleTable::Build(path, rows))
                    .first;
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

// Opens over a connection that stays open, as the program does, with a
// reading host as the program's window hands its query one; one
// untimed open first, so the connection's page cache is as full as it will
// get and later growth of the heap is the result's alone.
class ReadingQuery {
public:
    explicit ReadingQuery(const SampleTable& table) {
        query_.SetReadingHost(&host_);
        query_.SetConnectionString(table.ConnectionString());
        query_.SQL().Clear();
        query_.SQL().Add(kSelect);
        query_.Open();
        host_.RunAll();
        query_.Close();
    }
    ~ReadingQuery() { query_.Close(); }
    TADOQuery& Query() { return query_; }
    QueuedReadingHost& Host() { return host_; }

private:
    QueuedReadingHost host_;
    TADOQuery query_;
};

// Open alone: the first rows, what the window waits for (the count comes
// with the rest of the reading).
void FirstRows(benchmark::State& state) {
    const SampleTable& table = tableOf(static_cast<int>(state.range(0)));
    ReadingQuery reading(table);
    TADOQuery& query = reading.Query();
    for (auto _ : state) {
        query.Open();

        state.PauseTiming();
        const bool counted = query.Active() && query.ShownRowCount() > query.RowCount() &&
                             query.Fields(1).AsString() != "";
        query.Close();
        state.ResumeTiming();
        if (!counted) {
            state.SkipWithError("the open result is not counted");
            break;
        }
    }
    state.counters["rows"] = table.Rows();
}
BENCHMARK(FirstRows)
    ->Arg(kLargeRows)
    ->Arg(kHugeRows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5);

// Open and then every slice of the reading to the last row: the whole
// result, as the background reading delivers it. Its ratio to BareLoop takes
// the best pass of each: many single passes, interleaved with the other
// benchmarks, so that both meet the machine's quiet moments.
void WholeRead(benchmark::State& state) {
    const SampleTable& table = tableOf(static_cast<int>(state.range(0)));
    ReadingQuery reading(table);
    TADOQuery& query = reading.Query();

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
        reading.Host().RunAll();

        state.PauseTiming();
        faults += minorFaults() - faultsBefore;
        uint64_t after = heapInUse();
        heapGrowth = std::max(heapGrowth, after > before ? after - before : 0);
        resultBytes = query.Result()->MemoryBytes();
        if (!query.AllRowsRead() ||
            query.Result()->RowCount() != static_cast<size_t>(table.Rows())) {
            state.SkipWithError("the result lacks rows");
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
BENCHMARK(WholeRead)
    ->Arg(kLargeRows)
    ->Arg(kHugeRows)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(15);
// A pass over a hundred million rows lasts long enough that a few show it.
BENCHMARK(WholeRead)
    ->Arg(kGiantRows)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(3);

// The floor for WholeRead: the same statement stepped to the end on a
// connection of its own, reading every cell once and keeping nothing. It
// prepares and finalises on every pass, as an open does.
void BareLoop(benchmark::State& state) {
    const SampleTable& table = tableOf(static_cast<int>(state.range(0)));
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
BENCHMARK(BareLoop)
    ->Arg(kLargeRows)
    ->Arg(kHugeRows)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(15);
BENCHMARK(BareLoop)
    ->Arg(kGiantRows)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(3);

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
    auto find = [&](const char* name, int rows) {
        return reporter.Find(std::string(name) + "/" + std::to_string(rows));
    };
    const Measured* first1m = find("FirstRows", kLargeRows);
    const Measured* first10m = find("FirstRows", kHugeRows);
    const Measured* whole1m = find("WholeRead", kLargeRows);
    const Measured* whole10m = find("WholeRead", kHugeRows);
    const Measured* bare1m = find("BareLoop", kLargeRows);
    const Measured* bare10m = find("BareLoop", kHugeRows);
    const Measured* whole100m = find("WholeRead", kGiantRows);
    const Measured* bare100m = find("BareLoop", kGiantRows);
    const Measured* jumpSmall = find("JumpToLastRow", kSmallRows);
    const Measured* jumpLarge = find("JumpToLastRow", kLargeRows);
    const double nan = NAN;
    auto cpu = [nan](const Measured* m) { return m != nullptr ? m->cpuNs : nan; };
    auto real = [nan](const Measured* m) { return m != nullptr ? m->realNs : nan; };

    std::printf(
        "whole_1m_ms=%.1f bare_1m_ms=%.1f whole_10m_ms=%.1f bare_10m_ms=%.1f "
        "whole_100m_ms=%.1f bare_100m_ms=%.1f (cpu) "
        "whole_vs_bare_real_1m=%.2f whole_vs_bare_real_10m=%.2f whole_vs_bare_real_100m=%.2f "
        "faults_per_open=%.0f\n",
        cpu(whole1m) / 1e6, cpu(bare1m) / 1e6, cpu(whole10m) / 1e6, cpu(bare10m) / 1e6,
        cpu(whole100m) / 1e6, cpu(bare100m) / 1e6, Ratio(real(whole1m), real(bare1m)),
        Ratio(real(whole10m), real(bare10m)), Ratio(real(whole100m), real(bare100m)),
        counterOf(whole1m, "faults_per_open"));
    std::printf(
        "resident_B_per_row=%.1f result_B_per_row=%.1f payload_B_per_row=%.1f "
        "result_vs_payload=%.2f memory_vs_payload_10m=%.2f\n",
        counterOf(whole1m, "resident_B_per_row"), counterOf(whole1m, "result_B_per_row"),
        counterOf(whole1m, "payload_B_per_row"), counterOf(whole1m, "result_vs_payload"),
        counterOf(whole10m, "memory_vs_payload"));
    std::printf("jump_1k_ns=%.1f jump_1m_ns=%.1f jump_1m_vs_1k=%.2f\n", cpu(jumpSmall),
                cpu(jumpLarge), Ratio(cpu(jumpLarge), cpu(jumpSmall)));
    // First rows in real time: what a user waits for, disk and all.
    std::printf(
        "first_rows_1m_ms=%.1f first_rows_10m_ms=%.1f whole_vs_bare_1m=%.2f "
        "whole_vs_bare_10m=%.2f whole_vs_bare_100m=%.2f memory_vs_payload=%.2f\n",
        real(first1m) / 1e6, real(first10m) / 1e6, Ratio(cpu(whole1m), cpu(bare1m)),
        Ratio(cpu(whole10m), cpu(bare10m)), Ratio(cpu(whole100m), cpu(bare100m)),
        std::max(counterOf(whole1m, "memory_vs_payload"),
                 counterOf(whole10m, "memory_vs_payload")));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (!StartBenchmarks(argc, argv)) return 1;
    return RunWithSummary("open_benchmark", printSummary);
}
