// What reading a large result on after Open means for a SQLite file: WAL
// lets writers go on, a rollback journal makes them wait only while rows are
// read; statements that cannot be counted, and a query without a reading
// host, read the whole result at Open; field texts do not depend on the rows
// read first; nothing is read while a provider waits inside a statement; a
// long count is shown and its Cancel leaves the query as it was; a file that
// becomes unreadable part-way through the reading closes the query with the
// rows read. A row far beyond those read comes at once with exactly the
// values that reading in order gives later, from the open's snapshot; where
// they differ (a statement whose values are not fixed) those read in order
// win and the data sources are told; a row shown that way is edited as the
// reading in order has it. The rules every provider keeps are in the contract suite.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "StoppedReading.h"
#include "TempDatabase.h"
#include "data/dataset/TADOQuery.h"
#include "data/dataset/TDataLink.h"
#include "data/dataset/TDataSource.h"
#include "data/provider/EOleException.h"
#include "data/provider/EWaitCancelled.h"
#include "support/QueuedReadingHost.h"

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

// Overwrites bytes [from, to) of the file at `path` with a pattern that is no
// SQLite page, behind the back of every connection and its locks.
void overwrite(const std::string& path, std::streamoff from, std::streamoff to) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(from);
    const std::string junk(static_cast<size_t>(to - from), '\x5a');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    ASSERT_TRUE(file.good()) << path;
}

// Each test runs on rowdesk's own WAL database and on a user's file with a
// rollback journal.
class BackgroundReading : public testing::TestWithParam<JournalMode> {
protected:
    static void TearDownTestSuite() {
        for (auto& shared : shared_) shared.reset();
    }

    BackgroundReading() {
        // Each test writes to its own copy of the filled database, in one
        // piece: a WAL database keeps its mode in the file's header.
        auto& shared = shared_[static_cast<size_t>(GetParam())];
        if (!shared) {
            shared = std::make_unique<TempDatabase>(GetParam());
            shared->Fill(kRows);
        }
        if (GetParam() == JournalMode::Wal) shared->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
        path_ = (folder_.Path() / "db1.sqlite").string();
        std::filesystem::copy_file(shared->Path(), path_);
        query_.SetReadingHost(&host_);
        query_.SetConnectionString("Provider=SQLite;Data Source=" + path_);
        query_.SQL().Add("select * from new");
    }
    ~BackgroundReading() override { query_.Close(); }

    size_t readCount() const { return query_.Result()->RowCount(); }
    int64_t codeAt(size_t row) const { return query_.ValueAt(row, 0).integer; }

    static inline std::unique_ptr<TempDatabase> shared_[2];
    TempFolder folder_;
    std::string path_;
    QueuedReadingHost host_;
    TADOQuery query_;
};

TEST_P(BackgroundReading, WalLetsOtherWritersGoOnARollbackJournalKeepsThemOutUntilTheEnd) {
    query_.Open();
    ASSERT_FALSE(query_.AllRowsRead());
    // With a rollback journal the snapshot holds the database's shared lock,
    // so a writer that does not wait is refused while rows are read.
    const int whileReading = GetParam() == JournalMode::Wal ? SQLITE_OK : SQLITE_BUSY;
    EXPECT_EQ(writeWithoutWaiting(path_, "DELETE FROM new WHERE code <= 100"), whileReading);
    EXPECT_EQ(writeWithoutWaiting(path_, "INSERT INTO new(name) VALUES ('late')"), whileReading);
    host_.RunAll();
    EXPECT_EQ(query_.RecordCount(), kRows);
    EXPECT_EQ(codeAt(0), 1);
    EXPECT_EQ(writeWithoutWaiting(path_, "INSERT INTO new(name) VALUES ('after')"), SQLITE_OK);
}

