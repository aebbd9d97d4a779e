// The console report that also keeps each benchmark's least times over its
// repetitions, for the summary printed after the run.
#include "CollectingReporter.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>

// Colour only on a terminal: a reporter of one's own does not get the
// library's --benchmark_color handling.
CollectingReporter::CollectingReporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

void CollectingReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // Aggregates, failed runs and runs with no iterations are skipped; the last check also
        // keeps the division below from dividing by zero.
        if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) {
            continue;
        }
        const double iterations = static_cast<double>(run.iterations);
        // Accumulated times are in seconds over all iterations; for example, 0.5 s over 5
        // iterations gives 0.1 s, which is 1e8 ns per iteration.
        Measured now{run.cpu_accumulated_time / iterations * 1e9,
                     run.real_accumulated_time / iterations * 1e9, run.counters};
        std::string key = run.run_name.function_name;
        if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
        // The first repetition of a key is stored as it is; later repetitions only lower the
        // stored minima.
        auto [found, added] = measured_.emplace(key, now);
        if (added) continue;
        Measured& best = found->second;
        best.realNs = std::min(best.realNs, now.realNs);
        // Counters are replaced together with cpuNs, so they stay from the least-CPU repetition,
        // while realNs may come from another repetition.
        if (now.cpuNs < best.cpuNs) {
            best.cpuNs = now.cpuNs;
            best.counters = now.counters;
        }
    }
    // The runs are passed on unchanged, so the console output matches the library's own.
    ConsoleReporter::ReportRuns(runs);
}

const CollectingReporter::Measured* CollectingReporter::Find(const std::string& key) const {
    auto found = measured_.find(key);
    return found == measured_.end() ? nullptr : &found->second;
}

double Ratio(double a, double b) {
    // A nan b fails the comparison too, so it also gives NAN.
    return b > 0 ? a / b : NAN;
}

int RunWithSummary(const char* program,
                   const std::function<void(const CollectingReporter&)>& summary) {
    CollectingReporter reporter;
    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const std::exception& error) {
        // The report goes through std::cout and the message through stdio, so the flush keeps the
        // report ahead of the message.
        std::cout.flush();
        std::fprintf(stderr, "%s: %s\n", program, error.what());
        return 1;
    }
    std::cout.flush();
    summary(reporter);
    // Shutdown is reached only when no benchmark threw.
    benchmark::Shutdown();
    return 0;
}
