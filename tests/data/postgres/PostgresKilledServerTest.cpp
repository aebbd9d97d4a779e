// The truth about every change when the server dies under it: a durable
// server of the test's own whose postmaster is killed with SIGKILL at random
// moments while a writer inserts rows, by the insert command's statement and
// by the grid's post, and restarted each time. Each attempt is noted as the
// data layer reported it: applied (no error), in doubt (EOutcomeUnknown) or
// not applied (any other error). Afterwards every row in the table is one
// reported applied or in doubt, every one reported applied is there, and
// none reported not applied is.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "PostgresSession.h"
#include "data/dataset/TADOQuery.h"
#include "data/provider/EOutcomeUnknown.h"
#include "support/PrivatePostgresServer.h"

namespace {

enum class Outcome { Applied, InDoubt, NotApplied };

// What the data layer said of one change.
template <typename Change>
Outcome outcomeOf(Change&& change) {
    try {
        change();
        return Outcome::Applied;
    } catch (const EOutcomeUnknown&) {
        return Outcome::InDoubt;
    } catch (const Exception&) {
        return Outcome::NotApplied;
    }
}

// Inserts rows named "row <n>" until told to stop, noting each outcome.
class Writer {
public:
    virtual ~Writer() = default;
    // One change of the row `name`.
    virtual void Write(const std::string& name) = 0;

    void Run(const std::atomic<bool>& stop) {
        while (!stop) {
            const std::string name = "row " + std::to_string(outcomes_.size() + 1);
            const Outcome outcome = outcomeOf([&] { Write(name); });
            outcomes_[name] = outcome;
            // A user tries again a moment later, not at once.
            if (outcome != Outcome::Applied)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    const std::map<std::string, Outcome>& Outcomes() const { return outcomes_; }

protected:
    TADOQuery query_;

private:
    std::map<std::string, Outcome> outcomes_;
};

// As the insert command does: a statement run as a command.
class CommandWriter : public Writer {
public:
    explicit CommandWriter(const std::string& connectionString) {
        query_.SetConnectionString(connectionString);
    }
    void Write(const std::string& name) override {
        query_.Close();
        query_.SQL().Clear();
        query_.SQL().Add("insert into new(name,covert)values('" + name + "','1')");
        query_.ExecSQL();
    }
};

// As the grid does: a row appended to an open result and posted.
class GridWriter : public Writer {
public:
    explicit GridWriter(const std::string& connectionString) {
        query_.SetConnectionString(connectionString);
        query_.SQL().Add("select * from new where code < 0");
    }
    void Write(const std::string& name) override {
        if (query_.State() != TDataSetState::dsBrowse) {
            query_.Close();
            query_.Open();
        }
        query_.Append();
        query_.FieldByName("name").SetAsString(name);
        query_.FieldByName("covert").SetAsString("1");
        try {
            query_.Post();
        } catch (...) {
            query_.Cancel();
            throw;
        }
    }
};

class PostgresKilledServer : public testing::TestWithParam<const char*> {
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
        PostgresSession("rowdesk", server_->Folder()).Exec(text.str());
    }
    std::string connectionString() const {
        return "Provider=PostgreSQL;Data Source=" + server_->Folder() +
               ";Initial Catalog=rowdesk;User ID=rowdesk";
    }

    std::unique_ptr<PrivatePostgresServer> server_;
};

TEST_P(PostgresKilledServer, EveryRowIsReportedAppliedOrInDoubtAndNoneReportedNotAppliedIsThere) {
    std::unique_ptr<Writer> writer;
    if (std::string(GetParam()) == "command") {
        writer = std::make_unique<CommandWriter>(connectionString());
    } else {
        writer = std::make_unique<GridWriter>(connectionString());
    }
    constexpr int kKills = 25;  // for each writer
    std::atomic<bool> stop{false};
    std::thread writing([&] { writer->Run(stop); });
    std::mt19937 random(testing::UnitTest::GetInstance()->random_seed());
    std::uniform_int_distribution<int> pause(5, 60);
    for (int kill = 0; kill < kKills; ++kill) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        server_->KillPostmaster();
        server_->Restart();
    }
    // Some more changes on the server as it is now, then the end.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
    writing.join();

    std::set<std::string> stored;
    for (const auto& row :
         PostgresSession("rowdesk", server_->Folder()).Rows("select name from new"))
        stored.insert(row[0]);
    std::map<Outcome, int> counts;
    for (const auto& [name, outcome] : writer->Outcomes()) {
        ++counts[outcome];
        const bool there = stored.count(name) == 1;
        if (outcome == Outcome::Applied) {
            EXPECT_TRUE(there) << name << " was reported applied";
        } else if (outcome == Outcome::NotApplied) {
            EXPECT_FALSE(there) << name << " was reported not applied";
        }
    }
    for (const std::string& name : stored)
        EXPECT_EQ(writer->Outcomes().count(name), 1u) << name << " was never written";
    std::cout << GetParam() << ": " << kKills << " kills, " << counts[Outcome::Applied]
              << " applied, " << counts[Outcome::InDoubt] << " in doubt (" <<
        [&] {
            int there = 0;
            for (const auto& [name, outcome] : writer->Outcomes())
                there += outcome == Outcome::InDoubt && stored.count(name) == 1;
            return there;
        }() << " of them stored), "
              << counts[Outcome::NotApplied] << " not applied\n";
    EXPECT_GT(counts[Outcome::Applied], 0);
}

INSTANTIATE_TEST_SUITE_P(Writers, PostgresKilledServer, testing::Values("command", "grid"));

}  // namespace