TEST_P(BackgroundReading, CloseEndsTheSnapshotAtOnce) {
    query_.Open();
    ASSERT_FALSE(query_.AllRowsRead());
    ASSERT_TRUE(query_.Connection().InSnapshot());
    query_.Close();
    EXPECT_EQ(host_.Tasks(), 0u);
    EXPECT_FALSE(query_.Connection().InSnapshot());
    EXPECT_EQ(writeWithoutWaiting(path_, "INSERT INTO new(name) VALUES ('x')"), SQLITE_OK);
}

TEST_P(BackgroundReading, AStatementThatCannotBeCountedIsReadWhole) {
    query_.SQL().Clear();
    query_.SQL().Add("PRAGMA table_info(new)");
    query_.Open();
    EXPECT_TRUE(query_.AllRowsRead());
    EXPECT_EQ(query_.RecordCount(), 3);
    EXPECT_EQ(host_.Tasks(), 0u);
}

TEST_P(BackgroundReading, WithoutAHostTheResultIsReadWholeAtOpen) {
    query_.SetReadingHost(nullptr);
    query_.Open();
    EXPECT_TRUE(query_.AllRowsRead());
    EXPECT_EQ(readCount(), static_cast<size_t>(kRows));
    EXPECT_EQ(host_.Tasks(), 0u);
}

TEST_P(BackgroundReading, NothingIsReadWhileAProviderWaitsInsideAStatement) {
    query_.Open();
    const size_t firstRows = readCount();
    ASSERT_FALSE(query_.AllRowsRead());
    // What a paint asks for during the wait is left for later: the
    // connection is inside the waiting statement.
    host_.SetInsideWait(true);
    query_.FetchRows(firstRows + 1000);
    EXPECT_EQ(readCount(), firstRows);
    host_.SetInsideWait(false);
    query_.FetchRows(firstRows + 1000);
    EXPECT_GE(readCount(), firstRows + 1000);
}

TEST_P(BackgroundReading, FieldTextsDoNotDependOnWhichRowsCameFirst) {
    // The first rows hold integers only, later ones text and fractions.
    query_.SQL().Clear();
    query_.SQL().Add(
        "select case when code <= 5000 then code when code % 2 = 0 then 'text ' || code "
        "else code + 0.25 end as mixed from new");
    query_.Open();
    ASSERT_FALSE(query_.AllRowsRead());
    query_.FetchRows(6001);
    EXPECT_EQ(query_.Fields(0).DisplayTextAt(0), "1");
    EXPECT_EQ(query_.Fields(0).DisplayTextAt(5999), "text 6000");
    EXPECT_EQ(query_.Fields(0).DisplayTextAt(6000), "6001.25");
}

TEST_P(BackgroundReading, AWaitForRowsShowsProgressOnceItHasLasted) {
    // Four million rows from a join of the first 2,000 with themselves take
    // far longer to read than one slice.
    query_.SQL().Clear();
    query_.SQL().Add(
        "select a.code, b.name from new a, new b where a.code <= 2000 and b.code <= 2000");
    host_.SetWaitThreshold(std::chrono::milliseconds(0));
    query_.Open();
    EXPECT_EQ(host_.WaitsBegun(), 0);
    query_.FetchAll();
    query_.Last();
    host_.SetWaitThreshold(ReadingHost::ShowWaitAfter);
    EXPECT_EQ(host_.WaitsBegun(), 1);
    EXPECT_EQ(query_.RecNo(), 4'000'000);
    EXPECT_TRUE(query_.AllRowsRead());

    // A row already read is no wait at all.
    query_.First();
    EXPECT_EQ(host_.WaitsBegun(), 1);

    // The count waits for no row: the provider counts them inside the
    // snapshot, exactly, and shows its own wait, which may be cancelled.
    query_.Close();
    query_.Open();
    const size_t firstRows = readCount();
    host_.SetWaitThreshold(std::chrono::milliseconds(0));
    host_.CancelWaits(true);
    const std::string counting = "Counting the rows of " + path_;
    try {
        query_.RecordCount();
        ADD_FAILURE() << "the count was not cancelled";
    } catch (const EWaitCancelled& error) {
        EXPECT_EQ(error.Message(), counting + " was cancelled after 1 second");
    }
    EXPECT_EQ(host_.WaitsBegun(), 2);
    EXPECT_EQ(host_.LastWaitFor(), counting);
    // The query is as it was: open in its snapshot, with the rows it had.
    ASSERT_TRUE(query_.Active());
    EXPECT_TRUE(query_.Connection().InSnapshot());
    EXPECT_EQ(readCount(), firstRows);

    host_.CancelWaits(false);
    const int count = query_.RecordCount();
    host_.SetWaitThreshold(ReadingHost::ShowWaitAfter);
    EXPECT_EQ(count, 4'000'000);
    EXPECT_EQ(host_.WaitsBegun(), 3);
    EXPECT_FALSE(query_.AllRowsRead());
    // The reading goes on from where it was, to the same end.
    host_.RunAll();
    EXPECT_EQ(readCount(), 4'000'000u);
}

}  // namespace

