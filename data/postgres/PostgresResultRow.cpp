// Decoding the cells of a PostgreSQL result's row from the server's text:
// numbers read whole or kept as text, bool as 0/1, bytea's hex output as
// bytes; the whole row appended without a call per cell.
#include "PostgresResultRow.h"

#include <libpq-fe.h>

#include <charconv>

#include "data/result/ResultColumn.h"

namespace {

// Succeeds only when from_chars consumes the whole text, so an empty text or "1.5x" fails; a value
// out of a double's range fails as well.
bool parseReal(std::string_view text, double& value) {
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Gives the digit's value, 0 to 15, or -1 for anything that is not a hex digit; decodeBytea uses
// the -1 to fall back to the raw text.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// bytea's hex output, "\x" and two digits a byte; anything else is kept as
// it stands.
void decodeBytea(std::string_view text, std::string& bytes) {
    // The buffer is a column's own and is reused from row to row, so the previous row's bytes must
    // go first.
    bytes.clear();
    if (text.size() < 2 || text[0] != '\\' || text[1] != 'x') {
        bytes.assign(text);
        return;
    }
    // Two hex digits make one byte after the two-character prefix: "\x4142" reserves 2.
    bytes.reserve((text.size() - 2) / 2);
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        // A single bad pair keeps the whole text as it stands, since assign replaces whatever was
        // decoded so far.
        if (high < 0 || low < 0) {
            bytes.assign(text);
            return;
        }
        // For the pair "41": 4 * 16 + 1 = 65, the byte 'A'.
        bytes += static_cast<char>(high * 16 + low);
    }
}

// These have static storage, so Text() can hand back views of them that outlive the call.
constexpr std::string_view kTrue = "1";
constexpr std::string_view kFalse = "0";

}  // namespace

