// FileHolder: the other program on the SQLite file, which is this benchmark
// started again with --hold <file> and driven by HolderProcess over its
// standard input and output.
#pragma once

// The holder: another program on the file. On "hold <ms> <name>" it takes
// the write lock (BEGIN IMMEDIATE and a row of its own), answers "locked",
// keeps it `ms` milliseconds and commits; then it reads the file every
// millisecond, with no busy handler, so that its reads hardly stand in the
// writer's way, until a row named `name` is there, and answers
// "released <commit's end> <row seen>" in CLOCK_MONOTONIC nanoseconds (-1
// for a row not seen within the deadline). Errors are answered "error <text>".
// Gives the process's exit code: 1 after an error, else 0 once its input ends.
int RunHolder(const char* path);
