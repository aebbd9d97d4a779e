// Reading a large result on after Open, slice by slice, on every provider:
// an estimate stands in for the count until the last row is read or the
// count is asked for, which is exact and needs no more rows read, the rows come from the snapshot
// of the open whatever another connection commits meanwhile, any row can be reached at once, and
// nothing is written on the query's connection while rows are still being
// read. SQLite runs it twice: in WAL mode, the mode of rowdesk's own
// databases, where others write on while rows are read, and on a user's file
// with a rollback journal, where the reading keeps their writes out until it
// ends.
#include <sqlite3.h>

#include <string>

#include "ProviderTest.h"
#include "SqliteTestDatabase.h"
#include "core/Exception.h"
#include "data/dataset/TADOQuery.h"
#include "support/QueuedReadingHost.h"

namespace {

constexpr int kRows = 200'000;

// SQLite on a user's file: the rollback journal of the sqlite3 shell.
std::unique_ptr<ProviderDatabase> makeRollbackJournal(bool) {
    return std::make_unique<SqliteTestDatabase>(JournalMode::Rollback);
}

class BackgroundReadingContract : public ProviderTest {
protected:
    BackgroundReadingContract() {
        if (!Postgres() && !rollbackJournal()) db_->Exec("PRAGMA journal_mode=WAL");
        db_->Fill(kRows);
        query_.SetReadingHost(&host_);
        query_.SetConnectionString(db_->ConnectionString());
        query_.SQL().Add("select * from new order by code");
    }
    ~BackgroundReadingContract() override { query_.Close(); }

    bool rollbackJournal() const { return GetParam().make == makeRollbackJournal; }
    // Under a rollback journal the reading holds the file's shared lock.
    void expectWritersKeptOut() {
        EXPECT_EQ(static_cast<SqliteTestDatabase&>(*db_).ExecWithoutWaiting(
                      "INSERT INTO new(name) VALUES ('kept out')"),
                  SQLITE_BUSY);
    }

    size_t readCount() const { return query_.Result()->RowCount(); }
    int64_t codeAt(size_t row) const { return query_.ValueAt(row, 0).integer; }
    bool snapshotOpen() { return query_.Connection().InSnapshot(); }

