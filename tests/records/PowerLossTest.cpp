// Power lost at any moment of inserts and grid posts, as SQLite's own crash
// tests lose it (CrashVfs): at 100 moments drawn at random among the writes
// and syncs of the commands, what the disk had not synced is dropped or torn
// and the program's machine goes dark. Once the power is back the file
// passes its integrity check, every insert and post the program had
// acknowledged is there, once, and nothing else changed but the command in
// flight. Both journal modes.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>

#include "CrashVfs.h"
#include "TempDatabase.h"
#include "core/Exception.h"
#include "records/RecordCommands.h"
#include "records/RecordStoreSettings.h"
#include "support/PlainTextBox.h"
#include "support/QueuedReadingHost.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

constexpr int kRows = 50;
constexpr int kInserts = 6;
constexpr int kPosts = 3;
constexpr int kMoments = 100;

// How far the commands got: those acknowledged, and whether one was in
// flight when the power went.
struct Progress {
    int inserted = 0;
    int posted = 0;
    bool crashedInInsert = false;
    bool crashedInPost = false;
};

class PowerLossTest : public testing::TestWithParam<JournalMode> {
protected:
    PowerLossTest() {
        TempDatabase made(GetParam());
        made.Fill(kRows);
        if (GetParam() == JournalMode::Wal) made.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
        original_ = folder_.Path() / "original.sqlite";
        fs::copy_file(made.Path(), original_);
        path_ = folder_.Path() / "db1.sqlite";
    }

    // The commands on a fresh copy, until the power goes: the inserts of
    // the first half, a select, the grid's posts, the rest of the inserts.
    Progress runCommands() {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            fs::remove(path_.string() + suffix);
        fs::copy_file(original_, path_);
        Progress progress;
        QueuedReadingHost host;
        {
            TADOQuery query;
            RecordStoreSettings::ForDatabase(path_.string()).ApplyTo(query);
            query.SetReadingHost(&host);
            auto insert = [&](int i) {
                progress.crashedInInsert = true;
                InsertRecord(query, PlainTextBox("new " + std::to_string(i)), PlainTextBox("7"));
                progress.crashedInInsert = false;
                progress.inserted = i;
            };
            try {
                for (int i = 1; i <= kInserts / 2; ++i) insert(i);
                SelectRecords(query);
                host.RunAll();
                for (int j = 1; j <= kPosts; ++j) {
                    query.SetRecNo(j);
                    query.Edit();
                    query.FieldByName("name").SetAsString("posted " + std::to_string(j));
                    progress.crashedInPost = true;
                    query.Post();
                    progress.crashedInPost = false;
                    progress.posted = j;
                }
                for (int i = kInserts / 2 + 1; i <= kInserts; ++i) insert(i);
            } catch (const Exception&) {
                // The machine went dark: what was acknowledged is all that counts.
            }
        }
        return progress;
    }

    // What is wrong with the file after the power came back; empty when
    // nothing is.
    std::string wrongWith(const Progress& progress) {
        std::string wrong;
        auto rows = [&](const std::string& sql) {
            return TempDatabase::RowsOf(path_.string(), sql);
        };
        // The first cell, "(none)" for no row.
        auto cell = [&](const std::string& sql) {
            const Rows found = rows(sql);
            return found.empty() || found[0].empty() ? std::string("(none)") : found[0][0];
        };
        if (rows("PRAGMA integrity_check") != Rows{{"ok"}}) return "integrity check fails";
        for (int i = 1; i <= kInserts; ++i) {
            const std::string count =
                cell("select count(*) from new where name = 'new " + std::to_string(i) + "'");
            const bool inFlight = progress.crashedInInsert && i == progress.inserted + 1;
            const std::string allowed = i <= progress.inserted ? "1" : "0";
            if (count != allowed && !(inFlight && count == "1"))
                wrong += "insert " + std::to_string(i) + " is there " + count + " times; ";
        }
        for (int j = 1; j <= kPosts; ++j) {
            const std::string name = cell("select name from new where code = " + std::to_string(j));
            const std::string posted = "posted " + std::to_string(j);
            const std::string before = "row " + std::to_string(j);
            const bool inFlight = progress.crashedInPost && j == progress.posted + 1;
            const std::string expected = j <= progress.posted ? posted : before;
            if (name != expected && !(inFlight && name == posted))
                wrong += "row " + std::to_string(j) + " holds '" + name + "'; ";
        }
        if (cell("select count(*) from new where code > " + std::to_string(kPosts) +
                 " and code <= " + std::to_string(kRows) + " and name = 'row ' || code") !=
            std::to_string(kRows - kPosts))
            wrong += "other rows changed; ";
        return wrong;
    }

    TempFolder folder_{"rowdesk-power-"};
    fs::path original_;
    fs::path path_;
    CrashVfs vfs_;
};

TEST_P(PowerLossTest, AtAnyMomentEveryAcknowledgedRowSurvivesAndTheFileStaysWhole) {
    // The writes and syncs of the commands when the power stays on.
    vfs_.Reset(0, 0);
    const Progress whole = runCommands();
    ASSERT_EQ(whole.inserted, kInserts);
    ASSERT_EQ(whole.posted, kPosts);
    const int moments = vfs_.WritesAndSyncs();
    ASSERT_GT(moments, 0);

    std::mt19937 draw(GetParam() == JournalMode::Wal ? 22u : 23u);
    int crashed = 0;
    for (int moment = 0; moment < kMoments; ++moment) {
        const int at = std::uniform_int_distribution<int>(1, moments)(draw);
        const uint32_t seed = draw();
        vfs_.Reset(at, seed);
        const Progress progress = runCommands();
        if (vfs_.Crashed()) ++crashed;
        vfs_.PowerBack();
        const std::string wrong = wrongWith(progress);
        if (!wrong.empty()) {
            ADD_FAILURE() << "power lost at write or sync " << at << " of " << moments << " (seed "
                          << seed << "), after " << progress.inserted << " inserts and "
                          << progress.posted << " posts: " << wrong;
        }
    }
    std::cout << "power lost at " << crashed << " of " << kMoments << " moments among " << moments
              << " writes and syncs\n";
}

INSTANTIATE_TEST_SUITE_P(JournalModes, PowerLossTest, BothJournalModes(), JournalModeParamName);

}  // namespace
