// DeclaredTypeGuard: holds every write on one SQLite connection to the
// declared types of the columns it writes, as a typed database holds them,
// on any file and without changing it.
//
// Install() gives the connection two SQL functions and, for each ordinary
// table of its main database that has columns to hold, two TEMP triggers
// (before insert, before update) that pass each new value to them. TEMP
// objects belong to the connection alone: nothing is written to the file, and
// other programs on it neither see nor run them. The triggers run after SQLite
// has applied the columns' affinity, so text that SQLite turns into a number
// arrives as that number; what SqliteDeclaredType says a column takes is then
// checked on the value as it would be stored:
//   - numbers only: integers and finite reals pass, NULL passes (NOT NULL is
//     SQLite's own); text, binary data and infinities are refused. (SQLite
//     stores NULL for a NaN; SqliteStatement refuses one before binding it.)
//   - a size in characters: longer text is refused.
// A refused value fails the statement with SQLITE_CONSTRAINT_CHECK, as the
// CHECK of a typed column would, and a message that names the column and
// what is wrong with the value; the statement changes nothing. An update
// checks only the values it changes, so a row the file already holds with a
// value out of its type can still be edited in its other columns. Tables
// that SQLite types itself (STRICT), views and virtual tables are left alone,
// and so are tables made after Install(): this connection sees the schema it
// opened.
#pragma once

struct sqlite3;

namespace DeclaredTypeGuard {

// Runs inside a read transaction of the caller's. Gives SQLITE_OK, or the
// code of the first failure with the connection's message for it.
int Install(sqlite3* db);

}  // namespace DeclaredTypeGuard
