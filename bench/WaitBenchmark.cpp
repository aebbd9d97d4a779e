// The waits' benchmark: what a user meets while the main window waits for
// the database, measured through the real window (TForm1, made by the
// application's CreateForm) on Qt's offscreen platform.
//
// - A lock wait: another process (this program started again with --hold)
//   holds a write lock on the SQLite file for two seconds while the user
//   clicks the insert button. Meanwhile a timer asks assistive technology
//   about the window every 10 ms and another asks for a repaint of the grid
//   every 20 ms; the figures are the longest gap between two answers, the
//   longest time from a repaint's request to its paint, the time from the
//   click to the wait's dialog (objectName "ServerWait") being shown, and
//   the time from the other process's commit to the row being stored, as
//   that process sees it by reading the file every millisecond. Once on a
//   WAL file and once on a rollback-journal file.
// - A Cancel of a long statement: the sum of covert over a table of sixty
//   million rows (built once into the benchmarks' cache folder and reused),
//   and the exact count (the enter button's check of the number right after
//   the select button opened that table), each cancelled on its wait's
//   dialog as soon as the dialog is shown; the figure is the time from the
//   press to the command's end, which is when its error is shown. Each is
//   also run once uncancelled, for how long it would have lasted.
// - The same on a PostgreSQL server of its own (no parallel workers), the
//   window's query pointed at it: the insert while another session holds the
//   table in EXCLUSIVE mode, then the sum and the count over thirty million
//   rows.
// - The waits a shared table brings, each through the insert button with
//   the same probes: a pgbouncer in transaction pooling whose one server
//   connection another session holds in a transaction for two seconds (the
//   figures as for a lock), a mute link (a port that takes connections and
//   never answers; the command's CommandTimeout is three seconds, so it ends
//   with its error), and the server stopped (fast shutdown) under the open
//   window.
//
// It reports and never fails on a figure: a figure it could not take is nan,
// with a line saying why. The last line it prints is
//     lock_wait_max_accessibility_gap_ms_M=.. lock_wait_max_repaint_ms_M=..
//     lock_wait_indication_ms_M=.. lock_release_to_stored_ms_M=..
//     (M each of wal, rollback and postgres) sum_cancel_ms_sqlite=..
//     count_cancel_ms_sqlite=.. sum_cancel_ms_postgres=..
//     count_cancel_ms_postgres=.. and, for F each of full_pool, mute_link
//     and stopped_server, wait_max_accessibility_gap_ms_F=..
//     wait_max_repaint_ms_F=.. wait_indication_ms_F=.. (nan where the
//     command ended before the dialog was due) and
//     full_pool_release_to_stored_ms=..
// Every wait is bounded: the other process answers within a deadline or is
// given up, the window's commands end by their Cancel or their
// CommandTimeout, and an alarm ends a run that still hangs.
#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "PaintCounter.h"
#include "SampleTable.h"
#include "data/dataset/TADOQuery.h"
#include "records/RecordStoreSettings.h"
#include "support/PrivatePostgresServer.h"
#include "ui/application/TApplication.h"
#include "ui/errors/ErrorHandling.h"
#include "window/Unit1.h"

#ifndef ROWDESK_POSTGRES_SCHEMA_FILE
#error "ROWDESK_POSTGRES_SCHEMA_FILE must name db/postgres/schema.sql"
#endif
#ifndef ROWDESK_BENCH_CACHE_FOLDER
#error "ROWDESK_BENCH_CACHE_FOLDER must name the benchmarks' cache folder"
#endif
#ifndef ROWDESK_BOUNCER_SCRIPT
#error "ROWDESK_BOUNCER_SCRIPT must name scripts/pgbouncer-server"
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kWindowRows = 1'000;
constexpr long long kLongRows = 60'000'000;
constexpr int kHoldMs = 2'000;
// The other process's answers come within this, or it is given up.
constexpr int kAnswerMs = 30'000;
// A run that still goes after this is ended by SIGALRM (its default action).
constexpr unsigned kRunLimitSeconds = 1'200;
const double kNan = NAN;

// CLOCK_MONOTONIC in nanoseconds: one clock for this process and the holder.
long long nowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

double msBetween(long long fromNs, long long toNs) {
    if (fromNs < 0 || toNs < 0) return kNan;
    return static_cast<double>(toNs - fromNs) / 1e6;
}

void removeDatabase(const fs::path& path) {
    std::error_code ignored;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        fs::remove(path.string() + suffix, ignored);
}

