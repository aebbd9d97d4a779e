// A database of its own on the test server, with a name no other test
// process uses, dropped with the object.
#include "PostgresTestDatabase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

namespace {

std::string freshName() {
    static int made = 0;
    return "rowdesk_test_" + std::to_string(getpid()) + "_" + std::to_string(++made);
}

}  // namespace

PostgresTestDatabase::PostgresTestDatabase(bool withSchema) : name_(freshName()) {
    PostgresSession::CreateDatabase(name_, withSchema);
    session_ = std::make_unique<PostgresSession>(name_);
}

PostgresTestDatabase::~PostgresTestDatabase() {
    session_.reset();
    try {
        PostgresSession::DropDatabase(name_);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the test database " << name_ << " stays behind: " << error.what();
    }
}

std::string PostgresTestDatabase::ConnectionString() const {
    return PostgresSession::ConnectionString(name_);
}
