// A database that cannot grow: inserts fail with a clear error once the
// space is gone, every row inserted before is still there, the file stays
// intact, and inserts go on once there is room again. The space runs out for
// real on a small tmpfs where the machine lets a test mount one; the same
// holds where SQLite's own page limit is what runs out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "EOleException.h"
#include "PrivateMounts.h"
#include "RecordCommands.h"
#include "RecordStoreSettings.h"
#include "TempDatabase.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

enum class Limit { FileSystem, PageCount };

void PrintTo(Limit limit, std::ostream* out) {
    *out << (limit == Limit::FileSystem ? "a full file system" : "SQLite's page limit");
}

class FullDiskTest : public testing::TestWithParam<Limit> {
protected:
    void SetUp() override {
        if (GetParam() == Limit::FileSystem) {
            if (!PrivateMounts::Enter()) GTEST_SKIP() << "no tmpfs: " << PrivateMounts::Why();
            PrivateMounts::MountTmpfs(folder_.Path(), 512 * 1024);
            mounted_ = true;
        }
        TempDatabase made;
        made.Exec("insert into new(name,covert) values ('before', 1)");
        // Small pages, so that a few hundred kilobytes hold many of them.
        made.Exec("PRAGMA page_size = 4096");
        made.Exec("VACUUM");
        path_ = folder_.Path() / "db1.sqlite";
        fs::copy_file(made.Path(), path_);
        RecordStoreSettings::ForDatabase(path_.string()).ApplyTo(query_);
        if (GetParam() == Limit::FileSystem) {
            // Most of the space goes to a file of its own, which the test can
            // remove to make room again.
            std::ofstream filler(folder_.Path() / "filler", std::ios::binary);
            filler << std::string(512 * 1024 - 96 * 1024, 'f');
        } else {
            query_.Connection().Execute("PRAGMA max_page_count = 16");
        }
    }
    void TearDown() override {
        query_.SetConnectionString({});
        if (mounted_) PrivateMounts::Unmount(folder_.Path());
    }
    void makeRoom() {
        if (GetParam() == Limit::FileSystem) {
            fs::remove(folder_.Path() / "filler");
        } else {
            query_.Connection().Execute("PRAGMA max_page_count = 1000000");
        }
    }
    Rows rows(const std::string& sql) { return TempDatabase::RowsOf(path_.string(), sql); }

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

INSTANTIATE_TEST_SUITE_P(Limits, FullDiskTest, testing::Values(Limit::FileSystem, Limit::PageCount),
                         [](const testing::TestParamInfo<Limit>& test) {
                             return test.param == Limit::FileSystem ? "FullFileSystem"
                                                                    : "PageLimit";
                         });

}  // namespace
