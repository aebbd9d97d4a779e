// ProviderDatabase: a fresh database of one provider for one test, and a
// connection of the test's own to it through the database's own library,
// never through the provider under test, so that a test can change and
// inspect the data behind the provider's back.
//
// Rows() gives each cell as text in one form for every provider: "NULL", an
// integer in decimal, a real number as the shortest text that reads back as
// the same double ("2", "2.25", "-1500", "1e+20"), text as stored.
#pragma once

#include <memory>
#include <string>
#include <vector>

class ProviderDatabase {
public:
    using Table = std::vector<std::vector<std::string>>;

    virtual ~ProviderDatabase() = default;

    // The connection string that the provider under test opens it with.
    virtual std::string ConnectionString() const = 0;
    // Runs one or more statements.
    virtual void Exec(const std::string& sql) = 0;
    virtual Table Rows(const std::string& sql) = 0;

    // Adds `count` rows ("row 1", 1.5), ("row 2", 2.5), ... in one transaction.
    void Fill(int count);
};
