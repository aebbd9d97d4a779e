// The main window's benchmark: what showing the window over a large table
// costs on top of the data layer's open of the same rows, and what one paint
// of the grid costs after a jump, on a large and on a small table.
//
// Everything is real: the window TForm1 built from its stored definition on
// Qt's offscreen platform, over the SQLite file this program's settings name,
// which is built afresh at start with a million rows and removed at exit; the
// small table lives in a temporary folder. It reports and never fails on a
// figure; after the benchmarks have run, the last line it prints is
//     window_vs_open=R paint_after_jump_ms=P paint_1m_vs_1k=Q rows=N
// so that scripts can read it (nan where a benchmark was filtered out).
//
// Every figure is CPU time of the benchmark's thread, which the other work on
// a shared machine disturbs least. That holds for painting too: offscreen,
// Qt paints with its raster engine into memory on the same thread, so a paint
// waits on nothing that CPU time would miss. The real-time figures are
// printed as well.
#include <benchmark/benchmark.h>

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
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "BenchFolder.h"
#include "BenchmarkStart.h"
#include "CollectingReporter.h"
#include "RecordStoreSettings.h"
#include "SampleTable.h"
#include "TADOQuery.h"
#include "TApplication.h"
#include "TDBGrid.h"
#include "Unit1.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLargeRows = 1'000'000;
constexpr int kSmallRows = 1'000;
constexpr const char* kSelect = "select * from new";
// Rounds of event processing after show() within which the first paint must
// have come; offscreen it comes in the first.
constexpr int kRoundsToFirstPaint = 100;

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
};
Tables tables;

// Counts the paint events a widget receives, so that a timed paint is known
// to have happened rather than been merged away or skipped. The widget may go
// first.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
    ~PaintCounter() override {
        if (widget_ != nullptr) widget_->removeEventFilter(this);
    }
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;
    int Count() const noexcept { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint) ++count_;
        return false;
    }

private:
    QPointer<QWidget> widget_;
    int count_ = 0;
};

// Lets the event loop run until `counter` has seen a paint; false when none
// came. This is how the program's own loop brings a shown window on screen.
bool processUntilPainted(const PaintCounter& counter) {
    for (int round = 0; round < kRoundsToFirstPaint && counter.Count() == 0; ++round) {
        QApplication::processEvents();
    }
    return counter.Count() > 0;
}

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
        const bool painted = processUntilPainted(paints);

        state.PauseTiming();
        const bool complete = form->ADOQuery1->Active() &&
                              form->ADOQuery1->RecordCount() == kLargeRows &&
                              form->DBGrid1->model()->rowCount() == kLargeRows;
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
// connection that stays open, as the window's does. One untimed open first
// fills the connection's caches as far as they go.
void OpenAlone(benchmark::State& state) {
    TADOQuery query;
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
// The window is the program's own; for the small table its query is opened
// on that file instead, so that both sizes paint the very same grid. The
// jump and the events it leaves are handled untimed; the grid reads values
// only for the rows it paints, so both sizes should take the same time.
void PaintAfterJump(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    auto form = std::make_unique<TForm1>();
    TADOQuery& query = *form->ADOQuery1;
    if (rows != kLargeRows) {
        query.SetConnectionString(tables.small.ConnectionString());
        query.Open();
    }
    QWidget* viewport = form->DBGrid1->viewport();
    PaintCounter paints(viewport);
    form->show();
    if (!processUntilPainted(paints) || !query.Active() || query.RecordCount() != rows) {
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
        const bool painted = paints.Count() > before &&
                             grid.currentIndex().row() == query.RecNo() - 1 &&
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
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->Repetitions(5);

using Measured = CollectingReporter::Measured;

void printSummary(const CollectingReporter& reporter) {
    const Measured* window = reporter.Find("WindowToFirstPaint");
    const Measured* open = reporter.Find("OpenAlone");
    const Measured* paintSmall = reporter.Find("PaintAfterJump/" + std::to_string(kSmallRows));
    const Measured* paintLarge = reporter.Find("PaintAfterJump/" + std::to_string(kLargeRows));
    const double nan = NAN;
    auto cpuMs = [nan](const Measured* m) { return m != nullptr ? m->cpuNs / 1e6 : nan; };
    auto realMs = [nan](const Measured* m) { return m != nullptr ? m->realNs / 1e6 : nan; };

    std::printf("window_ms=%.1f open_ms=%.1f (cpu) window_vs_open_real=%.2f\n", cpuMs(window),
                cpuMs(open), Ratio(realMs(window), realMs(open)));
    std::printf("paint_1k_ms=%.2f paint_1m_ms=%.2f (cpu) paint_1m_vs_1k_real=%.2f\n",
                cpuMs(paintSmall), cpuMs(paintLarge),
                Ratio(realMs(paintLarge), realMs(paintSmall)));
    std::printf("window_vs_open=%.2f paint_after_jump_ms=%.2f paint_1m_vs_1k=%.2f rows=%d\n",
                Ratio(cpuMs(window), cpuMs(open)), cpuMs(paintLarge),
                Ratio(cpuMs(paintLarge), cpuMs(paintSmall)), kLargeRows);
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
        BenchFolder folder;
        DatabaseFile large(ConfiguredDatabasePath());
        DatabaseFile small(folder.Path() / ("rows-" + std::to_string(kSmallRows) + ".sqlite"));
        tables = {SampleTable::Build(large.Path(), kLargeRows),
                  SampleTable::Build(small.Path(), kSmallRows)};
        benchmark::RunSpecifiedBenchmarks(&reporter);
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
