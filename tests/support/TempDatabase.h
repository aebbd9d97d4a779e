// TempDatabase: a real SQLite database file in a fresh temporary folder.
//
// The folder and everything in it are removed when the object goes. Exec()
// and Rows() work through a connection of their own, so a test can change and
// inspect the file behind the back of the query under test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "JournalMode.h"
#include "support/TempFolder.h"

struct sqlite3;

class TempDatabase {
public:
    // Creates db1.sqlite from the rowdesk schema (in rollback-journal mode), or
    // empty when withSchema is false.
    explicit TempDatabase(bool withSchema = true);
    // The table `new` in the form of `mode`: rowdesk's own schema in WAL
    // mode, or a user's hand-made table in a file of the sqlite3 shell.
    explicit TempDatabase(JournalMode mode);
    ~TempDatabase();

    std::string Path() const { return path_.string(); }
    std::string ConnectionString() const;
    const TempFolder& Folder() const { return folder_; }

    void Exec(const std::string& sql);
    // Every row of a query, each cell as SQLite's text ("NULL" for NULL).
    std::vector<std::vector<std::string>> Rows(const std::string& sql);
    // Runs `sql` on the database file at `path` through a connection of its
    // own and gives its rows, as Rows() does.
    static std::vector<std::vector<std::string>> RowsOf(const std::string& path,
                                                        const std::string& sql);
    // Adds `count` rows of names and covert values.
    void Fill(int count);

private:
    void open();

    TempFolder folder_;
    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
};