void execSqlite(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = sql + ": " + (message != nullptr ? message : "failed");
        sqlite3_free(message);
        throw std::runtime_error(text);
    }
}

struct SqliteHandle {
    sqlite3* db = nullptr;
    explicit SqliteHandle(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            throw std::runtime_error("cannot open " + path);
        }
    }
    ~SqliteHandle() { sqlite3_close(db); }
    SqliteHandle(const SqliteHandle&) = delete;
    SqliteHandle& operator=(const SqliteHandle&) = delete;
};

// ---- The other process -------------------------------------------------

// Rows of `new` named `name`, or -1 while the file is busy.
long long rowsNamed(sqlite3* db, const std::string& name) {
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, "select count(*) from new where name = ?1", -1, &select, nullptr) !=
        SQLITE_OK)
        return -1;
    sqlite3_bind_text(select, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const long long count =
        sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_int64(select, 0) : -1;
    sqlite3_finalize(select);
    return count;
}

// The holder: another program on the file. On "hold <ms> <name>" it takes
// the write lock (BEGIN IMMEDIATE and a row of its own), answers "locked",
// keeps it `ms` milliseconds and commits; then it reads the file every
// millisecond, with no busy handler, so that its reads hardly stand in the
// writer's way, until a row named `name` is there, and answers
// "released <commit's end> <row seen>" in CLOCK_MONOTONIC nanoseconds (-1
// for a row not seen within the deadline). Errors are answered "error <text>".
int runHolder(const char* path) {
    try {
        SqliteHandle file(path);
        std::string line;
        while (std::getline(std::cin, line)) {
            char name[128] = {};
            int ms = 0;
            if (std::sscanf(line.c_str(), "hold %d %127s", &ms, name) != 2) {
                std::cout << "error unknown request" << std::endl;
                continue;
            }
            sqlite3_busy_timeout(file.db, kAnswerMs);
            execSqlite(file.db, "BEGIN IMMEDIATE");
            execSqlite(file.db, "insert into new(name,covert)values('held',0)");
            std::cout << "locked" << std::endl;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            execSqlite(file.db, "COMMIT");
            const long long released = nowNs();
            sqlite3_busy_timeout(file.db, 0);
            long long seen = -1;
            while (nowNs() - released < kAnswerMs * 1'000'000LL) {
                if (rowsNamed(file.db, name) > 0) {
                    seen = nowNs();
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::cout << "released " << released << " " << seen << std::endl;
        }
    } catch (const std::exception& error) {
        std::cout << "error " << error.what() << std::endl;
        return 1;
    }
    return 0;
}

// This program started again as the holder of `path`, driven over pipes.
class HolderProcess {
public:
    explicit HolderProcess(const std::string& path) {
        int input[2], output[2];
        if (pipe(input) != 0 || pipe(output) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::string self = "/proc/self/exe", flag = "--hold", file = path;
        char* argv[] = {self.data(), flag.data(), file.data(), nullptr};
        const int spawned = posix_spawn(&pid_, self.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        toChild_ = input[1];
        fromChild_ = output[0];
        if (spawned != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start the holder");
        }
    }
    ~HolderProcess() {
        close(toChild_);
        close(fromChild_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    HolderProcess(const HolderProcess&) = delete;
    HolderProcess& operator=(const HolderProcess&) = delete;

    void Send(const std::string& line) {
        const std::string text = line + "\n";
        if (write(toChild_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("the holder no longer reads");
    }
    // The next line it answers, or nothing when none comes within `ms`.
    std::optional<std::string> Next(int ms) {
        const long long deadline = nowNs() + ms * 1'000'000LL;
        for (;;) {
            const size_t end = buffered_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                return line;
            }
            const long long left = deadline - nowNs();
            if (left <= 0) return std::nullopt;
            pollfd ready{fromChild_, POLLIN, 0};
            const int polled = poll(&ready, 1, static_cast<int>(left / 1'000'000 + 1));
            if (polled < 0 && errno == EINTR) continue;
            if (polled <= 0) return std::nullopt;
            char chunk[512];
            const ssize_t got = read(fromChild_, chunk, sizeof chunk);
            if (got <= 0) return std::nullopt;
            buffered_.append(chunk, static_cast<size_t>(got));
        }
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffered_;
};

// ---- What the window shows and answers during a command ---------------

// The error display while the benchmark runs: it notes when each error came
// and what it said, instead of a message box that would wait for the user.
class NotedErrors : public ErrorHandling {
public:
    NotedErrors() : replaced_(Install(this)) {}
    ~NotedErrors() override { Install(replaced_); }
    NotedErrors(const NotedErrors&) = delete;
    NotedErrors& operator=(const NotedErrors&) = delete;

    void Show(const std::exception& error) override {
        lastNs = nowNs();
        last = error.what();
        ++count;
    }
    QString Caption() const override { return QStringLiteral("wait_benchmark"); }

    long long lastNs = -1;
    std::string last;
    int count = 0;

private:
    ErrorHandling* replaced_;
};

// Watches every dialog the program shows. The wait's indication (the
// progress dialog) is noted when shown, and its Cancel is pressed right
// after when asked for; any other modal dialog (the sum's total) is closed
// once its own loop runs, so that no command waits for a user.
class DialogWatch : public QObject {
public:
    DialogWatch() { qApp->installEventFilter(this); }
    ~DialogWatch() override { qApp->removeEventFilter(this); }
    DialogWatch(const DialogWatch&) = delete;
    DialogWatch& operator=(const DialogWatch&) = delete;

    void Reset(bool cancel) {
        cancel_ = cancel;
        shownNs = pressedNs = -1;
        shownName.clear();
        shownLabel.clear();
        closed.clear();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog == nullptr || !dialog->isWindow()) return false;
        if (auto* progress = qobject_cast<QProgressDialog*>(dialog)) {
            // The wait's dialog shows itself again after a Cancel.
            if (shownNs >= 0) return false;
            shownNs = nowNs();
            shownName = progress->objectName().toStdString();
            shownLabel = progress->labelText().toStdString();
            if (cancel_) {
                QTimer::singleShot(0, this, [this, guarded = QPointer<QProgressDialog>(progress)] {
                    pressCancel(guarded);
                });
            }
        } else if (dialog->isModal()) {
            QTimer::singleShot(0, this, [this, guarded = QPointer<QDialog>(dialog)] {
                if (guarded == nullptr || !guarded->isVisible()) return;
                auto* box = qobject_cast<QMessageBox*>(guarded.data());
                const auto* label = guarded->findChild<QLabel*>(QStringLiteral("message"));
                closed.push_back(box != nullptr     ? box->text().toStdString()
                                 : label != nullptr ? label->text().toStdString()
                                                    : std::string("(a dialog)"));
                guarded->done(QDialog::Rejected);
            });
        }
        return false;
    }

    long long shownNs = -1;
    long long pressedNs = -1;
    std::string shownName;
    std::string shownLabel;
    std::vector<std::string> closed;

private:
    void pressCancel(QProgressDialog* dialog) {
        if (dialog == nullptr || !dialog->isVisible()) return;
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            if (!button->isVisible()) continue;
            pressedNs = nowNs();
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }

    bool cancel_ = false;
};

// Asks assistive technology about the window every 10 ms, and for a repaint
// of the grid every 20 ms, from timers, as a screen reader and the window
// system would; notes the longest gap between two answers and the longest
// time from a repaint's request to its paint while it is measuring.
class Responsiveness : public QObject {
public:
    explicit Responsiveness(TForm1& form) : form_(form), viewport_(form.DBGrid1->viewport()) {
        asking_.setTimerType(Qt::PreciseTimer);
        asking_.setInterval(10);
        connect(&asking_, &QTimer::timeout, this, [this] { ask(); });
        repainting_.setTimerType(Qt::PreciseTimer);
        repainting_.setInterval(20);
        connect(&repainting_, &QTimer::timeout, this, [this] { requestPaint(); });
        viewport_->installEventFilter(this);
    }
    ~Responsiveness() override {
        if (viewport_ != nullptr) viewport_->removeEventFilter(this);
    }
    Responsiveness(const Responsiveness&) = delete;
    Responsiveness& operator=(const Responsiveness&) = delete;

    // From here on gaps and latencies count.
    void Start() {
        maxGapNs = maxPaintNs = 0;
        maxGapEndNs = -1;
        answers = paints = 0;
        lastAnswerNs = nowNs();
        requestedNs = -1;
        asking_.start();
        repainting_.start();
    }
    // Counts what is still unanswered up to now, and stops.
    void Stop() {
        const long long now = nowNs();
        note(now);
        if (requestedNs >= 0) maxPaintNs = std::max(maxPaintNs, now - requestedNs);
        asking_.stop();
        repainting_.stop();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == viewport_ && event->type() == QEvent::Paint && requestedNs >= 0) {
            maxPaintNs = std::max(maxPaintNs, nowNs() - requestedNs);
            requestedNs = -1;
            ++paints;
        }
        return false;
    }

    long long maxGapNs = 0;
    long long maxGapEndNs = -1;  // when the longest gap ended
    long long maxPaintNs = 0;
    int answers = 0;
    int paints = 0;

private:
    // An answer, or the end, at `now`.
    void note(long long now) {
        if (now - lastAnswerNs > maxGapNs) {
            maxGapNs = now - lastAnswerNs;
            maxGapEndNs = now;
        }
        lastAnswerNs = now;
    }
    void ask() {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form_);
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(form_.Button4);
        if (window == nullptr || button == nullptr) return;
        // A child count and a name: what a screen reader asks first.
        if (window->childCount() <= 0 || button->text(QAccessible::Name).isEmpty()) return;
        note(nowNs());
        ++answers;
    }
    void requestPaint() {
        // A request not yet painted keeps its start.
        if (requestedNs >= 0) return;
        requestedNs = nowNs();
        viewport_->update();
    }

    TForm1& form_;
    QPointer<QWidget> viewport_;
    QTimer asking_;
    QTimer repainting_;
    long long lastAnswerNs = 0;
    long long requestedNs = -1;
};

// ---- The window ------------------------------------------------------------

void settle() {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// The program's window over the file its settings name, shown and painted;
// destroyed when the object goes.
class Window {
public:
    Window() {
        Application->CreateForm(Form1);
        form_ = Form1;
        form_->show();
        PaintCounter paints(form_->DBGrid1->viewport());
        paints.ProcessUntilPainted();
    }
    ~Window() {
        delete form_.data();
        Form1 = nullptr;
        settle();
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    TForm1& operator*() const { return *form_; }
    TForm1* operator->() const { return form_.data(); }

private:
    QPointer<TForm1> form_;
};

// The user's click on `button`, in CLOCK_MONOTONIC nanoseconds: when it was
// pressed and when the command it runs returned.
struct Clicked {
    long long pressedNs;
    long long returnedNs;
};
Clicked click(TButton* button) {
    Clicked clicked{nowNs(), -1};
    QTest::mouseClick(button, Qt::LeftButton);
    clicked.returnedNs = nowNs();
    QApplication::processEvents();
    return clicked;
}

// ---- The figures -------------------------------------------------------------

struct LockFigures {
    double accessibilityGapMs = kNan;
    double repaintMs = kNan;
    double indicationMs = kNan;
    double releaseToStoredMs = kNan;
};

// When the other side let go of the lock and when it saw the row stored,
// in CLOCK_MONOTONIC nanoseconds (-1 where it did not).
struct Release {
    long long releasedNs = -1;
    long long storedNs = -1;
};

// The insert button clicked for a row named `name` while another holds the
// table; `released` waits (within a deadline) for the other to have let go
// and seen the row.
LockFigures clickInsertWhileHeld(const char* figure, TForm1& form, const std::string& name,
                                 const std::function<Release()>& released, NotedErrors& errors,
                                 DialogWatch& dialogs) {
    form.Edit1->setText(QString::fromStdString(name));
    form.Edit2->setText(QStringLiteral("7"));
    Responsiveness probes(form);
    dialogs.Reset(false);
    const int errorsBefore = errors.count;
    probes.Start();
    const Clicked clicked = click(form.Button1);
    probes.Stop();
    Release release = released();
    if (errors.count != errorsBefore) {
        std::printf("%s: the insert failed: %s\n", figure, errors.last.c_str());
        release.storedNs = -1;
    }
    LockFigures figures;
    figures.accessibilityGapMs = static_cast<double>(probes.maxGapNs) / 1e6;
    figures.repaintMs = static_cast<double>(probes.maxPaintNs) / 1e6;
    if (dialogs.shownName == "ServerWait")
        figures.indicationMs = msBetween(clicked.pressedNs, dialogs.shownNs);
    figures.releaseToStoredMs = msBetween(release.releasedNs, release.storedNs);
    std::printf(
        "%s: command_ms=%.1f answers=%d paints=%d longest_gap_ended_at_ms=%.1f dialog=\"%s\" "
        "label=\"%s\" release_to_return_ms=%.1f\n",
        figure, msBetween(clicked.pressedNs, clicked.returnedNs), probes.answers, probes.paints,
        msBetween(clicked.pressedNs, probes.maxGapEndNs), dialogs.shownName.c_str(),
        dialogs.shownLabel.c_str(), msBetween(release.releasedNs, clicked.returnedNs));
    return figures;
}

// The insert button clicked while the holder keeps the file for kHoldMs.
LockFigures measureLockWait(bool wal, NotedErrors& errors, DialogWatch& dialogs) {
    const std::string figure = std::string("lock_wait_") + (wal ? "wal" : "rollback");
    const fs::path path = ConfiguredDatabasePath();
    removeDatabase(path);
    SampleTable::Build(path, kWindowRows, SampleTable::Kind::Shell);
    if (wal) {
        SqliteHandle file(path.string());
        execSqlite(file.db, "PRAGMA journal_mode=WAL");
    }
    LockFigures figures;
    {
        Window window;
        HolderProcess holder(path.string());
        const std::string name = "waited-" + figure;
        holder.Send("hold " + std::to_string(kHoldMs) + " " + name);
        const auto locked = holder.Next(kAnswerMs);
        if (locked != "locked") {
            std::printf("%s: the other process did not lock the file (%s)\n", figure.c_str(),
                        locked.value_or("no answer").c_str());
            return figures;
        }
        auto released = [&] {
            Release release;
            const auto answer = holder.Next(kAnswerMs);
            if (!answer || std::sscanf(answer->c_str(), "released %lld %lld", &release.releasedNs,
                                       &release.storedNs) != 2)
                std::printf("%s: the other process did not release the file (%s)\n", figure.c_str(),
                            answer.value_or("no answer").c_str());
            return release;
        };
        figures = clickInsertWhileHeld(figure.c_str(), *window, name, released, errors, dialogs);
    }
    removeDatabase(path);
    return figures;
}

// The table of kLongRows rows in the cache folder: built once (about a
// minute), with the schema's table as the sqlite3 shell makes it, and reused
// while its note of the row count beside it says it is complete.
fs::path longTable() {
    const fs::path path = fs::path(ROWDESK_BENCH_CACHE_FOLDER) / "wait-60m.sqlite";
    const fs::path note = path.string() + ".rows";
    long long noted = 0;
    std::ifstream{note} >> noted;
    if (noted == kLongRows && fs::exists(path)) return path;
    std::error_code ignored;
    fs::remove(note, ignored);
    removeDatabase(path);
    std::printf("building %lld rows into %s\n", kLongRows, path.c_str());
    std::fflush(stdout);
    SampleTable::Build(path, 1, SampleTable::Kind::Shell);
    {
        SqliteHandle file(path.string());
        execSqlite(file.db,
                   "insert into new(name,covert) with recursive n(i) as (select 2 union all "
                   "select i+1 from n where i<" +
                       std::to_string(kLongRows) + ") select 'row '||i, (i%1000)*0.5 from n");
    }
    std::ofstream(note) << kLongRows << "\n";
    return path;
}

// The window's `button` clicked with the wait's Cancel pressed as soon as
// its dialog shows: the time from the press to the command's end (its
// error), or nan when no dialog came or the command did not end by it.
double measureCancel(const char* figure, TButton* button, NotedErrors& errors,
                     DialogWatch& dialogs) {
    dialogs.Reset(true);
    const int errorsBefore = errors.count;
    const Clicked clicked = click(button);
    const bool failed = errors.count != errorsBefore;
    const long long endNs = failed ? errors.lastNs : clicked.returnedNs;
    std::printf("%s: command_ms=%.1f dialog=\"%s\" label=\"%s\" error=\"%s\" closed=%zu\n", figure,
                msBetween(clicked.pressedNs, endNs), dialogs.shownName.c_str(),
                dialogs.shownLabel.c_str(), failed ? errors.last.c_str() : "",
                dialogs.closed.size());
    if (dialogs.pressedNs < 0) {
        std::printf("%s: the command ended before its wait was shown\n", figure);
        return kNan;
    }
    if (!failed || errors.last.find("cancelled") == std::string::npos) {
        std::printf("%s: the command was not cancelled\n", figure);
        return kNan;
    }
    return msBetween(dialogs.pressedNs, endNs);
}

struct CancelFigures {
    double sumMs = kNan;
    double countMs = kNan;
};

// On the window whose query names the long table: the sum and the exact
// count, each cancelled and, for comparison, once left to run to its end.
CancelFigures cancelOnWindow(const std::string& provider, TForm1& form, NotedErrors& errors,
                             DialogWatch& dialogs) {
    CancelFigures figures;
    const std::string sum = "sum_cancel_" + provider, count = "count_cancel_" + provider;
    figures.sumMs = measureCancel(sum.c_str(), form.Button4, errors, dialogs);
    dialogs.Reset(false);
    const Clicked wholeSum = click(form.Button4);

    // The select reads the first rows and goes on in the background; the
    // enter's check of the number asks for the exact count meanwhile.
    click(form.Button2);
    form.Edit3->setText(QStringLiteral("1"));
    figures.countMs = measureCancel(count.c_str(), form.Button3, errors, dialogs);
    click(form.Button2);
    dialogs.Reset(false);
    const Clicked wholeCount = click(form.Button3);
    form.ADOQuery1->Close();
    std::printf("uncancelled_%s: sum_ms=%.1f count_ms=%.1f\n", provider.c_str(),
                msBetween(wholeSum.pressedNs, wholeSum.returnedNs),
                msBetween(wholeCount.pressedNs, wholeCount.returnedNs));
    return figures;
}

CancelFigures measureSqliteCancels(NotedErrors& errors, DialogWatch& dialogs) {
    const fs::path path = ConfiguredDatabasePath();
    removeDatabase(path);
    SampleTable::Build(path, kWindowRows, SampleTable::Kind::Shell);
    const fs::path table = longTable();
    CancelFigures figures;
    {
        Window window;
        // The window's query on the long table: the window's commands use
        // whatever its connection string names.
        window->ADOQuery1->Close();
        window->ADOQuery1->SetConnectionString(
            RecordStoreSettings::ForDatabase(table.string()).ConnectionString);
        figures = cancelOnWindow("sqlite", *window, errors, dialogs);
    }
    removeDatabase(path);
    return figures;
}

// ---- PostgreSQL ----------------------------------------------------------

constexpr long long kLongPostgresRows = 30'000'000;

// A session of its own on the server, for holding the table and watching it.
class PostgresSession {
public:
    explicit PostgresSession(const std::string& folder, const std::string& port = "5432") {
        const char* keys[] = {"host", "port", "dbname", "user", nullptr};
        const char* values[] = {folder.c_str(), port.c_str(), "rowdesk", "rowdesk", nullptr};
        conn_ = PQconnectdbParams(keys, values, 0);
        if (PQstatus(conn_) != CONNECTION_OK) {
            const std::string message = PQerrorMessage(conn_);
            PQfinish(conn_);
            throw std::runtime_error("cannot connect: " + message);
        }
    }
    ~PostgresSession() { PQfinish(conn_); }
    PostgresSession(const PostgresSession&) = delete;
    PostgresSession& operator=(const PostgresSession&) = delete;

    // The first cell of the statement's result ("" for none); throws on an error.
    std::string Exec(const std::string& sql) {
        PGresult* result = PQexec(conn_, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        std::string cell;
        if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) cell = PQgetvalue(result, 0, 0);
        PQclear(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(sql + ": " + PQerrorMessage(conn_));
        return cell;
    }

private:
    PGconn* conn_ = nullptr;
};

// The holder's COMMIT after kHoldMs, on a thread of its own, then the
// watcher's reads every millisecond until the row named `name` is there
// (within kAnswerMs): when the one let go and the other saw the row.
class LetGo {
public:
    LetGo(PostgresSession& holder, PostgresSession& watcher, std::string name)
        : thread_([this, &holder, &watcher, name = std::move(name)] {
              try {
                  std::this_thread::sleep_for(std::chrono::milliseconds(kHoldMs));
                  holder.Exec("COMMIT");
                  release_.releasedNs = nowNs();
                  while (nowNs() - release_.releasedNs < kAnswerMs * 1'000'000LL) {
                      if (watcher.Exec("select count(*) from new where name = '" + name + "'") !=
                          "0") {
                          release_.storedNs = nowNs();
                          break;
                      }
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  }
              } catch (const std::exception& error) {
                  failure_ = error.what();
              }
          }) {}
    ~LetGo() {
        if (thread_.joinable()) thread_.join();
    }
    LetGo(const LetGo&) = delete;
    LetGo& operator=(const LetGo&) = delete;

    // Once the thread is over: its times, with a line for `figure` when it failed.
    Release Joined(const char* figure) {
        if (thread_.joinable()) thread_.join();
        if (!failure_.empty()) std::printf("%s: %s\n", figure, failure_.c_str());
        return release_;
    }

private:
    Release release_;
    std::string failure_;
    std::thread thread_;  // last: it starts once the rest is made
};

// A pgbouncer of its own in transaction pooling with one server connection
// to `server`, listening in a folder of its own on port 6432; stopped when
// the object goes.
class OneConnectionPool {
public:
    explicit OneConnectionPool(const std::string& server)
        : folder_("/tmp/rowdesk-bench-pgb-" + std::to_string(getpid())) {
        PrivatePostgresServer::Shell(std::string(ROWDESK_BOUNCER_SCRIPT) + " start " + folder_ +
                                     " " + server + " transaction default_pool_size=1");
    }
    ~OneConnectionPool() {
        const std::string line = std::string(ROWDESK_BOUNCER_SCRIPT) + " stop " + folder_;
        if (std::system(line.c_str()) != 0)
            std::printf("the pgbouncer in %s did not stop\n", folder_.c_str());
    }
    OneConnectionPool(const OneConnectionPool&) = delete;
    OneConnectionPool& operator=(const OneConnectionPool&) = delete;
    const std::string& Folder() const noexcept { return folder_; }

private:
    std::string folder_;
};

// A port on 127.0.0.1 whose connections the kernel completes (its backlog)
// and nobody ever answers: a link gone mute after its handshake.
class MuteListener {
public:
    MuteListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd_, 16) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (fd_ >= 0) close(fd_);
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
    }
    ~MuteListener() { close(fd_); }
    MuteListener(const MuteListener&) = delete;
    MuteListener& operator=(const MuteListener&) = delete;
    int Port() const noexcept { return port_; }

private:
    int fd_;
    int port_ = 0;
};

// Stops the server in `folder` as its fast shutdown does (SIGINT to the
// postmaster), and waits until the postmaster is gone.
void stopServer(const std::string& folder) {
    std::ifstream pidFile(folder + "/data/postmaster.pid");
    pid_t postmaster = 0;
    if (!(pidFile >> postmaster) || postmaster <= 0 || kill(postmaster, SIGINT) != 0)
        throw std::runtime_error("no server to stop in " + folder);
    const long long since = nowNs();
    while (kill(postmaster, 0) == 0 && nowNs() - since < kAnswerMs * 1'000'000LL)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

struct FaultFigures {
    LockFigures fullPool;
    LockFigures muteLink;
    LockFigures stoppedServer;
};

struct PostgresFigures {
    LockFigures lock;
    CancelFigures cancels;
    FaultFigures faults;
};

// No one lets go: the command ends by its own error.
Release noRelease() {
    return {};
}

// A server of its own (no parallel workers, so that a scan takes one
// backend's time as on a busy server), the window's query pointed at it: the
// insert while another session holds the table in EXCLUSIVE mode for
// kHoldMs, the insert through a full pool and over a mute link, the Cancels
// over kLongPostgresRows rows, and last the insert once the server stopped.
PostgresFigures measurePostgres(NotedErrors& errors, DialogWatch& dialogs) {
    PostgresFigures figures;
    const PrivatePostgresServer server({"max_parallel_workers_per_gather=0"});
    const std::string psql = "psql -q -v ON_ERROR_STOP=1 -h " + server.Folder() + " -U rowdesk ";
    PrivatePostgresServer::Shell(psql + "-d postgres -c 'create database rowdesk'");
    PrivatePostgresServer::Shell(psql + "-d rowdesk -f " + ROWDESK_POSTGRES_SCHEMA_FILE);
    const std::string fill =
        "-d rowdesk -c \"insert into new(name, covert) select 'row ' || i, (i % 1000) * 0.5 from "
        "generate_series(1, ";
    PrivatePostgresServer::Shell(psql + fill + std::to_string(kWindowRows) + ") i\"");
    const std::string connection = "Provider=PostgreSQL;Data Source=" + server.Folder() +
                                   ";Initial Catalog=rowdesk;User ID=rowdesk";

    // The window starts on its own file, then its query goes to the server.
    const fs::path path = ConfiguredDatabasePath();
    removeDatabase(path);
    SampleTable::Build(path, kWindowRows, SampleTable::Kind::Shell);
    {
        Window window;
        TADOQuery& query = *window->ADOQuery1;
        query.Close();
        query.SetConnectionString(connection);
        click(window->Button2);
        PostgresSession watcher(server.Folder());
        {
            PostgresSession holder(server.Folder());
            holder.Exec("BEGIN");
            holder.Exec("LOCK TABLE new IN EXCLUSIVE MODE");
            const std::string name = "waited-postgres";
            LetGo letGo(holder, watcher, name);
            figures.lock = clickInsertWhileHeld(
                "lock_wait_postgres", *window, name,
                [&letGo] { return letGo.Joined("lock_wait_postgres"); }, errors, dialogs);
        }
        {
            const OneConnectionPool pool(server.Folder());
            PostgresSession holder(pool.Folder(), "6432");
            holder.Exec("BEGIN");
            holder.Exec("select 1");
            query.Close();
            query.SetConnectionString("Provider=PostgreSQL;Data Source=" + pool.Folder() +
                                      ";Port=6432;Initial Catalog=rowdesk;User ID=rowdesk");
            const std::string name = "waited-pool";
            LetGo letGo(holder, watcher, name);
            figures.faults.fullPool = clickInsertWhileHeld(
                "full_pool", *window, name, [&letGo] { return letGo.Joined("full_pool"); }, errors,
                dialogs);
            query.Close();
            query.SetConnectionString(connection);
        }
        {
            const MuteListener mute;
            query.Close();
            query.SetConnectionString(
                "Provider=PostgreSQL;Data Source=127.0.0.1;Port=" + std::to_string(mute.Port()) +
                ";Initial Catalog=rowdesk;User ID=rowdesk;SSL Mode=Disable");
            query.CommandTimeout = 3;
            figures.faults.muteLink = clickInsertWhileHeld("mute_link", *window, "waited-mute",
                                                           noRelease, errors, dialogs);
            query.CommandTimeout = 30;
            query.Close();
            query.SetConnectionString(connection);
        }

        std::printf("building %lld rows on the server\n", kLongPostgresRows);
        std::fflush(stdout);
        PrivatePostgresServer::Shell(psql + fill + std::to_string(kLongPostgresRows) + ") i\"");
        PrivatePostgresServer::Shell(psql + "-d rowdesk -c 'vacuum analyze new'");
        figures.cancels = cancelOnWindow("postgres", *window, errors, dialogs);

        click(window->Button2);
        stopServer(server.Folder());
        figures.faults.stoppedServer = clickInsertWhileHeld(
            "stopped_server", *window, "waited-stopped", noRelease, errors, dialogs);
    }
    removeDatabase(path);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--hold") == 0) return runHolder(argv[2]);
    if (argc != 1) {
        std::fprintf(stderr, "usage: wait_benchmark\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    alarm(kRunLimitSeconds);
    // A holder that died must not end this program at the next write.
    signal(SIGPIPE, SIG_IGN);

    TApplication application(argc, argv);
    LockFigures wal, rollback;
    CancelFigures sqlite;
    PostgresFigures postgres;
    try {
        fs::create_directories(ROWDESK_BENCH_CACHE_FOLDER);
        NotedErrors errors;
        DialogWatch dialogs;
        wal = measureLockWait(true, errors, dialogs);
        rollback = measureLockWait(false, errors, dialogs);
        sqlite = measureSqliteCancels(errors, dialogs);
        postgres = measurePostgres(errors, dialogs);
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "wait_benchmark: %s\n", error.what());
    }
    auto lock = [](const char* mode, const LockFigures& f) {
        std::printf(
            "lock_wait_max_accessibility_gap_ms_%s=%.1f lock_wait_max_repaint_ms_%s=%.1f "
            "lock_wait_indication_ms_%s=%.1f lock_release_to_stored_ms_%s=%.1f ",
            mode, f.accessibilityGapMs, mode, f.repaintMs, mode, f.indicationMs, mode,
            f.releaseToStoredMs);
    };
    lock("wal", wal);
    lock("rollback", rollback);
    lock("postgres", postgres.lock);
    std::printf(
        "sum_cancel_ms_sqlite=%.1f count_cancel_ms_sqlite=%.1f sum_cancel_ms_postgres=%.1f "
        "count_cancel_ms_postgres=%.1f",
        sqlite.sumMs, sqlite.countMs, postgres.cancels.sumMs, postgres.cancels.countMs);
    auto fault = [](const char* name, const LockFigures& f) {
        std::printf(
            " wait_max_accessibility_gap_ms_%s=%.1f wait_max_repaint_ms_%s=%.1f "
            "wait_indication_ms_%s=%.1f",
            name, f.accessibilityGapMs, name, f.repaintMs, name, f.indicationMs);
    };
    fault("full_pool", postgres.faults.fullPool);
    fault("mute_link", postgres.faults.muteLink);
    fault("stopped_server", postgres.faults.stoppedServer);
    std::printf(" full_pool_release_to_stored_ms=%.1f\n",
                postgres.faults.fullPool.releaseToStoredMs);
    std::fflush(stdout);
    return 0;
}
