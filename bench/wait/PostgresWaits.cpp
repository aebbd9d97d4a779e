// The PostgreSQL run: each wait set up around the window's one query, whose
// connection string is pointed at the server, the pooler or the mute port in
// turn and put back after. A wait with no one to let go ends by the
// command's own error, within its CommandTimeout.
#include "PostgresWaits.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "Cancels.h"
#include "Clicked.h"
#include "InsertWhileHeld.h"
#include "LetGo.h"
#include "MonotonicClock.h"
#include "OneConnectionPool.h"
#include "PostgresSession.h"
#include "SampleTable.h"
#include "SqliteHandle.h"
#include "WaitSettings.h"
#include "Window.h"
#include "data/dataset/TADOQuery.h"
#include "records/RecordStoreSettings.h"
#include "support/PrivatePostgresServer.h"
#include "support/SilentListener.h"

#ifndef ROWDESK_POSTGRES_SCHEMA_FILE
#error "ROWDESK_POSTGRES_SCHEMA_FILE must name db/postgres/schema.sql"
#endif

namespace {

constexpr long long kLongPostgresRows = 30'000'000;

// Stops the server in `folder` as its fast shutdown does (SIGINT to the
// postmaster), and waits until the postmaster is gone.
void stopServer(const std::string& folder) {
    std::ifstream pidFile(folder + "/data/postmaster.pid");
    pid_t postmaster = 0;
    if (!(pidFile >> postmaster) || postmaster <= 0 || kill(postmaster, SIGINT) != 0)
        throw std::runtime_error("no server to stop in " + folder);
    const long long since = NowNs();
    while (kill(postmaster, 0) == 0 && NowNs() - since < kAnswerMs * 1'000'000LL)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// No one lets go: the command ends by its own error.
Release noRelease() {
    return {};
}

}  // namespace

PostgresFigures MeasurePostgres(NotedErrors& errors, DialogWatch& dialogs) {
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
    const std::filesystem::path path = ConfiguredDatabasePath();
    RemoveDatabase(path);
    SampleTable::Build(path, kWindowRows, SampleTable::Kind::Shell);
    {
        Window window;
        TADOQuery& query = *window->ADOQuery1;
        query.Close();
        query.SetConnectionString(connection);
        Click(window->Button2);
        PostgresSession watcher(server.Folder());
        {
            PostgresSession holder(server.Folder());
            holder.Exec("BEGIN");
            holder.Exec("LOCK TABLE new IN EXCLUSIVE MODE");
            const std::string name = "waited-postgres";
            LetGo letGo(holder, watcher, name);
            figures.lock = ClickInsertWhileHeld(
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
            figures.faults.fullPool = ClickInsertWhileHeld(
                "full_pool", *window, name, [&letGo] { return letGo.Joined("full_pool"); }, errors,
                dialogs);
            query.Close();
            query.SetConnectionString(connection);
        }
        {
            // Its connections wait in its queue, never taken: a link gone
            // mute after its handshake.
            const SilentListener mute(SilentListener::Silence::Queued);
            query.Close();
            query.SetConnectionString(
                "Provider=PostgreSQL;Data Source=127.0.0.1;Port=" + std::to_string(mute.Port()) +
                ";Initial Catalog=rowdesk;User ID=rowdesk;SSL Mode=Disable");
            query.CommandTimeout = 3;
            figures.faults.muteLink = ClickInsertWhileHeld("mute_link", *window, "waited-mute",
                                                           noRelease, errors, dialogs);
            query.CommandTimeout = 30;
            query.Close();
            query.SetConnectionString(connection);
        }

        std::printf("building %lld rows on the server\n", kLongPostgresRows);
        std::fflush(stdout);
        PrivatePostgresServer::Shell(psql + fill + std::to_string(kLongPostgresRows) + ") i\"");
        PrivatePostgresServer::Shell(psql + "-d rowdesk -c 'vacuum analyze new'");
        figures.cancels = CancelOnWindow("postgres", *window, errors, dialogs);

        Click(window->Button2);
        stopServer(server.Folder());
        figures.faults.stoppedServer = ClickInsertWhileHeld(
            "stopped_server", *window, "waited-stopped", noRelease, errors, dialogs);
    }
    RemoveDatabase(path);
    return figures;
}
