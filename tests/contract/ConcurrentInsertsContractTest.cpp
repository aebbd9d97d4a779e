// Several programs inserting into one table at once, each through the insert
// command on a connection of its own: every row arrives, with a code of its
// own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <set>

#include "ProviderTest.h"
#include "records/RecordCommands.h"
#include "records/RecordStoreSettings.h"
#include "support/PlainTextBox.h"

namespace {

constexpr int kProcesses = 4;
constexpr int kRowsEach = 2000;

class ConcurrentInserts : public ProviderTest {};

// The child's whole life: insert its rows, and say by its exit code whether
// every insert went through. It never returns into the test.
[[noreturn]] void insertRows(const std::string& connectionString, int process) {
    int status = 0;
    try {
        TADOQuery query;
        RecordStoreSettings::ForConnection(connectionString).ApplyTo(query);
        for (int i = 0; i < kRowsEach; ++i) {
            PlainTextBox name("p" + std::to_string(process) + " " + std::to_string(i));
            PlainTextBox covert(std::to_string(i));
            InsertRecord(query, name, covert);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "process %d: %s\n", process, error.what());
        status = 1;
    }
    std::fflush(stderr);
    _exit(status);
}

TEST_P(ConcurrentInserts, EveryRowOfFourProcessesArrivesWithACodeOfItsOwn) {
    const std::string connectionString = db_->ConnectionString();
    std::vector<pid_t> children;
    for (int process = 0; process < kProcesses; ++process) {
        pid_t child = fork();
        ASSERT_GE(child, 0) << "fork failed";
        if (child == 0) insertRows(connectionString, process);
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process failed";
    }
    auto rows = db_->Rows("select code, name from new");
    ASSERT_EQ(rows.size(), static_cast<size_t>(kProcesses * kRowsEach));
    std::set<std::string> codes, names;
    for (const auto& row : rows) {
        codes.insert(row[0]);
        names.insert(row[1]);
    }
    EXPECT_EQ(codes.size(), rows.size());
    EXPECT_EQ(names.size(), rows.size());
    EXPECT_EQ(names.count("p3 1999"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Providers, ConcurrentInserts, testing::ValuesIn(ContractProviders()),
                         ContractProviderName);

}  // namespace
