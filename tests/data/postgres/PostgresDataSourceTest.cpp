// How a Data Source's entries read: hosts, addresses and socket folders,
// each at its own port or at the default one, and how messages name them.
#include <gtest/gtest.h>

#include "PostgresDataSource.h"

namespace {

struct Entries {
    const char* text;
    std::vector<std::pair<std::string, int>> servers;  // host, port
    const char* named;
};

TEST(PostgresDataSource, EachEntryHasItsHostAndItsPortOrTheDefault) {
    const Entries cases[] = {
        {"db.example.org", {{"db.example.org", 5432}}, "db.example.org (port 5432)"},
        {"db1.example.org:5433, db2.example.org:5434",
         {{"db1.example.org", 5433}, {"db2.example.org", 5434}},
         "db1.example.org (port 5433), db2.example.org (port 5434)"},
        {"db1,db2:6543", {{"db1", 5432}, {"db2", 6543}}, "db1 (port 5432), db2 (port 6543)"},
        {"[2001:db8::1]:5433,[::1]",
         {{"2001:db8::1", 5433}, {"::1", 5432}},
         "2001:db8::1 (port 5433), ::1 (port 5432)"},
        {"::1", {{"::1", 5432}}, "::1 (port 5432)"},
        {"/var/run/postgresql,10.0.0.2:5433",
         {{"/var/run/postgresql", 5432}, {"10.0.0.2", 5433}},
         "/var/run/postgresql (port 5432), 10.0.0.2 (port 5433)"},
        {"/tmp/a:b", {{"/tmp/a:b", 5432}}, "/tmp/a:b (port 5432)"},
    };
    for (const auto& c : cases) {
        const PostgresDataSource source(c.text, 5432);
        std::vector<std::pair<std::string, int>> servers;
        for (const auto& server : source.Servers()) servers.emplace_back(server.host, server.port);
        EXPECT_EQ(servers, c.servers) << c.text;
        EXPECT_EQ(source.Named(), c.named) << c.text;
    }
}

}  // namespace
