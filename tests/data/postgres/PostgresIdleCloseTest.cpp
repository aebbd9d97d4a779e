// A PostgreSQL connection left unused for its idle lifetime (a second here)
// closes its server connection, and the next command connects again as if
// nothing had happened: same results, same rows changed, no error. What
// lives on the server keeps it open: a snapshot with a result still being
// read, a transaction. Once idle, a query that stays open no longer keeps
// the server from a smart shutdown. Each test runs a server of its own,
// which it can shut down.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "ErrorOf.h"
#include "PostgresSession.h"
#include "core/Exception.h"
#include "data/dataset/TADOQuery.h"
#include "data/providers/Providers.h"
#include "support/PrivatePostgresServer.h"
#include "support/QueuedReadingHost.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 50'000;  // more than the first batches of a cursor

class PostgresIdleClose : public testing::Test {
protected:
    PostgresIdleClose() {
        const std::string psql = "psql -q -h " + server_.Folder() + " -U rowdesk ";
        PrivatePostgresServer::Shell(psql + "-d postgres -c 'create database rowdesk'");
        PrivatePostgresServer::Shell(psql + "-d rowdesk -f " + ROWDESK_POSTGRES_SCHEMA_FILE);
        PostgresSession(kDatabase, server_.Folder())
            .Exec("insert into new(name, covert) select 'row ' || i, i from generate_series(1, " +
                  std::to_string(kRows) + ") i");
    }

    std::string connectionString() const {
        return "Provider=PostgreSQL;Data Source=" + server_.Folder() +
               ";Initial Catalog=rowdesk;User ID=rowdesk;Connection Idle Lifetime=1";
    }

    // The program's sessions on the server now.
    int sessions() const {
        return std::stoi(PostgresSession("postgres", server_.Folder())
                             .Rows("select count(*) from pg_stat_activity where "
                                   "application_name = 'rowdesk'")
                             .at(0)
                             .at(0));
    }

    // As the window has it: a reading host, the result read in a snapshot,
    // of which the first rows are read.
    void openAsTheWindowDoes(TADOQuery& query, QueuedReadingHost& host) const {
        query.SetReadingHost(&host);
        query.SetConnectionString(connectionString());
        query.SQL().Add("select * from new order by code");
        query.Open();
    }

    // Waits, bounded only so that a fault ends the test, until `holds`.
    static bool eventually(const std::function<bool()>& holds) {
        const auto giveUp = Clock::now() + std::chrono::seconds(60);
        while (!holds()) {
            if (Clock::now() > giveUp) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Long enough for a connection free to close to have closed several
    // times over; what must stay open is checked after it.
    static void outlastLifetime() { std::this_thread::sleep_for(std::chrono::seconds(3)); }

    static constexpr const char* kDatabase = "rowdesk";
    PrivatePostgresServer server_;
};

TEST_F(PostgresIdleClose, AnOpenQueryLetsTheServerShutDownAndItsNextCommandConnectsAgain) {
    QueuedReadingHost host;
    TADOQuery query;
    openAsTheWindowDoes(query, host);
    host.RunAll();
    ASSERT_EQ(query.RecordCount(), kRows);

    ASSERT_TRUE(eventually([&] { return sessions() == 0; }));
    ASSERT_TRUE(server_.ShutDownSmart(60));
    server_.Restart();

    // The result is the client's, and reads as before.
    EXPECT_TRUE(query.Active());
    EXPECT_EQ(query.RecordCount(), kRows);
    EXPECT_EQ(query.ValueAt(kRows - 1, 1).bytes, "row " + std::to_string(kRows));
    // A change of a row shown, and the next select, connect again.
    query.Last();
    query.Edit();
    query.FieldByName("name").SetAsString("changed");
    query.Post();
    query.Close();
    query.SQL().Clear();
    query.SQL().Add("select name from new where code = " + std::to_string(kRows));
    query.Open();
    host.RunAll();
    EXPECT_EQ(query.FieldByName("name").AsString(), "changed");
}

TEST_F(PostgresIdleClose, ASnapshotStillBeingReadKeepsTheConnection) {
    QueuedReadingHost host;
    TADOQuery query;
    openAsTheWindowDoes(query, host);
    ASSERT_FALSE(query.AllRowsRead());
    outlastLifetime();
    EXPECT_EQ(sessions(), 1);
    // The reading goes on in the same snapshot, to the last row.
    PostgresSession(kDatabase, server_.Folder())
        .Exec("insert into new(name, covert) values ('later', 1)");
    host.RunAll();
    EXPECT_EQ(query.RecordCount(), kRows);
    // Done, it is idle.
    EXPECT_TRUE(eventually([&] { return sessions() == 0; }));
}

TEST_F(PostgresIdleClose, ATransactionKeepsTheConnectionAndWhatItToldOutlivesTheClose) {
    std::unique_ptr<ProviderConnection> connection = OpenProviderConnection(connectionString());
    connection->Begin();
    connection->Execute("insert into new(name, covert) values ('in a transaction', 1)");
    outlastLifetime();
    EXPECT_EQ(sessions(), 1);
    connection->Commit();

    // What the last insert changed, told after the close.
    EXPECT_GT(connection
                  ->InsertRow("insert into new(name, covert) values (?, ?)",
                              {Value::Text("alone"), Value::Real(2)}, "code", {}, {})
                  .key,
              0);
    ASSERT_TRUE(eventually([&] { return sessions() == 0; }));
    EXPECT_FALSE(connection->Broken());
    EXPECT_EQ(connection->RowsChanged(), 1);
    // The next command connects again.
    EXPECT_EQ(connection->Execute("update new set covert = 0.5 where name like 'in a%'"), 1);
    EXPECT_EQ(PostgresSession(kDatabase, server_.Folder())
                  .Rows("select count(*) from new where covert = 0.5")
                  .at(0)
                  .at(0),
              "1");
}

TEST_F(PostgresIdleClose, TheLifetimeIsSecondsOrRefused) {
    for (const std::string lifetime : {"-1", "1.5", "soon", "99999999999"}) {
        EXPECT_EQ(ErrorOf<Exception>([&] {
                      OpenProviderConnection("Provider=PostgreSQL;Data Source=" + server_.Folder() +
                                             ";Initial Catalog=rowdesk;User ID=rowdesk;"
                                             "Connection Idle Lifetime=" +
                                             lifetime);
                  }),
                  "The connection string's Connection Idle Lifetime is not a number of seconds: " +
                      lifetime);
    }
    // Zero: open for as long as it lives.
    auto kept = OpenProviderConnection("Provider=PostgreSQL;Data Source=" + server_.Folder() +
                                       ";Initial Catalog=rowdesk;User ID=rowdesk;"
                                       "Connection Idle Lifetime=0");
    kept->Execute("select 1");
    outlastLifetime();
    EXPECT_EQ(sessions(), 1);
}

}  // namespace
