// A rowdesk killed while it inserts loses nothing it had acknowledged: a
// second process inserts rows through the insert command, reporting each as
// soon as the command returns, and is killed with SIGKILL at a random moment,
// again and again on the same file. Afterwards every acknowledged row is in
// the file exactly once, nothing else but the one row in flight is, and
// SQLite finds the file intact. Both on rowdesk's own WAL database and on a
// user's file with a rollback journal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "InstanceProcess.h"
#include "TempDatabase.h"

namespace {

class CrashSafety : public testing::TestWithParam<JournalMode> {};

TEST_P(CrashSafety, EveryAcknowledgedInsertSurvivesAKill) {
    TempDatabase db(GetParam());
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::uniform_int_distribution<int> acksBeforeKill(0, 40);
    std::uniform_int_distribution<int> extraMicroseconds(0, 5000);

    std::map<std::string, int> acknowledged;  // every round's acknowledged rows
    std::set<std::string> inFlight;           // the row each round was writing when killed
    for (int round = 1; round <= 20; ++round) {
        const std::string prefix = "round " + std::to_string(round) + " row ";
        InstanceProcess instance(db.Path());
        instance.Send({"inserts", prefix, "100000"});
        int last = 0;
        for (int wanted = acksBeforeKill(random); last < wanted;) {
            auto line = instance.Next();
            ASSERT_TRUE(line.has_value()) << "the instance ended in round " << round;
            ASSERT_EQ(line->rfind("acked\t", 0), 0u) << *line;
            last = std::stoi(line->substr(6));
        }
        usleep(static_cast<useconds_t>(extraMicroseconds(random)));
        instance.Kill();
        // Acknowledgements written before the kill count as well.
        for (const auto& line : instance.Rest()) {
            ASSERT_EQ(line.rfind("acked\t", 0), 0u) << line;
            last = std::stoi(line.substr(6));
        }
        for (int i = 1; i <= last; ++i) acknowledged[prefix + std::to_string(i)] = round;
        inFlight.insert(prefix + std::to_string(last + 1));

        EXPECT_EQ(TempDatabase::RowsOf(db.Path(), "pragma integrity_check"),
                  (std::vector<std::vector<std::string>>{{"ok"}}))
            << "round " << round;
    }

    std::map<std::string, int> stored;
    for (const auto& row : TempDatabase::RowsOf(db.Path(), "select name from new")) {
        ++stored[row[0]];
    }
    for (const auto& [name, round] : acknowledged) {
        EXPECT_EQ(stored[name], 1) << name << " (acknowledged in round " << round << ")";
    }
    for (const auto& [name, count] : stored) {
        EXPECT_TRUE(acknowledged.count(name) == 1 || inFlight.count(name) == 1)
            << name << " is stored but was never inserted";
        EXPECT_EQ(count, 1) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(JournalModes, CrashSafety, BothJournalModes(), JournalModeParamName);

}  // namespace
