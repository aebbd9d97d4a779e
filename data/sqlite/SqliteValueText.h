// SqliteValueText: a value as an error message shows it, in quotes and cut
// short after 40 characters, so that a huge value still gives a readable
// message.
#pragma once

#include <string>

struct sqlite3_value;

std::string ShownSqliteValue(sqlite3_value* value);
