// The program's start-up as the window benchmark times it: what app/main.cpp
// does, up to the end of the grid's first paint, then it prints the moment
// of that (CLOCK_MONOTONIC, nanoseconds) and the row count the grid shows
// then (an estimate while rows remain unread), and ends. Built once for each
// database the benchmark times, since the program's settings fix the file at
// build time.
//
// With the argument "whole" it goes on after the paint until every row is
// read and prints, on a second line, the exact count, the process's peak
// resident memory (VmHWM), the bytes the result holds in memory and those it
// put on its temporary file. With "enter-last <rows>" or "ctrl-end" it goes
// on, right after the paint, with that user's action (the enter button on
// the last row's number, or Ctrl+End in the grid) and prints, on a second
// line, the nanoseconds from the action to the end of the paint that shows
// its row.
#include <QApplication>
#include <QKeyEvent>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "PaintCounter.h"
#include "data/dataset/TADOQuery.h"
#include "ui/application/TApplication.h"
#include "ui/grid/TDBGrid.h"
#include "window/Unit1.h"

namespace {

// The process's peak resident memory in bytes, 0 when /proc does not say.
long long peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    }
    return 0;
}

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The user's action right after the first paint, to the end of the paint
// that shows the row it went to; -1 when it went elsewhere.
long long actionNs(const std::string& action, const char* rows, PaintCounter& paints) {
    TADOQuery& query = *Form1->ADOQuery1;
    const long long start = monotonicNs();
    if (action == "enter-last") {
        Form1->Edit3->setText(QString::fromUtf8(rows));
        Form1->Button3->click();
    } else {
        Form1->DBGrid1->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(Form1->DBGrid1, &press);
    }
    Form1->DBGrid1->viewport()->update();
    if (!paints.ProcessUntilPainted()) return -1;
    const long long end = monotonicNs();
    const long long last = action == "enter-last" ? std::atoll(rows) : query.RecordCount();
    return query.Active() && query.RecNo() == last ? end - start : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const char* rows = argc > 2 ? argv[2] : "0";
    const bool whole = mode == "whole";
    int qtArgc = 1;
    TApplication application(qtArgc, argv);
    return TApplication::WithLastChance([whole, mode, rows] {
        Application->CreateForm(Form1);
        PaintCounter paints(Form1->DBGrid1->viewport());
        Form1->show();
        if (!paints.ProcessUntilPainted()) return 2;
        const long long painted = monotonicNs();
        TADOQuery& query = *Form1->ADOQuery1;
        const long long shown = query.Active() ? static_cast<long long>(query.ShownRowCount()) : -1;
        if (mode == "enter-last" || mode == "ctrl-end") {
            const long long ns = actionNs(mode, rows, paints);
            std::printf("%lld %lld\n%lld\n", painted, shown, ns);
        } else {
            std::printf("%lld %lld\n", painted, shown);
        }
        if (whole) {
            if (query.Active()) query.FetchAll();
            const int count = query.Active() ? query.RecordCount() : -1;
            std::printf(
                "%d %lld %llu %llu\n", count, peakResidentBytes(),
                static_cast<unsigned long long>(query.Active() ? query.Result()->MemoryBytes() : 0),
                static_cast<unsigned long long>(query.Active() ? query.Result()->FileBytes() : 0));
        }
        std::fflush(stdout);
        return 0;
    });
}
