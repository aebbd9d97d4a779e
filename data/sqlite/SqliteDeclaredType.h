// SqliteDeclaredType: what a column's declared type asks of the values
// written to it, read by SQLite's own rules of type affinity.
//
// A column of numeric affinity (its type names INT, REAL, FLOA or DOUB, or
// any other type that names no text or blob, such as NUMERIC or DECIMAL)
// takes numbers only. Dates, times and truth values are the exception: their
// types have numeric affinity too, but files hold them as text ('2024-05-01',
// 'true'), and a typed database would check them as dates and truth values,
// not as numbers, so they are left to SQLite. A character type with a size
// (VARCHAR(50), CHAR(10), NVARCHAR(20)) takes at most that many characters; a
// type without one takes any length.
#pragma once

#include <cstdint>
#include <string_view>

struct SqliteDeclaredType {
    bool numbersOnly = false;
    int64_t maxCharacters = 0;  // 0: no limit

    bool HoldsValues() const noexcept { return numbersOnly || maxCharacters > 0; }

    static SqliteDeclaredType Of(std::string_view declared);
};
