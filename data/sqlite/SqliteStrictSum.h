// SqliteStrictSum: sum() as a typed database computes it, for one SQLite
// connection: a value that is not a number fails the statement instead of
// counting as 0.
//
// Register() replaces the connection's built-in sum() of one argument (also
// as a window function). It keeps everything else of SQLite's sum: text that
// SQLite turns into a number counts as that number, NULLs are skipped, the
// sum of integers is an integer and fails on overflow ("integer overflow"),
// any real makes it a real, and no value at all gives NULL. Text that is no
// number and binary data fail with a message that shows the value, so that a
// file holding such a row in a numeric column gets a clear error rather than
// a sum that silently leaves it out.
#pragma once

struct sqlite3;

namespace SqliteStrictSum {

// Gives SQLITE_OK or SQLite's error code.
int Register(sqlite3* db);

}  // namespace SqliteStrictSum
