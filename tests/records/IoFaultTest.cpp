// I/O errors at every step, as SQLite's own tests force them: a VFS of the
// tests' own (FaultVfs) fails the nth call of one kind (read, write, sync,
// truncate, lock, shared-memory map) with the errors a disk gives, for every
// n from 1 to the number of such calls the scenario makes: the start-up with
// its background reading (and enter's count right after it), select,
// insert, the grid's post and delete, sum.
// For each n the command gives the right result or a clear error of the
// program's own, which names the file, never a wrong value or a part of a
// result as the whole;
// afterwards the file passes its integrity check, every row the program
// acknowledged is there once, and with the fault gone the same query's next
// command works. Both journal modes.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>

#include "FaultPoints.h"
#include "FaultVfs.h"
#include "ScenarioCase.h"
#include "StoredAfterFault.h"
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

// More than the first rows an open reads, so that the rest comes in the
// background.
constexpr int kRows = 3000;

// The sum of the sample rows' covert values (i + 0.5 for row i), a whole
// number, as the sum command shows it.
std::string sampleSum(int rows) {
    return std::to_string(rows * (rows + 2) / 2);
}

// One run of a scenario on a fresh copy of the file.
class Attempt {
public:
    Attempt(const fs::path& original, const fs::path& folder) : path_(folder / "db1.sqlite") {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            fs::remove(path_.string() + suffix);
        fs::copy_file(original, path_);
        RecordStoreSettings::ForDatabase(path_.string()).ApplyTo(query_);
        query_.SetReadingHost(&host_);
    }
    ~Attempt() { query_.Close(); }

    // The whole result, read to its end.
    void openAll() {
        query_.Open();
        host_.RunAll();
    }
    // Whether the open result is the table's rows 1..rows, every value right.
    bool showsSample(int rows) {
        if (!query_.Active() || !query_.AllRowsRead() || query_.RecordCount() != rows) return false;
        for (int row = 0; row < rows; ++row) {
            if (query_.ValueAt(static_cast<size_t>(row), 0).integer != row + 1) return false;
            if (query_.Fields(1).DisplayTextAt(static_cast<size_t>(row)) !=
                "row " + std::to_string(row + 1))
                return false;
        }
        return true;
    }
    Rows rows(const std::string& sql) const { return TempDatabase::RowsOf(path_.string(), sql); }

    fs::path path_;
    QueuedReadingHost host_;
    TADOQuery query_;
    std::string shown;  // what the sum showed
    int counted = -1;   // the count asked for
};

struct Scenario {
    const char* name;
    // Untimed: what comes before the step under test.
    std::function<void(Attempt&)> prepare;
    // The user's command, to its end.
    std::function<void(Attempt&)> act;
    // After a command that gave no error: whether it did what it should.
    std::function<bool(Attempt&)> right;
    // Whatever the outcome: whether the file holds what it may. `done` is
    // whether the command acknowledged its change.
    std::function<bool(Attempt&, bool done)> file;
};

bool sampleLeft(Attempt& run, bool) {
    return StoredAfterFault::Sample(run.path_, kRows);
}

