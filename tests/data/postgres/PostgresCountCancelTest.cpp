// The user's Cancel of a long exact count on PostgreSQL, directly and through
// pgbouncer pooling transactions: the server is asked to cancel the count
// alone, the snapshot's transaction goes back to the savepoint before it,
// and the command ends with the wait's clear message, while the query stays
// open in the same snapshot and reads on to the end. A connection lost at
// the moment of the Cancel is reported as lost, not as cancelled.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "PostgresTestDatabase.h"
#include "StoppedReading.h"
#include "data/dataset/TADOQuery.h"
#include "data/provider/EConnectionLost.h"
#include "data/provider/EWaitCancelled.h"
#include "support/QueuedReadingHost.h"

namespace {

using Route = PostgresTestDatabase::Route;

// More than the cursor's first batch and the one asked for ahead.
constexpr int kRows = 40'000;

// A statement of the provider's count, and only such a statement, sleeps on
// the server until it is cancelled.
const char* const kSlowCount = R"(
    CREATE FUNCTION slow_when_counted() RETURNS boolean LANGUAGE plpgsql VOLATILE AS $$
    BEGIN
        IF current_query() LIKE 'SELECT count(*) FROM (%' THEN PERFORM pg_sleep(600); END IF;
        RETURN true;
    END $$;
    CREATE VIEW slow AS SELECT * FROM new WHERE slow_when_counted();)";

// Presses Cancel on the first wait that is up while the server runs the
// count; with `terminate`, ends the count's server process at that moment
// too, as an administrator or a crash would.
class CancelsTheCount : public QueuedReadingHost {
public:
    CancelsTheCount(PostgresSession& side, std::string database, bool terminate)
        : side_(side), database_(std::move(database)), terminate_(terminate) {}

    bool Pressed() const noexcept { return pressed_; }
    // The server processes running the count.
    std::vector<std::vector<std::string>> Counting() {
        return side_.Rows("select pid from pg_stat_activity where datname = '" + database_ +
                          "' and state = 'active' and query like 'SELECT count(*) FROM (%'");
    }

protected:
    void WaitTurn(Awaited& awaited) override {
        if (pressed_) return;
        const auto counting = Counting();
        if (counting.empty()) return;
        if (terminate_) side_.Rows("select pg_terminate_backend(" + counting[0][0] + ")");
        pressed_ = true;
        awaited.Cancel();
    }

private:
    PostgresSession& side_;
    std::string database_;
    bool terminate_;
    bool pressed_ = false;
};

// "<before><n> second(s)", whatever the whole number of seconds.
bool withSeconds(const std::string& text, const std::string& before) {
    if (text.compare(0, before.size(), before) != 0) return false;
    std::string rest = text.substr(before.size());
    size_t digits = 0;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
    rest.erase(0, digits);
    return digits > 0 && (rest == " second" || rest == " seconds");
}

struct Case {
    const char* name;
    Route route;
    bool terminate;
};

class PostgresCountCancel : public testing::TestWithParam<Case> {
protected:
    PostgresCountCancel()
        : db_(true, GetParam().route),
          side_(db_.Name()),
          host_(side_, db_.Name(), GetParam().terminate) {
        db_.Fill(kRows);
        side_.Exec(kSlowCount);
        query_.SetConnectionString(db_.ConnectionString());
        host_.SetWaitThreshold(std::chrono::milliseconds(0));
        query_.SetReadingHost(&host_);
        query_.SQL().Add("select * from slow order by code");
        query_.Open();
    }
    ~PostgresCountCancel() override { query_.SetReadingHost(nullptr); }

    PostgresTestDatabase db_;
    PostgresSession side_;
    CancelsTheCount host_;
    TADOQuery query_;
};

TEST_P(PostgresCountCancel, CancelEndsTheCountAloneAndTheQueryReadsOnInItsSnapshot) {
    ASSERT_FALSE(query_.AllRowsRead());
    // Not in the query's snapshot.
    side_.Exec("insert into new(name, covert) values ('later', 1)");

    std::string message;
    bool cancelled = false;
    try {
        query_.RecordCount();
        ADD_FAILURE() << "the count was not ended";
    } catch (const EWaitCancelled& error) {
        message = error.Message();
        cancelled = true;
    } catch (const EConnectionLost& error) {
        message = error.Message();
    }
    EXPECT_TRUE(host_.Pressed());
    // The server runs no count any more either way.
    EXPECT_TRUE(host_.Counting().empty());

    if (GetParam().terminate) {
        // The loss is what the user is told, not the Cancel: the count is
        // given up and the reading, which meets the loss, closes the query
        // with the rows it had.
        EXPECT_FALSE(cancelled) << message;
        const auto stopped = StoppedReading::Of(message);
        ASSERT_TRUE(stopped) << message;
        EXPECT_EQ(stopped->reason.rfind("The connection to the server ", 0), 0u) << message;
        EXPECT_NE(stopped->reason.find(" was lost"), std::string::npos) << message;
        EXPECT_LT(stopped->rows, kRows);
        EXPECT_FALSE(query_.Active());
        // The next command connects anew.
        query_.SQL().Clear();
        query_.SQL().Add("select count(*) as n from new");
        query_.Open();
        EXPECT_EQ(query_.FieldByName("n").AsString(), std::to_string(kRows + 1));
        return;
    }
    EXPECT_TRUE(cancelled) << message;
    EXPECT_TRUE(withSeconds(message, host_.LastWaitFor() + " was cancelled after ")) << message;
    EXPECT_EQ(host_.LastWaitFor().rfind("Waiting for the server ", 0), 0u);
    // Open, on the same connection, in the same snapshot, with the same
    // cursor: it reads on to the end, without the row added since.
    ASSERT_TRUE(query_.Active());
    EXPECT_FALSE(query_.Connection().Broken());
    EXPECT_TRUE(query_.Connection().InSnapshot());
    host_.RunAll();
    ASSERT_TRUE(query_.AllRowsRead());
    EXPECT_EQ(query_.RecordCount(), kRows);
    query_.Last();
    EXPECT_EQ(query_.FieldByName("name").AsString(), "row " + std::to_string(kRows));
}

INSTANTIATE_TEST_SUITE_P(
    Routes, PostgresCountCancel,
    testing::Values(Case{"Direct", Route::Direct, false},
                    Case{"PoolingTransactions", Route::PoolingTransactions, false},
                    Case{"DirectLostMeanwhile", Route::Direct, true},
                    Case{"PoolingTransactionsLostMeanwhile", Route::PoolingTransactions, true}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
