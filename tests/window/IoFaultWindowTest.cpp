// I/O errors at every step, met through the real window as a user meets
// them: a VFS of the tests' own (FaultVfs) fails the nth call of one kind
// (read, write, sync, truncate, lock, shared-memory map) with the errors a
// disk gives, for every n from 1 to the number of such calls the scenario
// makes: the start-up with its background reading (and enter of the last
// row number right after it), select, insert, the grid's post and delete,
// sum. For each n the window shows one clear error box or the right result,
// never a wrong value or a part of a result as the whole, and nothing hangs;
// afterwards the file passes its integrity check, every row the window
// acknowledged is there once, and with the fault gone the user's next select
// lists the file's rows. Both journal modes.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>

#include "DialogCapture.h"
#include "FaultPoints.h"
#include "FaultVfs.h"
#include "ScenarioCase.h"
#include "StoredAfterFault.h"
#include "TempDatabase.h"
#include "WindowActions.h"
#include "records/RecordStoreSettings.h"
#include "window/Unit1.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// More than the first rows an open reads, so that the rest comes in the
// background.
constexpr int kRows = 3000;

// The window on a fresh copy of the file, at the path its settings name.
class Attempt {
public:
    Attempt(const fs::path& original, const fs::path& path) : path_(path) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            fs::remove(path_.string() + suffix);
        fs::copy_file(original, path_);
    }
    ~Attempt() { form_.reset(); }

    // Makes and shows the window, which opens the query, and lets the
    // background reading run to its end.
    void start() {
        form_ = ShowNewWindow();
        readToTheEnd();
    }
    // Gives false when the reading does not end: a bound against a hang,
    // as each round reads a slice or more.
    bool readToTheEnd() {
        TADOQuery& query = *form_->ADOQuery1;
        for (int round = 0; round < 100'000; ++round) {
            if (!query.Active() || query.AllRowsRead()) return true;
            QApplication::processEvents();
        }
        return false;
    }
    TADOQuery& query() { return *form_->ADOQuery1; }
    // The grid's text of a cell (row, column, from 0).
    std::string gridText(int row, int column) {
        QAbstractItemModel* model = form_->DBGrid1->model();
        return model->data(model->index(row, column)).toString().toStdString();
    }
    // Whether the window lists the file's first `rows` rows, unchanged, as
    // the whole result: every value in the query, and the grid's current
    // row as it shows it.
    bool listsSample(int rows) {
        TADOQuery& shown = query();
        if (!shown.Active() || !shown.AllRowsRead() || shown.RecordCount() != rows) return false;
        for (int row = 0; row < rows; ++row) {
            if (shown.ValueAt(static_cast<size_t>(row), 0).integer != row + 1) return false;
            if (shown.Fields(1).DisplayTextAt(static_cast<size_t>(row)) !=
                "row " + std::to_string(row + 1))
                return false;
        }
        const int current = form_->DBGrid1->currentIndex().row();
        return gridText(current, 1) == "row " + std::to_string(shown.RecNo());
    }
    Rows rows(const std::string& sql) const { return TempDatabase::RowsOf(path_.string(), sql); }

    fs::path path_;
    DialogCapture dialogs_;
    std::unique_ptr<TForm1> form_;
};

struct Scenario {
    const char* name;
    // Before the fault is armed: what comes before the user's step.
    std::function<void(Attempt&)> prepare;
    // The user's step, to its end; gives false when the reading hung.
    std::function<bool(Attempt&)> act;
    // Without an error box: whether the window shows what it should.
    std::function<bool(Attempt&, const std::vector<DialogCapture::Seen>& shown)> right;
    // Whatever the outcome: whether the file holds what it may. `done` is
    // whether the window acknowledged the change (no error box).
    std::function<bool(Attempt&, bool done)> file;
    // Whether the step only reads: then a listing still open and read to
    // its end must be the file's rows, error box or not.
    bool reads = false;
    // The user's commands in the step, each of which may show its error.
    size_t commands = 1;
};

