// A result still being read when its PostgreSQL connection is lost: the
// query closes with the server's reason and the rows read, never leaving a
// part of the result that looks whole, and the next open connects anew.
#include <gtest/gtest.h>

#include <string>

#include "PostgresSession.h"
#include "PostgresTestDatabase.h"
#include "StoppedReading.h"
#include "data/dataset/TADOQuery.h"
#include "data/provider/EOleException.h"
#include "support/QueuedReadingHost.h"

namespace {

constexpr int kRows = 200'000;

TEST(PostgresLostReading, ATerminatedBackendClosesTheQueryWithTheRowsRead) {
    PostgresTestDatabase db(true);
    PostgresSession side(db.Name());
    side.Exec("insert into new(name, covert) select 'row ' || i, i from generate_series(1, " +
              std::to_string(kRows) + ") i");
    QueuedReadingHost host;
    TADOQuery query;
    query.SetReadingHost(&host);
    query.SetConnectionString(db.ConnectionString());
    query.SQL().Add("select pg_backend_pid() as pid");
    query.Open();
    const std::string pid = query.FieldByName("pid").AsString();
    query.SQL().Clear();
    query.SQL().Add("select * from new order by code");
    query.Open();
    ASSERT_FALSE(query.AllRowsRead());

    side.Exec("select pg_terminate_backend(" + pid + ")");
    try {
        host.RunAll();
        FAIL() << "the reading went on without its connection";
    } catch (const EOleException& error) {
        const auto stopped = StoppedReading::Of(error.Message());
        ASSERT_TRUE(stopped) << error.Message();
        // The server's own reason, or libpq's where the end came first.
        const std::string lost = "The connection to the server " + PostgresSession::SocketFolder() +
                                 " (port 5432) was lost";
        EXPECT_TRUE(stopped->reason ==
                        lost + ": terminating connection due to administrator command" ||
                    (stopped->reason.rfind(lost + " after ", 0) == 0 &&
                     stopped->reason.find(": server closed the connection unexpectedly") !=
                         std::string::npos))
            << error.Message();
        EXPECT_GE(stopped->rows, 1024);
        EXPECT_LT(stopped->rows, kRows);
    }
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(host.Tasks(), 0u);

    // The next open connects again and reads every row.
    query.Open();
    host.RunAll();
    EXPECT_EQ(query.RecordCount(), kRows);
    EXPECT_EQ(query.ValueAt(kRows - 1, 0).integer, kRows);
    query.Close();
}

}  // namespace
