// How a command text becomes the one statement sent to PostgreSQL: numbered
// parameters for the '?' marks outside literals, names and comments, and the
// end of the first statement.
#include <gtest/gtest.h>

#include "PostgresSqlText.h"

namespace {

// One case: the command text, the statement expected to be sent for it, and how many parameters it
// counts.
struct Numbering {
    const char* sql;
    const char* sent;
    int parameters;
};

// The cases cover a doubled quote inside a literal, a backslash escape in an E'' literal, a
// doubled quote in a quoted name, dollar quotes with an empty and a named tag, a '$' inside a name
// that starts no quote, a line comment ended by its newline, and nested block comments; an
// unclosed literal keeps its mark to the end.
TEST(PostgresSqlText, MarksOutsideLiteralsNamesAndCommentsBecomeNumberedParameters) {
    const Numbering cases[] = {
        {"select ?", "select $1", 1},
        {"update t set a=?,b=? where c = ?", "update t set a=$1,b=$2 where c = $3", 3},
        {"select '?', ?", "select '?', $1", 1},
        {"select 'it''s ?' || ?", "select 'it''s ?' || $1", 1},
        {"select E'\\' ?' || ?", "select E'\\' ?' || $1", 1},
        {"select \"a?\"\"b\" from t where x = ?", "select \"a?\"\"b\" from t where x = $1", 1},
        {"select $$ ? ' $$, ?", "select $$ ? ' $$, $1", 1},
        {"select $q$ ?$$ $q$ || ?", "select $q$ ?$$ $q$ || $1", 1},
        {"select a$b, ? from t", "select a$b, $1 from t", 1},
        {"select ? -- why?\n, ?", "select $1 -- why?\n, $2", 2},
        {"select /* a /* nested ? */ ? */ ?", "select /* a /* nested ? */ ? */ $1", 1},
        {"select 'unclosed ?", "select 'unclosed ?", 0},
        {"select ? ; ", "select $1 ", 1},
    };
    // None of these texts has a second statement, so MoreAfter stays false for each.
    for (const auto& c : cases) {
        PostgresSqlText text(c.sql);
        EXPECT_EQ(text.Statement(), c.sent) << c.sql;
        EXPECT_EQ(text.ParameterCount(), c.parameters) << c.sql;
        EXPECT_FALSE(text.MoreAfter()) << c.sql;
    }
}

TEST(PostgresSqlText, OnlyFillerMayFollowTheFirstStatement) {
    // Even one word after the ';' counts as more, and a ';' inside a literal does not end the
    // first statement.
    for (const char* sql : {"select 1; select 2", "select 1;x", "select ';'; -- \n delete"}) {
        EXPECT_TRUE(PostgresSqlText(sql).MoreAfter()) << sql;
    }
    // Empty statements, line ends and comments after the ';' are filler, and the statement sent
    // stops before the ';'.
    for (const char* sql :
         {"select 1;", "select 1; ;\r\n", "select 1; -- done", "select 1; /* a */ ; /* b */"}) {
        EXPECT_FALSE(PostgresSqlText(sql).MoreAfter()) << sql;
        EXPECT_EQ(PostgresSqlText(sql).Statement(), "select 1") << sql;
    }
    for (const char* sql : {"", " ; ", "-- nothing", "/* nothing */;"}) {
        EXPECT_TRUE(PostgresSqlText(sql).Empty()) << sql;
    }
    EXPECT_FALSE(PostgresSqlText("x").Empty());
}

// A query is told by its first word after any comment or space, in any case and behind
// parentheses; "selected" is no match, and SHOW and EXPLAIN do not count.
TEST(PostgresSqlText, QueriesAreToldFromOtherStatements) {
    for (const char* sql :
         {"select 1", "SELECT * from new", " (select 1) union (select 2)", "-- first\nvalues (1)",
          "with a as (select 1) select * from a", "table new"}) {
        EXPECT_TRUE(PostgresSqlText(sql).IsQuery()) << sql;
    }
    for (const char* sql : {"insert into new(name) values ('x')", "delete from new", "selected",
                            "show timezone", "explain select 1", ""}) {
        EXPECT_FALSE(PostgresSqlText(sql).IsQuery()) << sql;
    }
}

}  // namespace