bool sampleLeft(Attempt& run, bool) {
    return StoredAfterFault::Sample(run.path_, kRows);
}

bool listsTheSample(Attempt& run, const std::vector<DialogCapture::Seen>&) {
    return run.listsSample(kRows);
}

const Scenario kScenarios[] = {
    {"StartUp", [](Attempt&) {},
     [](Attempt& run) {
         run.form_ = ShowNewWindow();
         return run.readToTheEnd();
     },
     listsTheSample, sampleLeft, true},
    // Enter of the last row number right after the start-up, before the
    // background reading has read it.
    {"StartUpEnterLast", [](Attempt&) {},
     [](Attempt& run) {
         run.form_ = ShowNewWindow();
         run.form_->Edit3->setText(QString::number(kRows));
         Click(run.form_->Button3);
         return run.readToTheEnd();
     },
     [](Attempt& run, const std::vector<DialogCapture::Seen>& shown) {
         return run.form_->Edit1->text() == QString("row %1").arg(kRows) &&
                run.form_->Edit2->text() == QString("%1.5").arg(kRows) &&
                listsTheSample(run, shown);
     },
     sampleLeft, true, 2},
    {"Select", [](Attempt& run) { run.start(); },
     [](Attempt& run) {
         Click(run.form_->Button2);
         return run.readToTheEnd();
     },
     listsTheSample, sampleLeft, true},
    {"Sum", [](Attempt& run) { run.start(); },
     [](Attempt& run) {
         Click(run.form_->Button4);
         return true;
     },
     [](Attempt&, const std::vector<DialogCapture::Seen>& shown) {
         // The total of i + 0.5 over the rows, a whole number.
         return shown.size() == 1 && shown[0].icon == QMessageBox::NoIcon &&
                shown[0].text.toStdString() == std::to_string(kRows * (kRows + 2) / 2);
     },
     sampleLeft, true},
    {"Insert", [](Attempt& run) { run.start(); },
     [](Attempt& run) {
         run.form_->Edit1->setText(QStringLiteral("mine"));
         run.form_->Edit2->setText(QStringLiteral("7"));
         Click(run.form_->Button1);
         return true;
     },
     [](Attempt& run, const std::vector<DialogCapture::Seen>&) { return !run.query().Active(); },
     [](Attempt& run, bool done) { return StoredAfterFault::Inserted(run.path_, kRows, done); }},
    {"GridPost",
     [](Attempt& run) {
         run.start();
         TypeIntoGridCell(*run.form_, 1, 1, QStringLiteral("edited"));
     },
     [](Attempt&) {
         PostByMovingDown();
         return true;
     },
     [](Attempt& run, const std::vector<DialogCapture::Seen>&) {
         return run.gridText(1, 1) == "edited" && run.query().RecordCount() == kRows;
     },
     [](Attempt& run, bool done) { return StoredAfterFault::Edited(run.path_, kRows, done); }},
    {"GridDelete", [](Attempt& run) { run.start(); },
     [](Attempt& run) {
         run.dialogs_.Key(Qt::Key_Return);  // OK to "Delete record?"
         DeleteGridRow(*run.form_, 1);
         return true;
     },
     [](Attempt& run, const std::vector<DialogCapture::Seen>&) {
         return run.query().RecordCount() == kRows - 1 && run.gridText(1, 1) == "row 3";
     },
     [](Attempt& run, bool done) { return StoredAfterFault::Deleted(run.path_, kRows, done); }},
};

using Case = ScenarioCase<Scenario>;

class IoFaultWindowTest : public testing::TestWithParam<Case> {
protected:
    IoFaultWindowTest() : path_(ConfiguredDatabasePath()) {
        fs::remove_all(path_.parent_path());
        fs::create_directories(path_.parent_path());
        original_ = path_.parent_path() / "original.sqlite";
        StoredAfterFault::MakeSample(GetParam().mode, kRows, original_);
    }
    ~IoFaultWindowTest() override { fs::remove_all(path_.parent_path()); }