// from_chars takes a leading '-' but not a '+', and fails on overflow: "9223372036854775808" gives
// false, so such a cell reads as Text.
bool PostgresResultRow::ParseInteger(std::string_view text, int64_t& value) {
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Keeps one decode buffer per column, so that decodedBytes can index bytes_ by the column number.
void PostgresResultRow::TakeTypes(const pg_result* described) {
    const int count = PQnfields(described);
    types_.clear();
    types_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        types_.emplace_back(PQftype(described, i), PQfmod(described, i));
    bytes_.resize(static_cast<size_t>(count));
}

// The row starts at -1 so that the first Next() moves to row 0; with zero rows, Next() is false at
// once.
void PostgresResultRow::Take(PostgresResult rows) {
    rows_ = std::move(rows);
    rowCount_ = PQntuples(rows_.get());
    row_ = -1;
}

void PostgresResultRow::Clear() noexcept {
    rows_.reset();
    rowCount_ = 0;
    row_ = -1;
}

// Uses PQgetlength rather than the terminator, and views memory owned by rows_, so the view is
// valid only while that result is held.
std::string_view PostgresResultRow::raw(int column) const {
    return {PQgetvalue(rows_.get(), row_, column),
            static_cast<size_t>(PQgetlength(rows_.get(), row_, column))};
}

// Writes through the mutable buffer; the returned reference changes when this column is decoded
// again.
const std::string& PostgresResultRow::decodedBytes(int column) const {
    std::string& bytes = bytes_[static_cast<size_t>(column)];
    decodeBytea(raw(column), bytes);
    return bytes;
}

// Parses the text on each call, so an integer cell whose text does not parse reports Text, as
// AppendRow stores it.
ValueKind PostgresResultRow::Kind(int column) const {
    if (PQgetisnull(rows_.get(), row_, column)) return ValueKind::Null;
    int64_t integer = 0;
    double real = 0;
    switch (types_[static_cast<size_t>(column)].CellKind()) {
        case PostgresColumnType::Cell::Integer:
            return ParseInteger(raw(column), integer) ? ValueKind::Integer : ValueKind::Text;
        case PostgresColumnType::Cell::Real:
            return parseReal(raw(column), real) ? ValueKind::Real : ValueKind::Text;
        // A boolean is reported as Integer because Integer() maps "t" to 1 and anything else to 0.
        case PostgresColumnType::Cell::Boolean:
            return ValueKind::Integer;
        case PostgresColumnType::Cell::Bytes:
            return ValueKind::Blob;
        case PostgresColumnType::Cell::Text:
            break;
    }
    return ValueKind::Text;
}

// Tries an integer first, then a real truncated toward zero ("2.7" gives 2), and gives 0 when
// neither parses or the cell is null.
int64_t PostgresResultRow::Integer(int column) const {
    if (PQgetisnull(rows_.get(), row_, column)) return 0;
    if (types_[static_cast<size_t>(column)].CellKind() == PostgresColumnType::Cell::Boolean)
        return raw(column) == "t" ? 1 : 0;
    int64_t integer = 0;
    if (ParseInteger(raw(column), integer)) return integer;
    double real = 0;
    return parseReal(raw(column), real) ? static_cast<int64_t>(real) : 0;
}

double PostgresResultRow::Real(int column) const {
    if (PQgetisnull(rows_.get(), row_, column)) return 0;
    if (types_[static_cast<size_t>(column)].CellKind() == PostgresColumnType::Cell::Boolean)
        return raw(column) == "t" ? 1 : 0;
    double real = 0;
    return parseReal(raw(column), real) ? real : 0;
}

// A null cell gives an empty view; a boolean gives "1" or "0".
std::string_view PostgresResultRow::Text(int column) const {
    if (PQgetisnull(rows_.get(), row_, column)) return {};
    switch (types_[static_cast<size_t>(column)].CellKind()) {
        case PostgresColumnType::Cell::Boolean:
            return raw(column) == "t" ? kTrue : kFalse;
        case PostgresColumnType::Cell::Bytes:
            return decodedBytes(column);
        default:
            return raw(column);
    }
}

// `columns` and `asText` need an entry for each of the row's columns. Reads the cells through
// libpq directly rather than through Kind() and its siblings, so each cell is parsed once.
void PostgresResultRow::AppendRow(ResultColumn* columns, const std::vector<bool>& asText) {
    pg_result* rows = rows_.get();
    const int count = static_cast<int>(types_.size());
    for (int i = 0; i < count; ++i) {
        ResultColumn& column = columns[i];
        if (PQgetisnull(rows, row_, i)) {
            column.AppendNull();
            continue;
        }
        const std::string_view text(PQgetvalue(rows, row_, i),
                                    static_cast<size_t>(PQgetlength(rows, row_, i)));
        const PostgresColumnType::Cell cell = types_[static_cast<size_t>(i)].CellKind();
        // bytea is decoded even when the column is marked as text; the mark only makes the same
        // bytes a Text cell.
        if (cell == PostgresColumnType::Cell::Bytes) {
            column.AppendBytes(asText[static_cast<size_t>(i)] ? ValueKind::Text : ValueKind::Blob,
                               decodedBytes(i));
            continue;
        }
        // Goes through Text(), so a boolean marked as text appears as "1" or "0", not "t" or "f".
        if (asText[static_cast<size_t>(i)]) {
            column.AppendBytes(ValueKind::Text, Text(i));
            continue;
        }
        int64_t integer = 0;
        double real = 0;
        switch (cell) {
            case PostgresColumnType::Cell::Integer:
                if (ParseInteger(text, integer)) {
                    column.AppendInteger(integer);
                } else {
                    column.AppendBytes(ValueKind::Text, text);
                }
                break;
            case PostgresColumnType::Cell::Real:
                if (parseReal(text, real)) {
                    column.AppendReal(real);
                } else {
                    column.AppendBytes(ValueKind::Text, text);
                }
                break;
            case PostgresColumnType::Cell::Boolean:
                column.AppendInteger(text == "t" ? 1 : 0);
                break;
            default:
                column.AppendBytes(ValueKind::Text, text);
                break;
        }
    }
}
