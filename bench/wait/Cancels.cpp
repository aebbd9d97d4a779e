// The Cancels and the long SQLite table they run over. Their figure is the
// time from the wait's Cancel to the command's end, which is when its error
// is shown: nan, with a line saying why, where no dialog came or the command
// did not end by the Cancel.
#include "Cancels.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "Clicked.h"
#include "MonotonicClock.h"
#include "SampleTable.h"
#include "SqliteHandle.h"
#include "WaitSettings.h"
#include "Window.h"
#include "data/dataset/TADOQuery.h"
#include "records/RecordStoreSettings.h"
#include "window/Unit1.h"

#ifndef ROWDESK_BENCH_CACHE_FOLDER
#error "ROWDESK_BENCH_CACHE_FOLDER must name the benchmarks' cache folder"
#endif

namespace {

namespace fs = std::filesystem;

constexpr long long kLongRows = 60'000'000;

// The table of kLongRows rows in the cache folder: built once (about a
// minute), with the schema's table as the sqlite3 shell makes it, and reused
// while its note of the row count beside it says it is complete.
fs::path longTable() {
    const fs::path path = fs::path(ROWDESK_BENCH_CACHE_FOLDER) / "wait-60m.sqlite";
    const fs::path note = path.string() + ".rows";
    long long noted = 0;
    std::ifstream{note} >> noted;
    if (noted == kLongRows && fs::exists(path)) return path;
    std::error_code ignored;
    fs::remove(note, ignored);
    RemoveDatabase(path);
    std::printf("building %lld rows into %s\n", kLongRows, path.c_str());
    std::fflush(stdout);
    SampleTable::Build(path, 1, SampleTable::Kind::Shell);
    {
        SqliteHandle file(path.string());
        ExecSqlite(file.db,
                   "insert into new(name,covert) with recursive n(i) as (select 2 union all "
                   "select i+1 from n where i<" +
                       std::to_string(kLongRows) + ") select 'row '||i, (i%1000)*0.5 from n");
    }
    std::ofstream(note) << kLongRows << "\n";
    return path;
}

// The window's `button` clicked with the wait's Cancel pressed as soon as
// its dialog shows: the time from the press to the command's end (its
// error), or nan when no dialog came or the command did not end by it.
double measureCancel(const char* figure, TButton* button, NotedErrors& errors,
                     DialogWatch& dialogs) {
    dialogs.Reset(true);
    const int errorsBefore = errors.count;
    const Clicked clicked = Click(button);
    const bool failed = errors.count != errorsBefore;
    const long long endNs = failed ? errors.lastNs : clicked.returnedNs;
    std::printf("%s: command_ms=%.1f dialog=\"%s\" label=\"%s\" error=\"%s\" closed=%zu\n", figure,
                MsBetween(clicked.pressedNs, endNs), dialogs.shownName.c_str(),
                dialogs.shownLabel.c_str(), failed ? errors.last.c_str() : "",
                dialogs.closed.size());
    if (dialogs.pressedNs < 0) {
        std::printf("%s: the command ended before its wait was shown\n", figure);
        return kNan;
    }
    if (!failed || errors.last.find("cancelled") == std::string::npos) {
        std::printf("%s: the command was not cancelled\n", figure);
        return kNan;
    }
    return MsBetween(dialogs.pressedNs, endNs);
}

}  // namespace

CancelFigures CancelOnWindow(const std::string& provider, TForm1& form, NotedErrors& errors,
                             DialogWatch& dialogs) {
    CancelFigures figures;
    const std::string sum = "sum_cancel_" + provider, count = "count_cancel_" + provider;
    figures.sumMs = measureCancel(sum.c_str(), form.Button4, errors, dialogs);
    dialogs.Reset(false);
    const Clicked wholeSum = Click(form.Button4);

    // The select reads the first rows and goes on in the background; the
    // enter's check of the number asks for the exact count meanwhile.
    Click(form.Button2);
    form.Edit3->setText(QStringLiteral("1"));
    figures.countMs = measureCancel(count.c_str(), form.Button3, errors, dialogs);
    Click(form.Button2);
    dialogs.Reset(false);
    const Clicked wholeCount = Click(form.Button3);
    form.ADOQuery1->Close();
    std::printf("uncancelled_%s: sum_ms=%.1f count_ms=%.1f\n", provider.c_str(),
                MsBetween(wholeSum.pressedNs, wholeSum.returnedNs),
                MsBetween(wholeCount.pressedNs, wholeCount.returnedNs));
    return figures;
}

CancelFigures MeasureSqliteCancels(NotedErrors& errors, DialogWatch& dialogs) {
    const fs::path path = ConfiguredDatabasePath();
    RemoveDatabase(path);
    SampleTable::Build(path, kWindowRows, SampleTable::Kind::Shell);
    const fs::path table = longTable();
    CancelFigures figures;
    {
        Window window;
        // The window's query on the long table: the window's commands use
        // whatever its connection string names.
        window->ADOQuery1->Close();
        window->ADOQuery1->SetConnectionString(
            RecordStoreSettings::ForDatabase(table.string()).ConnectionString);
        figures = CancelOnWindow("sqlite", *window, errors, dialogs);
    }
    RemoveDatabase(path);
    return figures;
}
