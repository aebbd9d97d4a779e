// The main window's benchmark: what showing the window over a large table
// costs on top of the data layer's open of the same rows, and what one paint
// of the grid costs after a jump, on a small, a large and a huge table (whose
// result holds most of its cells on its temporary file).
//
// Everything is real: the window TForm1 built from its stored definition on
// Qt's offscreen platform, over the SQLite file this program's settings name,
// which is built afresh at start with a million rows and removed at exit; the
// small table lives in a temporary folder. Every file is of the kind users
// make with the sqlite3 shell: the schema's table with SQLite's defaults, 4
// KiB pages and a rollback journal. The program's start-up to its first
// paint is timed by spawning the start-up probes, over ten thousand rows,
// that million, ten million and a hundred million rows in files of their
// own; the last (3.3 GB) is built once into the benchmark's cache folder and
// reused. After the benchmarks, the probes over ten and a hundred million
// rows run once more to read every row, for the result's bytes per row and
// the program's peak memory. Right after the start-up over ten million rows
// the probe also times the user's enter of the last row's number and
// Ctrl+End, each to the paint that shows the last row. It reports and never
// fails on a figure; the last line it prints is
//     window_vs_open=R paint_after_jump_ms=P paint_1m_vs_1k=Q
//     startup_to_paint_10k_ms=A startup_to_paint_1m_ms=S
//     startup_to_paint_10m_ms=T startup_to_paint_100m_ms=U paint_100m_vs_10k=V
//     enter_last_after_start_10m_ms=E ctrl_end_after_start_10m_ms=C
// so that scripts can read it (nan where a benchmark was filtered out).
//
// Every figure is CPU time of the benchmark's thread, which the other work on
// a shared machine disturbs least. That holds for painting too: offscreen,
// Qt paints with its raster engine into memory on the same thread, so a paint
// waits on nothing that CPU time would miss. The real-time figures are
// printed as well.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QtGlobal>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "BenchmarkStart.h"
#include "CollectingReporter.h"
#include "PaintCounter.h"
#include "SampleTable.h"
#include "data/dataset/TADOQuery.h"
#include "records/RecordStoreSettings.h"
#include "support/TempFolder.h"
#include "ui/application/TApplication.h"
#include "ui/grid/TDBGrid.h"
#include "ui/grid/TDBGridModel.h"
#include "window/Unit1.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLargeRows = 1'000'000;
constexpr int kHugeRows = 10'000'000;
constexpr int kGiantRows = 100'000'000;
constexpr int kStartRows = 10'000;
constexpr int kSmallRows = 1'000;
constexpr auto kShell = SampleTable::Kind::Shell;
constexpr const char* kSelect = "select * from new";

// A database file and what SQLite may have left beside it; all are removed
// when made and again when the object goes.
class DatabaseFile {
public:
    explicit DatabaseFile(fs::path path) : path_(std::move(path)) { remove(); }
    ~DatabaseFile() { remove(); }
    DatabaseFile(const DatabaseFile&) = delete;
    DatabaseFile& operator=(const DatabaseFile&) = delete;
    const fs::path& Path() const { return path_; }

private:
    void remove() const {
        std::error_code ignored;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            fs::remove(path_.string() + suffix, ignored);
        }
    }
    fs::path path_;
};

// The two tables of the run: the large one where the window's settings look,
// the small one in a temporary folder. Set by main before the benchmarks run.
struct Tables {
    SampleTable large;
    SampleTable small;
    SampleTable huge;
    SampleTable giant;
};
Tables tables;

