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
// again. A commit lost with its whole server, which starts again having kept
// nothing of the transaction, is told not applied, also where the server
// has since given its id to another transaction that committed.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "PostgresSession.h"
#include "UnansweredCommitServer.h"
#include "data/dataset/TADOQuery.h"
#include "data/provider/EConnectionLost.h"
#include "data/provider/EOutcomeUnknown.h"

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

// The brake: a commit of a change to `new` sleeps while it holds a row.
const std::string kBrake =
    "create table brake (engaged boolean);"
    "create function held() returns trigger language plpgsql as $$ begin"
    " if exists (select 1 from brake) then perform pg_sleep(600); end if;"
    " return null; end $$;"
    "create constraint trigger held after insert or update or delete on new"
    " deferrable initially deferred for each row execute function held();";

class PostgresLostCommit : public testing::TestWithParam<LostCommitCase> {
protected:
    void SetUp() override {
        server_.Exec(kBrake);
        if (std::string(GetParam().waitingIn) == "PgSleep")
            server_.Exec("insert into brake values (true)");
        query_.SetConnectionString(server_.ConnectionString());
    }

    UnansweredCommitServer server_;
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
    std::thread ender = server_.EndWhenWaiting(c.waitingIn, c.serverGone);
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
        server_.ResumePostmaster();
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
    EXPECT_EQ(server_.RowsNamed("kept"), c.kept);
    EXPECT_EQ(server_.RowsNamed("changed"), c.changed);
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

// A commit lost with every process of its server before anything of its
// transaction reached the disk (the WAL writer waits its longest, and the
// commit is held by the brake): the server, started again, refuses the id
// as lying ahead of its next one, or has given it to another transaction,
// which may have committed before the question came. Either way the change
// was not applied, the grid's row stays in editing, and the user's next row
// move posts it, once.
class PostgresLostCommitRestart : public testing::TestWithParam<bool> {};

TEST_P(PostgresLostCommitRestart, AnIdThatNoRestartKeptIsOfAChangeNotApplied) {
    const bool anotherFirst = GetParam();
    PrivatePostgresServer::AdoptServers();
    UnansweredCommitServer server("", {"wal_writer_delay=10000ms"});
    // Held by the brake alone: the commits need no standby here.
    server.Exec(kBrake +
                "insert into brake values (true);"
                "alter database rowdesk set synchronous_commit = local");
    TADOQuery query;
    query.SetConnectionString(server.ConnectionString());
    query.SQL().Add("select * from new");
    query.Open();
    query.CommandTimeout = 20;
    query.Append();
    query.FieldByName("name").SetAsString("changed");
    query.FieldByName("covert").SetAsString("2");
    std::thread killer = server.WhenWaiting("PgSleep", [&](const std::string&, PostgresSession&) {
        server.Server().KillEveryProcess();
        server.Server().Restart();
        // The first transaction after the restart takes the next id.
        if (anotherFirst) server.Exec("delete from brake");
    });
    std::string error = "(no error)";
    try {
        query.Post();
    } catch (const EConnectionLost& lost) {
        error = lost.Message();
        EXPECT_EQ(dynamic_cast<const EOutcomeUnknown*>(&lost), nullptr) << error;
    }
    killer.join();
    if (!anotherFirst) server.Exec("delete from brake");
    const std::string notApplied = "; the change was not applied";
    EXPECT_TRUE(error.size() > notApplied.size() &&
                error.substr(error.size() - notApplied.size()) == notApplied)
        << error;
    EXPECT_EQ(query.State(), TDataSetState::dsInsert);
    EXPECT_EQ(server.RowsNamed("changed"), 0);
    query.Prior();
    EXPECT_EQ(query.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(server.RowsNamed("changed"), 1);
}

INSTANTIATE_TEST_SUITE_P(Questions, PostgresLostCommitRestart, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "AnotherTransactionFirst"
                                                            : "TheQuestionFirst");
                         });

}  // namespace
