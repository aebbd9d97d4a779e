// A value's text for an error message: quoted, and cut short after 40
// characters.
#include "SqliteValueText.h"

#include <sqlite3.h>

std::string ShownSqliteValue(sqlite3_value* value) {
    constexpr size_t kMostCharacters = 40;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const std::string whole = text != nullptr ? text : "";
    size_t characters = 0;
    for (size_t end = 0; end < whole.size(); ++end) {
        if ((static_cast<unsigned char>(whole[end]) & 0xC0) != 0x80 &&
            ++characters > kMostCharacters)
            return "'" + whole.substr(0, end) + "\u2026'";
    }
    return "'" + whole + "'";
}
