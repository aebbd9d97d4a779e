// A database of its own on the test server, with a name no other test
// process uses, dropped with the object.
#include "PostgresTestDatabase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// The process id keeps names apart between test processes running at once, and the counter keeps
// them apart within one process: the second database made by process 4021 is rowdesk_test_4021_2.
std::string freshName() {
    static int made = 0;
    return "rowdesk_test_" + std::to_string(getpid()) + "_" + std::to_string(++made);
}

}  // namespace

PostgresTestDatabase::PostgresTestDatabase(bool withSchema, Route route)
    : name_(freshName()), route_(route) {
    PostgresSession::CreateDatabase(name_, withSchema);
    session_ = std::make_unique<PostgresSession>(name_);
}

PostgresTestDatabase::~PostgresTestDatabase() {
    // This object's own session is closed before the drop, so it is not one of the sessions left
    // on the database.
    session_.reset();
    try {
        PostgresSession::DropDatabase(name_);
    } catch (const std::exception& error) {
        // A destructor must not throw, so a failed drop becomes a test failure naming the database
        // left behind.
        ADD_FAILURE() << "the test database " << name_ << " stays behind: " << error.what();
    }
}

std::string PostgresTestDatabase::ConnectionString() const {
    switch (route_) {
        case Route::Direct:
            // Direct leaves the switch and gets the provider's usual string for the socket folder.
            break;
        case Route::PoolingSessions:
            // The bouncer's macro is pasted into the string literal at compile time; the pooling
            // routes give a host and port 6432 in place of the socket folder.
            return "Provider=PostgreSQL;Data Source=" ROWDESK_TEST_BOUNCER_SESSIONS
                   ";Port=6432;Initial Catalog=" +
                   name_ + ";User ID=rowdesk";
        case Route::PoolingTransactions:
            return "Provider=PostgreSQL;Data Source=" ROWDESK_TEST_BOUNCER_TRANSACTIONS
                   ";Port=6432;Initial Catalog=" +
                   name_ + ";User ID=rowdesk";
    }
    return PostgresSession::ConnectionString(name_);
}
