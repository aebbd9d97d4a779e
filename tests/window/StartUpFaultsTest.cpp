// Start-up on a database that cannot serve: the real window, on a file of
// every kind of damage, shows one clear error and then itself with an empty
// grid, and the file is left byte for byte as it was. Where the file system
// refuses the user the file or its folder, the error's last line says why
// and what to do. Then very long input in the edit boxes: a clear error or
// the right result, and no hang.
//
// The window's settings in this test program name a database file of the
// tests' own. A read-only file system is mounted for real where the machine
// lets a test have a mount namespace of its own, which this program enters
// before anything starts a thread.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "DialogCapture.h"
#include "PrivateMounts.h"
#include "TempDatabase.h"
#include "WindowActions.h"
#include "records/RecordStoreSettings.h"
#include "ui/application/TApplication.h"
#include "window/Unit1.h"

namespace {

namespace fs = std::filesystem;

[[maybe_unused]] const bool privateMounts = PrivateMounts::Enter();

// The user that opens a write-protected file when the tests run as root,
// who could write it anyway.
constexpr uid_t nobody = 65534;

// A group that this process is not in, for a folder only its members may
// enter; empty where the machine has none of these.
std::string groupOutsideThisProcess() {
    std::vector<gid_t> groups(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
    groups.resize(static_cast<size_t>(
        std::max(getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    for (const char* name : {"daemon", "bin", "sys", "adm", "nogroup"}) {
        const struct group* entry = getgrnam(name);
        if (entry != nullptr && entry->gr_gid != getegid() &&
            std::find(groups.begin(), groups.end(), entry->gr_gid) == groups.end())
            return name;
    }
    return {};
}
const std::string otherGroup = groupOutsideThisProcess();

// Every file below a folder with its bytes, so that any change shows.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    if (!fs::exists(folder)) return contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string bytes = "(folder)";
        if (entry.is_regular_file()) {
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream read;
            read << file.rdbuf();
            bytes = read.str();
        }
        contents[fs::relative(entry.path(), folder).string()] = bytes;
    }
    return contents;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A database of the rowdesk schema with `rows` rows, as its file's bytes.
std::string sampleDatabase(int rows) {
    TempDatabase made;
    made.Fill(rows);
    std::ifstream file(made.Path(), std::ios::binary);
    std::stringstream read;
    read << file.rdbuf();
    return read.str();
}

class WindowFixture : public testing::Test {
protected:
    WindowFixture() : path_(ConfiguredDatabasePath()), folder_(path_.parent_path()) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // Open to every user, whatever the umask, so that another user
        // meets only the fault a test makes.
        fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    }
    ~WindowFixture() override {
        form_.reset();
        if (mounted_) PrivateMounts::Unmount(folder_);
        fs::remove_all(folder_);
    }

    void createWindow() { form_ = ShowNewWindow(); }
    void click(TButton* button) { Click(button); }

    fs::path path_;
    fs::path folder_;
    bool mounted_ = false;
    std::unique_ptr<TForm1> form_;
    DialogCapture dialogs_;
};

struct Fault {
    const char* name;
    // Lays the fault out at the database's path.
    std::function<void(const fs::path& path)> make;
    // The error box's text, less the path and period that close it where
    // `withPath` is set.
    std::string error;
    bool withPath = true;
    // OtherUser: opened by the user nobody where the tests run as root, else
    // by the file's owner; NobodyOnly: by nobody, or skipped.
    enum { Plain, ReadOnlyMount, OtherUser, NobodyOnly } how = Plain;
    // The line after the path that says why the file may not be used and
    // what to do; empty where the file system refuses nothing.
    std::string reason = {};
};

void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.name;
}

class StartUpFaultsTest : public WindowFixture, public testing::WithParamInterface<Fault> {};

TEST_P(StartUpFaultsTest, ShowsAClearErrorThenAnEmptyWindowAndLeavesTheFileAlone) {
    const Fault& fault = GetParam();
    const bool asNobody =
        (fault.how == Fault::OtherUser || fault.how == Fault::NobodyOnly) && geteuid() == 0;
    if (fault.how == Fault::NobodyOnly && !asNobody)
        GTEST_SKIP() << "only root opens the file as another user";
    if (asNobody) {
        setfsuid(nobody);
        const bool reachable =
            setfsuid(nobody) == static_cast<int>(nobody) &&
            faccessat(AT_FDCWD, folder_.parent_path().c_str(), X_OK, AT_EACCESS) == 0;
        setfsuid(0);
        if (!reachable) GTEST_SKIP() << "the user nobody cannot reach " << folder_;
    }
    fault.make(path_);
    if (fault.how == Fault::ReadOnlyMount) {
        if (!PrivateMounts::Available())
            GTEST_SKIP() << "no read-only mount: " << PrivateMounts::Why();
        PrivateMounts::MountReadOnly(folder_);
        mounted_ = true;
    }
    const auto before = contentsOf(folder_);

    if (asNobody) {
        setfsuid(nobody);
        createWindow();
        setfsuid(0);
    } else {
        createWindow();
    }

    ASSERT_EQ(dialogs_.Dialogs().size(), 1u);
    const DialogCapture::Seen error = dialogs_.Last();
    EXPECT_EQ(error.text.toStdString(),
              fault.error + (fault.withPath ? ": " + path_.string() : "") +
                  (fault.reason.empty() ? "" : "\n" + fault.reason) + ".");
    EXPECT_EQ(error.caption, Application->Title());
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_TRUE(form_->isVisible());
    EXPECT_FALSE(form_->ADOQuery1->Active());
    auto* grid = form_->DBGrid1->model();
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->data(grid->index(0, 1)).toString(), "");
    form_.reset();
    EXPECT_EQ(contentsOf(folder_), before);
}

const Fault faults[] = {
    {"Missing", [](const fs::path&) {}, "unable to open database file"},
    {"Empty", [](const fs::path& path) { writeFile(path, ""); }, "no such table: new", false},
    {"NotADatabase",
     [](const fs::path& path) {
         writeFile(path, "name;covert\nplums;3\n" + std::string(9000, 'x'));
     },
     "file is not a database"},
    {"TruncatedWithinAPage",
     [](const fs::path& path) {
         const std::string whole = sampleDatabase(600);
         writeFile(path, whole.substr(0, whole.size() - 1500));
     },
     "The database file is truncated"},
    {"TruncatedAtAPage",
     [](const fs::path& path) {
         const std::string whole = sampleDatabase(600);
         // The page size is the header's big-endian 16 bits at offset 16; 1
         // stands for 65536.
         const size_t size = (static_cast<unsigned char>(whole.at(16)) << 8) |
                             static_cast<unsigned char>(whole.at(17));
         writeFile(path, whole.substr(0, whole.size() - (size == 1 ? 65536 : size)));
     },
     "database disk image is malformed"},
    {"AFolder", [](const fs::path& path) { fs::create_directory(path); },
     "unable to open database file"},
    {"WithoutTheTableNew",
     [](const fs::path& path) {
         writeFile(path, sampleDatabase(0));
         TempDatabase::RowsOf(path.string(), "drop table new");
     },
     "no such table: new", false},
    {"OnAReadOnlyFileSystem", [](const fs::path& path) { writeFile(path, sampleDatabase(3)); },
     "The database file cannot be written", true, Fault::ReadOnlyMount,
     "It lies on a read-only file system, where nothing can be written: an administrator can "
     "mount it for writing"},
    {"WriteProtected",
     [](const fs::path& path) {
         writeFile(path, sampleDatabase(3));
         fs::permissions(path,
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     "The database file cannot be written", true, Fault::OtherUser,
     std::string("You may not write this file: ") +
         (geteuid() == 0 ? "its owner, root, or an administrator can give you the permission"
                         : "it is yours, and you may change its permissions")},
    // SQLite's write-ahead log, beside the file, cannot be made, so not even
    // reading starts.
    {"InAFolderTheUserMayNotWriteIn",
     [](const fs::path& path) {
         writeFile(path, sampleDatabase(3));
         TempDatabase::RowsOf(path.string(), "pragma journal_mode=wal");
         fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write |
                                   fs::perms::group_read | fs::perms::group_write |
                                   fs::perms::others_read | fs::perms::others_write);
     },
     "attempt to write a readonly database", true, Fault::NobodyOnly,
     "You may not write in its folder " +
         fs::path(ConfiguredDatabasePath()).parent_path().string() +
         ", where the database keeps its journal: its owner, root, or an administrator can give "
         "you the permission"},
    // As the package keeps it: a folder only the group's members may enter.
    {"InAFolderOfAGroupTheUserIsNotIn",
     [](const fs::path& path) {
         writeFile(path, sampleDatabase(3));
         const fs::path folder = path.parent_path();
         const struct group* entry = getgrnam(otherGroup.c_str());
         ASSERT_NE(entry, nullptr) << "no group outside this process";
         ASSERT_EQ(chown(folder.c_str(), geteuid(), entry->gr_gid), 0);
         ASSERT_EQ(chown(path.c_str(), geteuid(), entry->gr_gid), 0);
         fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all | fs::perms::set_gid);
         fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write |
                                   fs::perms::group_read | fs::perms::group_write);
     },
     "unable to open database file", true, Fault::NobodyOnly,
     "Only members of the group " + otherGroup +
         " may use this database, and you are not one in this session: an administrator adds "
         "you with \"adduser nobody " +
         otherGroup + "\", which takes effect from your next login"},
};

