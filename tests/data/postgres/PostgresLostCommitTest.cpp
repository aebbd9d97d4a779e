// A COMMIT whose answer the connection loses, on a server that stays up: the
// data layer asks a new connection about the transaction and reports what
// became of it. A server of the test's own waits at every commit of the
// program's database for a synchronous standby that never comes, so that a
// commit is made (on the server's disk) and unanswered, and its session can
// be ended then: the change was applied. A deferred trigger that sleeps while
// a brake is set holds a commit before it is made instead: ended then, the
// change was not applied. Each of the four writes (the insert command, and
// the grid's insert, update and delete) meets both; the grid's row ends its
// editing when applied and stays in editing when not. Where no server answers
// afterwards within CommandTimeout (its postmaster stopped), the outcome is
// unknown: the grid's row ends its editing, as read, and no row move posts it
// again.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "PostgresSession.h"
#include "data/dataset/TADOQuery.h"
#include "data/provider/EConnectionLost.h"
#include "data/provider/EOutcomeUnknown.h"
#include "support/PrivatePostgresServer.h"

namespace {

enum class Write { Command, GridInsert, GridUpdate, GridDelete };

struct LostCommitCase {
    const char* name;
    Write write;
    // What the commit waits in when its session is ended (pg_stat_activity's
    // wait_event): the standby, once made; the trigger's sleep, before.
    const char* waitingIn;
    bool applied;
    // No server answers once the session has ended: the outcome is unknown.
    bool serverGone;
    // The rows named "kept" afterwards, and "changed".
    int kept;
    int changed;
};

const LostCommitCase kCases[] = {
    {"CommandInsertApplied", Write::Command, "SyncRep", true, false, 2, 0},
    {"CommandInsertNotApplied", Write::Command, "PgSleep", false, false, 1, 0},
    {"CommandInsertUnknown", Write::Command, "SyncRep", true, true, 2, 0},
    {"GridInsertApplied", Write::GridInsert, "SyncRep", true, false, 2, 0},
    {"GridInsertNotApplied", Write::GridInsert, "PgSleep", false, false, 1, 0},
    {"GridInsertUnknown", Write::GridInsert, "SyncRep", true, true, 2, 0},
    {"GridUpdateApplied", Write::GridUpdate, "SyncRep", true, false, 0, 1},
    {"GridUpdateNotApplied", Write::GridUpdate, "PgSleep", false, false, 1, 0},
    {"GridUpdateUnknown", Write::GridUpdate, "SyncRep", true, true, 0, 1},
    {"GridDeleteApplied", Write::GridDelete, "SyncRep", true, false, 0, 0},
    {"GridDeleteNotApplied", Write::GridDelete, "PgSleep", false, false, 1, 0},
};

class PostgresLostCommit : public testing::TestWithParam<LostCommitCase> {
protected:
    void SetUp() override {
        // Nothing waits for the standby but the program's sessions, which
        // take the database's setting.
        server_ = std::make_unique<PrivatePostgresServer>(std::vector<std::string>{
            "synchronous_standby_names=nobody", "synchronous_commit=local"});
        PostgresSession("postgres", server_->Folder()).Exec("CREATE DATABASE rowdesk");
        std::ifstream schema(ROWDESK_POSTGRES_SCHEMA_FILE);
        std::stringstream text;
        text << schema.rdbuf();
        PostgresSession side("rowdesk", server_->Folder());
        side.Exec(text.str());
        side.Exec(
            "create table brake (engaged boolean);"
            "create function held() returns trigger language plpgsql as $$ begin"
            " if exists (select 1 from brake) then perform pg_sleep(600); end if;"
            " return null; end $$;"
            "create constraint trigger held after insert or update or delete on new"
            " deferrable initially deferred for each row execute function held();"
            "insert into new(name, covert) values ('kept', 1);"
            "alter database rowdesk set synchronous_commit = on");
        if (std::string(GetParam().waitingIn) == "PgSleep")
            side.Exec("insert into brake values (true)");
        query_.SetConnectionString("Provider=PostgreSQL;Data Source=" + server_->Folder() +
                                   ";Initial Catalog=rowdesk;User ID=rowdesk");
    }

