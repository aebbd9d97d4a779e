// A row far beyond those read, right after Open, on a SQLite file in both
// journal modes: it comes with the rows around it, read at their position in
// the open's snapshot, with exactly the values that reading in order gives
// later, whatever another connection commits meanwhile; when the reading in
// order reaches them its rows take over, and where they differ (a statement
// whose values are not fixed) they win and the data sources are told; a row
// shown that way is edited as the reading in order has it.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TempDatabase.h"
#include "data/dataset/TADOQuery.h"
#include "data/dataset/TDataLink.h"
#include "data/dataset/TDataSource.h"
#include "support/QueuedReadingHost.h"

namespace {

constexpr int kRows = 200'000;

// Counts the dataset's announcements that every row shown may differ.
class ReshowCounter : public TDataLink {
public:
    int reshown = 0;

protected:
    void DataSetChanged() override { ++reshown; }
};

class RowsFarOn : public testing::TestWithParam<JournalMode> {
protected:
    static void TearDownTestSuite() {
        for (auto& shared : shared_) shared.reset();
    }

    RowsFarOn() {
        auto& shared = shared_[static_cast<size_t>(GetParam())];
        if (!shared) {
            shared = std::make_unique<TempDatabase>(GetParam());
            shared->Fill(kRows);
        }
        if (GetParam() == JournalMode::Wal) shared->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
        path_ = (folder_.Path() / "db1.sqlite").string();
        std::filesystem::copy_file(shared->Path(), path_);
        query_.SetReadingHost(&host_);
        query_.SetConnectionString(connectionString());
        source_.SetDataSet(&query_);
        link_.SetDataSource(&source_);
    }
    ~RowsFarOn() override {
        link_.SetDataSource(nullptr);
        query_.Close();
    }

