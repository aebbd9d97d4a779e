// Another program holding the database: a command waits for it up to the
// query's CommandTimeout and then goes on, or fails with a clear error, and
// a failed wait leaves nothing half done. The other program is a second
// rowdesk process (InstanceProcess) on the same file. Both on rowdesk's own
// WAL database and on a user's file with a rollback journal.
#include <gtest/gtest.h>

#include "ErrorOf.h"
#include "InstanceProcess.h"
#include "TempDatabase.h"
#include "data/provider/EOleException.h"
#include "records/RecordCommands.h"
#include "records/RecordStoreSettings.h"
#include "support/PlainTextBox.h"
#include "support/QueuedReadingHost.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

class LockWaitTest : public testing::TestWithParam<JournalMode> {
protected:
    LockWaitTest() : db_(GetParam()), other_(db_.Path()) {
        RecordStoreSettings::ForDatabase(db_.Path()).ApplyTo(query_);
        db_.Exec("insert into new(name,covert) values ('first', 1)");
    }
    void insert(const std::string& name) {
        InsertRecord(query_, PlainTextBox(name), PlainTextBox("2"));
    }
    Rows names() { return TempDatabase::RowsOf(db_.Path(), "select name from new order by code"); }
    std::string locked() const { return "database is locked: " + db_.Path(); }

    TempDatabase db_;
    TADOQuery query_;
    InstanceProcess other_;
};

TEST_P(LockWaitTest, ACommandWaitsForALockThatGoesWithinTheTimeout) {
    ASSERT_EQ(other_.Ask({"hold", "1500"}), "ok");  // holds the file for writing, then commits
    insert("mine");
    EXPECT_EQ(other_.Next(), "ok\treleased");
    // Ours came after the other program's row: it waited rather than failed.
    EXPECT_EQ(names(), (Rows{{"first"}, {"held"}, {"mine"}}));
}

TEST_P(LockWaitTest, ACommandFailsWithAClearErrorOnceTheTimeoutHasPassed) {
    query_.CommandTimeout = 1;
    ASSERT_EQ(other_.Ask({"write-lock"}), "ok");
    EXPECT_EQ(ErrorOf<EOleException>([&] { insert("mine"); }), locked());
    EXPECT_FALSE(query_.Active());
    EXPECT_EQ(query_.SQL().Text(), "insert into new(name,covert)values('mine','2')\r\n");
    ASSERT_EQ(other_.Ask({"unlock"}), "ok");
    EXPECT_EQ(names(), (Rows{{"first"}, {"held"}}));
    insert("again");
    EXPECT_EQ(names(), (Rows{{"first"}, {"held"}, {"again"}}));
}

TEST_P(LockWaitTest, ARowThatCannotBeWrittenInTimeLeavesNoTransactionBehind) {
    query_.CommandTimeout = 1;
    SelectRecords(query_);
    query_.Edit();
    query_.FieldByName("name").SetAsString("edited");
    // Under a rollback journal a reader keeps any write from finishing (its
    // commit); in WAL mode only another writer does (at the first write),
    // and the row it holds is written when it lets go.
    const bool writer = GetParam() == JournalMode::Wal;
    ASSERT_EQ(other_.Ask({writer ? "write-lock" : "read-lock"}), "ok");
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Post(); }), locked());
    EXPECT_EQ(query_.State(), TDataSetState::dsEdit);
    ASSERT_EQ(other_.Ask({"unlock"}), "ok");

    // What the query does next is written, not held in a transaction left open.
    insert("after");
    Rows expected = writer ? Rows{{"first"}, {"held"}, {"after"}} : Rows{{"first"}, {"after"}};
    EXPECT_EQ(names(), expected);
    SelectRecords(query_);  // the edit was never written
    EXPECT_EQ(query_.FieldByName("name").AsString(), "first");
    EXPECT_EQ(other_.Ask({"insert", "theirs", "3"}), "ok");
    expected.push_back({"theirs"});
    EXPECT_EQ(names(), expected);
}

TEST_P(LockWaitTest, TheStatementsOfOneCommandWaitUntilOneDeadline) {
    // A host that shows no wait and records the deadline of each step.
    QueuedReadingHost host;
    host.SetWaitThreshold(std::chrono::hours(1));
    ASSERT_EQ(other_.Ask({"write-lock"}), "ok");
    query_.SetReadingHost(&host);
    ProviderConnection& connection = query_.Connection();
    const std::string write = "insert into new(name,covert) values ('x', 1)";
    connection.SetTimeout(1);
    // The first statement waits until the command's deadline; the second
    // one has no time left: it fails at once, without a deadline of its own.
    for (int statement = 1; statement <= 2; ++statement) {
        EXPECT_EQ(ErrorOf<EOleException>([&] { connection.Execute(write); }), locked())
            << statement;
    }
    EXPECT_EQ(host.Deadlines().size(), 1u);
    // The next command waits until a deadline of its own.
    connection.SetTimeout(1);
    EXPECT_EQ(ErrorOf<EOleException>([&] { connection.Execute(write); }), locked());
    EXPECT_EQ(host.Deadlines().size(), 2u);
    query_.SetReadingHost(nullptr);
    ASSERT_EQ(other_.Ask({"unlock"}), "ok");
    EXPECT_EQ(names(), (Rows{{"first"}, {"held"}}));
}

INSTANTIATE_TEST_SUITE_P(JournalModes, LockWaitTest, BothJournalModes(), JournalModeParamName);

}  // namespace