// Handles the deferred deletions and whatever else a destroyed window left.
void settle() {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// From the window's construction, whose query opens the large table, through
// show() to the end of the window's first paint, the grid's included: what a
// user waits for at start-up. The window is destroyed untimed.
void WindowToFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        auto form = std::make_unique<TForm1>();
        PaintCounter paints(form->DBGrid1->viewport());
        form->show();
        const bool painted = paints.ProcessUntilPainted();

        state.PauseTiming();
        const bool complete = form->ADOQuery1->Active() &&
                              form->ADOQuery1->RecordCount() == kLargeRows &&
                              form->DBGrid1->RowScrollBar()->maximum() ==
                                  kLargeRows - form->DBGrid1->VisibleRowCount();
        form.reset();
        settle();
        if (!painted || !complete) {
            state.SkipWithError(!painted ? "the grid was never painted"
                                         : "the window's query lacks rows");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["rows"] = kLargeRows;
}
BENCHMARK(WindowToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);

// The data layer's part of the above: the same statement opened on the same
// file through the connection string the window's settings build, over a
// connection that stays open, as the window's does, with the application's
// reading host, as the window hands it. One untimed open first fills the
// connection's caches as far as they go.
void OpenAlone(benchmark::State& state) {
    TADOQuery query;
    query.SetReadingHost(Application->Host());
    query.SetConnectionString(tables.large.ConnectionString());
    query.SQL().Clear();
    query.SQL().Add(kSelect);
    query.Open();
    for (auto _ : state) {
        state.PauseTiming();
        query.Close();
        state.ResumeTiming();

        query.Open();

        state.PauseTiming();
        const bool complete = query.RecordCount() == kLargeRows;
        state.ResumeTiming();
        if (!complete) {
            state.SkipWithError("the open result lacks rows");
            break;
        }
    }
    query.Close();
    state.counters["rows"] = kLargeRows;
}
BENCHMARK(OpenAlone)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);

// One repaint of the grid's visible rows right after the dataset jumped, in
// turn to its last and its first row, so that every paint shows other rows.
// The window is the program's own; for the small and the huge table its
// query is opened on that file instead, so that every size paints the very
// same grid. The
// jump and the events it leaves are handled untimed; the grid reads values
// only for the rows it paints, so both sizes should take the same time.
void PaintAfterJump(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    auto form = std::make_unique<TForm1>();
    TADOQuery& query = *form->ADOQuery1;
    if (rows != kLargeRows) {
        query.SetConnectionString(
            (rows == kHugeRows ? tables.huge : tables.small).ConnectionString());
        query.Open();
    }
    QWidget* viewport = form->DBGrid1->viewport();
    PaintCounter paints(viewport);
    form->show();
    if (!paints.ProcessUntilPainted() || !query.Active() || query.RecordCount() != rows) {
        state.SkipWithError("the grid is not showing the table");
        return;
    }

    TDBGrid& grid = *form->DBGrid1;
    bool toLast = true;
    for (auto _ : state) {
        state.PauseTiming();
        query.SetRecNo(toLast ? query.RecordCount() : 1);
        toLast = !toLast;
        const int before = paints.Count();
        state.ResumeTiming();

        viewport->repaint();

        state.PauseTiming();
        // The paint happened, and with the row jumped to in view.
        const bool painted =
            paints.Count() > before &&
            grid.GridModel()->Top() + grid.currentIndex().row() == query.RecNo() - 1 &&
            viewport->rect().intersects(grid.visualRect(grid.currentIndex()));
        QApplication::processEvents();
        state.ResumeTiming();
        if (!painted) {
            state.SkipWithError("the repaint did not show the row jumped to");
            break;
        }
    }
    form.reset();
    settle();
    state.counters["rows"] = rows;
}
BENCHMARK(PaintAfterJump)
    ->Arg(kSmallRows)
    ->Arg(kLargeRows)
    ->Arg(kHugeRows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->Repetitions(5);

// From the moment the program is started to the end of its window's first
// paint: the start-up probe (the program's own start-up over a database of
// that many rows) is spawned, and reports when its grid has painted. Real
// time, since that is what a user waits for; the files are in the page
// cache, as for a program started a second time.
// What a probe printed: the moment of its first paint, the rows its grid
// showed then, and, when it read every row, the count, its peak memory and
// the result's bytes.
struct ProbeRun {
    double paintedNs = NAN;  // from the spawn
    long long shownRows = -1;
    long long count = -1;
    long long peakBytes = -1;
    long long resultBytes = -1;
    long long fileBytes = -1;
    long long actionNs = -1;  // the action after the paint, when asked for
};

// `mode` is the probe's argument: "" for the first paint alone, "whole",
// "enter-last" or "ctrl-end".
ProbeRun runProbe(const char* probe, const std::string& mode, int rows = 0) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string modeArgument = mode;
    std::string rowsArgument = std::to_string(rows);
    char* argv[] = {const_cast<char*>(probe), mode.empty() ? nullptr : modeArgument.data(),
                    rowsArgument.data(), nullptr};
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, probe, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error(std::string("cannot start ") + probe);
    }
    std::string text;
    char buffer[256];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ProbeRun run;
    long long paintedNs = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "%lld %lld %lld %lld %lld %lld", &paintedNs, &run.shownRows,
                    mode == "whole" ? &run.count : &run.actionNs, &run.peakBytes,
                    &run.resultBytes, &run.fileBytes) < 2)
        return run;
    run.paintedNs = static_cast<double>(paintedNs) -
                    (static_cast<double>(start.tv_sec) * 1e9 + static_cast<double>(start.tv_nsec));
    return run;
}

