// The truth about every change when the server dies under it: a durable
// server of the test's own meets a fault at random moments while a writer
// changes rows as a user would, and is started again each time. The faults:
// the postmaster killed with SIGKILL, every server process killed with
// SIGKILL at once, and a fast shutdown. The writes: the insert command, and
// the grid's insert, update and delete, each posted by Post or by a row move.
// After a failure nothing is cancelled: the user's next step is a row move
// (which posts the row still in editing again) or, for the command and the
// delete, the same write again where it was reported not applied; where its
// outcome was unknown the user goes on with the next one.
//
// Each write has a name of its own, and the table is read from outside at
// the end: no name is there twice, the last report of each write is the
// truth (applied: there; not applied: not there), and every row is a seed
// row or a write's. The server is back well within CommandTimeout after
// every fault, so no outcome of the grid's may stay unknown; the insert
// command's may, where its COMMIT was made and the server crashed before
// the question (see PostgresLostCommit), and is counted.
//
// ROWDESK_KILL_ROUNDS sets the faults for each case (6 by default).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>

#include "PostgresSession.h"
#include "data/dataset/TADOQuery.h"
#include "data/provider/EOutcomeUnknown.h"
#include "records/RecordCommands.h"
#include "support/PlainTextBox.h"
#include "support/PrivatePostgresServer.h"

namespace {

enum class Fault { PostmasterKilled, EveryProcessKilled, FastShutdown };
enum class Write { CommandInsert, GridInsert, GridUpdate, GridDelete };
enum class Outcome { Applied, NotApplied, Unknown };

// Said in the counts, and in the names of the rows written, by enum value.
const char* const kFaultNames[] = {"postmaster killed", "every process killed", "fast shutdown"};
const char* const kWriteNames[] = {"command", "inserted", "updated", "deleted"};

struct KilledServerCase {
    const char* name;
    Fault fault;
    Write write;
};

const KilledServerCase kCases[] = {
    {"PostmasterKilledUnderCommandInserts", Fault::PostmasterKilled, Write::CommandInsert},
    {"PostmasterKilledUnderGridInserts", Fault::PostmasterKilled, Write::GridInsert},
    {"PostmasterKilledUnderGridUpdates", Fault::PostmasterKilled, Write::GridUpdate},
    {"PostmasterKilledUnderGridDeletes", Fault::PostmasterKilled, Write::GridDelete},
    {"EveryProcessKilledUnderCommandInserts", Fault::EveryProcessKilled, Write::CommandInsert},
    {"EveryProcessKilledUnderGridInserts", Fault::EveryProcessKilled, Write::GridInsert},
    {"EveryProcessKilledUnderGridUpdates", Fault::EveryProcessKilled, Write::GridUpdate},
    {"EveryProcessKilledUnderGridDeletes", Fault::EveryProcessKilled, Write::GridDelete},
    {"FastShutdownUnderCommandInserts", Fault::FastShutdown, Write::CommandInsert},
    {"FastShutdownUnderGridInserts", Fault::FastShutdown, Write::GridInsert},
    {"FastShutdownUnderGridUpdates", Fault::FastShutdown, Write::GridUpdate},
    {"FastShutdownUnderGridDeletes", Fault::FastShutdown, Write::GridDelete},
};

// Rows the grid's update and delete work through, more than any run reaches.
constexpr int kSeedRows = 20'000;

// What the data layer said of one attempt; its message where `said` is given.
template <typename Change>
Outcome outcomeOf(Change&& change, std::string* said = nullptr) {
    try {
        change();
        return Outcome::Applied;
    } catch (const EOutcomeUnknown& unknown) {
        if (said != nullptr) *said = unknown.Message();
        return Outcome::Unknown;
    } catch (const Exception& error) {
        if (said != nullptr) *said = error.Message();
        return Outcome::NotApplied;
    }
}

// One write as the user meant it, and what each attempt at it reported.
struct Attempted {
    std::string name;    // the row's name after it: what inserts and updates write
    std::string before;  // the row's name before it: what updates and deletes change
    std::vector<Outcome> reports;
    std::string lastSaid;  // the message of the last attempt that failed
};

// The steps that post the grid's row in editing, taken in turn: Post, or a
// row move. An inserted row is the last one, where Append put it, so the
// moves go back; an edited one moves on through the rows, so that the next
// write has a row of its own.
using Step = void (*)(TADOQuery&);
const std::vector<Step> kInsertSteps = {
    [](TADOQuery& query) { query.Post(); },
    [](TADOQuery& query) { query.Next(); },
    [](TADOQuery& query) { query.Prior(); },
    [](TADOQuery& query) { query.MoveBy(-1); },
};
const std::vector<Step> kUpdateSteps = {
    [](TADOQuery& query) { query.Post(); },
    [](TADOQuery& query) { query.Next(); },
    [](TADOQuery& query) { query.MoveBy(1); },
};

// Makes writes of one kind, one after another, until told to stop; a write
// reported not applied is attempted again as the user's next step.
class Writer {
public:
    Writer(Write write, const std::string& connectionString) : write_(write) {
        query_.SetConnectionString(connectionString);
        if (write == Write::GridInsert) query_.SQL().Add("select * from new where code < 0");
        if (write == Write::GridUpdate || write == Write::GridDelete)
            query_.SQL().Add("select * from new order by code");
    }