INSTANTIATE_TEST_SUITE_P(Faults, StartUpFaultsTest, testing::ValuesIn(faults),
                         [](const testing::TestParamInfo<Fault>& test) {
                             return std::string(test.param.name);
                         });

class LongInputTest : public WindowFixture {};

TEST_F(LongInputTest, HugeEditBoxesGetAClearErrorOrTheRightResult) {
    writeFile(path_, sampleDatabase(2));
    createWindow();
    ASSERT_TRUE(dialogs_.Dialogs().empty());

    form_->Edit1->SetText(std::string(1 << 20, 'n'));  // a name of 1 MB
    form_->Edit2->SetText("1");
    click(form_->Button1);
    ASSERT_EQ(dialogs_.Dialogs().size(), 1u);
    EXPECT_EQ(dialogs_.Last().text,
              "The value for column 'name' has 1048576 characters, more than the 50 it takes.");

    click(form_->Button2);
    const std::string digits(10 << 20, '7');  // a row number of 10 MB
    form_->Edit3->SetText(digits);
    click(form_->Button3);
    ASSERT_EQ(dialogs_.Dialogs().size(), 2u);
    // The box shows the message's beginning and its end.
    const std::string shown = dialogs_.Last().text.toStdString();
    const std::string end = "' is not a valid integer value.";
    EXPECT_EQ(shown, "'" + std::string(2047, '7') + " \u2026 " +
                         std::string(1024 - end.size(), '7') + end);

    form_->Edit3->SetText(std::string(10 << 20, ' ') + "2");  // blanks before a number are fine
    click(form_->Button3);
    EXPECT_EQ(dialogs_.Dialogs().size(), 2u);
    EXPECT_EQ(form_->Edit1->Text(), "row 2");
    EXPECT_EQ(TempDatabase::RowsOf(path_.string(), "select count(*) from new")[0][0], "2");
}

}  // namespace