namespace {

TEST_P(BackgroundReading, AFileThatBecomesUnreadablePartWayClosesTheQueryWithTheRowsRead) {
    // The count has read every page, and the page cache keeps only the last
    // ones it read; the middle of the file is read again from the disk.
    {
        const std::string mode = GetParam() == JournalMode::Wal ? "WAL" : "DELETE";
        const std::string path = (folder_.Path() / (mode + ".sqlite")).string();
        std::filesystem::copy_file(path_, path);
        ASSERT_EQ(writeWithoutWaiting(path, "PRAGMA journal_mode=" + mode), SQLITE_OK);
        query_.SetConnectionString("Provider=SQLite;Data Source=" + path);
        query_.Open();
        ASSERT_FALSE(query_.AllRowsRead());
        const auto size = static_cast<std::streamoff>(std::filesystem::file_size(path));
        std::vector<char> saved(static_cast<size_t>(size));
        std::ifstream(path, std::ios::binary).read(saved.data(), size);
        overwrite(path, size / 4, size / 2);

        try {
            host_.RunAll();
            FAIL() << "the reading went on through a damaged file";
        } catch (const EOleException& error) {
            const auto stopped = StoppedReading::Of(error.Message());
            ASSERT_TRUE(stopped) << error.Message();
            EXPECT_EQ(stopped->reason, "database disk image is malformed: " + path);
            EXPECT_GE(stopped->rows, 1024);
            EXPECT_LT(stopped->rows, kRows / 2);
        }
        EXPECT_FALSE(query_.Active());
        EXPECT_EQ(query_.Result(), nullptr);
        EXPECT_EQ(host_.Tasks(), 0u);

        // The file mended, the same query reads the whole result again over
        // a new connection (the old one may keep the damaged pages it read).
        std::ofstream(path, std::ios::binary | std::ios::in).write(saved.data(), size);
        query_.SetConnectionString({});
        query_.SetConnectionString("Provider=SQLite;Data Source=" + path);
        query_.Open();
        host_.RunAll();
        EXPECT_EQ(query_.RecordCount(), kRows);
        EXPECT_EQ(codeAt(kRows - 1), kRows);
        query_.Close();
    }
}

INSTANTIATE_TEST_SUITE_P(JournalModes, BackgroundReading, BothJournalModes(), JournalModeParamName);

// Counts the dataset's announcements that every row shown may differ.
class ReshowCounter : public TDataLink {
public:
    int reshown = 0;

protected:
    void DataSetChanged() override { ++reshown; }
};

// A row far beyond those read: it comes with the rows around it, read at
// their position in the open's snapshot, while the reading in order goes on.
class RowsFarOn : public BackgroundReading {
public:
    // Ten rows that another connection takes away, and puts back as they were.
    static constexpr const char* kDeleteFirstRows = "DELETE FROM new WHERE code <= 10";
    static constexpr const char* kPutBack =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
        "INSERT INTO new(code, name, covert) SELECT i, 'row ' || i, i + 0.5 FROM n";

protected:
    RowsFarOn() {
        source_.SetDataSet(&query_);
        link_.SetDataSource(&source_);
    }
    ~RowsFarOn() override { link_.SetDataSource(nullptr); }

