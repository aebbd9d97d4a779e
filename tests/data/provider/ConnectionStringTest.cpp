// Parsing of connection strings and the choice of provider.
#include <gtest/gtest.h>

#include <filesystem>

#include "TempDatabase.h"
#include "data/provider/ConnectionString.h"
#include "data/provider/EOleException.h"
#include "data/providers/Providers.h"

// Keys match whatever their case and the blanks around them. A double-quoted value keeps its
// semicolons and trailing blank and reads a doubled quote as one; single quotes work alike, so
// 'it''s' reads as it's.
TEST(ConnectionString, KeysInAnyCaseWithBlanksAndQuotes) {
    auto parsed = ConnectionString::Parse(
        "  provider = SQLite ;DATA SOURCE=\"/tmp/a;b \"\"c\"\".sqlite\";Persist Security "
        "Info=False;"
        "Extra='it''s'");
    EXPECT_EQ(parsed.Get("Provider"), "SQLite");
    EXPECT_EQ(parsed.Get("data source"), "/tmp/a;b \"c\".sqlite");
    EXPECT_EQ(parsed.Get("persist security info"), "False");
    EXPECT_EQ(parsed.Get("extra"), "it's");
    EXPECT_FALSE(parsed.Get("password").has_value());
    // Parse alone keeps the last value of a repeated key; opening a connection refuses such a
    // string, as a later test shows.
    EXPECT_EQ(ConnectionString::Parse("a=1;a=2").Get("A"), "2");
}

TEST(ConnectionString, AnyValueIsWrittenSoThatItReadsBackExactly) {
    struct Case {
        std::string value, written;
    };
    // Quoted leaves a value bare, even with '=' or non-ASCII letters, unless it holds a semicolon,
    // a quote of either kind, or a blank at either end. Then it wraps the value in double quotes
    // and doubles each double quote inside, so a lone quote becomes four.
    const Case cases[] = {
        {"/srv/rowdesk/db1.sqlite", "/srv/rowdesk/db1.sqlite"},
        {"/srv/a=b/Grüße 日本/db1.sqlite", "/srv/a=b/Grüße 日本/db1.sqlite"},
        {"", ""},
        {"/srv/a;b/db1.sqlite", "\"/srv/a;b/db1.sqlite\""},
        {"/srv/\"quoted\"", "\"/srv/\"\"quoted\"\"\""},
        {"'single'", "\"'single'\""},
        {"it's", "\"it's\""},
        {" blank before", "\" blank before\""},
        {"blank after\t", "\"blank after\t\""},
        {"\"", "\"\"\"\""},
    };
    // Each written form is parsed back between other keys, so a value that ended its key early or
    // swallowed the next one would fail here.
    for (const auto& c : cases) {
        EXPECT_EQ(ConnectionString::Quoted(c.value), c.written);
        EXPECT_EQ(ConnectionString::Parse("Provider=SQLite;Data Source=" + c.written +
                                          ";Persist Security Info=False")
                      .Get("Data Source"),
                  c.value);
    }
}

TEST(ConnectionString, MalformedTextIsAnError) {
    // A key with no '=', an empty key, an unclosed quote and text after a closing quote each
    // throw.
    for (const char* bad : {"Provider", "=x", "a=\"open", "a=\"x\" y"}) {
        EXPECT_THROW(ConnectionString::Parse(bad), EOleException) << bad;
    }
}

// A provider other than SQLite and PostgreSQL is refused by name, and SQLite
// needs a file named.
TEST(Providers, UnknownProvidersAreRefusedAndSqliteNeedsAFile) {
    try {
        OpenProviderConnection("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\db1.mdb");
        FAIL();
    } catch (const EOleException& e) {
        // The refused provider is looked for anywhere in the message, not in a fixed sentence.
        EXPECT_NE(e.Message().find("Microsoft.Jet.OLEDB.4.0"), std::string::npos) << e.Message();
    }
    // A missing Provider key, a missing Data Source and an empty one each throw.
    EXPECT_THROW(OpenProviderConnection("Data Source=/tmp/x"), EOleException);
    EXPECT_THROW(OpenProviderConnection("Provider=SQLite"), EOleException);
    EXPECT_THROW(OpenProviderConnection("Provider=SQLite;Data Source="), EOleException);
}

TEST(Providers, UnknownAndRepeatedKeysAreRefusedByName) {
    TempDatabase db;
    // Messages name keys in lower case whatever case they were written in.
    const std::pair<std::string, std::string> cases[] = {
        {db.ConnectionString() + ";Mode=ReadWrite",
         "The connection string holds the unknown key 'mode'"},
        {db.ConnectionString() + ";Encrypt=True",
         "The connection string holds the unknown key 'encrypt'"},
        {"Provider=SQLite;Data Source=/nowhere;DATA SOURCE=" + db.Path(),
         "The connection string gives the key 'data source' more than once"},
    };
    for (const auto& [text, message] : cases) {
        try {
            OpenProviderConnection(text);
            ADD_FAILURE() << "opened: " << text;
        } catch (const EOleException& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    // The same string without the extra keys opens, so each refusal comes from its key alone.
    OpenProviderConnection(db.ConnectionString());
}

TEST(Providers, AMissingFileIsNamedAndNeverCreated) {
    TempFolder folder;
    auto path = folder.Path() / "absent.sqlite";
    try {
        OpenProviderConnection("Provider=SQLite;Data Source=" + path.string());
        FAIL();
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), "unable to open database file: " + path.string());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    // A URI form is taken as a plain file name, so it cannot ask for creation.
    auto uri = "file:" + (folder.Path() / "made.sqlite").string() + "?mode=rwc";
    EXPECT_THROW(OpenProviderConnection("Provider=SQLite;Data Source=" + uri), EOleException);
    // An empty folder shows that neither made.sqlite nor a file named by the whole URI was
    // created.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}
