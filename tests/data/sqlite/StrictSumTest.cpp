// sum() on SQLite is SQLite's own in every result, but a value that is no
// number fails it with a clear error instead of counting as 0.
#include <gtest/gtest.h>

#include "ErrorOf.h"
#include "TempDatabase.h"
#include "data/dataset/TADOQuery.h"
#include "data/provider/EOleException.h"

namespace {

TEST(StrictSum, SumsAsSqliteDoesAndRefusesWhatIsNoNumber) {
    struct Case {
        const char* values;  // rows of t(x), as SQL values
        const char* sum;     // SQLite's text of the sum, or the error
    };
    const Case cases[] = {
        {"(1), (2)", "integer 3"},
        {"(1), (2.5)", "real 3.5"},
        {"('12'), (' 3 ')", "integer 15"},
        {"('1.5'), (NULL)", "real 1.5"},
        {"(NULL)", "null "},
        {"(9223372036854775807), (1)", "integer overflow"},
        {"(9223372036854775807), (1.0)", "real 9.22337203685478e+18"},
        {"(1), ('abc')", "The value 'abc' cannot be summed: it is not a number"},
        {"(''), (1)", "The value '' cannot be summed: it is not a number"},
        {"(x'01')", "A binary value cannot be summed: it is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        TempDatabase db(false);
        db.Exec(std::string("create table t(x); insert into t values ") + c.values);
        TADOQuery query;
        query.SetConnectionString(db.ConnectionString());
        query.SQL().Add("select typeof(sum(x)) || ' ' || ifnull(sum(x), '') as v from t");
        std::string sum;
        const std::string error = ErrorOf<EOleException>([&] {
            query.Open();
            sum = query.FieldByName("v").AsString();
        });
        EXPECT_EQ(error == "(no error)" ? sum : error, c.sum);
    }
}

TEST(StrictSum, WorksAsAWindowFunction) {
    TempDatabase db(false);
    db.Exec("create table t(x); insert into t values (1), (2), (4), (8)");
    TADOQuery query;
    query.SetConnectionString(db.ConnectionString());
    query.SQL().Add(
        "select group_concat(s, ' ') as v from (select sum(x) over (order by rowid rows between 1 "
        "preceding and current row) as s from t)");
    query.Open();
    EXPECT_EQ(query.FieldByName("v").AsString(), "1 3 6 12");
}

}  // namespace
