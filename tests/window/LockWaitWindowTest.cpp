// A database file that another program holds, met through the real window:
// every command that has to wait for the file shows, after half a second, a
// busy dialog naming the file, while the window goes on painting; its Cancel
// ends the command with a clear error and leaves nothing half done; a lock
// that goes within the wait lets the command finish; and the whole wait of
// a command stays within its CommandTimeout, however many statements it
// sends. Before the dialog comes, the window paints and answers assistive
// technology, and the user's clicks start nothing. The other program is a second rowdesk
// (InstanceProcess), on a rollback-journal file and on a WAL file.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>

#include "DialogCapture.h"
#include "InstanceProcess.h"
#include "TempDatabase.h"
#include "WindowActions.h"
#include "records/RecordStoreSettings.h"
#include "support/QueuedReadingHost.h"
#include "ui/application/TApplication.h"
#include "window/Unit1.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// What the user does, and which hold of the other program makes it wait.
struct Command {
    const char* name;
    // "exclusive-lock" keeps every other program out; "write" stands for
    // what keeps out a writer only: under a rollback journal a reader (no
    // commit can finish while it reads), in WAL mode another writer.
    const char* hold;
    // The user's action on the window; the start-up is the window's making.
    std::function<void(class LockWaitFixture&)> act;
    // Whether it asks first (the grid's delete).
    bool confirms = false;
    // Whether it can wait on a WAL file: there only a writer keeps out
    // another, and nothing keeps out a reader that has the file open.
    bool waitsOnWal = true;
};

void PrintTo(const Command& command, std::ostream* out) {
    *out << command.name;
}

class LockWaitFixture : public testing::Test {
public:
    explicit LockWaitFixture(JournalMode journal)
        : mode_(journal), path_(ConfiguredDatabasePath()) {
        fs::remove_all(path_.parent_path());
        fs::create_directories(path_.parent_path());
        TempDatabase made(mode());
        made.Fill(2);
        made.Exec("VACUUM INTO '" + path_.string() + "'");
        TempDatabase::RowsOf(path_.string(), mode() == JournalMode::Wal
                                                 ? "PRAGMA journal_mode=WAL"
                                                 : "PRAGMA journal_mode=DELETE");
        other_ = std::make_unique<InstanceProcess>(path_.string());
    }
    ~LockWaitFixture() override {
        form_.reset();
        other_.reset();
        fs::remove_all(path_.parent_path());
    }

    JournalMode mode() const { return mode_; }
    std::string holdFor(const std::string& hold) const {
        if (hold != "write") return hold;
        return mode() == JournalMode::Wal ? "write-lock" : "read-lock";
    }
    void createWindow() { form_ = ShowNewWindow(); }
    void insert(const QString& name) {
        form_->Edit1->setText(name);
        form_->Edit2->setText(QStringLiteral("7"));
        Click(form_->Button1);
    }
    void editFirstName(const QString& text) {
        TypeIntoGridCell(*form_, 0, 1, text);
        PostByMovingDown();
    }
    void deleteFirst() { DeleteGridRow(*form_, 0); }
    Rows names() const {
        return TempDatabase::RowsOf(path_.string(), "select name from new order by code");
    }
    std::string waitText() const {
        return "Waiting for " + path_.string() + " held by another program";
    }

    // Queues the answer to the wait's dialog: it records its text and
    // whether the window painted while it was up, then presses `button` (or
    // leaves the dialog up when it is empty).
    void answerTheWait(const QString& button) {
        auto inspect = [this](QDialog& dialog) {
            auto* progress = qobject_cast<QProgressDialog*>(&dialog);
            waitLabel_ = progress != nullptr ? progress->labelText().toStdString() : "";
            if (form_ == nullptr || !form_->isVisible()) return;
            PaintCounter counter;
            QWidget* grid = form_->DBGrid1->viewport();
            grid->installEventFilter(&counter);
            grid->update();
            QApplication::processEvents();
            grid->removeEventFilter(&counter);
            paintedDuringWait_ = counter.paints > 0;
        };
        if (button.isEmpty()) {
            dialogs_.InspectWait(inspect);
        } else {
            dialogs_.AnswerWait(button, inspect);
        }
    }
    QString lastError() const {
        return dialogs_.Dialogs().empty() ? QString() : dialogs_.Last().text;
    }

