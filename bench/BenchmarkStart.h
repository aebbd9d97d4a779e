// BenchmarkStart: the start of every rowdesk benchmark program.
//
// Repetitions run shuffled among the benchmarks, so that a burst of other
// work on the machine falls on both sides of a ratio rather than on one; a
// flag on the command line comes later and so still decides.
#pragma once

// Initialises Google Benchmark with the program's arguments; false (after
// saying so) when an argument is not one of its flags.
bool StartBenchmarks(int argc, char** argv);