    std::string connectionString() const { return "Provider=SQLite;Data Source=" + path_; }
    void use(TADOQuery& query, const std::string& sql, const std::vector<Value>& parameters) {
        query.SQL().Clear();
        query.SQL().Add(sql);
        query.Parameters = parameters;
    }
    // The rows of the statement as reading in order gives them, every one.
    std::vector<std::vector<Value>> inOrder(const std::string& sql,
                                            const std::vector<Value>& parameters) {
        TADOQuery whole;
        whole.SetConnectionString(connectionString());
        use(whole, sql, parameters);
        whole.Open();
        std::vector<std::vector<Value>> rows(whole.RowCount());
        for (size_t row = 0; row < rows.size(); ++row)
            for (int column = 0; column < whole.FieldCount(); ++column)
                rows[row].push_back(whole.ValueAt(row, column));
        return rows;
    }
    // Row `row` of the query and the rows around it are those of `expected`.
    void expectRowsAround(size_t row, const std::vector<std::vector<Value>>& expected) {
        const size_t from = row >= 20 ? row - 20 : 0;
        const size_t to = std::min(expected.size(), row + 20);
        for (size_t at = from; at < to; ++at) {
            for (int column = 0; column < query_.FieldCount(); ++column) {
                if (!(query_.ValueAt(at, column) == expected[at][static_cast<size_t>(column)])) {
                    ADD_FAILURE() << "row " << at << ", column " << column << " differs";
                    return;
                }
            }
        }
    }
    int deleteFirstRows() {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        const int code = sqlite3_exec(
            db, "DELETE FROM new WHERE code IN (SELECT code FROM new ORDER BY code LIMIT 10)",
            nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return code;
    }

    static inline std::unique_ptr<TempDatabase> shared_[2];
    TempFolder folder_;
    std::string path_;
    QueuedReadingHost host_;
    TADOQuery query_;
    TDataSource source_;
    ReshowCounter link_;
};

TEST_P(RowsFarOn, ComeWithExactlyTheValuesOfTheReadingInOrderFromTheOpensSnapshot) {
    struct Statement {
        const char* sql;
        std::vector<Value> parameters;
    };
    const Statement statements[] = {
        {"select * from new", {}},
        {"select * from new where covert > ? and name like ?",
         {Value::Real(30'000), Value::Text("row %")}},
        {"select * from new order by covert desc", {}},
    };
    for (const Statement& statement : statements) {
        // Where a row lies: the first row far enough on to come at its
        // position, one further on, the last, and on the screenful before.
        for (int place = 0; place < 4; ++place) {
            const auto expected = inOrder(statement.sql, statement.parameters);
            const size_t positions[] = {101'100, 140'000, expected.size(), expected.size() - 30};
            const size_t position = positions[place];
            SCOPED_TRACE(std::string(statement.sql) + " at row " + std::to_string(position));
            use(query_, statement.sql, statement.parameters);
            query_.Open();
            // Another writer goes on in WAL mode; a rollback journal keeps it
            // out while rows are read. Either way the rows are the open's.
            EXPECT_EQ(deleteFirstRows(), GetParam() == JournalMode::Wal ? SQLITE_OK : SQLITE_BUSY);

            query_.SetRecNo(static_cast<int>(position));
            EXPECT_EQ(query_.RecNo(), static_cast<int>(position));
            EXPECT_FALSE(query_.AllRowsRead());
            EXPECT_LT(query_.Result()->RowCount(), position - 1);
            EXPECT_EQ(query_.ShownRowCount(), expected.size());
            expectRowsAround(position - 1, expected);
            EXPECT_EQ(query_.FieldByName("name").AsString(), expected[position - 1][1].bytes);

            // The reading in order takes over, with the same rows: nothing
            // needs showing again.
            const int reshownBefore = link_.reshown;
            host_.RunAll();
            EXPECT_TRUE(query_.AllRowsRead());
            EXPECT_EQ(link_.reshown, reshownBefore);
            EXPECT_EQ(query_.RecNo(), static_cast<int>(position));
            EXPECT_EQ(query_.RecordCount(), static_cast<int>(expected.size()));
            expectRowsAround(position - 1, expected);
            query_.Close();
        }
    }
}

TEST_P(RowsFarOn, RowsReadInOrderWinOverOthersShownBeforeAndAreShownAgain) {
    // random() gives other values each time a row is made: those read at
    // the position are not those read in order.
    use(query_, "select code, random() as r from new", {});
    query_.Open();
    query_.SetRecNo(150'000);
    ASSERT_FALSE(query_.AllRowsRead());
    const Value shown = query_.ValueAt(149'999, 1);
    const int reshownBefore = link_.reshown;
    host_.RunAll();
    EXPECT_GT(link_.reshown, reshownBefore);
    EXPECT_EQ(query_.RecNo(), 150'000);
    EXPECT_EQ(query_.ValueAt(149'999, 0).integer, 150'000);
    EXPECT_FALSE(query_.ValueAt(149'999, 1) == shown);
    EXPECT_TRUE(query_.ValueAt(149'999, 1) == query_.Result()->Column(1).At(149'999));
}

TEST_P(RowsFarOn, ARowShownAtItsPositionIsEditedAsTheReadingInOrderHasIt) {
    use(query_, "select * from new", {});
    query_.Open();
    query_.SetRecNo(170'000);
    ASSERT_FALSE(query_.AllRowsRead());
    // Editing reads up to the row first, so that what is written is the
    // row as read in order.
    query_.Edit();
    EXPECT_GE(query_.Result()->RowCount(), 170'000u);
    query_.FieldByName("name").SetAsString("edited far on");
    query_.Post();
    EXPECT_EQ(query_.RecNo(), 170'000);
    EXPECT_EQ(query_.FieldByName("name").AsString(), "edited far on");
    query_.Close();
    EXPECT_EQ(TempDatabase::RowsOf(path_, "select code from new where name = 'edited far on'"),
              (std::vector<std::vector<std::string>>{{"170000"}}));
    EXPECT_EQ(TempDatabase::RowsOf(path_, "select count(*) from new where name = 'row 170000'"),
              (std::vector<std::vector<std::string>>{{"0"}}));
}

INSTANTIATE_TEST_SUITE_P(JournalModes, RowsFarOn, BothJournalModes(), JournalModeParamName);

}  // namespace
