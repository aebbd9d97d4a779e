// Another program holding the database: a command waits for it up to the
// query's CommandTimeout and then goes on, or fails with a clear error, and
// a failed wait leaves nothing half done. The other program is a second
// rowdesk process (InstanceProcess) on the same file.
#include <gtest/gtest.h>

#include "EOleException.h"
#include "ErrorOf.h"
#include "InstanceProcess.h"
#include "RecordCommands.h"
#include "RecordStoreSettings.h"
#include "TempDatabase.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

class LockWaitTest : public testing::Test {
protected:
    LockWaitTest() : other_(db_.Path()) {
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

TEST_F(LockWaitTest, ACommandWaitsForALockThatGoesWithinTheTimeout) {
    ASSERT_EQ(other_.Ask({"hold", "1500"}), "ok");  // holds the file for writing, then commits
    insert("mine");
    EXPECT_EQ(other_.Next(), "ok\treleased");
    // Ours came after the other program's row: it waited rather than failed.
    EXPECT_EQ(names(), (Rows{{"first"}, {"held"}, {"mine"}}));
}

TEST_F(LockWaitTest, ACommandFailsWithAClearErrorOnceTheTimeoutHasPassed) {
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

TEST_F(LockWaitTest, ARowThatCannotBeWrittenInTimeLeavesNoTransactionBehind) {
    query_.CommandTimeout = 1;
    SelectRecords(query_);
    query_.Edit();
    query_.FieldByName("name").SetAsString("edited");
    ASSERT_EQ(other_.Ask({"read-lock"}), "ok");  // a reader keeps any write from finishing
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Post(); }), locked());
    EXPECT_EQ(query_.State(), TDataSetState::dsEdit);
    ASSERT_EQ(other_.Ask({"unlock"}), "ok");

    // What the query does next is written, not held in a transaction left open.
    insert("after");
    EXPECT_EQ(names(), (Rows{{"first"}, {"after"}}));
    SelectRecords(query_);  // the edit was never written
    EXPECT_EQ(query_.FieldByName("name").AsString(), "first");
    EXPECT_EQ(other_.Ask({"insert", "theirs", "3"}), "ok");
    EXPECT_EQ(names(), (Rows{{"first"}, {"after"}, {"theirs"}}));
}

}  // namespace
