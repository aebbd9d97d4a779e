// A result larger than what it keeps in memory, on every provider: its cells
// go to a temporary file of its own, and the dataset reads, moves, edits,
// inserts and deletes rows of it as of a result in memory, the optimistic
// locking included. A disk without room for the file closes the query with
// an error that says so, and writes nothing to the database. What the
// result keeps in memory is the query's budget (MemoryBudget::KeepingInMemory),
// set small here, and the file's folder is the test's own.
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "ErrorOf.h"
#include "PrivateMounts.h"
#include "ProviderTest.h"
#include "ScopedEnvironment.h"
#include "data/dataset/TADOQuery.h"
#include "data/provider/EDatabaseError.h"
#include "data/provider/EOleException.h"
#include "data/result/ResultSet.h"
#include "support/QueuedReadingHost.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 150'000;

// The folder of the result's temporary file among the process's open files
// (a nameless file shows as "<folder>/#<inode> (deleted)"); empty for none
// below `under`.
std::string fileFolderBelow(const fs::path& under) {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target.string().rfind(under.string() + "/", 0) == 0)
            return target.parent_path().string();
    }
    return {};
}

// The process may write no file beyond `bytes` while it lives: a write past
// that fails with EFBIG rather than ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, SIG_DFL);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
};

class ResultFileContract : public ProviderTest {
protected:
    ResultFileContract() {
        db_->Fill(kRows);
        query_.ResultBudget = MemoryBudget().KeepingInMemory(64 << 10);
        query_.SetConnectionString(db_->ConnectionString());
        query_.SQL().Add("select * from new order by code");
    }
    ~ResultFileContract() override { query_.Close(); }

    std::string name() { return query_.FieldByName("name").AsString(); }
    std::string nameInDatabase(int code) {
        auto rows = db_->Rows("select name from new where code = " + std::to_string(code));
        return rows.empty() ? "(none)" : rows[0][0];
    }
    // Moves far away and back, so that the row's block has left the cache.
    void revisit(int recNo) {
        query_.SetRecNo(1);
        query_.SetRecNo(query_.RecordCount());
        query_.SetRecNo(kRows / 3);
        query_.SetRecNo(recNo);
    }

    TempFolder cache_;
    ScopedEnvironment cacheHome_{"XDG_CACHE_HOME", cache_.Path().string()};
    TADOQuery query_;
};