    // Ends the session of the program's commit once it waits where the case
    // says; with `stop`, stops the postmaster first, so that no connection
    // is answered from then on (until ~PostgresLostCommit).
    std::thread endWhenWaiting(const std::string& waitingIn, bool stop) {
        return std::thread([this, waitingIn, stop] {
            PostgresSession killer("rowdesk", server_->Folder());
            const std::string sql =
                "select pid from pg_stat_activity where datname = 'rowdesk'"
                " and pid <> pg_backend_pid() and wait_event = '" +
                waitingIn + "'";
            std::vector<std::vector<std::string>> found;
            while ((found = killer.Rows(sql)).empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (stop) {
                std::ifstream pidFile(server_->Folder() + "/data/postmaster.pid");
                pidFile >> postmaster_;
                kill(postmaster_, SIGSTOP);
            }
            killer.Rows("select pg_terminate_backend(" + found[0][0] + ")");
        });
    }
    void TearDown() override {
        if (postmaster_ > 0) kill(postmaster_, SIGCONT);
    }

    int rowsNamed(const std::string& name) {
        PostgresSession side("rowdesk", server_->Folder());
        return std::stoi(side.Rows("select count(*) from new where name = '" + name + "'")[0][0]);
    }

    std::unique_ptr<PrivatePostgresServer> server_;
    pid_t postmaster_ = 0;
    TADOQuery query_;
};

TEST_P(PostgresLostCommit, TheOutcomeIsAskedAboutAndActedOn) {
    const LostCommitCase& c = GetParam();
    if (c.write != Write::Command) {
        query_.SQL().Add("select * from new");
        query_.Open();
        query_.CommandTimeout = 2;
        switch (c.write) {
            case Write::GridInsert:
                query_.Append();
                query_.FieldByName("name").SetAsString("kept");
                query_.FieldByName("covert").SetAsString("2");
                break;
            case Write::GridUpdate:
                query_.Edit();
                query_.FieldByName("name").SetAsString("changed");
                break;
            default:
                break;
        }
    }
    if (c.write == Write::Command) query_.CommandTimeout = 2;
    std::thread ender = endWhenWaiting(c.waitingIn, c.serverGone);
    std::string error = "(no error)";
    bool unknown = false;
    try {
        switch (c.write) {
            case Write::Command:
                query_.SQL().Add("insert into new(name, covert) values ('kept', 2)");
                query_.ExecSQL();
                break;
            case Write::GridDelete:
                query_.Delete();
                break;
            default:
                query_.Post();
                break;
        }
    } catch (const EConnectionLost& lost) {
        error = lost.Message();
        unknown = dynamic_cast<const EOutcomeUnknown*>(&lost) != nullptr;
    }
    ender.join();
    EXPECT_EQ(unknown, c.serverGone) << error;
    if (c.serverGone) {
        const std::string said = std::string("; the change may or may not have been applied") +
                                 std::string(TDataSet::LookBeforeTyping);
        EXPECT_TRUE(error.size() > said.size() && error.substr(error.size() - said.size()) == said)
            << error;
        kill(postmaster_, SIGCONT);
        postmaster_ = 0;
        if (c.write != Write::Command) {
            // Editing ended, the row as read, and nothing posts it again.
            EXPECT_EQ(query_.State(), TDataSetState::dsBrowse);
            EXPECT_EQ(query_.RecordCount(), 1);
            EXPECT_EQ(query_.FieldByName("name").AsString(), "kept");
            query_.Append();
            query_.Cancel();
            query_.MoveBy(-1);
        }
    } else if (c.applied) {
        EXPECT_EQ(error, "(no error)");
    } else {
        const std::string notApplied = "; the change was not applied";
        EXPECT_EQ(error.rfind("The connection to the server ", 0), 0u) << error;
        EXPECT_TRUE(error.size() > notApplied.size() &&
                    error.substr(error.size() - notApplied.size()) == notApplied)
            << error;
    }
    EXPECT_EQ(rowsNamed("kept"), c.kept);
    EXPECT_EQ(rowsNamed("changed"), c.changed);
    if (!c.serverGone && (c.write == Write::GridInsert || c.write == Write::GridUpdate)) {
        // Applied: the row as stored, its key too; not applied: still in editing.
        EXPECT_EQ(query_.State(), c.applied
                                      ? TDataSetState::dsBrowse
                                      : (c.write == Write::GridInsert ? TDataSetState::dsInsert
                                                                      : TDataSetState::dsEdit));
        if (c.applied && c.write == Write::GridInsert) {
            EXPECT_EQ(query_.FieldByName("code").AsString(), "2");
        }
    }
    if (c.write == Write::GridDelete) {
        EXPECT_EQ(query_.RecordCount(), c.applied ? 0 : 1);
    }
    // The connection made to ask serves the next command.
    query_.Close();
    query_.SQL().Clear();
    query_.SQL().Add("select count(*) as n from new");
    query_.Open();
}

INSTANTIATE_TEST_SUITE_P(Writes, PostgresLostCommit, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LostCommitCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
