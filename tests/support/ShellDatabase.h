// ShellDatabase: a SQLite file made by the sqlite3 shell, as users make them:
// whatever schema and rows they typed, with the shell's defaults (the
// rollback journal, 4 KiB pages). The file lies in a fresh temporary folder
// that goes with the object.
#pragma once

#include <string>
#include <vector>

#include "TempDatabase.h"

// Runs `sql` in the sqlite3 shell on the file at `path`; throws when the shell
// fails.
void MakeWithShell(const std::string& path, const std::string& sql);

class ShellDatabase {
public:
    // Runs `sql` in the shell on a new file.
    explicit ShellDatabase(const std::string& sql) { MakeWithShell(Path(), sql); }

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
