// How long a command keeps a transaction open on the server, which through
// a pooler in transaction pooling is how long it holds one of the pool's
// server connections: a change's statement and its COMMIT follow one
// another with no turn of the caller's thread between them, and a select
// whose rows all came with its first batch ends its snapshot's transaction
// before the caller has taken them, while the rows and their count stay
// those of the snapshot.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "PostgresSession.h"
#include "PostgresTestDatabase.h"
#include "data/dataset/TADOQuery.h"
#include "records/RecordCommands.h"
#include "support/PlainTextBox.h"
#include "support/QueuedReadingHost.h"

namespace {

using Route = PostgresTestDatabase::Route;
using Clock = std::chrono::steady_clock;

// More than the open's first rows, fewer than the cursor's first batch.
constexpr int kRows = 3000;

// The server processes of `database` inside a transaction, whether they
// run a statement of it or wait for their client.
int inTransaction(PostgresSession& side, const std::string& database) {
    return std::stoi(side.Rows("select count(*) from pg_stat_activity where datname = '" +
                               database +
                               "' and pid <> pg_backend_pid() and xact_start is not null")[0][0]);
}

// Notes, whenever a wait of the caller's thread for a call ends while it
// watches, whether a transaction of the database is open on the server:
// the caller's thread has the turn inside it (nothing runs on the
// connection until its next call).
class WatchesTransactions : public QueuedReadingHost {
public:
    WatchesTransactions(PostgresSession& side, std::string database)
        : side_(side), database_(std::move(database)) {}

    void Watch(bool watching) noexcept { watching_ = watching; }
    int TurnsInsideTransactions() const noexcept { return turns_; }
    void Await(Awaited& awaited) override {
        QueuedReadingHost::Await(awaited);
        if (watching_ && inTransaction(side_, database_) > 0) ++turns_;
    }

private:
    PostgresSession& side_;
    std::string database_;
    bool watching_ = false;
    int turns_ = 0;
};

class PostgresServerTransactions : public testing::Test {
protected:
    explicit PostgresServerTransactions(Route route = Route::Direct)
        : db_(true, route), side_(db_.Name()), host_(side_, db_.Name()) {
        query_.SetConnectionString(db_.ConnectionString());
        query_.SetReadingHost(&host_);
    }
    ~PostgresServerTransactions() override { query_.SetReadingHost(nullptr); }

    // Whether the server comes to hold no transaction of the database; a
    // ROLLBACK sent ahead reaches it on its own.
    bool noTransactionLeft() {
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (inTransaction(side_, db_.Name()) > 0) {
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    void select() {
        query_.Close();
        query_.SQL().Clear();
        query_.SQL().Add("select * from new order by code");
        query_.Open();
    }

    PostgresTestDatabase db_;
    PostgresSession side_;
    WatchesTransactions host_;
    TADOQuery query_;
};

// A change, and a query of the table that gives "1" once it is made.
struct Change {
    const char* name;
    void (*make)(TADOQuery& query);
    const char* made;
};

class PostgresChangeTransactions : public PostgresServerTransactions,
                                   public testing::WithParamInterface<Change> {};

TEST_P(PostgresChangeTransactions, NoTurnOfTheCallersThreadFallsInsideAChangesTransaction) {
    db_.Fill(5);
    select();
    host_.RunAll();
    ASSERT_TRUE(noTransactionLeft());
    host_.Watch(true);
    GetParam().make(query_);
    host_.Watch(false);
    EXPECT_EQ(host_.TurnsInsideTransactions(), 0);
    EXPECT_EQ(inTransaction(side_, db_.Name()), 0);
    EXPECT_EQ(side_.Rows(GetParam().made)[0][0], "1");
}

void editName(TADOQuery& query) {
    query.SetRecNo(3);
    query.Edit();
    query.FieldByName("name").SetAsString("changed");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PostgresChangeTransactions,
    testing::Values(Change{"InsertCommand",
                           [](TADOQuery& query) {
                               InsertRecord(query, PlainTextBox("changed"), PlainTextBox("7"));
                           },
                           "select count(*) from new where name = 'changed'"},
                    Change{"GridPost",
                           [](TADOQuery& query) {
                               editName(query);
                               query.Post();
                           },
                           "select count(*) from new where name = 'changed' and code = 3"},
                    // Posted by a move to another row, as the grid does.
                    Change{"GridRowMove",
                           [](TADOQuery& query) {
                               editName(query);
                               query.Next();
                           },
                           "select count(*) from new where name = 'changed' and code = 3"},
                    Change{"GridInsert",
                           [](TADOQuery& query) {
                               query.Append();
                               query.FieldByName("name").SetAsString("changed");
                               query.FieldByName("covert").SetAsString("7");
                               query.Post();
                           },
                           "select count(*) from new where name = 'changed' and code = 6"},
                    Change{"GridDelete",
                           [](TADOQuery& query) {
                               query.SetRecNo(3);
                               query.Delete();
                           },
                           "select 1 - count(*) from new where code = 3"}),
    [](const testing::TestParamInfo<Change>& change) { return std::string(change.param.name); });

class PostgresSnapshotTransactions : public PostgresServerTransactions,
                                     public testing::WithParamInterface<Route> {
protected:
    PostgresSnapshotTransactions() : PostgresServerTransactions(GetParam()) {}
};

TEST_P(PostgresSnapshotTransactions, AResultWholeInItsFirstBatchEndsItsTransactionBeforeItIsRead) {
    db_.Fill(kRows);
    select();
    ASSERT_FALSE(query_.AllRowsRead());
    // Nothing reads the rest meanwhile: the host runs no slice.
    EXPECT_TRUE(noTransactionLeft());
    // Still the snapshot's rows: one committed since is in neither the
    // count nor the rows.
    side_.Exec("insert into new(name, covert) values ('later', 1)");
    EXPECT_EQ(query_.RecordCount(), kRows);
    EXPECT_TRUE(query_.AllRowsRead());
    query_.Last();
    EXPECT_EQ(query_.FieldByName("name").AsString(), "row " + std::to_string(kRows));
    select();
    host_.RunAll();
    EXPECT_EQ(query_.RecordCount(), kRows + 1);
    query_.Last();
    EXPECT_EQ(query_.FieldByName("name").AsString(), "later");
}

TEST_P(PostgresSnapshotTransactions, ALargerResultKeepsItsSnapshotUntilItIsRead) {
    // A first batch that may not be the whole keeps the transaction, whose
    // snapshot the rest is read in.
    db_.Fill(20'000);
    select();
    ASSERT_FALSE(query_.AllRowsRead());
    EXPECT_GT(inTransaction(side_, db_.Name()), 0);
    side_.Exec("insert into new(name, covert) values ('later', 1)");
    EXPECT_EQ(query_.RecordCount(), 20'000);
    host_.RunAll();
    EXPECT_TRUE(noTransactionLeft());
}

INSTANTIATE_TEST_SUITE_P(Routes, PostgresSnapshotTransactions,
                         testing::Values(Route::Direct, Route::PoolingTransactions),
                         [](const testing::TestParamInfo<Route>& route) {
                             return std::string(
                                 route.param == Route::Direct ? "Direct" : "PoolingTransactions");
                         });

}  // namespace