const Scenario kScenarios[] = {
    {"StartUp", [](Attempt&) {}, [](Attempt& run) { run.openAll(); },
     [](Attempt& run) { return run.showsSample(kRows); }, sampleLeft},
    // Enter's count right after the start-up, before the rows are read.
    {"StartUpCount", [](Attempt&) {},
     [](Attempt& run) {
         run.query_.Open();
         run.counted = run.query_.RecordCount();
         run.host_.RunAll();
     },
     [](Attempt& run) { return run.counted == kRows && run.showsSample(kRows); }, sampleLeft},
    {"Select", [](Attempt& run) { run.openAll(); },
     [](Attempt& run) {
         SelectRecords(run.query_);
         run.host_.RunAll();
     },
     [](Attempt& run) { return run.showsSample(kRows); }, sampleLeft},
    {"Sum", [](Attempt& run) { run.openAll(); },
     [](Attempt& run) {
         SumOfCovert(run.query_, [&run](const std::string& text) { run.shown = text; });
     },
     [](Attempt& run) { return run.shown == sampleSum(kRows); }, sampleLeft},
    {"Insert", [](Attempt& run) { run.openAll(); },
     [](Attempt& run) { InsertRecord(run.query_, PlainTextBox("mine"), PlainTextBox("7")); },
     [](Attempt&) { return true; },
     [](Attempt& run, bool done) { return StoredAfterFault::Inserted(run.path_, kRows, done); }},
    {"GridPost",
     [](Attempt& run) {
         run.openAll();
         run.query_.SetRecNo(2);
         run.query_.Edit();
         run.query_.FieldByName("name").SetAsString("edited");
     },
     [](Attempt& run) { run.query_.Post(); }, [](Attempt&) { return true; },
     [](Attempt& run, bool done) { return StoredAfterFault::Edited(run.path_, kRows, done); }},
    {"GridDelete",
     [](Attempt& run) {
         run.openAll();
         run.query_.SetRecNo(2);
     },
     [](Attempt& run) { run.query_.Delete(); }, [](Attempt&) { return true; },
     [](Attempt& run, bool done) { return StoredAfterFault::Deleted(run.path_, kRows, done); }},
};

using Case = ScenarioCase<Scenario>;

class IoFaultTest : public testing::TestWithParam<Case> {
protected:
    IoFaultTest() {
        original_ = folder_.Path() / "original.sqlite";
        StoredAfterFault::MakeSample(GetParam().mode, kRows, original_);
    }

    // Runs the scenario with the vfs armed as it is after prepare; gives the
    // error, empty when the command gave none, and records what is wrong and
    // the calls the command made.
    std::optional<std::string> runOnce(const std::function<void()>& arm, FaultOutcome& outcome) {
        std::string& wrong = outcome.wrong;
        const Scenario& scenario = *GetParam().scenario;
        Attempt run(original_, folder_.Path());
        scenario.prepare(run);
        arm();
        std::optional<std::string> error;
        try {
            scenario.act(run);
        } catch (const Exception& raised) {
            error = raised.Message();
        }
        for (int kind = 0; kind < FaultVfs::kKinds; ++kind)
            outcome.calls[static_cast<size_t>(kind)] =
                vfs_.Calls(static_cast<FaultVfs::Kind>(kind));
        vfs_.Disarm();
        // Clear: it names the file that failed.
        if (error && error->find(run.path_.string()) == std::string::npos)
            wrong += "an error that does not say what failed: " + *error + "; ";
        if (!error && !scenario.right(run)) wrong += "a wrong result shown as right; ";
        if (run.rows("PRAGMA integrity_check") != Rows{{"ok"}}) wrong += "integrity check fails; ";
        if (!scenario.file(run, !error)) wrong += "the file holds what it may not; ";
        // The same query goes on once the fault is gone.
        try {
            SelectRecords(run.query_);
            run.host_.RunAll();
            if (!run.query_.AllRowsRead() ||
                run.query_.RecordCount() !=
                    std::stoi(StoredAfterFault::FirstCell(run.path_, "select count(*) from new")))
                wrong += "the next select shows the wrong rows; ";
        } catch (const Exception& raised) {
            wrong += "the next select fails: " + raised.Message() + "; ";
        }
        return error;
    }

    TempFolder folder_{"rowdesk-faults-"};
    fs::path original_;
    FaultVfs vfs_;
};

TEST_P(IoFaultTest, EveryFailingCallGivesTheRightResultOrAClearErrorAndLosesNothing) {
    TryEveryFaultPoint(vfs_, [&](const std::function<void()>& arm) {
        FaultOutcome outcome;
        outcome.error = runOnce(arm, outcome).has_value();
        return outcome;
    });
}

INSTANTIATE_TEST_SUITE_P(Scenarios, IoFaultTest, testing::ValuesIn(InEachJournalMode(kScenarios)),
                         Case::Name);

}  // namespace
