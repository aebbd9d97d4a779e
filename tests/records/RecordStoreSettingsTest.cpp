// The record store's settings as this build fixes them.
#include <gtest/gtest.h>

#include "records/RecordStoreSettings.h"

namespace {

TEST(RecordStoreSettings, StoredSettingsNameTheConfiguredFile) {
    auto settings = RecordStoreSettings::Stored();
    EXPECT_EQ(settings.ConnectionString, std::string("Provider=SQLite;Data Source=") +
                                             ConfiguredDatabasePath() +
                                             ";Persist Security Info=False");
    // The path is expected to be absolute: its first character is a slash.
    EXPECT_EQ(ConfiguredDatabasePath()[0], '/');
    EXPECT_EQ(settings.SQL, "select * from new");
    EXPECT_EQ(settings.CursorType, TCursorType::ctStatic);
    EXPECT_TRUE(settings.Active);
    TADOQuery query;
    // ApplyTo copies the settings into the query. The test expects the SQL text back with a CR LF
    // line break after it, and the query still closed even though the settings' Active flag is
    // true.
    settings.ApplyTo(query);
    EXPECT_EQ(query.SQL().Text(), "select * from new\r\n");
    EXPECT_FALSE(query.Active());
}

TEST(RecordStoreSettings, AConnectionStringReplacesTheFile) {
    // ForConnection takes the given connection string word for word and keeps the stored SQL.
    auto settings = RecordStoreSettings::ForConnection(
        "Provider=PostgreSQL;Data Source=/run/db;Initial Catalog=rowdesk");
    EXPECT_EQ(settings.ConnectionString,
              "Provider=PostgreSQL;Data Source=/run/db;Initial Catalog=rowdesk");
    EXPECT_EQ(settings.SQL, "select * from new");
    // This build names no connection string, so the file's stands.
    EXPECT_EQ(ConfiguredConnectionString(), RecordStoreSettings::Stored().ConnectionString);
}

}  // namespace
