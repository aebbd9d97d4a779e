// What the query does on SQLite alone: its nameless columns, the errors of
// database files, waiting for a locked file, and the storage of a text number.
// The operations every provider shares are in tests/contract.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ErrorOf.h"
#include "TempDatabase.h"
#include "data/dataset/TADOQuery.h"
#include "data/provider/EDatabaseError.h"
#include "data/provider/EOleException.h"

namespace {

// Fixture that gives each test its own temporary database and a query whose connection string
// points at it.
class QueryTest : public testing::Test {
protected:
    QueryTest() { query_.SetConnectionString(db_.ConnectionString()); }

    // Clears before adding, so the query's text is this one line alone.
    void setSql(const std::string& line) {
        query_.SQL().Clear();
        query_.SQL().Add(line);
    }

    TempDatabase db_;
    TADOQuery query_;
};

TEST_F(QueryTest, RepeatedAndMissingColumnNamesGetFieldNames) {
    // Column names match case-insensitively, so "A" and the second "a" get suffixes _1 and _2, and
    // the empty name becomes COLUMN4 from its 1-based position.
    setSql("select 1 as a, 2 as A, 3 as a, 4 as \"\"");
    query_.Open();
    ASSERT_EQ(query_.FieldCount(), 4);
    EXPECT_EQ(query_.Fields(0).FieldName(), "a");
    EXPECT_EQ(query_.Fields(1).FieldName(), "A_1");
    EXPECT_EQ(query_.Fields(2).FieldName(), "a_2");
    EXPECT_EQ(query_.Fields(3).FieldName(), "COLUMN4");
}

TEST_F(QueryTest, ACovertGivenAsTextIsStoredAsANumber) {
    setSql("insert into new(name,covert)values('twelve','12')");
    EXPECT_EQ(query_.ExecSQL(), 1);
    // The text '12' is read back with typeof real and the value 12.0.
    EXPECT_EQ(db_.Rows("select typeof(covert), covert from new")[0],
              (std::vector<std::string>{"real", "12.0"}));
}

TEST_F(QueryTest, ConnectsOnceAndRetriesAFailedConnect) {
    TempFolder folder;
    auto path = folder.Path() / "later.sqlite";
    query_.SetConnectionString("Provider=SQLite;Data Source=" + path.string() +
                               ";Persist Security Info=False");
    setSql("select * from new");
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Open(); }),
              "unable to open database file: " + path.string());
    EXPECT_FALSE(query_.Connected());
    // A failed connect must not leave an empty file behind at the path.
    EXPECT_FALSE(std::filesystem::exists(path));
    std::filesystem::copy_file(db_.Path(), path);
    query_.Open();
    EXPECT_TRUE(query_.Connected());
    // Close keeps the connection, so the reopen must reuse the same object, which is checked by
    // comparing addresses.
    ProviderConnection* first = &query_.Connection();
    query_.Close();
    query_.Open();
    EXPECT_EQ(&query_.Connection(), first);
}

TEST_F(QueryTest, AFileThatIsNotADatabaseIsNamed) {
    TempFolder folder;
    auto path = folder.Path() / "notes.txt";
    std::ofstream(path)
        << "this is not a database, just some words that fill more than a header would";
    query_.SetConnectionString("Provider=SQLite;Data Source=" + path.string());
    setSql("select * from new");
    // The error carries the file's path after SQLite's message.
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Open(); }),
              "file is not a database: " + path.string());
}

TEST_F(QueryTest, WaitsForALockedDatabaseThenFails) {
    db_.Fill(1);
    // db_ holds an exclusive transaction, so the query's read has to wait for it.
    db_.Exec("BEGIN EXCLUSIVE");
    // Bounds how long Open waits on the lock before raising the error.
    query_.CommandTimeout = 1;
    setSql("select * from new");
    EXPECT_EQ(ErrorOf<EOleException>([&] { query_.Open(); }), "database is locked: " + db_.Path());
    db_.Exec("COMMIT");
    // Once the lock is released, the same query opens and sees the one filled row.
    query_.Open();
    EXPECT_EQ(query_.RecordCount(), 1);
}

}  // namespace