    JournalMode mode_;
    fs::path path_;
    std::unique_ptr<InstanceProcess> other_;
    std::unique_ptr<TForm1> form_;
    DialogCapture dialogs_;
    std::string waitLabel_;
    bool paintedDuringWait_ = false;
};

class LockWaitWindowTest : public LockWaitFixture,
                           public testing::WithParamInterface<std::tuple<JournalMode, Command>> {
public:
    LockWaitWindowTest() : LockWaitFixture(std::get<0>(GetParam())) {}
};

const Rows kHeldAndTwo{{"row 1"}, {"row 2"}, {"held"}};
const Rows kTwo{{"row 1"}, {"row 2"}};

const Command kCommands[] = {
    {"StartUp", "exclusive-lock", [](LockWaitFixture& t) { t.createWindow(); }},
    {"Select", "exclusive-lock", [](LockWaitFixture& t) { Click(t.form_->Button2); }, false, false},
    {"Sum", "exclusive-lock", [](LockWaitFixture& t) { Click(t.form_->Button4); }, false, false},
    {"Insert", "write", [](LockWaitFixture& t) { t.insert(QStringLiteral("mine")); }},
    {"GridPost", "write", [](LockWaitFixture& t) { t.editFirstName(QStringLiteral("edited")); }},
    {"GridDelete", "write", [](LockWaitFixture& t) { t.deleteFirst(); }, true},
};

TEST_P(LockWaitWindowTest, TheWaitIsShownWithCancelWhichEndsItAndLeavesNothingHalfDone) {
    const Command& command = std::get<1>(GetParam());
    const bool startUp = std::string(command.name) == "StartUp";
    if (!startUp) createWindow();
    const std::string hold = holdFor(command.hold);
    ASSERT_EQ(other_->Ask({hold}), "ok");

    if (command.confirms) dialogs_.Key(Qt::Key_Return);  // OK
    answerTheWait(QStringLiteral("Cancel"));
    command.act(*this);
    EXPECT_EQ(waitLabel_, waitText());
    if (!startUp) {
        EXPECT_TRUE(paintedDuringWait_);
    }
    const QString expected = QString::fromStdString(waitText() + " was cancelled after ");
    EXPECT_TRUE(lastError().startsWith(expected)) << lastError().toStdString();
    ASSERT_NE(form_, nullptr);

    // Nothing of the command is in the file, and it holds nothing: the
    // other program goes on writing.
    ASSERT_EQ(other_->Ask({"unlock"}), "ok");
    // A reader adds no row of its own; the others add "held".
    Rows expectedRows = hold == "read-lock" ? kTwo : kHeldAndTwo;
    EXPECT_EQ(names(), expectedRows);
    EXPECT_EQ(other_->Ask({"insert", "theirs", "3"}), "ok");
    expectedRows.push_back({"theirs"});
    EXPECT_EQ(names(), expectedRows);

    // With the file free the user's next command works.
    const size_t errors = dialogs_.Dialogs().size();
    Click(form_->Button2);
    EXPECT_EQ(dialogs_.Dialogs().size(), errors);
    EXPECT_EQ(form_->ADOQuery1->RecordCount(), static_cast<int>(expectedRows.size()));
}

std::string commandName(const testing::TestParamInfo<std::tuple<JournalMode, Command>>& info) {
    return std::string(JournalModeName(std::get<0>(info.param))) + "_" +
           std::get<1>(info.param).name;
}

