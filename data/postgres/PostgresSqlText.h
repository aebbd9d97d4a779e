// PostgresSqlText: the first statement of a command text, made ready for
// PostgreSQL.
//
// The scan follows PostgreSQL's lexical rules for what can hide a ';' or a
// '?': string constants ('...' with '' inside, E'...' with backslash escapes),
// dollar-quoted strings ($tag$...$tag$), quoted identifiers ("...") and
// comments (-- to the end of the line, nested /* */). Outside them every '?'
// becomes the next numbered parameter ($1, $2, ...), as the providers' shared
// SQL writes parameters; PostgreSQL's own operators that are spelled with '?'
// (the jsonb ones) must therefore be written as their functions.
#pragma once

#include <string>
#include <string_view>

class PostgresSqlText {
public:
    explicit PostgresSqlText(std::string_view sql);

    // The first statement, without its ';', with numbered parameters.
    const std::string& Statement() const noexcept { return statement_; }
    int ParameterCount() const noexcept { return parameters_; }
    // Whether the text holds no statement at all, only blanks, ';' and comments.
    bool Empty() const noexcept { return empty_; }
    // Whether anything other than blanks, ';' and comments follows the first
    // statement.
    bool MoreAfter() const noexcept { return moreAfter_; }
    // Whether the statement is a query that a cursor can read and a subquery
    // can count: it begins with SELECT, VALUES, TABLE or WITH (after any
    // opening parentheses).
    bool IsQuery() const noexcept { return query_; }

private:
    std::string statement_;
    int parameters_ = 0;
    bool empty_ = true;
    bool moreAfter_ = false;
    bool query_ = false;
};
