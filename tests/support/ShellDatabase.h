// ShellDatabase: a SQLite file made by the sqlite3 shell, as users make them:
// whatever schema and rows they typed, with the shell's defaults (the
// rollback journal, 4 KiB pages). The file lies in a fresh temporary folder
// that goes with the object.
#pragma once

#include <string>
#include <vector>

#include "TempDatabase.h"

class ShellDatabase {
public:
    // Runs `sql` in the shell on a new file; throws when the shell fails.
    explicit ShellDatabase(const std::string& sql);

    std::string Path() const { return (folder_.Path() / "db1.sqlite").string(); }
    const TempFolder& Folder() const { return folder_; }
    // Every row of a query, as TempDatabase::Rows() gives them.
    std::vector<std::vector<std::string>> Rows(const std::string& sql) const {
        return TempDatabase::RowsOf(Path(), sql);
    }
    // The file's bytes.
    std::string Bytes() const;

private:
    TempFolder folder_;
};