TEST_P(ResultFileContract, ASpilledResultReadsAndTakesChangesAsInMemory) {
    query_.Open();
    ASSERT_EQ(query_.RecordCount(), kRows);
    // Most cells are on the file: memory holds the first ones and a cache.
    EXPECT_LT(query_.Result()->MemoryBytes() * 2, query_.Result()->FileBytes());
    for (int recNo : {kRows, 1, kRows / 2, kRows - 4096, 4097}) {
        query_.SetRecNo(recNo);
        EXPECT_EQ(name(), "row " + std::to_string(recNo));
        EXPECT_EQ(query_.FieldByName("covert").AsString(), std::to_string(recNo) + ".5");
    }

    // An edit deep in the file, read back after its block has left memory.
    query_.SetRecNo(40'000);
    query_.Edit();
    query_.FieldByName("name").SetAsString("changed");
    query_.Post();
    revisit(40'000);
    EXPECT_EQ(name(), "changed");
    EXPECT_EQ(nameInDatabase(40'000), "changed");

    // A new row before row 50000 shifts the rows after it by one.
    query_.SetRecNo(50'000);
    query_.Insert();
    query_.FieldByName("name").SetAsString("inserted");
    query_.FieldByName("covert").SetAsString("1");
    query_.Post();
    EXPECT_EQ(query_.RecordCount(), kRows + 1);
    revisit(50'001);
    EXPECT_EQ(name(), "row 50000");
    query_.SetRecNo(50'000);
    EXPECT_EQ(name(), "inserted");

    // Deleting a row of the file.
    revisit(30'000);
    query_.Delete();
    EXPECT_EQ(query_.RecordCount(), kRows);
    EXPECT_EQ(nameInDatabase(30'000), "(none)");
    revisit(30'000);
    EXPECT_EQ(name(), "row 30001");

    // The locking compares with the row as read from the file.
    revisit(20'000);
    query_.Edit();
    query_.FieldByName("name").SetAsString("mine");
    db_->Exec("update new set name = 'theirs' where code = 20000");
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Post(); }),
              "Row cannot be located for updating. Some values may have been changed since it was "
              "last read");
    query_.Cancel();
    EXPECT_EQ(name(), "row 20000");
    EXPECT_EQ(nameInDatabase(20'000), "theirs");
}

TEST_P(ResultFileContract, ADiskWithoutRoomClosesTheQueryAndWritesNothing) {
    if (!PrivateMounts::Enter()) GTEST_SKIP() << "no tmpfs: " << PrivateMounts::Why();
    PrivateMounts::MountTmpfs(cache_.Path(), 256 << 10);
    const std::string before =
        "ADOQuery1: The result does not fit on the disk: no space left for "
        "its temporary file in " +
        (cache_.Path() / "rowdesk").string() + "; reading stopped after ";
    // Read whole at open, and read on in the background.
    for (bool background : {false, true}) {
        QueuedReadingHost host;
        query_.SetReadingHost(background ? &host : nullptr);
        const std::string message = ErrorOf<EDatabaseError>([&] {
            query_.Open();
            host.RunAll();
        });
        EXPECT_EQ(message.rfind(before, 0), 0u) << message;
        EXPECT_FALSE(query_.Active());
        EXPECT_FALSE(query_.Connection().InSnapshot());
        query_.SetReadingHost(nullptr);
    }
    EXPECT_EQ(db_->Rows("select count(*) from new")[0][0], std::to_string(kRows));
    // A result that fits in memory needs no file.
    query_.MaxRecords = 1000;
    query_.Open();
    EXPECT_EQ(query_.RecordCount(), 1000);
    query_.Close();
    PrivateMounts::Unmount(cache_.Path());
}

// A reader that reads a row it does not hold, once that row's cells are only
// on the file, is stopped at once with the reason rather than shown a wrong
// value; the rows it holds read right.
TEST_P(ResultFileContract, ARowReadWithoutHoldingItEndsTheProgramRatherThanReadsWrong) {
    query_.Open();
    ASSERT_EQ(query_.RecordCount(), kRows);
    query_.SetRecNo(kRows / 2);
    query_.HoldRows(1000, 10);
    EXPECT_EQ(query_.ValueAt(kRows / 2 - 1, 1), Value::Text("row " + std::to_string(kRows / 2)));
    EXPECT_EQ(query_.ValueAt(1005, 1), Value::Text("row 1006"));
    EXPECT_DEATH((void)query_.ValueAt(kRows / 4, 1),
                 "read while its block is only on the result's temporary file");
}

// The cache folder and the system's temporary folder as each case sets them:
// the file goes to the first that takes it, and where none does, or the file
// takes no more, the query closes with an error that names each folder and
// the system's words for what failed there, never a full disk.
TEST_P(ResultFileContract, AFolderThatCannotTakeTheFileIsPassedOverOrNamedWithItsCause) {
    TempFolder other;
    const fs::path regular = other.Path() / "a file";
    std::ofstream(regular) << "not a folder";
    const fs::path readOnly = other.Path() / "read-only";
    fs::create_directory(readOnly);
    const bool mounts = PrivateMounts::Enter();
    if (mounts) PrivateMounts::MountReadOnly(readOnly);
    const std::string cache = (cache_.Path() / "rowdesk").string();
    struct Case {
        const char* name;
        fs::path cacheHome;
        fs::path temporary;
        std::string error;  // empty: the file lies in `temporary`
        bool needsMounts = false;
        std::optional<rlim_t> fileSizeLimit;
    };
    const Case cases[] = {
        {"the cache folder below a file", regular, other.Path(), "", false, std::nullopt},
        {"both below a file", regular, regular / "tmp",
         "The result's temporary file cannot be made in " + (regular / "rowdesk").string() +
             " (Not a directory), nor in " + (regular / "tmp").string() + " (Not a directory)",
         false, std::nullopt},
        {"both read-only", readOnly, readOnly,
         "The result's temporary file cannot be made in " + (readOnly / "rowdesk").string() +
             " (Read-only file system), nor in " + readOnly.string() + " (Read-only file system)",
         true, std::nullopt},
        {"a file that may not grow", cache_.Path(), other.Path(),
         "The result's temporary file in " + cache + " cannot be written: File too large", false,
         rlim_t{1} << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsMounts && !mounts) {
            std::cout << "skipped " << c.name << ": " << PrivateMounts::Why() << "\n";
            continue;
        }
        ScopedEnvironment cacheHome("XDG_CACHE_HOME", c.cacheHome.string());
        ScopedEnvironment temporary("TMPDIR", c.temporary.string());
        if (c.error.empty()) {
            query_.Open();
            EXPECT_EQ(query_.RecordCount(), kRows);
            EXPECT_GT(query_.Result()->FileBytes(), 0u);
            EXPECT_EQ(fileFolderBelow(other.Path()), c.temporary.string());
            query_.SetRecNo(kRows - 10);
            EXPECT_EQ(name(), "row " + std::to_string(kRows - 10));
            query_.Close();
            continue;
        }
        std::optional<FileSizeLimit> limit;
        if (c.fileSizeLimit) limit.emplace(*c.fileSizeLimit);
        const std::string message = ErrorOf<EDatabaseError>([&] { query_.Open(); });
        limit.reset();
        const std::string before = "ADOQuery1: " + c.error + "; reading stopped after ";
        EXPECT_EQ(message.rfind(before, 0), 0u) << message;
        EXPECT_FALSE(query_.Active());
        EXPECT_FALSE(query_.Connection().InSnapshot());
    }
    EXPECT_EQ(db_->Rows("select count(*) from new")[0][0], std::to_string(kRows));
    if (mounts) PrivateMounts::Unmount(readOnly);
}

INSTANTIATE_TEST_SUITE_P(Providers, ResultFileContract, testing::ValuesIn(ContractProviders()),
                         ContractProviderName);

}  // namespace
