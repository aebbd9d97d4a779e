// The program's start-up as the window benchmark times it: what app/main.cpp
// does, up to the end of the grid's first paint, then it prints the moment
// of that (CLOCK_MONOTONIC, nanoseconds) and the rows the window counted, and
// ends. Built once for each database the benchmark times, since the program's
// settings fix the file at build time.
#include <QApplication>
#include <cstdio>
#include <ctime>

#include "PaintCounter.h"
#include "TADOQuery.h"
#include "TApplication.h"
#include "TDBGrid.h"
#include "Unit1.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    return TApplication::WithLastChance([] {
        Application->CreateForm(Form1);
        PaintCounter paints(Form1->DBGrid1->viewport());
        Form1->show();
        if (!paints.ProcessUntilPainted()) return 2;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%lld %d\n", static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec,
                    Form1->ADOQuery1->Active() ? Form1->ADOQuery1->RecordCount() : -1);
        return 0;
    });
}
