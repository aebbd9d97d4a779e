// A program configured on a database path of any characters (';', '=',
// quotes, blanks, a backslash, a '$', letters beyond ASCII) holds that path
// exactly and opens the file there. The path is this test program's own
// configured settings (tests/CMakeLists.txt); the literal below must name it
// byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "ShellDatabase.h"
#include "records/RecordCommands.h"
#include "records/RecordStoreSettings.h"
#include "support/PlainTextBox.h"

namespace {

namespace fs = std::filesystem;

TEST(ConfiguredPath, AProgramConfiguredOnAnyPathOpensItsFile) {
    const fs::path folder = fs::path(ROWDESK_TEST_BUILD_FOLDER) / "any-path";
    const std::string expected =
        (folder / "a;b=c 'd' \"e\" \\ $HOME Grüße 日本" / "db1.sqlite").string();
    ASSERT_EQ(ConfiguredDatabasePath(), expected);

    ShellDatabase made(
        "create table new(code integer primary key autoincrement, name varchar(50), "
        "covert double); insert into new(name, covert) values ('stored', 1.5);");
    fs::remove_all(folder);
    fs::create_directories(fs::path(expected).parent_path());
    fs::copy_file(made.Path(), expected);

    TADOQuery query;
    RecordStoreSettings::Stored().ApplyTo(query);
    InsertRecord(query, PlainTextBox("added"), PlainTextBox("2"));
    SelectRecords(query);
    EXPECT_EQ(query.RecordCount(), 2);
    EXPECT_EQ(query.FieldByName("name").AsString(), "stored");
    query.Close();
    EXPECT_EQ(TempDatabase::RowsOf(expected, "select name from new order by code"),
              (std::vector<std::vector<std::string>>{{"stored"}, {"added"}}));
    query.SetConnectionString({});
    fs::remove_all(folder);
}

}  // namespace
