// Reading a large result on after Open, slice by slice: the count is exact
// from the start, the rows come from the snapshot of the count whatever other
// connections do meanwhile, any row can be reached at once, and nothing is
// written on the query's connection while rows are still being read.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>

#include "QueuedReadingHost.h"
#include "TADOQuery.h"
#include "TempDatabase.h"

namespace {

constexpr int kRows = 200'000;

// The result code of one write through a connection that does not wait for locks.
int writeWithoutWaiting(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return code;
}

class BackgroundReading : public testing::Test {
protected:
    static void SetUpTestSuite() {
        shared_ = new TempDatabase();
        shared_->Fill(kRows);
    }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }

    BackgroundReading() {
        // Each test writes to its own copy of the filled database.
        shared_->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
        path_ = (folder_.Path() / "db1.sqlite").string();
        std::filesystem::copy_file(shared_->Path(), path_);
        ReadingHost::SetCurrent(&host_);
        query_.SetConnectionString("Provider=SQLite;Data Source=" + path_);
        query_.SQL().Add("select * from new");
    }
    ~BackgroundReading() override {
        query_.Close();
        ReadingHost::SetCurrent(nullptr);
    }

    size_t readCount() const { return query_.Result()->ReadCount(); }
    int64_t codeAt(size_t row) const { return query_.ValueAt(row, 0).integer; }

    static TempDatabase* shared_;
    TempFolder folder_;
    std::string path_;
    QueuedReadingHost host_;
    TADOQuery query_;
};

TempDatabase* BackgroundReading::shared_ = nullptr;

