// Through a connection pooler (the test set-up's pgbouncers, in session and
// in transaction pooling, four server connections a database): the server
// still ends a statement at CommandTimeout, nothing the program sets stays
// on a server connection for the next client, and a wait for a connection
// that the pool does not free ends by the deadline with a message that says
// so. The contract suite runs through both pools as well.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ErrorOf.h"
#include "PostgresTestDatabase.h"
#include "data/dataset/TADOQuery.h"
#include "data/provider/EOleException.h"

namespace {

using Route = PostgresTestDatabase::Route;

struct Pool {
    Route route;
    const char* folder;
};

class PostgresPooler : public testing::TestWithParam<Pool> {
protected:
    PostgresPooler() : db_(true, GetParam().route) {
        query_.SetConnectionString(db_.ConnectionString());
    }
    void open(const std::string& sql) {
        query_.Close();
        query_.SQL().Clear();
        query_.SQL().Add(sql);
        query_.Open();
    }
    // A session of the test's own through the same pooler.
    std::unique_ptr<PostgresSession> pooledSession() {
        return std::make_unique<PostgresSession>(db_.Name(), GetParam().folder, 6432);
    }

    PostgresTestDatabase db_;
    TADOQuery query_;
};

TEST_P(PostgresPooler, TheServerEndsAStatementAtCommandTimeoutAndNoSettingOutlivesItsTransaction) {
    query_.CommandTimeout = 1;
    try {
        open("select pg_sleep(10)");
        ADD_FAILURE() << "the statement was not ended";
    } catch (const EOleException& error) {
        EXPECT_EQ(error.Message(), "canceling statement due to statement timeout");
        EXPECT_EQ(error.SqlState(), "57014");
    }
    open("select current_setting('DateStyle') as dates, 1.5::float8 as x");
    EXPECT_EQ(query_.FieldByName("x").AsString(), "1.5");
    query_.Close();
    // Other clients, one of them on the server connection the query used
    // last where the pool is of transactions, see the server's own settings
    // (the query keeps its connection, and in session pooling its server
    // connection, meanwhile).
    std::vector<std::unique_ptr<PostgresSession>> others;
    for (int i = 0; i < 3; ++i) {
        others.push_back(pooledSession());
        EXPECT_EQ(others.back()->Rows("show statement_timeout")[0][0], "0");
        EXPECT_EQ(others.back()->Rows("show DateStyle")[0][0], "ISO, MDY");
    }
}

TEST_P(PostgresPooler, AFullPoolEndsTheWaitAtTheDeadlineAndSaysTheServerHadNoConnectionFree) {
    // Four clients hold a server connection each: in a transaction, for
    // transaction pooling.
    std::vector<std::unique_ptr<PostgresSession>> holders;
    for (int i = 0; i < 4; ++i) {
        holders.push_back(pooledSession());
        holders.back()->Exec("BEGIN; SELECT 1");
    }
    query_.CommandTimeout = 1;
    query_.SQL().Add("select * from new");
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Open(); }),
              std::string("The server ") + GetParam().folder +
                  " (port 6432) had no connection free within 3 seconds; the connection was "
                  "closed");
    holders.pop_back();
    open("select count(*) as n from new");
    EXPECT_EQ(query_.FieldByName("n").AsString(), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Pools, PostgresPooler,
    testing::Values(Pool{Route::PoolingSessions, ROWDESK_TEST_BOUNCER_SESSIONS},
                    Pool{Route::PoolingTransactions, ROWDESK_TEST_BOUNCER_TRANSACTIONS}),
    [](const testing::TestParamInfo<Pool>& pool) {
        return pool.param.route == Route::PoolingSessions ? "Sessions" : "Transactions";
    });

}  // namespace
