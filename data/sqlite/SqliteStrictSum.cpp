// The strict sum() of one SQLite connection, which fails the statement on a
// value that is no number.
#include "SqliteStrictSum.h"

#include <sqlite3.h>

#include <string>

#include "SqliteValueText.h"

namespace {

// SQLite's own bookkeeping: the integer sum is kept until it overflows or a
// real comes, after which only the real one counts; both marks stay.
struct Sum {
    sqlite3_int64 count;  // values added, NULLs not counted
    sqlite3_int64 integer;
    double real;
    bool approximate;  // a real was added, or the integers overflowed
    bool overflow;
};

// Adds (sign 1) or takes back (sign -1) one value.
void add(sqlite3_context* context, sqlite3_value* value, int sign) {
    auto* sum = static_cast<Sum*>(sqlite3_aggregate_context(context, sizeof(Sum)));
    if (sum == nullptr) return sqlite3_result_error_nomem(context);
    switch (sqlite3_value_numeric_type(value)) {
        case SQLITE_NULL:
            return;
        case SQLITE_INTEGER: {
            const sqlite3_int64 number = sqlite3_value_int64(value);
            sum->real += sign * static_cast<double>(number);
            if (sum->approximate) break;
            if (sign < 0) {
                sum->integer -= number;
            } else if (__builtin_add_overflow(sum->integer, number, &sum->integer)) {
                sum->approximate = sum->overflow = true;
            }
            break;
        }
        case SQLITE_FLOAT:
            sum->real += sign * sqlite3_value_double(value);
            sum->approximate = true;
            break;
        default: {
            const std::string message =
                sqlite3_value_type(value) == SQLITE_BLOB
                    ? std::string("A binary value cannot be summed: it is not a number")
                    : "The value " + ShownSqliteValue(value) +
                          " cannot be summed: it is not a number";
            return sqlite3_result_error(context, message.c_str(), static_cast<int>(message.size()));
        }
    }
    sum->count += sign;
}

void step(sqlite3_context* context, int, sqlite3_value** arguments) {
    add(context, arguments[0], 1);
}

void inverse(sqlite3_context* context, int, sqlite3_value** arguments) {
    add(context, arguments[0], -1);
}

void value(sqlite3_context* context) {
    const auto* sum = static_cast<Sum*>(sqlite3_aggregate_context(context, 0));
    if (sum == nullptr || sum->count == 0) return sqlite3_result_null(context);
    if (sum->overflow) return sqlite3_result_error(context, "integer overflow", -1);
    if (sum->approximate) return sqlite3_result_double(context, sum->real);
    sqlite3_result_int64(context, sum->integer);
}

}  // namespace

namespace SqliteStrictSum {

int Register(sqlite3* db) {
    return sqlite3_create_window_function(db, "sum", 1,
                                          SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                          nullptr, step, value, value, inverse, nullptr);
}

}  // namespace SqliteStrictSum