TEST_F(BackgroundReading, TheCountIsExactThroughoutAndTheRowsAreTheSnapshotOfTheOpen) {
    query_.Open();
    EXPECT_EQ(query_.RecordCount(), kRows);
    EXPECT_LT(readCount(), static_cast<size_t>(kRows));
    EXPECT_EQ(host_.Tasks(), 1u);

    // In WAL mode another writer goes on at once, and what it commits stays
    // out of the result being read.
    ASSERT_EQ(writeWithoutWaiting(path_, "DELETE FROM new WHERE code <= 100 OR code > " +
                                             std::to_string(kRows - 100)),
              SQLITE_OK);
    ASSERT_EQ(writeWithoutWaiting(path_, "INSERT INTO new(name) VALUES ('late 1'), ('late 2')"),
              SQLITE_OK);

    size_t before = readCount();
    while (host_.RunSlice()) {
        EXPECT_EQ(query_.RecordCount(), kRows);
        EXPECT_GE(readCount(), before);
        before = readCount();
    }
    EXPECT_TRUE(query_.AllRowsRead());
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

TEST_F(BackgroundReading, AnyRowCanBeReachedRightAfterOpen) {
    query_.Open();
    query_.SetRecNo(kRows);
    EXPECT_EQ(query_.FieldByName("code").AsString(), std::to_string(kRows));
    EXPECT_EQ(query_.FieldByName("name").AsString(), "row " + std::to_string(kRows));
    EXPECT_TRUE(query_.AllRowsRead());
    EXPECT_EQ(host_.Tasks(), 0u);

    query_.Close();
    query_.Open();
    query_.SetRecNo(kRows / 2);
    EXPECT_EQ(query_.FieldByName("code").AsString(), std::to_string(kRows / 2));
    EXPECT_GE(readCount(), static_cast<size_t>(kRows / 2));
    // A row read by a control is read first, like a row moved to.
    EXPECT_EQ(query_.Fields(1).DisplayTextAt(kRows - 1), "row " + std::to_string(kRows));
    query_.Last();
    EXPECT_EQ(query_.RecNo(), kRows);
}

TEST_F(BackgroundReading, CloseEndsTheSnapshotAtOnce) {
    // With a rollback journal the open snapshot holds the database's shared
    // lock, so a writer that does not wait is refused until it ends.
    ASSERT_EQ(writeWithoutWaiting(path_, "PRAGMA journal_mode=DELETE"), SQLITE_OK);
    query_.Open();
    ASSERT_FALSE(query_.AllRowsRead());
    EXPECT_EQ(writeWithoutWaiting(path_, "INSERT INTO new(name) VALUES ('x')"), SQLITE_BUSY);
    query_.Close();
    EXPECT_EQ(host_.Tasks(), 0u);
    EXPECT_EQ(writeWithoutWaiting(path_, "INSERT INTO new(name) VALUES ('x')"), SQLITE_OK);
}

TEST_F(BackgroundReading, APostReadsTheRestFirstAndWritesOutsideTheSnapshot) {
    ASSERT_EQ(writeWithoutWaiting(path_, "PRAGMA journal_mode=DELETE"), SQLITE_OK);
    query_.Open();
    query_.SetRecNo(3);
    query_.Edit();
    query_.FieldByName("name").SetAsString("changed while reading");
    ASSERT_FALSE(query_.AllRowsRead());
    query_.Post();
    EXPECT_TRUE(query_.AllRowsRead());
    EXPECT_EQ(host_.Tasks(), 0u);
    EXPECT_EQ(query_.RecordCount(), kRows);
    EXPECT_EQ(TempDatabase::RowsOf(path_, "SELECT name FROM new WHERE code = 3"),
              (std::vector<std::vector<std::string>>{{"changed while reading"}}));
    // The write was committed, and no snapshot is left holding the lock.
    EXPECT_EQ(writeWithoutWaiting(path_, "INSERT INTO new(name) VALUES ('x')"), SQLITE_OK);
}

TEST_F(BackgroundReading, ANewRowGoesAfterTheLastRowOfTheWholeResult) {
    query_.Open();
    query_.Append();
    EXPECT_EQ(query_.RecordCount(), kRows + 1);
    EXPECT_EQ(query_.RecNo(), kRows + 1);
    EXPECT_EQ(codeAt(kRows - 1), kRows);
    query_.Cancel();
    EXPECT_EQ(query_.RecordCount(), kRows);
}

TEST_F(BackgroundReading, MaxRecordsAndUncountableStatements) {
    query_.MaxRecords = 5000;
    query_.Open();
    EXPECT_EQ(query_.RecordCount(), 5000);
    host_.RunAll();
    EXPECT_EQ(query_.RecordCount(), 5000);
    EXPECT_EQ(codeAt(4999), 5000);
    query_.Close();
    query_.MaxRecords = 0;

    // A statement that cannot stand as a subquery is read whole.
    query_.SQL().Clear();
    query_.SQL().Add("PRAGMA table_info(new)");
    query_.Open();
    EXPECT_TRUE(query_.AllRowsRead());
    EXPECT_EQ(query_.RecordCount(), 3);
    EXPECT_EQ(host_.Tasks(), 0u);
}

TEST_F(BackgroundReading, WithoutAHostTheResultIsReadWholeAtOpen) {
    ReadingHost::SetCurrent(nullptr);
    query_.Open();
    EXPECT_TRUE(query_.AllRowsRead());
    EXPECT_EQ(readCount(), static_cast<size_t>(kRows));
    EXPECT_EQ(host_.Tasks(), 0u);
}

TEST_F(BackgroundReading, FieldTextsDoNotDependOnWhichRowsCameFirst) {
    // The first rows hold integers only, later ones text and fractions.
    query_.SQL().Clear();
    query_.SQL().Add(
        "select case when code <= 5000 then code when code % 2 = 0 then 'text ' || code "
        "else code + 0.25 end as mixed from new");
    query_.Open();
    ASSERT_FALSE(query_.AllRowsRead());
    EXPECT_EQ(query_.Fields(0).DisplayTextAt(0), "1");
    EXPECT_EQ(query_.Fields(0).DisplayTextAt(5999), "text 6000");
    EXPECT_EQ(query_.Fields(0).DisplayTextAt(6000), "6001.25");
}

}  // namespace