// Every command in each journal mode where it can wait.
std::vector<std::tuple<JournalMode, Command>> commandCases() {
    std::vector<std::tuple<JournalMode, Command>> cases;
    for (JournalMode mode : {JournalMode::Wal, JournalMode::Rollback}) {
        for (const Command& command : kCommands) {
            if (mode == JournalMode::Rollback || command.waitsOnWal)
                cases.emplace_back(mode, command);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Commands, LockWaitWindowTest, testing::ValuesIn(commandCases()),
                         commandName);

class LockWaitBoundsTest : public LockWaitFixture, public testing::WithParamInterface<JournalMode> {
public:
    LockWaitBoundsTest() : LockWaitFixture(GetParam()) {}
};

TEST_P(LockWaitBoundsTest, ALockThatGoesWithinTheWaitLetsTheCommandFinishOnce) {
    createWindow();
    answerTheWait(QString());
    ASSERT_EQ(other_->Ask({"hold", "1500"}), "ok");
    insert(QStringLiteral("mine"));
    EXPECT_EQ(other_->Next(), "ok\treleased");
    EXPECT_EQ(waitLabel_, waitText());
    EXPECT_EQ(dialogs_.Waits().size(), 1u);
    EXPECT_TRUE(dialogs_.Dialogs().empty());  // no error
    EXPECT_EQ(names(), (Rows{{"row 1"}, {"row 2"}, {"held"}, {"mine"}}));
}

TEST_P(LockWaitBoundsTest, BeforeTheDialogTheWindowPaintsAnswersAndTakesNoInput) {
    createWindow();
    answerTheWait(QString());
    ASSERT_EQ(other_->Ask({"hold", "1500"}), "ok");
    // Runs whenever the waiting command lets the event loop run: first it
    // asks for a paint, asks assistive technology for a button's name and
    // clicks the other commands; then it watches for the paint. All of it
    // counts only while no dialog is up yet.
    PaintCounter counter;
    QWidget* grid = form_->DBGrid1->viewport();
    bool asked = false, paintedBeforeDialog = false;
    QString answered;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != nullptr) return;
        if (!asked) {
            asked = true;
            grid->installEventFilter(&counter);
            grid->update();
            answered =
                QAccessible::queryAccessibleInterface(form_->Button4)->text(QAccessible::Name);
            Click(form_->Button4);  // sum, which would show its total
            Click(form_->Button1);  // a second insert
            QTest::keyClick(form_->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        } else if (counter.paints > 0) {
            paintedBeforeDialog = true;
        }
    });
    form_->Edit1->setText(QStringLiteral("mine"));
    form_->Edit2->setText(QStringLiteral("7"));
    probe.start();
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    probe.stop();
    grid->removeEventFilter(&counter);
    EXPECT_EQ(other_->Next(), "ok\treleased");

    EXPECT_TRUE(asked);
    EXPECT_TRUE(paintedBeforeDialog);
    EXPECT_EQ(answered, form_->Button4->text().remove(QLatin1Char('&')));
    // Only the wait's dialog came: no total, no question, no error.
    EXPECT_EQ(dialogs_.Waits().size(), 1u);
    EXPECT_TRUE(dialogs_.Dialogs().empty());
    EXPECT_EQ(waitLabel_, waitText());
    EXPECT_EQ(names(), (Rows{{"row 1"}, {"row 2"}, {"held"}, {"mine"}}));
}

TEST_P(LockWaitBoundsTest, AnInsertWaitsNoLongerThanItsTimeoutInAll) {
    createWindow();
    form_->ADOQuery1->CommandTimeout = 1;
    // A host of the test's own, which shows no wait and records the
    // deadline that each step of each wait gives.
    QueuedReadingHost recorder;
    recorder.SetWaitThreshold(std::chrono::hours(1));
    ASSERT_EQ(other_->Ask({holdFor("write")}), "ok");
    form_->ADOQuery1->SetReadingHost(&recorder);
    const auto before = ReadingHost::Clock::now();
    insert(QStringLiteral("mine"));
    const auto after = ReadingHost::Clock::now();
    form_->ADOQuery1->SetReadingHost(Application->Host());
    EXPECT_EQ(lastError(), QString::fromStdString("database is locked: " + path_.string() + "."));
    // Whatever statements of the insert waited, every step of every wait
    // gave up at one moment: the timeout after the first step, so that the
    // waits cannot add up to more than the timeout in all ...
    ASSERT_EQ(recorder.Deadlines().size(), 1u);
    const auto deadline = *recorder.Deadlines().begin();
    const auto timeout = std::chrono::seconds(1);
    EXPECT_GE(deadline, before + timeout);
    EXPECT_LE(deadline, recorder.FirstStep() + timeout);
    // ... and the insert gave up once it had passed, not before.
    EXPECT_GE(after, deadline);
    ASSERT_EQ(other_->Ask({"unlock"}), "ok");
    EXPECT_EQ(names(), mode() == JournalMode::Wal ? kHeldAndTwo : kTwo);
}

INSTANTIATE_TEST_SUITE_P(JournalModes, LockWaitBoundsTest, BothJournalModes(),
                         JournalModeParamName);

}  // namespace
