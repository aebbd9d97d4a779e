// The insert command's quoting: whatever a user types reaches the database as
// data and nothing else. Text is stored byte for byte as typed, no other row,
// table or part of the schema changes, and text the database cannot take as
// it is gets a clear error instead of being stored altered.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ErrorOf.h"
#include "TempDatabase.h"
#include "data/provider/EOleException.h"
#include "records/RecordCommands.h"
#include "records/RecordStoreSettings.h"
#include "support/PlainTextBox.h"
#include "support/Utf8Text.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The expected error for a covert that reads as a number but is out of a double's range, as with
// "1e400", "-1e309" or a megabyte of '9's.
const std::string notFinite = "The value for column 'covert' is not a finite number";

// The error for a name of `characters` characters, over the 50 it may have.
std::string nameOf(size_t characters) {
    // The count is of characters, not bytes: 26 'n', a "ü" and 24 'n' make 52 bytes but 51
    // characters, so that case expects nameOf(51).
    return "The value for column 'name' has " + std::to_string(characters) +
           " characters, more than the 50 it takes";
}

// Up to 50 characters (the name's limit) drawn from all of Unicode but NUL,
// half of them from the characters that mean something to SQL.
std::string randomName(std::mt19937& random) {
    static const std::u32string special = U"'\"`;-/*\\\r\n\t()[]% ,=?:$@x";
    std::uniform_int_distribution<int> length(0, 50);
    std::uniform_int_distribution<size_t> pick(0, special.size() - 1);
    // Starting at 1 leaves NUL out, and 0x10FFFF is the last Unicode code point.
    std::uniform_int_distribution<uint32_t> any(1, 0x10FFFF);
    std::string name;
    // A drawn length of 0 skips the loop and gives the empty name.
    for (int i = length(random); i > 0; --i) {
        // A fair coin picks between the SQL-special set and any code point, so about half the
        // characters are special.
        char32_t c = random() % 2 == 0 ? special[pick(random)] : char32_t{any(random)};
        // The shift moves 0xD800..0xDFFF down onto 0xD000..0xD7FF; for example, 0xDABC becomes
        // 0xD2BC, which is still an ordinary character for Utf8 to encode.
        if (c >= 0xD800 && c <= 0xDFFF) c -= 0x800;  // surrogates are no characters
        name += Utf8(c);
    }
    return name;
}

class InsertQuotingTest : public testing::Test {
protected:
    InsertQuotingTest() {
        // The sentinel is the first row of new, so later checks find it at code 1; schema_ is
        // taken only after other exists, so that table is part of every later schema comparison.
        RecordStoreSettings::ForDatabase(db_.Path()).ApplyTo(query_);
        db_.Exec("insert into new(name,covert) values ('sentinel', 7)");
        db_.Exec("create table other(x); insert into other values ('untouched')");
        schema_ = schema();
    }

    Rows schema() { return db_.Rows("select type, name, sql from sqlite_schema order by name"); }
    void insert(const std::string& name, const std::string& covert) {
        InsertRecord(query_, PlainTextBox(name), PlainTextBox(covert));
    }
    // Everything but the rows the test added is as it was.
    void expectTheRestUntouched() {
        // The sentinel went in as 7 and reads back as "7.0", as a real.
        EXPECT_EQ(db_.Rows("select code, name, covert from new where code = 1"),
                  (Rows{{"1", "sentinel", "7.0"}}));
        EXPECT_EQ(db_.Rows("select x from other"), Rows{{"untouched"}});
        EXPECT_EQ(schema(), schema_);
    }

    TempDatabase db_;
    TADOQuery query_;
    Rows schema_;
};