    std::string connectionString() const { return "Provider=SQLite;Data Source=" + path_; }
    void use(TADOQuery& query, const std::string& sql, const std::vector<Value>& parameters) {
        query.SQL().Clear();
        query.SQL().Add(sql);
        query.Parameters = parameters;
    }
    // The rows of the statement as reading in order gives them, every one.
    std::vector<std::vector<Value>> inOrder(const std::string& sql,
                                            const std::vector<Value>& parameters) {
        TADOQuery whole;
        whole.SetConnectionString(connectionString());
        use(whole, sql, parameters);
        whole.Open();
        std::vector<std::vector<Value>> rows(whole.RowCount());
        for (size_t row = 0; row < rows.size(); ++row)
            for (int column = 0; column < whole.FieldCount(); ++column)
                rows[row].push_back(whole.ValueAt(row, column));
        return rows;
    }
    // Row `row` of the query and the rows around it are those of `expected`.
    void expectRowsAround(size_t row, const std::vector<std::vector<Value>>& expected) {
        const size_t from = row >= 20 ? row - 20 : 0;
        const size_t to = std::min(expected.size(), row + 20);
        for (size_t at = from; at < to; ++at) {
            for (int column = 0; column < query_.FieldCount(); ++column) {
                if (!(query_.ValueAt(at, column) == expected[at][static_cast<size_t>(column)])) {
                    ADD_FAILURE() << "row " << at << ", column " << column << " differs";
                    return;
                }
            }
        }
    }
    TDataSource source_;
    ReshowCounter link_;
};

TEST_P(RowsFarOn, ComeWithExactlyTheValuesOfTheReadingInOrderFromTheOpensSnapshot) {
    struct Statement {
        const char* sql;
        std::vector<Value> parameters;
    };
    const Statement statements[] = {
        {"select * from new", {}},
        {"select * from new where covert > ? and name like ?",
         {Value::Real(30'000), Value::Text("row %")}},
        {"select * from new order by covert desc", {}},
    };
    for (const Statement& statement : statements) {
        const auto expected = inOrder(statement.sql, statement.parameters);
        // Where a row lies: the first row far enough on to come at its
        // position, one further on, the last, and on the screenful before.
        for (size_t position :
             {size_t{101'100}, size_t{140'000}, expected.size(), expected.size() - 30}) {
            SCOPED_TRACE(std::string(statement.sql) + " at row " + std::to_string(position));
            use(query_, statement.sql, statement.parameters);
            query_.Open();
            // Another writer goes on in WAL mode; a rollback journal keeps it
            // out while rows are read. Either way the rows are the open's.
            const int deleted = writeWithoutWaiting(path_, kDeleteFirstRows);
            EXPECT_EQ(deleted, GetParam() == JournalMode::Wal ? SQLITE_OK : SQLITE_BUSY);

            query_.SetRecNo(static_cast<int>(position));
            EXPECT_EQ(query_.RecNo(), static_cast<int>(position));
            EXPECT_FALSE(query_.AllRowsRead());
            EXPECT_LT(query_.Result()->RowCount(), position - 1);
            EXPECT_EQ(query_.ShownRowCount(), expected.size());
            expectRowsAround(position - 1, expected);
            EXPECT_EQ(query_.FieldByName("name").AsString(), expected[position - 1][1].bytes);

            // The reading in order takes over, with the same rows: nothing
            // needs showing again.
            const int reshownBefore = link_.reshown;
            host_.RunAll();
            EXPECT_TRUE(query_.AllRowsRead());
            EXPECT_EQ(link_.reshown, reshownBefore);
            EXPECT_EQ(query_.RecNo(), static_cast<int>(position));
            EXPECT_EQ(query_.RecordCount(), static_cast<int>(expected.size()));
            expectRowsAround(position - 1, expected);
            query_.Close();
            if (deleted == SQLITE_OK) {
                ASSERT_EQ(writeWithoutWaiting(path_, kPutBack), SQLITE_OK);
            }
        }
    }
}

TEST_P(RowsFarOn, RowsReadInOrderWinOverOthersShownBeforeAndAreShownAgain) {
    // random() gives other values each time a row is made: those read at
    // the position are not those read in order.
    use(query_, "select code, random() as r from new", {});
    query_.Open();
    query_.SetRecNo(150'000);
    ASSERT_FALSE(query_.AllRowsRead());
    const Value shown = query_.ValueAt(149'999, 1);
    const int reshownBefore = link_.reshown;
    host_.RunAll();
    EXPECT_GT(link_.reshown, reshownBefore);
    EXPECT_EQ(query_.RecNo(), 150'000);
    EXPECT_EQ(query_.ValueAt(149'999, 0).integer, 150'000);
    EXPECT_FALSE(query_.ValueAt(149'999, 1) == shown);
    EXPECT_TRUE(query_.ValueAt(149'999, 1) == query_.Result()->Column(1).At(149'999));
}

TEST_P(RowsFarOn, ARowShownAtItsPositionIsEditedAsTheReadingInOrderHasItUnlessThatIsCancelled) {
    use(query_, "select * from new", {});
    query_.Open();
    query_.SetRecNo(170'000);
    ASSERT_FALSE(query_.AllRowsRead());
    const size_t firstRows = readCount();
    // Editing reads up to the row first, so that what is written is the
    // row as read in order. The user who cancels that read finds the row
    // shown as it was, and nothing changed.
    host_.SetWaitThreshold(std::chrono::milliseconds(0));
    host_.CancelWaits(true);
    try {
        query_.Edit();
        ADD_FAILURE() << "the reading was not cancelled";
    } catch (const EWaitCancelled& error) {
        EXPECT_EQ(error.Message(), "Reading the rows was cancelled after 1 second");
    }
    host_.CancelWaits(false);
    host_.SetWaitThreshold(ReadingHost::ShowWaitAfter);
    EXPECT_EQ(query_.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(query_.RecNo(), 170'000);
    EXPECT_EQ(query_.FieldByName("name").AsString(), "row 170000");
    // The rows that came before the Cancel stay; the row was never reached.
    EXPECT_GE(readCount(), firstRows);
    EXPECT_LT(readCount(), size_t{170'000});
    EXPECT_TRUE(query_.Connection().InSnapshot());
    EXPECT_EQ(TempDatabase::RowsOf(path_, "select count(*) from new where name = 'row 170000'"),
              (std::vector<std::vector<std::string>>{{"1"}}));

    query_.Edit();
    EXPECT_GE(query_.Result()->RowCount(), 170'000u);
    query_.FieldByName("name").SetAsString("edited far on");
    query_.Post();
    EXPECT_EQ(query_.RecNo(), 170'000);
    EXPECT_EQ(query_.FieldByName("name").AsString(), "edited far on");
    query_.Close();
    EXPECT_EQ(TempDatabase::RowsOf(path_, "select code from new where name = 'edited far on'"),
              (std::vector<std::vector<std::string>>{{"170000"}}));
    EXPECT_EQ(TempDatabase::RowsOf(path_, "select count(*) from new where name = 'row 170000'"),
              (std::vector<std::vector<std::string>>{{"0"}}));
}

INSTANTIATE_TEST_SUITE_P(JournalModes, RowsFarOn, BothJournalModes(), JournalModeParamName);

}  // namespace
