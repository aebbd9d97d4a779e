// A Data Source of several hosts: a primary with a synchronous streaming
// standby, each a server of the test's own on its own socket. The query
// reaches whichever accepts writes; once the primary is gone and the standby
// promoted, the next command reaches the new primary, where every row that
// was acknowledged is, and changes go on.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "PostgresSession.h"
#include "data/dataset/TADOQuery.h"
#include "support/PrivatePostgresServer.h"

namespace {

// Waits, a bounded number of times, until `sql` on `session` gives `value`.
bool waitFor(PostgresSession& session, const std::string& sql, const std::string& value) {
    for (int i = 0; i < 3000; ++i) {
        if (session.Rows(sql)[0][0] == value) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void run(TADOQuery& query, const std::string& sql, bool open) {
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(sql);
    if (open) {
        query.Open();
    } else {
        query.ExecSQL();
    }
}

TEST(PostgresFailover, ThePromotedStandbyServesEveryAcknowledgedRowAndTakesChanges) {
    // Commits wait until the standby has the change.
    auto primary =
        std::make_unique<PrivatePostgresServer>(std::vector<std::string>{"synchronous_commit=on"});
    {
        PostgresSession("postgres", primary->Folder()).Exec("CREATE DATABASE rowdesk");
        std::ifstream schema(ROWDESK_POSTGRES_SCHEMA_FILE);
        std::stringstream text;
        text << schema.rdbuf();
        PostgresSession("rowdesk", primary->Folder()).Exec(text.str());
    }
    PrivatePostgresServer standby(*primary, {"synchronous_commit=on"});
    {
        // From here every commit waits for the standby, which there now is.
        PostgresSession admin("postgres", primary->Folder());
        admin.Exec("ALTER SYSTEM SET synchronous_standby_names = '*'");
        admin.Exec("SELECT pg_reload_conf()");
        ASSERT_TRUE(waitFor(
            admin, "select count(*) from pg_stat_replication where sync_state = 'sync'", "1"));
    }

    // The standby comes first: it is passed over while it takes no writes.
    TADOQuery query;
    query.SetConnectionString("Provider=PostgreSQL;Data Source=" + standby.Folder() + "," +
                              primary->Folder() + ";Initial Catalog=rowdesk;User ID=rowdesk");
    constexpr int kRows = 20;
    for (int i = 1; i <= kRows; ++i) {
        run(query,
            "insert into new(name, covert) values ('row " + std::to_string(i) + "', " +
                std::to_string(i) + ")",
            false);
    }
    run(query, "select pg_is_in_recovery() as standby", true);
    EXPECT_EQ(query.FieldByName("standby").AsString(), "False");

    primary.reset();  // stopped, its folder and socket gone
    standby.Promote();

    run(query, "select * from new order by code", true);
    ASSERT_EQ(query.RecordCount(), kRows);
    for (int i = 1; i <= kRows; ++i) {
        query.SetRecNo(i);
        EXPECT_EQ(query.FieldByName("name").AsString(), "row " + std::to_string(i));
    }
    query.SetRecNo(kRows);
    query.Edit();
    query.FieldByName("name").SetAsString("after failover");
    query.Post();
    PostgresSession now("rowdesk", standby.Folder());
    EXPECT_EQ(now.Rows("select name from new where code = " + std::to_string(kRows))[0][0],
              "after failover");
    run(query, "select pg_is_in_recovery() as standby", true);
    EXPECT_EQ(query.FieldByName("standby").AsString(), "False");
}

}  // namespace