TEST_F(InsertQuotingTest, AnyTextIsStoredExactlyAsTyped) {
    std::vector<std::string> names = {"'",
                                      "''",
                                      "'''",
                                      "\\'",
                                      "x'); drop table other; --",
                                      "x', 1); delete from new; --",
                                      "/* comment",
                                      "*/",
                                      "-- comment",
                                      "line\nbreak",
                                      "cr\r\nlf",
                                      "tab\there",
                                      "\"quoted\"",
                                      "`ticked`",
                                      "[bracket]",
                                      "?1",
                                      ":name",
                                      "$x",
                                      "@y",
                                      "%s%n",
                                      "Grüße",
                                      "東京 🙂",
                                      Utf8(0xFEFF) + "bom",
                                      Utf8(0x2028) + Utf8(0x85),
                                      Utf8(0x10FFFF),
                                      ""};
    // A fixed seed draws the same 400 names on each run, so a failure can be repeated.
    std::mt19937 random(20240601);
    for (int i = 0; i < 400; ++i) names.push_back(randomName(random));

    for (const auto& name : names) {
        insert(name, "1");
        // The highest code is the row just inserted, since each insert gets a larger code than the
        // last.
        EXPECT_EQ(db_.Rows("select name, covert from new where code = (select max(code) from new)"),
                  (Rows{{name, "1.0"}}))
            << "inserted: " << name;
    }
    // The count is the typed and drawn names plus the sentinel.
    EXPECT_EQ(db_.Rows("select count(*) from new"), Rows{{std::to_string(names.size() + 1)}});
    expectTheRestUntouched();
}

TEST_F(InsertQuotingTest, TextTheDatabaseCannotTakeIsRefusedWithAClearError) {
    struct Case {
        std::string name, covert, error;
    };
    const std::string nul(1, '\0');
    const Case cases[] = {
        {"before" + nul + "after", "1", "Text with a NUL character cannot be sent to the database"},
        {"x", "1" + nul + "2", "Text with a NUL character cannot be sent to the database"},
        {std::string(51, 'n'), "1", nameOf(51)},
        {std::string(26, 'n') + "ü" + std::string(24, 'n'), "1", nameOf(51)},
        {"x", "1'); drop table other; --",
         "The value '1'); drop table other; --' for column 'covert' is not a number"},
        {"x", "12abc", "The value '12abc' for column 'covert' is not a number"},
        {"x", "1e400", notFinite},
        {"x", "-1e309", notFinite},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf<EOleException>([&] { insert(c.name, c.covert); }), c.error)
            << "name of " << c.name.size() << " bytes, covert " << c.covert;
        // After each refused insert, the query is expected to be inactive.
        EXPECT_FALSE(query_.Active());
    }
    // Only the sentinel remains, so none of the refused cases stored anything.
    EXPECT_EQ(db_.Rows("select count(*) from new"), Rows{{"1"}});
    expectTheRestUntouched();

    // The largest finite numbers still go in.
    insert("largest", "-1.7976931348623157e308");
    // The value reads back as SQLite's text of the double, rounded to 15 significant digits.
    EXPECT_EQ(db_.Rows("select covert from new where name = 'largest'"),
              Rows{{"-1.79769313486232e+308"}});
}

TEST_F(InsertQuotingTest, VeryLongTextGetsAClearErrorQuickly) {
    const std::string megabyte(1 << 20, 'n');
    // A megabyte of 'n' is 1048576 characters, so the error reports that count.
    EXPECT_EQ(ErrorOf<EOleException>([&] { insert(megabyte, "1"); }), nameOf(1 << 20));
    // A megabyte of '9's reads as a number too large for a double, so it gets the not-finite error
    // rather than the not-a-number one.
    EXPECT_EQ(ErrorOf<EOleException>([&] { insert("x", std::string(1 << 20, '9')); }), notFinite);
    // The appended "'); drop table other; --" is 24 characters, so the reported count is 1048576 +
    // 24.
    EXPECT_EQ(ErrorOf<EOleException>([&] { insert(megabyte + "'); drop table other; --", "1"); }),
              nameOf((1 << 20) + 24));
    EXPECT_EQ(db_.Rows("select count(*) from new"), Rows{{"1"}});
    // The SQL-like text in these names did nothing: other and the schema are unchanged.
    expectTheRestUntouched();
}

}  // namespace
