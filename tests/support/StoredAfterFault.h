// StoredAfterFault: the sample file that the I/O fault scenarios start from,
// and what it may hold after a step that met a fault, whatever the step
// reported: a change the program acknowledged is there once; one that
// failed is there once or not at all, as an error cannot tell whether its
// commit reached the disk; and nothing else has changed.
#pragma once

#include <filesystem>
#include <string>

#include "TempDatabase.h"

namespace StoredAfterFault {

// A file of `rows` sample rows ("row i", covert i + 0.5) at `path`, in
// `mode`, with nothing in a write-ahead log beside it.
inline void MakeSample(JournalMode mode, int rows, const std::filesystem::path& path) {
    TempDatabase made(mode);
    made.Fill(rows);
    if (mode == JournalMode::Wal) made.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    std::filesystem::copy_file(made.Path(), path);
}

// The first cell of `sql`'s first row, "(none)" for no row.
inline std::string FirstCell(const std::filesystem::path& path, const std::string& sql) {
    const auto found = TempDatabase::RowsOf(path.string(), sql);
    return found.empty() || found[0].empty() ? "(none)" : found[0][0];
}

// The `rows` sample rows, unchanged.
inline bool Sample(const std::filesystem::path& path, int rows) {
    return TempDatabase::RowsOf(path.string(), "select count(*), sum(code) from new") ==
           std::vector<std::vector<std::string>>{
               {std::to_string(rows), std::to_string(rows * (rows + 1) / 2)}};
}

// The sample rows and the row named "mine" that an insert added.
inline bool Inserted(const std::filesystem::path& path, int rows, bool done) {
    const std::string mine = FirstCell(path, "select count(*) from new where name = 'mine'");
    return (mine == "1" || (!done && mine == "0")) &&
           FirstCell(path, "select count(*) from new where name <> 'mine'") == std::to_string(rows);
}

// The sample rows with row 2 renamed "edited".
inline bool Edited(const std::filesystem::path& path, int rows, bool done) {
    const std::string name = FirstCell(path, "select name from new where code = 2");
    return (name == "edited" || (!done && name == "row 2")) &&
           FirstCell(path, "select count(*) from new") == std::to_string(rows);
}

// The sample rows without row 2.
inline bool Deleted(const std::filesystem::path& path, int rows, bool done) {
    const std::string left = FirstCell(path, "select count(*) from new where code = 2");
    return (left == "0" || (!done && left == "1")) &&
           FirstCell(path, "select count(*) from new where code <> 2") == std::to_string(rows - 1);
}

}  // namespace StoredAfterFault
