// CollectingReporter: the console report of a benchmark run, which also keeps
// what each benchmark measured, for a summary printed after the run.
//
// It prints exactly what Google Benchmark's console reporter prints, in colour
// only when standard output is a terminal. Of each benchmark it keeps the time
// of one iteration, CPU and real each the least over its repetitions (the
// others differ by what else the machine was doing), and the counters of the
// repetition with the least CPU time. Runs that failed or skipped, and the
// aggregates (mean, median, ...), are not kept.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // What one benchmark measured, per iteration.
    struct Measured {
        double cpuNs = 0;
        double realNs = 0;
        benchmark::UserCounters counters;
    };

    CollectingReporter();

    void ReportRuns(const std::vector<Run>& runs) override;

    // The benchmark's function name, followed by "/" and its arguments where
    // it has any ("JumpToLastRow/1000"); nullptr when it never ran.
    const Measured* Find(const std::string& key) const;

private:
    std::map<std::string, Measured> measured_;
};

// a / b, or nan where b is not above 0 or is nan (a benchmark that did not
// run).
double Ratio(double a, double b);

// Runs the benchmarks that the command line selected, reporting to a
// CollectingReporter, then prints the summary from what it kept. Gives the
// exit code of a benchmark program: 1 when a benchmark threw (said on
// standard error after the program's name), else 0.
int RunWithSummary(const char* program,
                   const std::function<void(const CollectingReporter&)>& summary);
