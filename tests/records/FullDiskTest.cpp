// A database that cannot grow: inserts fail with a clear error once the
// space is gone, every row inserted before is still there, the file stays
// intact, and inserts go on once there is room again. The space runs out for
// real on a small tmpfs where the machine lets a test mount one; the same
// holds where SQLite's own page limit is what runs out. Both on rowdesk's own
// WAL database and on a user's file with a rollback journal.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "PrivateMounts.h"
#include "TempDatabase.h"
#include "data/provider/EOleException.h"
#include "records/RecordCommands.h"
#include "records/RecordStoreSettings.h"
#include "support/PlainTextBox.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

enum class Limit { FileSystem, PageCount };

struct Case {
    Limit limit;
    JournalMode mode;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << (c.limit == Limit::FileSystem ? "a full file system" : "SQLite's page limit") << ", "
         << JournalModeName(c.mode);
}

class FullDiskTest : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const Case c = GetParam();
        if (c.limit == Limit::FileSystem) {
            if (!PrivateMounts::Enter()) GTEST_SKIP() << "no tmpfs: " << PrivateMounts::Why();
            PrivateMounts::MountTmpfs(folder_.Path(), kMountBytes);
            mounted_ = true;
        }
        TempDatabase made(c.mode);
        made.Exec("insert into new(name,covert) values ('before', 1)");
        // The whole database in its file, to copy: a WAL database keeps its
        // mode in the file's header.
        if (c.mode == JournalMode::Wal) made.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
        path_ = folder_.Path() / "db1.sqlite";
        fs::copy_file(made.Path(), path_);
        RecordStoreSettings::ForDatabase(path_.string()).ApplyTo(query_);
        const int64_t pageSize = std::stoll(rows("pragma page_size")[0][0]);
        // Room for a few dozen kilobytes of rows, whatever the page size; on
        // the file system a WAL database needs room for its log's index and
        // frames too, a whole page for each page a commit changes.
        const int64_t rowsRoom = 48 * 1024;
        if (c.limit == Limit::FileSystem) {
            // Most of the space goes to a file of its own, which the test can
            // remove to make room again.
            struct statvfs space {};
            ASSERT_EQ(statvfs(folder_.Path().c_str(), &space), 0);
            const int64_t free = static_cast<int64_t>(space.f_bavail) * space.f_frsize;
            const int64_t room =
                rowsRoom + (c.mode == JournalMode::Wal ? 16 * pageSize + 64 * 1024 : 0);
            ASSERT_GT(free, room);
            std::ofstream filler(folder_.Path() / "filler", std::ios::binary);
            filler << std::string(static_cast<size_t>(free - room), 'f');
        } else {
            const int64_t pages = std::stoll(rows("pragma page_count")[0][0]);
            query_.Connection().Execute(
                "PRAGMA max_page_count = " +
                std::to_string(pages + std::max<int64_t>(1, rowsRoom / pageSize)));
        }
    }
    void TearDown() override {
        query_.SetConnectionString({});
        if (mounted_) PrivateMounts::Unmount(folder_.Path());
    }
    void makeRoom() {
        if (GetParam().limit == Limit::FileSystem) {
            fs::remove(folder_.Path() / "filler");
        } else {
            query_.Connection().Execute("PRAGMA max_page_count = 1000000");
        }
    }
    Rows rows(const std::string& sql) { return TempDatabase::RowsOf(path_.string(), sql); }

    static constexpr size_t kMountBytes = 4 * 1024 * 1024;
    TempFolder folder_;
    bool mounted_ = false;
    fs::path path_;
    TADOQuery query_;
};

TEST_P(FullDiskTest, InsertsFailClearlyAndKeepEveryEarlierRow) {
    const std::string name(50, 'x');  // the longest name: fewer rows fill the space
    int inserted = 0;
    std::string error;
    while (error.empty() && inserted < 100000) {
        try {
            InsertRecord(query_, PlainTextBox(name), PlainTextBox(std::to_string(inserted)));
            ++inserted;
        } catch (const EOleException& e) {
            error = e.Message();
        }
    }
    ASSERT_GT(inserted, 0);
    EXPECT_EQ(error, "database or disk is full: " + path_.string());
    EXPECT_FALSE(query_.Active());

    EXPECT_EQ(rows("pragma integrity_check"), Rows{{"ok"}});
    EXPECT_EQ(rows("select name from new where code = 1"), Rows{{"before"}});
    const Rows counts = rows("select count(*), min(covert), max(covert) from new where code > 1");
    EXPECT_EQ(counts,
              (Rows{{std::to_string(inserted), "0.0", std::to_string(inserted - 1) + ".0"}}));
    // Reading needs no room: the store still lists and sums.
    SelectRecords(query_);
    EXPECT_EQ(query_.RecordCount(), inserted + 1);

    makeRoom();
    InsertRecord(query_, PlainTextBox("after"), PlainTextBox("1"));
    EXPECT_EQ(rows("select name from new order by code desc limit 1"), Rows{{"after"}});
    EXPECT_EQ(rows("pragma integrity_check"), Rows{{"ok"}});
}

INSTANTIATE_TEST_SUITE_P(Limits, FullDiskTest,
                         testing::Values(Case{Limit::FileSystem, JournalMode::Wal},
                                         Case{Limit::FileSystem, JournalMode::Rollback},
                                         Case{Limit::PageCount, JournalMode::Wal},
                                         Case{Limit::PageCount, JournalMode::Rollback}),
                         [](const testing::TestParamInfo<Case>& test) {
                             return std::string(test.param.limit == Limit::FileSystem
                                                    ? "FullFileSystem"
                                                    : "PageLimit") +
                                    JournalModeName(test.param.mode);
                         });

}  // namespace
