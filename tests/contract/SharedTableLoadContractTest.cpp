// Programs keeping one table together, each a process with a connection of
// its own, for a fixed number of rounds: eight of them for many rounds, and
// through a connection pooler fifty for a few, taking turns at its four
// server connections. Each inserts rows of
// its own through the insert command, raises the covert of rows they all
// share through grid edits, and deletes some of its own rows through the
// grid. Afterwards the table is exactly what the acknowledged operations
// made it: every row inserted and not deleted, once; no raise lost; and
// every edit that was not acknowledged was refused by the optimistic
// locking, with its text.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <fstream>
#include <map>
#include <string>

#include "ProviderTest.h"
#include "TempDatabase.h"
#include "data/provider/EOleException.h"
#include "records/RecordCommands.h"
#include "records/RecordStoreSettings.h"
#include "support/PlainTextBox.h"

namespace {

constexpr int kShared = 4;
const char* const kRefused =
    "Row cannot be located for updating. Some values may have been changed since it was last "
    "read";

class SharedTableLoad : public ProviderTest {
protected:
    // `processes` processes of `rounds` rounds each, and what they left.
    void run(int processes, int rounds);
};

std::string ownName(int process, int round) {
    return "p" + std::to_string(process) + " r" + std::to_string(round);
}

void reopen(TADOQuery& query, const std::string& sql) {
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(sql);
    query.Open();
}

// The child's whole life: its rounds, each acknowledged operation written to
// `logPath` once it has returned; the exit code says whether anything other
// than a refusal of the optimistic locking failed. It never returns into the
// test.
[[noreturn]] void work(const std::string& connectionString, int process, int rounds,
                       const std::string& logPath) {
    int status = 0;
    try {
        std::ofstream log(logPath);
        TADOQuery query;
        RecordStoreSettings::ForConnection(connectionString).ApplyTo(query);
        for (int round = 0; round < rounds; ++round) {
            PlainTextBox name(ownName(process, round));
            PlainTextBox covert("1");
            InsertRecord(query, name, covert);
            log << "insert " << ownName(process, round) << std::endl;

            const int shared = (process + round) % kShared;
            reopen(query, "select * from new where name = 'shared " + std::to_string(shared) + "'");
            query.Edit();
            TField& field = query.FieldByName("covert");
            field.SetAsString(std::to_string(std::stoi(field.AsString()) + 1));
            try {
                query.Post();
                log << "raise " << shared << std::endl;
            } catch (const EOleException& error) {
                query.Cancel();
                if (error.Message() != kRefused) throw;
                log << "refused" << std::endl;
            }

            if (round % 3 == 2) {
                reopen(query,
                       "select * from new where name = '" + ownName(process, round - 1) + "'");
                query.Delete();
                log << "delete " << ownName(process, round - 1) << std::endl;
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "process %d: %s\n", process, error.what());
        status = 1;
    }
    std::fflush(stderr);
    _exit(status);
}

void SharedTableLoad::run(int processes, int rounds) {
    for (int shared = 0; shared < kShared; ++shared) {
        db_->Exec("insert into new(name, covert) values ('shared " + std::to_string(shared) +
                  "', 0)");
    }
    const std::string connectionString = db_->ConnectionString();
    TempFolder logs;
    std::vector<pid_t> children;
    for (int process = 0; process < processes; ++process) {
        const std::string log = (logs.Path() / std::to_string(process)).string();
        const pid_t child = fork();
        ASSERT_GE(child, 0) << "fork failed";
        if (child == 0) work(connectionString, process, rounds, log);
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process failed";
    }

    std::map<std::string, int> own;  // name, times it should be there
    std::map<std::string, int> raised;
    int refused = 0;
    for (int process = 0; process < processes; ++process) {
        std::ifstream log(logs.Path() / std::to_string(process));
        for (std::string line; std::getline(log, line);) {
            const size_t blank = line.find(' ');
            const std::string what = line.substr(0, blank);
            const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
            if (what == "insert") ++own[rest];
            if (what == "delete") --own[rest];
            if (what == "raise") ++raised["shared " + rest];
            if (what == "refused") ++refused;
        }
    }

    std::map<std::string, int> found;
    for (const auto& row : db_->Rows("select name from new where name like 'p%'")) ++found[row[0]];
    std::map<std::string, int> expected;
    for (const auto& [name, times] : own) {
        if (times != 0) expected[name] = times;
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(expected.size(), static_cast<size_t>(processes * (rounds - rounds / 3)));

    int raises = 0;
    for (const auto& row : db_->Rows("select name, covert from new where name like 'shared%'")) {
        EXPECT_EQ(std::stoi(row[1]), raised[row[0]]) << row[0];
        raises += raised[row[0]];
    }
    EXPECT_EQ(raises + refused, processes * rounds);
    RecordProperty("refused", refused);
}

TEST_P(SharedTableLoad, EightProcessesLeaveExactlyWhatTheirAcknowledgedOperationsMade) {
    run(8, 40);
}

TEST_P(SharedTableLoad, FiftyProcessesThroughAPoolOfFourLeaveExactlyWhatTheirOperationsMade) {
    if (!Pooled()) GTEST_SKIP() << "for a connection pooler";
    run(50, 4);
}

INSTANTIATE_TEST_SUITE_P(Providers, SharedTableLoad, testing::ValuesIn(ContractProviders()),
                         ContractProviderName);

}  // namespace
