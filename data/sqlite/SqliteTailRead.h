// SqliteTailRead: the last rows of a plain scan, read at once by running
// the same scan backwards.
//
// SQLite's reverse_unordered_selects makes a scan whose order no ORDER BY
// fixes run from its last row to its first. That gives the forward rows in
// reverse only where the statement is one loop over one b-tree: Read()
// compares the program SQLite compiles for the statement with the setting off
// and on, and goes on only when they differ in nothing but that loop's
// direction (Rewind for Last and Next for Prev at the same places) and the
// program counts no LIMIT or OFFSET. The setting is on only while the
// backward statement is prepared and run, and is restored at once; a
// statement that SQLite re-prepared while it ran (with other settings) is not
// trusted either. Run inside the snapshot of the forward reading, the rows
// are exactly its last ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/provider/Value.h"

struct sqlite3;
class ResultColumn;
class SqliteConnection;

namespace SqliteTailRead {

// Appends to `columns`, in forward order, the last `rows` rows of `sql` with
// these parameters, which yields at least that many; gives the rows
// appended, or -1 with nothing appended where the backward scan is not
// provably the forward one reversed. Raises the provider's error.
int64_t Read(const SqliteConnection& connection, sqlite3* db, const std::string& sql,
             const std::vector<Value>& parameters, const std::vector<bool>& asText, size_t rows,
             ResultColumn* columns);

}  // namespace SqliteTailRead
