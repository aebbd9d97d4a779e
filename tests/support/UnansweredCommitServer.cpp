// A server whose program's commits wait for a standby that never comes, and
// the end of a session waiting there.
#include "UnansweredCommitServer.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "PostgresSession.h"

namespace {

// Nothing waits for the standby but the program's sessions, which take the
// database's setting.
std::vector<std::string> withStandbyAwaited(std::vector<std::string> settings) {
    settings.insert(settings.begin(),
                    {"synchronous_standby_names=nobody", "synchronous_commit=local"});
    return settings;
}

}  // namespace

UnansweredCommitServer::UnansweredCommitServer(const std::string& folder,
                                               const std::vector<std::string>& settings)
    : server_(folder.empty()
                  ? std::make_unique<PrivatePostgresServer>(withStandbyAwaited(settings))
                  : std::make_unique<PrivatePostgresServer>(folder, withStandbyAwaited(settings))) {
    PostgresSession("postgres", Folder()).Exec("CREATE DATABASE rowdesk");
    std::ifstream schema(ROWDESK_POSTGRES_SCHEMA_FILE);
    std::stringstream text;
    text << schema.rdbuf();
    PostgresSession side("rowdesk", Folder());
    side.Exec(text.str());
    side.Exec(
        "insert into new(name, covert) values ('kept', 1);"
        "alter database rowdesk set synchronous_commit = on");
}

UnansweredCommitServer::~UnansweredCommitServer() {
    ResumePostmaster();
}

std::string UnansweredCommitServer::ConnectionString() const {
    return "Provider=PostgreSQL;Data Source=" + Folder() +
           ";Initial Catalog=rowdesk;User ID=rowdesk";
}

void UnansweredCommitServer::Exec(const std::string& sql) {
    PostgresSession("rowdesk", Folder()).Exec("set synchronous_commit = local;" + sql);
}

int UnansweredCommitServer::RowsNamed(const std::string& name) {
    PostgresSession side("rowdesk", Folder());
    return std::stoi(side.Rows("select count(*) from new where name = '" + name + "'")[0][0]);
}

std::thread UnansweredCommitServer::WhenWaiting(const std::string& waitEvent, Act act) {
    // Connected before the program's commit, so that it is answered even
    // once the postmaster is stopped.
    auto own = std::make_shared<PostgresSession>("rowdesk", Folder());
    return std::thread([own, waitEvent, act = std::move(act)] {
        const std::string sql =
            "select pid from pg_stat_activity where datname = 'rowdesk'"
            " and pid <> pg_backend_pid() and wait_event = '" +
            waitEvent + "'";
        // A failure here fails the test with its reason; thrown on, it
        // would end the whole process.
        try {
            std::vector<std::vector<std::string>> found;
            while ((found = own->Rows(sql)).empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            act(found[0][0], *own);
        } catch (const std::exception& failure) {
            ADD_FAILURE() << failure.what();
        }
    });
}

std::thread UnansweredCommitServer::EndWhenWaiting(const std::string& waitEvent,
                                                   bool stopPostmaster) {
    return WhenWaiting(waitEvent,
                       [this, stopPostmaster](const std::string& pid, PostgresSession& own) {
                           if (stopPostmaster) {
                               std::ifstream pidFile(Folder() + "/data/postmaster.pid");
                               pidFile >> stopped_;
                               kill(stopped_, SIGSTOP);
                           }
                           own.Rows("select pg_terminate_backend(" + pid + ")");
                       });
}

void UnansweredCommitServer::ResumePostmaster() {
    if (stopped_ > 0) kill(stopped_, SIGCONT);
    stopped_ = 0;
}