const char* probeOf(int rows) {
    switch (rows) {
        case kStartRows:
            return ROWDESK_STARTUP_PROBE_10K;
        case kLargeRows:
            return ROWDESK_STARTUP_PROBE_1M;
        case kHugeRows:
            return ROWDESK_STARTUP_PROBE_10M;
        default:
            return ROWDESK_STARTUP_PROBE_100M;
    }
}

// The first paint over the table of that many rows, in nanoseconds from the
// spawn; nan when the grid did not show about that many rows (an estimate
// until every row is read).
double spawnToFirstPaintNs(int rows) {
    const ProbeRun run = runProbe(probeOf(rows), "");
    if (run.shownRows < rows / 2 || run.shownRows > 2LL * rows) return NAN;
    return run.paintedNs;
}

void StartupToFirstPaint(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const double ns = spawnToFirstPaintNs(rows);
        if (std::isnan(ns)) {
            state.SkipWithError("the program did not show the table");
            break;
        }
        state.SetIterationTime(ns / 1e9);
    }
    state.counters["rows"] = rows;
}
BENCHMARK(StartupToFirstPaint)
    ->Arg(kStartRows)
    ->Arg(kLargeRows)
    ->Arg(kHugeRows)
    ->Arg(kGiantRows)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5);

// Right after the start-up over ten million rows, the user's enter of the
// last row's number (0) or Ctrl+End (1), to the paint that shows the last
// row. Real time, as for the start-up.
void ActionAfterStartup(benchmark::State& state) {
    const char* mode = state.range(0) == 0 ? "enter-last" : "ctrl-end";
    for (auto _ : state) {
        const ProbeRun run = runProbe(probeOf(kHugeRows), mode, kHugeRows);
        if (run.actionNs < 0) {
            state.SkipWithError("the program did not show the last row");
            break;
        }
        state.SetIterationTime(static_cast<double>(run.actionNs) / 1e9);
    }
}
BENCHMARK(ActionAfterStartup)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(3);

using Measured = CollectingReporter::Measured;

// The whole table read by the program: the result's bytes per row in memory
// and on its temporary file against its values' bytes, and the program's
// peak memory.
void printWholeRead(const char* name, const SampleTable& table) {
    const ProbeRun run = runProbe(probeOf(table.Rows()), "whole");
    const double rows = table.Rows();
    if (run.count != table.Rows()) {
        std::printf("whole_read_%s: the program did not read every row\n", name);
        return;
    }
    std::printf(
        "whole_read_%s: bytes_per_row_memory=%.2f bytes_per_row_file=%.2f payload_B_per_row=%.2f "
        "result_vs_payload=%.2f peak_memory_mb=%.0f\n",
        name, static_cast<double>(run.resultBytes) / rows,
        static_cast<double>(run.fileBytes) / rows, static_cast<double>(table.PayloadBytes()) / rows,
        Ratio(static_cast<double>(run.resultBytes + run.fileBytes),
              static_cast<double>(table.PayloadBytes())),
        static_cast<double>(run.peakBytes) / 1e6);
}

