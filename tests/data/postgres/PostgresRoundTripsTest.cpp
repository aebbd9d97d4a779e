// How many times each write stops to wait for the server: a delay line of
// no delay in front of a server of the test's own on 127.0.0.1 counts the
// client's turns (each time it sends after the server has answered), so
// that a statement described in a round trip of its own, a re-read of the
// row or a cursor closed by hand shows as a turn too many. Every write is
// its statement with what tells its outcome where a COMMIT's answer is lost
// (the transaction's id, with the statement), then the COMMIT on its own:
// two turns, on a connection already made and a table already described.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "ErrorOf.h"
#include "PostgresSession.h"
#include "data/dataset/TADOQuery.h"
#include "data/provider/EOleException.h"
#include "support/DelayingProxy.h"
#include "support/PrivatePostgresServer.h"

namespace {

struct WriteCase {
    const char* name;
    // What the write does to the query, which shows the table's first row.
    std::function<void(TADOQuery&, PostgresSession&)> write;
    int turns;
    // The rows of the table afterwards, "code name covert" each.
    std::vector<std::vector<std::string>> rows;
};

void PrintTo(const WriteCase& write, std::ostream* out) {
    *out << write.name;
}

const char* const kRefused =
    "Row cannot be located for updating. Some values may have been changed since it was last "
    "read";

const WriteCase kCases[] = {
    {"InsertCommand",
     [](TADOQuery& query, PostgresSession&) {
         query.Close();
         query.SQL().Clear();
         query.SQL().Add("insert into new(name,covert)values('command','2')");
         query.ExecSQL();
     },
     2,
     {{"1", "first", "1"}, {"2", "command", "2"}}},
    {"GridInsert",
     [](TADOQuery& query, PostgresSession&) {
         query.Append();
         query.FieldByName("name").SetAsString("appended");
         query.Post();
         // The key and the column the server filled come back with the insert.
         EXPECT_EQ(query.FieldByName("code").AsString(), "2");
         EXPECT_EQ(query.FieldByName("covert").AsString(), "0.5");
     },
     2,
     {{"1", "first", "1"}, {"2", "appended", "0.5"}}},
    {"GridUpdate",
     [](TADOQuery& query, PostgresSession&) {
         query.Edit();
         query.FieldByName("name").SetAsString("changed");
         query.Post();
     },
     2,
     {{"1", "changed", "1"}}},
    {"GridUpdateOfARowChangedMeanwhile",
     [](TADOQuery& query, PostgresSession& side) {
         side.Exec("update new set name = 'theirs'");
         query.Edit();
         query.FieldByName("name").SetAsString("mine");
         EXPECT_EQ(ErrorOf<EOleException>([&] { query.Post(); }), kRefused);
         query.Cancel();
     },
     2,
     {{"1", "theirs", "1"}}},
    {"GridDelete", [](TADOQuery& query, PostgresSession&) { query.Delete(); }, 2, {}},
};

class PostgresRoundTrips : public testing::TestWithParam<WriteCase> {
protected:
    PostgresRoundTrips()
        : port_(PrivatePostgresServer::FreePort()),
          server_({"listen_addresses=127.0.0.1", "port=" + std::to_string(port_)}) {
        const std::string psql =
            "psql -q -h " + server_.Folder() + " -p " + std::to_string(port_) + " -U rowdesk ";
        PrivatePostgresServer::Shell(psql + "-d postgres -c 'create database rowdesk'");
        PrivatePostgresServer::Shell(psql + "-d rowdesk -f " + ROWDESK_POSTGRES_SCHEMA_FILE);
        side_ = std::make_unique<PostgresSession>("rowdesk", server_.Folder(), port_);
        // A default the server fills, which the grid's new row shows.
        side_->Exec(
            "alter table new alter column covert set default 0.5;"
            "insert into new(name, covert) values ('first', 1)");
    }

    int port_;
    PrivatePostgresServer server_;
    std::unique_ptr<PostgresSession> side_;
    DelayingProxy proxy_{port_, std::chrono::milliseconds(0)};
};

TEST_P(PostgresRoundTrips, AWriteWaitsForTheServerTwice) {
    TADOQuery query;
    query.SetConnectionString(
        "Provider=PostgreSQL;Data Source=127.0.0.1;Port=" + std::to_string(proxy_.Port()) +
        ";Initial Catalog=rowdesk;User ID=rowdesk;SSL Mode=Disable");
    // Connected, and the table's columns known from the catalogue.
    query.SQL().Add("select * from new");
    query.Open();
    proxy_.ResetCounts();
    GetParam().write(query, *side_);
    EXPECT_EQ(proxy_.Turns(), GetParam().turns);
    EXPECT_EQ(side_->Rows("select code, name, covert from new order by code"), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Writes, PostgresRoundTrips, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WriteCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
