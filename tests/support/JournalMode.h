// JournalMode: the two forms of SQLite file whose guarantees every fault test
// proves. WAL is the form of rowdesk's own databases (db/schema.sql and the
// sample: WAL, 64 KiB pages, its CHECK constraints); the rollback journal is
// the form of files users bring, made by hand with the sqlite3 shell (its
// defaults: a rollback journal and 4 KiB pages, the table's declared types
// and nothing more).
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

enum class JournalMode { Wal, Rollback };

inline const char* JournalModeName(JournalMode mode) {
    return mode == JournalMode::Wal ? "Wal" : "RollbackJournal";
}

inline void PrintTo(JournalMode mode, std::ostream* out) {
    *out << JournalModeName(mode);
}

// Both modes, as test parameters named for test listings.
inline auto BothJournalModes() {
    return testing::Values(JournalMode::Wal, JournalMode::Rollback);
}

inline std::string JournalModeParamName(const testing::TestParamInfo<JournalMode>& info) {
    return JournalModeName(info.param);
}