void printSummary(const CollectingReporter& reporter) {
    const Measured* window = reporter.Find("WindowToFirstPaint");
    const Measured* open = reporter.Find("OpenAlone");
    const Measured* paintSmall = reporter.Find("PaintAfterJump/" + std::to_string(kSmallRows));
    const Measured* paintLarge = reporter.Find("PaintAfterJump/" + std::to_string(kLargeRows));
    auto startup = [&reporter](int rows) {
        return reporter.Find("StartupToFirstPaint/" + std::to_string(rows));
    };
    const Measured* startup10k = startup(kStartRows);
    const Measured* startup1m = startup(kLargeRows);
    const Measured* startup10m = startup(kHugeRows);
    const Measured* startup100m = startup(kGiantRows);
    const Measured* enterLast = reporter.Find("ActionAfterStartup/0");
    const Measured* ctrlEnd = reporter.Find("ActionAfterStartup/1");
    const double nan = NAN;
    auto cpuMs = [nan](const Measured* m) { return m != nullptr ? m->cpuNs / 1e6 : nan; };
    auto realMs = [nan](const Measured* m) { return m != nullptr ? m->realNs / 1e6 : nan; };

    std::printf("window_ms=%.1f open_ms=%.1f (cpu) window_vs_open_real=%.2f\n", cpuMs(window),
                cpuMs(open), Ratio(realMs(window), realMs(open)));
    // Ten million rows hold most of their cells on the result's file.
    const Measured* paintHuge = reporter.Find("PaintAfterJump/" + std::to_string(kHugeRows));
    std::printf(
        "paint_1k_ms=%.2f paint_1m_ms=%.2f paint_10m_ms=%.2f (cpu) paint_1m_vs_1k_real=%.2f "
        "paint_10m_vs_1k_real=%.2f\n",
        cpuMs(paintSmall), cpuMs(paintLarge), cpuMs(paintHuge),
        Ratio(realMs(paintLarge), realMs(paintSmall)),
        Ratio(realMs(paintHuge), realMs(paintSmall)));
    std::printf(
        "window_vs_open=%.2f paint_after_jump_ms=%.2f paint_1m_vs_1k=%.2f "
        "startup_to_paint_10k_ms=%.1f startup_to_paint_1m_ms=%.1f startup_to_paint_10m_ms=%.1f "
        "startup_to_paint_100m_ms=%.1f paint_100m_vs_10k=%.2f "
        "enter_last_after_start_10m_ms=%.1f ctrl_end_after_start_10m_ms=%.1f\n",
        Ratio(cpuMs(window), cpuMs(open)), cpuMs(paintLarge),
        Ratio(cpuMs(paintLarge), cpuMs(paintSmall)), realMs(startup10k), realMs(startup1m),
        realMs(startup10m), realMs(startup100m), Ratio(realMs(startup100m), realMs(startup10k)),
        realMs(enterLast), realMs(ctrlEnd));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    if (!StartBenchmarks(argc, argv)) return 1;

    // Qt sees only the program's name: the benchmark's flags are not its.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    TApplication application(qtArgc, qtArgv);

    CollectingReporter reporter;
    try {
        TempFolder folder("rowdesk-bench-");
        DatabaseFile large(ConfiguredDatabasePath());
        DatabaseFile small(folder.Path() / ("rows-" + std::to_string(kSmallRows) + ".sqlite"));
        DatabaseFile start(ROWDESK_STARTUP_DATABASE_10K);
        DatabaseFile huge(ROWDESK_STARTUP_DATABASE_10M);
        SampleTable::Build(start.Path(), kStartRows, kShell);
        tables = {SampleTable::Build(large.Path(), kLargeRows, kShell),
                  SampleTable::Build(small.Path(), kSmallRows, kShell),
                  SampleTable::Build(huge.Path(), kHugeRows, kShell),
                  SampleTable::Reuse(ROWDESK_STARTUP_DATABASE_100M, kGiantRows, kShell)};
        benchmark::RunSpecifiedBenchmarks(&reporter);
        printWholeRead("10m", tables.huge);
        printWholeRead("100m", tables.giant);
    } catch (const std::exception& error) {
        std::cout.flush();
        std::fprintf(stderr, "window_benchmark: %s\n", error.what());
        return 1;
    }
    std::cout.flush();
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
