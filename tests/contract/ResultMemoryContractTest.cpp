// A result that would outgrow the memory left for it, on every provider: the
// reading stops there with an error that says how many rows were read and
// why, how much it needed and how much it was allowed, the query is left
// closed, and the program goes on. The query's budget is set small here, and
// the result is to stay in memory whole (KeepingInMemory) where the budget
// alone is to decide; left to itself, a result under a small budget keeps
// only a share of it in memory and the rest on its temporary file.
#include <string>

#include "ScopedEnvironment.h"

#include "ProviderTest.h"
#include "data/dataset/TADOQuery.h"
#include "data/provider/EDatabaseError.h"
#include "data/result/MemoryBudget.h"
#include "support/QueuedReadingHost.h"
#include "support/TempFolder.h"

namespace {

constexpr int kRows = 200'000;
// About a third of what the result of kRows rows holds.
constexpr uint64_t kLimit = uint64_t{1} << 20;
// The budget of kLimit, the result kept in memory whole.
MemoryBudget inMemoryWhole() {
    return MemoryBudget::Fixed(kLimit).KeepingInMemory(UINT64_MAX);
}

class ResultMemoryContract : public ProviderTest {
protected:
    ResultMemoryContract() {
        db_->Fill(kRows);
        query_.SetConnectionString(db_->ConnectionString());
        query_.SQL().Add("select * from new order by code");
    }
    ~ResultMemoryContract() override { query_.Close(); }

    // The error's rows read, after checking the rest of its text with
    // `need`, what it says the result needed; -1 when the text is not the
    // one expected.
    static int rowsReadIn(const std::string& message, const std::string& need) {
        const std::string before =
            "ADOQuery1: The result does not fit in the memory left (it needs " + need + "the " +
            std::to_string(kLimit >> 20) + " MiB allowed); reading stopped after ";
        const std::string after = " rows, so the result was closed";
        if (message.rfind(before, 0) != 0 || message.size() < before.size() + after.size() ||
            message.compare(message.size() - after.size(), after.size(), after) != 0)
            return -1;
        return std::stoi(message.substr(before.size()));
    }
    // The whole result's need, as the error tells it: "about N MiB of ".
    static int neededIn(const std::string& message) {
        const std::string about = "(it needs about ";
        const size_t at = message.find(about);
        return at == std::string::npos ? -1 : std::stoi(message.substr(at + about.size()));
    }

    QueuedReadingHost host_;
    TADOQuery query_;
};

TEST_P(ResultMemoryContract, ReadingStopsBeforeTheLimitAndLeavesTheQueryClosed) {
    query_.SetReadingHost(&host_);
    query_.ResultBudget = inMemoryWhole();
    query_.Open();
    ASSERT_FALSE(query_.AllRowsRead());
    try {
        host_.RunAll();
        FAIL() << "the whole result was read";
    } catch (const EDatabaseError& error) {
        const int needed = neededIn(error.Message());
        const int read =
            rowsReadIn(error.Message(), "about " + std::to_string(needed) + " MiB of ");
        EXPECT_GT(read, 1024) << error.Message();
        EXPECT_LT(read, kRows / 2) << error.Message();
        // The provider's estimate of the rows, at the bytes of those read:
        // at least the limit, as rounded to MiB.
        EXPECT_GE(needed, static_cast<int>(kLimit >> 20)) << error.Message();
        EXPECT_LT(needed, 100) << error.Message();
    }
    EXPECT_FALSE(query_.Active());
    EXPECT_EQ(host_.Tasks(), 0u);
    EXPECT_FALSE(query_.Connection().InSnapshot());

    // The connection is free, and with room the same query reads every row.
    query_.SQL().Clear();
    query_.SQL().Add("select count(*) from new");
    query_.Open();
    EXPECT_EQ(query_.Fields(0).AsString(), std::to_string(kRows));
    query_.ResultBudget = MemoryBudget();
    query_.SQL().Clear();
    query_.SQL().Add("select * from new order by code");
    query_.Open();
    host_.RunAll();
    EXPECT_EQ(query_.RecordCount(), kRows);
    EXPECT_EQ(query_.ValueAt(kRows - 1, 0).integer, kRows);
}

TEST_P(ResultMemoryContract, AResultReadWholeAtOpenStopsAlike) {
    // Without a reading host the open reads every row itself, with no
    // estimate of the rest.
    query_.ResultBudget = inMemoryWhole();
    try {
        query_.Open();
        FAIL() << "the whole result was read";
    } catch (const EDatabaseError& error) {
        const int read = rowsReadIn(error.Message(), "more than ");
        EXPECT_GT(read, 0) << error.Message();
        EXPECT_LT(read, kRows / 2) << error.Message();
    }
    EXPECT_FALSE(query_.Active());
    // A result that fits is not held up by the limit.
    query_.MaxRecords = 1000;
    query_.Open();
    EXPECT_EQ(query_.RecordCount(), 1000);
}

// A budget below what the result holds, as where the program may use little
// memory: the result starts its temporary file early, within a share of the
// budget, and reads whole, read at open or in the background.
TEST_P(ResultMemoryContract, UnderASmallBudgetTheResultStartsItsFileEarlyAndReadsWhole) {
    TempFolder cache;
    ScopedEnvironment cacheHome("XDG_CACHE_HOME", cache.Path().string());
    const uint64_t budget = 2 * kLimit;
    query_.ResultBudget = MemoryBudget::Fixed(budget);
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "in the background" : "at open");
        query_.SetReadingHost(background ? &host_ : nullptr);
        query_.Open();
        host_.RunAll();
        ASSERT_TRUE(query_.Active());
        EXPECT_EQ(query_.RecordCount(), kRows);
        EXPECT_GT(query_.Result()->FileBytes(), budget);
        EXPECT_LT(query_.Result()->MemoryBytes(), budget);
        query_.SetRecNo(kRows - 1);
        EXPECT_EQ(query_.FieldByName("name").AsString(), "row " + std::to_string(kRows - 1));
        query_.Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Providers, ResultMemoryContract, testing::ValuesIn(ContractProviders()),
                         ContractProviderName);

}  // namespace