    QueuedReadingHost host_;
    TADOQuery query_;
};

TEST_P(BackgroundReadingContract, TheCountAndTheRowsAreThoseOfTheOpenWhateverOthersCommit) {
    query_.Open();
    EXPECT_LT(readCount(), static_cast<size_t>(kRows));
    EXPECT_TRUE(snapshotOpen());
    // Until the last row is read an estimate stands in for the count.
    EXPECT_GT(query_.ShownRowCount(), static_cast<size_t>(kRows / 4)) << query_.ShownRowCount();
    EXPECT_LT(query_.ShownRowCount(), static_cast<size_t>(kRows * 4)) << query_.ShownRowCount();

    // Another connection goes on writing; what it commits stays out of the
    // result being read. Under a rollback journal it writes once the reading
    // has ended.
    const auto write = [&] {
        db_->Exec("DELETE FROM new WHERE code <= 100 OR code > " + std::to_string(kRows - 100));
        db_->Exec("INSERT INTO new(name) VALUES ('late 1'), ('late 2')");
    };
    if (rollbackJournal()) {
        expectWritersKeptOut();
    } else {
        write();
    }

    // Slices read on; the count is exact, counted inside the snapshot
    // without reading the rest, and the grid's count settles on it.
    size_t before = readCount();
    for (int slice = 0; slice < 3 && host_.RunSlice(); ++slice) {
        EXPECT_GE(readCount(), before);
        before = readCount();
    }
    EXPECT_EQ(query_.RecordCount(), kRows);
    EXPECT_FALSE(query_.AllRowsRead());
    EXPECT_EQ(readCount(), before);
    EXPECT_EQ(query_.ShownRowCount(), static_cast<size_t>(kRows));
    host_.RunAll();
    EXPECT_TRUE(query_.AllRowsRead());
    EXPECT_EQ(query_.ShownRowCount(), static_cast<size_t>(kRows));
    EXPECT_EQ(host_.Tasks(), 0u);
    EXPECT_FALSE(snapshotOpen());
    if (rollbackJournal()) write();
    ASSERT_EQ(query_.RecordCount(), kRows);
    for (size_t row = 0; row < static_cast<size_t>(kRows); ++row) {
        if (codeAt(row) != static_cast<int64_t>(row) + 1) {
            ADD_FAILURE() << "row " << row << " holds code " << codeAt(row);
            break;
        }
    }

    query_.Close();
    query_.Open();
    EXPECT_EQ(query_.RecordCount(), kRows - 200 + 2);
}

TEST_P(BackgroundReadingContract, AnyRowCanBeReachedRightAfterOpen) {
    // SQLite reads the rows around a row far on at their position, while the
    // reading in order goes on; PostgreSQL reads up to it.
    const bool atPosition = !Postgres() || rollbackJournal();
    query_.Open();
    query_.SetRecNo(kRows);
    EXPECT_EQ(query_.FieldByName("code").AsString(), std::to_string(kRows));
    EXPECT_EQ(query_.FieldByName("name").AsString(), "row " + std::to_string(kRows));
    EXPECT_EQ(query_.AllRowsRead(), !atPosition);
    EXPECT_EQ(host_.Tasks(), atPosition ? 1u : 0u);
    EXPECT_EQ(snapshotOpen(), atPosition);
    host_.RunAll();
    EXPECT_TRUE(query_.AllRowsRead());
    EXPECT_EQ(query_.RecNo(), kRows);
    EXPECT_EQ(query_.FieldByName("name").AsString(), "row " + std::to_string(kRows));
    EXPECT_FALSE(snapshotOpen());

    query_.Close();
    query_.Open();
    query_.SetRecNo(kRows / 2);
    EXPECT_EQ(query_.FieldByName("code").AsString(), std::to_string(kRows / 2));
    // Near enough the rows read, a row is read up to in order everywhere.
    EXPECT_GE(readCount(), static_cast<size_t>(kRows / 2));
    // A control has the rows it shows read first, as a move does.
    query_.FetchRows(kRows);
    EXPECT_EQ(query_.Fields(1).DisplayTextAt(kRows - 1), "row " + std::to_string(kRows));
    query_.Last();
    EXPECT_EQ(query_.RecNo(), kRows);
}

TEST_P(BackgroundReadingContract, CloseEndsTheReadingAtOnce) {
    query_.Open();
    ASSERT_FALSE(query_.AllRowsRead());
    if (rollbackJournal()) expectWritersKeptOut();
    query_.Close();
    EXPECT_EQ(host_.Tasks(), 0u);
    EXPECT_FALSE(snapshotOpen());
    if (rollbackJournal()) {
        EXPECT_EQ(static_cast<SqliteTestDatabase&>(*db_).ExecWithoutWaiting(
                      "DELETE FROM new WHERE code = 1"),
                  SQLITE_OK);
    }
    // The connection is free for the next statement.
    EXPECT_EQ(query_.ExecSQL(), 0);
}

TEST_P(BackgroundReadingContract, APostReadsTheRestFirstAndWritesOutsideTheSnapshot) {
    query_.Open();
    query_.SetRecNo(3);
    query_.Edit();
    query_.FieldByName("name").SetAsString("changed while reading");
    ASSERT_FALSE(query_.AllRowsRead());
    query_.Post();
    EXPECT_TRUE(query_.AllRowsRead());
    EXPECT_FALSE(snapshotOpen());
    EXPECT_EQ(query_.RecordCount(), kRows);
    EXPECT_EQ(db_->Rows("SELECT name FROM new WHERE code = 3"),
              (ProviderDatabase::Table{{"changed while reading"}}));

    // A delete and a new row likewise work on the whole result.
    query_.Close();
    query_.Open();
    query_.Delete();
    EXPECT_FALSE(snapshotOpen());
    EXPECT_EQ(query_.RecordCount(), kRows - 1);
    query_.Append();
    EXPECT_EQ(query_.RecNo(), kRows);
    query_.Cancel();
    EXPECT_EQ(db_->Rows("SELECT count(*) FROM new"), (ProviderDatabase::Table{{"199999"}}));
}

TEST_P(BackgroundReadingContract, AnOpenThatFailsLeavesNoSnapshotBehind) {
    // The snapshot begins before the statement is prepared: a statement the
    // database refuses, and one that yields no rows, end it again.
    for (const char* sql : {"select * from nowhere", "update new set name = name where code = 0"}) {
        query_.SQL().Clear();
        query_.SQL().Add(sql);
        EXPECT_THROW(query_.Open(), Exception) << sql;
        EXPECT_FALSE(query_.Active()) << sql;
        EXPECT_FALSE(snapshotOpen()) << sql;
    }
    query_.SQL().Clear();
    query_.SQL().Add("select * from new order by code");
    query_.Open();
    EXPECT_TRUE(snapshotOpen());
}

TEST_P(BackgroundReadingContract, MaxRecordsBoundsTheCountAndTheRows) {
    query_.MaxRecords = 5000;
    query_.Open();
    EXPECT_LE(query_.ShownRowCount(), 5000u);
    EXPECT_EQ(query_.RecordCount(), 5000);
    host_.RunAll();
    EXPECT_EQ(query_.RecordCount(), 5000);
    EXPECT_EQ(codeAt(4999), 5000);
    EXPECT_FALSE(snapshotOpen());
}

std::vector<TestProvider> providersAndJournals() {
    std::vector<TestProvider> providers = ContractProviders();
    TestProvider rollback = providers.front();  // SQLite's
    rollback.name = "SQLiteRollbackJournal";
    rollback.make = makeRollbackJournal;
    providers.push_back(rollback);
    return providers;
}

INSTANTIATE_TEST_SUITE_P(Providers, BackgroundReadingContract,
                         testing::ValuesIn(providersAndJournals()), ContractProviderName);

}  // namespace
