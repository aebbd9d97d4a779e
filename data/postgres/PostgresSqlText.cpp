// The scan of a command text by PostgreSQL's lexical rules: the first
// statement with its '?' placeholders numbered, whether anything follows it,
// and whether it is a query a cursor can read.
#include "PostgresSqlText.h"

#include "core/TextConversions.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool isIdentifierChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' ||
           c == '$' || u >= 0x80;
}

// The end of the comment that starts at `at` ("--" or "/*"), or `at` itself
// when none starts there. Block comments nest; an unclosed one runs to the end.
size_t commentEnd(std::string_view sql, size_t at) {
    if (at + 1 >= sql.size()) return at;
    if (sql[at] == '-' && sql[at + 1] == '-') {
        size_t end = sql.find('\n', at);
        return end == std::string_view::npos ? sql.size() : end + 1;
    }
    if (sql[at] == '/' && sql[at + 1] == '*') {
        int depth = 0;
        size_t i = at;
        while (i + 1 < sql.size()) {
            if (sql[i] == '/' && sql[i + 1] == '*') {
                ++depth;
                i += 2;
            } else if (sql[i] == '*' && sql[i + 1] == '/') {
                i += 2;
                if (--depth == 0) return i;
            } else {
                ++i;
            }
        }
        return sql.size();
    }
    return at;
}

// The end of the quoted run (string constant or quoted identifier) that
// opens with sql[at]; `backslashes` for E'...' constants. Unclosed: the end.
size_t quotedEnd(std::string_view sql, size_t at, bool backslashes) {
    const char quote = sql[at];
    size_t i = at + 1;
    while (i < sql.size()) {
        if (backslashes && sql[i] == '\\') {
            i += 2;
        } else if (sql[i] == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                i += 2;
            } else {
                return i + 1;
            }
        } else {
            ++i;
        }
    }
    return sql.size();
}

// The end of a dollar-quoted string opening at `at`, or `at` when the '$'
// there opens none (a parameter such as $1, or a lone '$').
size_t dollarQuotedEnd(std::string_view sql, size_t at) {
    size_t i = at + 1;
    if (i < sql.size() && sql[i] >= '0' && sql[i] <= '9') return at;
    while (i < sql.size() && isIdentifierChar(sql[i]) && sql[i] != '$') ++i;
    if (i >= sql.size() || sql[i] != '$') return at;
    std::string_view tag = sql.substr(at, i - at + 1);
    size_t close = sql.find(tag, i + 1);
    return close == std::string_view::npos ? sql.size() : close + tag.size();
}

}  // namespace

PostgresSqlText::PostgresSqlText(std::string_view sql) {
    statement_.reserve(sql.size() + 8);
    size_t i = 0;
    auto copyTo = [&](size_t end) {
        statement_.append(sql.substr(i, end - i));
        i = end;
    };
    while (i < sql.size() && sql[i] != ';') {
        const char c = sql[i];
        size_t end = commentEnd(sql, i);
        if (end != i) {
            copyTo(end);
            continue;
        }
        if (isBlank(c)) {
            copyTo(i + 1);
            continue;
        }
        empty_ = false;
        const bool afterIdentifier = i > 0 && isIdentifierChar(sql[i - 1]);
        if (c == '\'') {
            const bool escapes = i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                                 !(i > 1 && isIdentifierChar(sql[i - 2]));
            copyTo(quotedEnd(sql, i, escapes));
        } else if (c == '"') {
            copyTo(quotedEnd(sql, i, false));
        } else if (c == '$' && !afterIdentifier) {
            end = dollarQuotedEnd(sql, i);
            copyTo(end == i ? i + 1 : end);
        } else if (c == '?') {
            statement_ += '$';
            statement_ += std::to_string(++parameters_);
            ++i;
        } else {
            copyTo(i + 1);
        }
    }
    // Only filler may follow the first statement.
    while (i < sql.size()) {
        size_t end = commentEnd(sql, i);
        if (end != i) {
            i = end;
        } else if (sql[i] == ';' || isBlank(sql[i])) {
            ++i;
        } else {
            moreAfter_ = true;
            break;
        }
    }
    // The first word, past comments and opening parentheses.
    std::string_view text = statement_;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = commentEnd(text, start);
        if (end != start) {
            start = end;
        } else if (isBlank(text[start]) || text[start] == '(') {
            ++start;
        } else {
            break;
        }
    }
    size_t stop = start;
    while (stop < text.size() && isIdentifierChar(text[stop])) ++stop;
    const std::string word = UpperCase(text.substr(start, stop - start));
    query_ = word == "SELECT" || word == "VALUES" || word == "TABLE" || word == "WITH";
}