    // Runs the scenario with the vfs armed as `arm` leaves it after the
    // preparation; gives the error box's text, if one came, and records
    // what is wrong and the calls the step made.
    std::optional<std::string> runOnce(const std::function<void()>& arm, FaultOutcome& outcome) {
        std::string& wrong = outcome.wrong;
        const Scenario& scenario = *GetParam().scenario;
        Attempt run(original_, path_);
        scenario.prepare(run);
        const size_t before = run.dialogs_.Dialogs().size();
        arm();
        if (!scenario.act(run)) wrong += "the reading never ends; ";
        for (int kind = 0; kind < FaultVfs::kKinds; ++kind)
            outcome.calls[static_cast<size_t>(kind)] =
                vfs_.Calls(static_cast<FaultVfs::Kind>(kind));
        vfs_.Disarm();

        std::vector<DialogCapture::Seen> shown, errors;
        for (size_t i = before; i < run.dialogs_.Dialogs().size(); ++i) {
            const DialogCapture::Seen& seen = run.dialogs_.Dialogs()[i];
            if (seen.objectName == "Confirm" || seen.caption == "Confirm") continue;
            shown.push_back(seen);
            if (seen.icon == QMessageBox::Critical) errors.push_back(seen);
        }
        std::optional<std::string> error;
        if (!errors.empty()) error = errors.front().text.toStdString();
        if (errors.size() > scenario.commands) wrong += "more than one error box a command; ";
        // Clear: it names the file that failed; a later command of the step
        // may instead meet the query that the failure closed.
        for (size_t i = 0; i < errors.size(); ++i) {
            const std::string text = errors[i].text.toStdString();
            if (text.find(path_.string()) == std::string::npos &&
                (i == 0 || text != "ADOQuery1: Cannot perform this operation on a closed dataset."))
                wrong += "an error box that does not say what failed: " + text + "; ";
        }
        if (!error && !scenario.right(run, shown)) wrong += "a wrong result shown as right; ";
        // A listing that is whole in the window is the file's, whatever
        // else came.
        if (error && scenario.reads && run.query().Active() && run.query().AllRowsRead() &&
            run.query().FindField("code") != nullptr && !run.listsSample(kRows))
            wrong += "a result that looks whole and is not; ";
        if (run.rows("PRAGMA integrity_check") != Rows{{"ok"}}) wrong += "integrity check fails; ";
        if (!scenario.file(run, !error)) wrong += "the file holds what it may not; ";

        // With the fault gone, the user's next select lists the file's rows.
        const size_t beforeSelect = run.dialogs_.Dialogs().size();
        Click(run.form_->Button2);
        if (!run.readToTheEnd()) wrong += "the next select's reading never ends; ";
        if (run.dialogs_.Dialogs().size() != beforeSelect) {
            wrong += "the next select fails: " + run.dialogs_.Last().text.toStdString() + "; ";
        } else if (!run.query().Active() || !run.query().AllRowsRead() ||
                   run.query().RecordCount() != std::stoi(StoredAfterFault::FirstCell(
                                                    run.path_, "select count(*) from new"))) {
            wrong += "the next select shows the wrong rows; ";
        }
        return error;
    }

    fs::path path_;
    fs::path original_;
    FaultVfs vfs_;
};

TEST_P(IoFaultWindowTest, EveryFailingCallShowsTheRightResultOrOneClearErrorAndLosesNothing) {
    TryEveryFaultPoint(vfs_, [&](const std::function<void()>& arm) {
        FaultOutcome outcome;
        outcome.error = runOnce(arm, outcome).has_value();
        return outcome;
    });
}

INSTANTIATE_TEST_SUITE_P(Scenarios, IoFaultWindowTest,
                         testing::ValuesIn(InEachJournalMode(kScenarios)), Case::Name);

}  // namespace
