// The shared start of the benchmark programs: Google Benchmark's flags with
// shuffled repetitions put first, so that the command line still decides.
#include "BenchmarkStart.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

bool StartBenchmarks(int argc, char** argv) {
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args{argv[0], interleave.data()};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}