    void Run(const std::atomic<bool>& stop) {
        bool pending = false;
        int attemptsAfterStop = 0;
        while (true) {
            if (!pending) {
                if (stop) break;
                const Begun begun = begin();
                if (begun == Begun::NoRowLeft) break;
                if (begun == Begun::Later) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
            } else if (stop && ++attemptsAfterStop > kAttemptsAfterStop) {
                ADD_FAILURE() << writes_.back().name << " never got through once the server was up";
                break;
            }
            const Outcome outcome = outcomeOf([&] { attempt(); }, &writes_.back().lastSaid);
            writes_.back().reports.push_back(outcome);
            pending = outcome == Outcome::NotApplied;
            const std::string& said = writes_.back().lastSaid;
            if (outcome == Outcome::NotApplied && said.size() > kNotApplied.size() &&
                said.compare(said.size() - kNotApplied.size(), kNotApplied.size(), kNotApplied) ==
                    0)
                ++lostUnderWay_;
            if (outcome == Outcome::Applied) {
                ++applied_;
            } else {
                // A user tries again a moment later, not at once.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        finished_ = true;
    }
    // Attempts that reported applied so far, for the faults to wait for,
    // and whether the writer has ended.
    int Applied() const { return applied_; }
    bool Finished() const { return finished_; }
    // Attempts reported not applied that were under way when the connection
    // was lost (the others found no server to send them to).
    int LostUnderWay() const { return lostUnderWay_; }
    const std::vector<Attempted>& Writes() const { return writes_; }

private:
    static constexpr std::string_view kNotApplied = "; the change was not applied";
    // Attempts at the last write once told to stop, with the server up.
    static constexpr int kAttemptsAfterStop = 100;

    // Starts the next write: its name, and for the grid the row in editing
    // or the current row to delete; or nothing yet, where the server is down
    // for the steps before it.
    enum class Begun { Yes, Later, NoRowLeft };
    Begun begin() {
        Attempted next{std::string(kWriteNames[static_cast<int>(write_)]) + " " +
                           std::to_string(writes_.size() + 1),
                       "",
                       {},
                       ""};
        if (write_ != Write::CommandInsert) {
            // A query left closed (an open that failed) opens again first.
            if (!query_.Active() && outcomeOf([&] { query_.Open(); }) != Outcome::Applied)
                return Begun::Later;
        }
        step_ = 0;
        switch (write_) {
            case Write::CommandInsert:
                break;
            case Write::GridInsert:
                query_.Append();
                query_.FieldByName("name").SetAsString(next.name);
                query_.FieldByName("covert").SetAsString("1");
                break;
            case Write::GridUpdate:
            case Write::GridDelete:
                // A row already written to (its outcome unknown, or posted
                // without a move) is passed over: each write a row of its own.
                while (touched_.count(query_.FieldByName("code").AsString()) == 1) {
                    if (query_.RecNo() == query_.RecordCount()) return Begun::NoRowLeft;
                    query_.Next();
                }
                touched_.insert(query_.FieldByName("code").AsString());
                next.before = query_.FieldByName("name").AsString();
                if (write_ == Write::GridUpdate) {
                    query_.Edit();
                    query_.FieldByName("name").SetAsString(next.name);
                } else {
                    next.name.clear();
                }
                break;
        }
        writes_.push_back(std::move(next));
        return Begun::Yes;
    }

    // One attempt at the last write: for the grid, Post or a row move in
    // turn, each attempt the next of them.
    void attempt() {
        const Attempted& write = writes_.back();
        const int step = step_++;
        switch (write_) {
            case Write::CommandInsert:
                InsertRecord(query_, PlainTextBox(write.name), PlainTextBox("1"));
                return;
            case Write::GridDelete:
                query_.Delete();
                return;
            case Write::GridInsert:
            case Write::GridUpdate: {
                const std::vector<Step>& steps =
                    write_ == Write::GridInsert ? kInsertSteps : kUpdateSteps;
                steps[(writes_.size() + static_cast<size_t>(step)) % steps.size()](query_);
                return;
            }
        }
    }

    Write write_;
    TADOQuery query_;
    std::vector<Attempted> writes_;
    std::set<std::string> touched_;  // the codes of the rows written to
    int step_ = 0;
    std::atomic<int> applied_{0};
    std::atomic<bool> finished_{false};
    int lostUnderWay_ = 0;
};

int faultRounds() {
    const char* rounds = std::getenv("ROWDESK_KILL_ROUNDS");
    return rounds != nullptr && std::atoi(rounds) > 0 ? std::atoi(rounds) : 6;
}

class PostgresKilledServer : public testing::TestWithParam<KilledServerCase> {
protected:
    void SetUp() override {
        PrivatePostgresServer::AdoptServers();
        // Durable: every commit is on disk before it is acknowledged. Crash
        // recovery syncs the data folder by one call, not file by file.
        server_ = std::make_unique<PrivatePostgresServer>(
            std::vector<std::string>{"fsync=on", "synchronous_commit=on", "full_page_writes=on",
                                     "recovery_init_sync_method=syncfs"});
        PostgresSession("postgres", server_->Folder()).Exec("CREATE DATABASE rowdesk");
        std::ifstream schema(ROWDESK_POSTGRES_SCHEMA_FILE);
        std::stringstream text;
        text << schema.rdbuf();
        PostgresSession side("rowdesk", server_->Folder());
        side.Exec(text.str());
        side.Exec("insert into new(name, covert) select 'seed ' || n, 1 from generate_series(1, " +
                  std::to_string(kSeedRows) + ") n");
    }
    std::string connectionString() const {
        return "Provider=PostgreSQL;Data Source=" + server_->Folder() +
               ";Initial Catalog=rowdesk;User ID=rowdesk";
    }
    void fault(Fault kind) {
        switch (kind) {
            case Fault::PostmasterKilled:
                server_->KillPostmaster();
                break;
            case Fault::EveryProcessKilled:
                server_->KillEveryProcess();
                break;
            case Fault::FastShutdown:
                server_->ShutDownFast();
                break;
        }
        server_->Restart();
    }

    std::unique_ptr<PrivatePostgresServer> server_;
};

TEST_P(PostgresKilledServer, EveryWriteIsReportedAsWhatItWasAndNoneIsMadeTwice) {
    const KilledServerCase& c = GetParam();
    Writer writer(c.write, connectionString());
    const int rounds = faultRounds();
    std::atomic<bool> stop{false};
    std::thread writing([&] { writer.Run(stop); });
    // A fault that fails (a server that does not start again) ends the test
    // with its reason, the writer stopped first.
    struct Joined {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Joined() {
            stop = true;
            if (thread.joinable()) thread.join();
        }
    } joined{stop, writing};
    std::mt19937 random(testing::UnitTest::GetInstance()->random_seed());
    std::uniform_int_distribution<int> pause(5, 60);
    // The longest time from a fault until the server took connections again.
    std::chrono::steady_clock::duration longestDown{};
    for (int round = 0; round < rounds; ++round) {
        // Each fault meets writes under way: it waits for the writer to get
        // through again after the last one (bounded: it may find no row left).
        const int before = writer.Applied();
        for (int i = 0; i < 3000 && writer.Applied() == before && !writer.Finished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        const auto down = std::chrono::steady_clock::now();
        fault(c.fault);
        longestDown = std::max(longestDown, std::chrono::steady_clock::now() - down);
    }
    // Some more writes on the server as it is now, then the end.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
    writing.join();

    std::map<std::string, int> stored;
    for (const auto& row : PostgresSession("rowdesk", server_->Folder())
                               .Rows("select name, count(*) from new group by name"))
        stored[row[0]] = std::stoi(row[1]);
    auto count = [&](const std::string& name) {
        auto found = stored.find(name);
        return found == stored.end() ? 0 : found->second;
    };
    std::map<Outcome, int> reports;
    int unknownThere = 0;
    std::set<std::string> written;
    for (const Attempted& write : writer.Writes()) {
        ASSERT_FALSE(write.reports.empty()) << write.name;
        for (Outcome report : write.reports) ++reports[report];
        const Outcome last = write.reports.back();
        // What the write leaves under the name it looks for: its own for an
        // insert or an update, the row's for a delete.
        const std::string& looked = c.write == Write::GridDelete ? write.before : write.name;
        const bool made = c.write == Write::GridDelete ? count(looked) == 0 : count(looked) == 1;
        EXPECT_LE(count(looked), 1) << looked << " is there twice";
        if (last == Outcome::Applied) {
            EXPECT_TRUE(made) << looked << " was reported applied";
        } else if (last == Outcome::NotApplied) {
            EXPECT_FALSE(made) << looked << " was reported not applied, last of "
                               << write.reports.size() << " attempts";
        } else {
            unknownThere += made;
            std::cout << looked << ": " << write.lastSaid << "\n";
        }
        if (c.write == Write::GridUpdate) {
            EXPECT_EQ(count(write.name) + count(write.before), 1)
                << write.before << " is not there once, as itself or as " << write.name;
        }
        written.insert(write.name);
    }
    for (const auto& [name, rows] : stored) {
        if (name.rfind("seed ", 0) == 0) {
            EXPECT_EQ(rows, 1) << name;
        } else {
            EXPECT_EQ(written.count(name), 1u) << name << " was never written";
        }
    }
    using Seconds = std::chrono::duration<double>;
    std::cout << kFaultNames[static_cast<int>(c.fault)] << ", " << c.name << ": " << rounds
              << " faults, " << writer.Writes().size() << " writes; attempts "
              << reports[Outcome::Applied] << " applied, " << reports[Outcome::NotApplied]
              << " not applied (" << writer.LostUnderWay() << " of them under way), "
              << reports[Outcome::Unknown] << " unknown (" << unknownThere
              << " of them made); longest down " << Seconds(longestDown).count() << " s\n";
    EXPECT_GT(reports[Outcome::Applied], 0);
    // Every server came back within the writes' CommandTimeout (30 s), and
    // answered each lost COMMIT of the grid, whose row tells where the id
    // may be another transaction's (a server started again after a crash):
    // nothing is left unknown. The insert command has no row to look at,
    // and is told unknown where the server that committed its id crashed
    // since; a server shut down cleanly hands out no id again.
    const bool rowToLookAt = c.write != Write::CommandInsert || c.fault == Fault::FastShutdown;
    if (longestDown < std::chrono::seconds(25) && rowToLookAt) {
        EXPECT_EQ(reports[Outcome::Unknown], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, PostgresKilledServer, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<KilledServerCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
