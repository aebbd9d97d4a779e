// Two rowdesk programs on one SQLite file: rows both insert at the same time
// are all kept, and a row one of them changed since the other read it is not
// overwritten: the optimistic locking of the grid's write-back catches it.
// Both on rowdesk's own WAL database and on a user's file with a rollback
// journal.
#include <gtest/gtest.h>

#include <set>

#include "InstanceProcess.h"
#include "TempDatabase.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

class TwoInstances : public testing::TestWithParam<JournalMode> {};

TEST_P(TwoInstances, ConcurrentInsertsAreAllKept) {
    TempDatabase db(GetParam());
    InstanceProcess first(db.Path()), second(db.Path());
    const int count = 150;
    first.Send({"inserts", "first ", std::to_string(count)});
    second.Send({"inserts", "second ", std::to_string(count)});
    for (InstanceProcess* instance : {&first, &second}) {
        std::string last;
        while (auto line = instance->Next()) {
            last = *line;
            if (last.rfind("acked\t", 0) != 0) break;
        }
        EXPECT_EQ(last, "ok");
    }
    std::set<std::string> names;
    for (const auto& row : TempDatabase::RowsOf(db.Path(), "select name from new")) {
        EXPECT_TRUE(names.insert(row[0]).second) << row[0] << " is stored twice";
    }
    for (int i = 1; i <= count; ++i) {
        EXPECT_EQ(names.count("first " + std::to_string(i)), 1u) << i;
        EXPECT_EQ(names.count("second " + std::to_string(i)), 1u) << i;
    }
    EXPECT_EQ(names.size(), 2u * count);
}

TEST_P(TwoInstances, AChangeToARowTheOtherChangedFirstIsRefused) {
    const std::string updated =
        "error\tEOleException\tRow cannot be located for updating. Some values may have been "
        "changed since it was last read";
    const std::string deleted =
        "error\tEOleException\tRow cannot be located for deleting. Some values may have been "
        "changed since it was last read";
    struct Case {
        const char* what;
        std::vector<std::string> firstEdit;   // the first program's change, posted first
        std::vector<std::string> secondEdit;  // the second program's, on the row as it read it
        bool secondPosts;                     // whether the change needs a post
        std::string secondReply;
        Rows stored;
    };
    const Case cases[] = {
        {"both change the name",
         {"edit", "1", "name", "from first"},
         {"edit", "1", "name", "from second"},
         true,
         updated,
         {{"from first", "1.0"}, {"b", "2.0"}}},
        {"the second changes a deleted row",
         {"delete", "1"},
         {"edit", "1", "name", "from second"},
         true,
         updated,
         {{"b", "2.0"}}},
        {"the second deletes a changed row",
         {"edit", "1", "name", "from first"},
         {"delete", "1"},
         false,
         deleted,
         {{"from first", "1.0"}, {"b", "2.0"}}},
        {"each changes a column of its own",
         {"edit", "1", "name", "from first"},
         {"edit", "1", "covert", "5"},
         true,
         "ok",
         {{"from first", "5.0"}, {"b", "2.0"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDatabase db(GetParam());
        db.Exec("insert into new(name,covert) values ('a', 1), ('b', 2)");
        InstanceProcess first(db.Path()), second(db.Path());
        ASSERT_EQ(first.Ask({"select"}), "ok\t2");
        ASSERT_EQ(second.Ask({"select"}), "ok\t2");
        ASSERT_EQ(first.Ask(c.firstEdit), "ok");
        if (c.firstEdit[0] == "edit") {
            ASSERT_EQ(first.Ask({"post"}), "ok");
        }
        if (c.secondPosts) {
            ASSERT_EQ(second.Ask(c.secondEdit), "ok");
            EXPECT_EQ(second.Ask({"post"}), c.secondReply);
        } else {
            EXPECT_EQ(second.Ask(c.secondEdit), c.secondReply);
        }
        EXPECT_EQ(TempDatabase::RowsOf(db.Path(), "select name, covert from new order by code"),
                  c.stored);
    }
}

INSTANTIATE_TEST_SUITE_P(JournalModes, TwoInstances, BothJournalModes(), JournalModeParamName);

}  // namespace
