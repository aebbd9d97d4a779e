// The user's locale, for real: this program runs under de_DE.UTF-8, whose
// decimal separator is a comma, set in its environment before anything reads
// the format settings, as a German user's session starts rowdesk. Every number
// and date the program shows, and every number typed into the grid, follows
// it. Where the machine cannot make the locale, each test is skipped and says
// why.
#include <gtest/gtest.h>

#include "ErrorOf.h"
#include "GeneratedLocale.h"
#include "ShellDatabase.h"
#include "core/FormatSettings.h"
#include "data/provider/EDatabaseError.h"
#include "records/RecordCommands.h"
#include "records/RecordStoreSettings.h"
#include "support/PlainTextBox.h"

namespace {

// A gtest global environment: its SetUp runs once before any test, so the locale is in the
// process's environment before any test reads the format settings.
class GermanSession : public testing::Environment {
public:
    void SetUp() override {
        locale_ = std::make_unique<GeneratedLocale>("de_DE.UTF-8", "de_DE", "UTF-8");
        // The locale is put into the environment only when it is usable. Otherwise Why() is
        // non-empty, and every UserLocaleTest skips with that text.
        if (locale_->Usable()) locale_->UseInEnvironment();
    }
    // This dereferences locale_, so it relies on SetUp having run first, which gtest does for
    // global environments before the tests.
    static std::string Why() { return locale_->Why(); }

private:
    static inline std::unique_ptr<GeneratedLocale> locale_;
};

// Registering from a static initializer hands the environment to gtest, which owns and deletes it;
// the variable only forces the call.
[[maybe_unused]] testing::Environment* const session =
    testing::AddGlobalTestEnvironment(new GermanSession);

class UserLocaleTest : public testing::Test {
protected:
    void SetUp() override {
        if (!GermanSession::Why().empty()) GTEST_SKIP() << GermanSession::Why();
        // Guards every case below: if the comma did not take effect, the test fails here rather
        // than at each expected text.
        ASSERT_EQ(DefaultFormatSettings().DecimalSeparator, ",");
    }
};

TEST_F(UserLocaleTest, FieldTextsUseTheLocalesSeparatorAndFormats) {
    struct Case {
        const char* declared;
        const char* stored;  // an SQL literal
        const char* text;
    };
    // The expected texts show the rules: 0.30000000000000004 shows as "0,3", so the shortest round
    // digits are used; 2.5e15 gets an upper-case E; dates are day.month.year.
    const Case cases[] = {
        {"double", "1.5", "1,5"},
        {"double", "-1234.5", "-1234,5"},
        {"double", "0.30000000000000004", "0,3"},
        {"double", "2.5e15", "2,5E15"},
        {"double", "1.5e-7", "1,5E-7"},
        {"decimal(10,2)", "12.5", "12,5"},
        {"money", "10", "10"},
        {"integer", "1234567", "1234567"},
        {"date", "'2024-05-01'", "01.05.2024"},
        {"datetime", "'2024-05-01 13:45:07'", "01.05.2024 13:45:07"},
        {"time", "'13:45:07'", "13:45:07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.declared) + " " + c.stored);
        // Each case gets its own database file with a one-column table t holding its single value.
        ShellDatabase db(std::string("create table t(v ") + c.declared +
                         "); insert into t values (" + c.stored + ");");
        TADOQuery query;
        query.SetConnectionString("Provider=SQLite;Data Source=" + db.Path());
        query.SQL().Add("select v from t");
        query.Open();
        EXPECT_EQ(query.FieldByName("v").AsString(), c.text);
        // A field's AsString and its DisplayText are expected to give the same text.
        EXPECT_EQ(query.FieldByName("v").DisplayText(), c.text);
    }
}

class UserLocaleStoreTest : public UserLocaleTest {
protected:
    UserLocaleStoreTest()
        : db_("create table new(code integer primary key autoincrement, name varchar(50), "
              "covert double); insert into new(name, covert) values ('a', 1.5), ('b', 2);") {
        // The constructor body runs after db_ and query_ are built (db_ first, by declaration
        // order), so the path exists when the settings are applied.
        RecordStoreSettings::ForDatabase(db_.Path()).ApplyTo(query_);
    }

    ShellDatabase db_;
    TADOQuery query_;
};

TEST_F(UserLocaleStoreTest, TheCommandsShowNumbersWithTheLocalesSeparator) {
    std::string shown;
    SumOfCovert(query_, [&](const std::string& text) { shown = text; });
    // 1.5 + 2 = 3.5, which the callback receives as "3,5".
    EXPECT_EQ(shown, "3,5");
    SelectRecords(query_);
    PlainTextBox name, covert;
    // Entering code 1 loads row 'a', whose stored 1.5 must appear in the text box as "1,5".
    EnterRecord(query_, PlainTextBox("1"), name, covert);
    EXPECT_EQ(covert.Text(), "1,5");
}

TEST_F(UserLocaleStoreTest, TheGridTakesNumbersWithTheLocalesSeparator) {
    SelectRecords(query_);
    TField& covert = query_.FieldByName("covert");
    // In this locale the field accepts the comma as a typed character and refuses the period.
    EXPECT_TRUE(covert.IsValidChar(U','));
    EXPECT_FALSE(covert.IsValidChar(U'.'));
    query_.Edit();
    // A second separator makes the text invalid, and the field raises EDatabaseError with this
    // exact message.
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { covert.SetAsString("2,5,0"); }),
              "'2,5,0' is not a valid floating point value for field 'covert'");
    covert.SetAsString("2,25");
    query_.Post();
    EXPECT_EQ(db_.Rows("select covert from new where code = 1"),
              (std::vector<std::vector<std::string>>{{"2.25"}}));
}

}  // namespace
