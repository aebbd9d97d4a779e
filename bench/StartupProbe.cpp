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
// put on its temporary file.
#include <QApplication>
#include <cstdio>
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

}  // namespace

int main(int argc, char** argv) {
    const bool whole = argc > 1 && std::strcmp(argv[1], "whole") == 0;
    int qtArgc = 1;
    TApplication application(qtArgc, argv);
    return TApplication::WithLastChance([whole] {
        Application->CreateForm(Form1);
        PaintCounter paints(Form1->DBGrid1->viewport());
        Form1->show();
        if (!paints.ProcessUntilPainted()) return 2;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        TADOQuery& query = *Form1->ADOQuery1;
        std::printf("%lld %lld\n", static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec,
                    query.Active() ? static_cast<long long>(query.ShownRowCount()) : -1LL);
        if (whole) {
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
