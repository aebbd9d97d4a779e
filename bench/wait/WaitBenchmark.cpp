// The waits' benchmark: what a user meets while the main window waits for
// the database, measured through the real window (TForm1, made by the
// application's CreateForm) on Qt's offscreen platform.
//
// - A lock wait: another process (this program started again with --hold)
//   holds a write lock on the SQLite file for two seconds while the user
//   clicks the insert button. Meanwhile a timer asks assistive technology
//   about the window every 10 ms and another asks for a repaint of the grid
//   every 20 ms; the figures are the longest gap between two answers, the
//   longest time from a repaint's request to its paint, the time from the
//   click to the wait's dialog (objectName "ServerWait") being shown, and
//   the time from the other process's commit to the row being stored, as
//   that process sees it by reading the file every millisecond. Once on a
//   WAL file and once on a rollback-journal file.
// - A Cancel of a long statement: the sum of covert over a table of sixty
//   million rows (built once into the benchmarks' cache folder and reused),
//   and the exact count (the enter button's check of the number right after
//   the select button opened that table), each cancelled on its wait's
//   dialog as soon as the dialog is shown; the figure is the time from the
//   press to the command's end, which is when its error is shown. Each is
//   also run once uncancelled, for how long it would have lasted.
// - The same on a PostgreSQL server of its own (no parallel workers), the
//   window's query pointed at it: the insert while another session holds the
//   table in EXCLUSIVE mode, then the sum and the count over thirty million
//   rows.
// - The waits a shared table brings, each through the insert button with
//   the same probes: a pgbouncer in transaction pooling whose one server
//   connection another session holds in a transaction for two seconds (the
//   figures as for a lock), a mute link (a port that takes connections and
//   never answers; the command's CommandTimeout is three seconds, so it ends
//   with its error), and the server stopped (fast shutdown) under the open
//   window.
//
// It reports and never fails on a figure: a figure it could not take is nan,
// with a line saying why. The last line it prints is
//     lock_wait_max_accessibility_gap_ms_M=.. lock_wait_max_repaint_ms_M=..
//     lock_wait_indication_ms_M=.. lock_release_to_stored_ms_M=..
//     (M each of wal, rollback and postgres) sum_cancel_ms_sqlite=..
//     count_cancel_ms_sqlite=.. sum_cancel_ms_postgres=..
//     count_cancel_ms_postgres=.. and, for F each of full_pool, mute_link
//     and stopped_server, wait_max_accessibility_gap_ms_F=..
//     wait_max_repaint_ms_F=.. wait_indication_ms_F=.. (nan where the
//     command ended before the dialog was due) and
//     full_pool_release_to_stored_ms=..
// Every wait is bounded: the other process answers within a deadline or is
// given up, the window's commands end by their Cancel or their
// CommandTimeout, and an alarm ends a run that still hangs.
//
// The folder: this file's main runs the measurements in turn and prints the
// last line; LockWait, Cancels and PostgresWaits are the measurements,
// InsertWhileHeld the insert under a wait that three of them share. The
// window (Window, Clicked), its probes (Responsiveness), the dialogs
// (DialogWatch) and the errors (NotedErrors) are what each measurement
// watches; HolderProcess and FileHolder are the other process on a SQLite
// file, LetGo, PostgresSession and OneConnectionPool the other side on the
// server.
#include <signal.h>
#include <unistd.h>

#include <QtGlobal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "Cancels.h"
#include "DialogWatch.h"
#include "FileHolder.h"
#include "LockWait.h"
#include "NotedErrors.h"
#include "PostgresWaits.h"
#include "ui/application/TApplication.h"

#ifndef ROWDESK_BENCH_CACHE_FOLDER
#error "ROWDESK_BENCH_CACHE_FOLDER must name the benchmarks' cache folder"
#endif

namespace {

// A run that still goes after this is ended by SIGALRM (its default action).
constexpr unsigned kRunLimitSeconds = 1'200;

// The last line: every figure, nan where it could not be taken.
void printFigures(const LockFigures& wal, const LockFigures& rollback, const CancelFigures& sqlite,
                  const PostgresFigures& postgres) {
    auto lock = [](const char* mode, const LockFigures& f) {
        std::printf(
            "lock_wait_max_accessibility_gap_ms_%s=%.1f lock_wait_max_repaint_ms_%s=%.1f "
            "lock_wait_indication_ms_%s=%.1f lock_release_to_stored_ms_%s=%.1f ",
            mode, f.accessibilityGapMs, mode, f.repaintMs, mode, f.indicationMs, mode,
            f.releaseToStoredMs);
    };
    lock("wal", wal);
    lock("rollback", rollback);
    lock("postgres", postgres.lock);
    std::printf(
        "sum_cancel_ms_sqlite=%.1f count_cancel_ms_sqlite=%.1f sum_cancel_ms_postgres=%.1f "
        "count_cancel_ms_postgres=%.1f",
        sqlite.sumMs, sqlite.countMs, postgres.cancels.sumMs, postgres.cancels.countMs);
    auto fault = [](const char* name, const LockFigures& f) {
        std::printf(
            " wait_max_accessibility_gap_ms_%s=%.1f wait_max_repaint_ms_%s=%.1f "
            "wait_indication_ms_%s=%.1f",
            name, f.accessibilityGapMs, name, f.repaintMs, name, f.indicationMs);
    };
    fault("full_pool", postgres.faults.fullPool);
    fault("mute_link", postgres.faults.muteLink);
    fault("stopped_server", postgres.faults.stoppedServer);
    std::printf(" full_pool_release_to_stored_ms=%.1f\n",
                postgres.faults.fullPool.releaseToStoredMs);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--hold") == 0) return RunHolder(argv[2]);
    if (argc != 1) {
        std::fprintf(stderr, "usage: wait_benchmark\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    alarm(kRunLimitSeconds);
    // A holder that died must not end this program at the next write.
    signal(SIGPIPE, SIG_IGN);

    TApplication application(argc, argv);
    LockFigures wal, rollback;
    CancelFigures sqlite;
    PostgresFigures postgres;
    try {
        std::filesystem::create_directories(ROWDESK_BENCH_CACHE_FOLDER);
        NotedErrors errors;
        DialogWatch dialogs;
        wal = MeasureLockWait(true, errors, dialogs);
        rollback = MeasureLockWait(false, errors, dialogs);
        sqlite = MeasureSqliteCancels(errors, dialogs);
        postgres = MeasurePostgres(errors, dialogs);
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "wait_benchmark: %s\n", error.what());
    }
    printFigures(wal, rollback, sqlite, postgres);
    return 0;
}
