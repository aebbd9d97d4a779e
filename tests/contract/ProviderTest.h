// ProviderTest: the fixture of the provider contract suite. Every test body
// runs once for each provider, on a fresh database of that provider with the
// rowdesk schema (or none), so that both keep the same guarantees.
//
// Where the providers' SQL differs for tables that a test makes itself,
// Sql() fills in "{key}" (an integer key the database fills), "{double}" and
// "{blob}". Where their own texts differ (provider errors), Pick() gives the
// one of the provider at hand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ProviderDatabase.h"
#include "core/FormatSettings.h"

struct TestProvider {
    const char* name;
    std::unique_ptr<ProviderDatabase> (*make)(bool withSchema);
    const char* key;
    const char* doubleType;
    const char* blobType;
};

// How test listings name a provider.
inline void PrintTo(const TestProvider& provider, std::ostream* out) {
    *out << provider.name;
}

// The providers the suite runs on: SQLite and PostgreSQL, the latter also
// through pgbouncer in both of its pooling modes.
std::vector<TestProvider> ContractProviders();
std::string ContractProviderName(const testing::TestParamInfo<TestProvider>& info);

class ProviderTest : public testing::TestWithParam<TestProvider> {
protected:
    explicit ProviderTest(bool withSchema = true);
    ~ProviderTest() override;

    bool Postgres() const;
    // Through a connection pooler (pgbouncer, with four server connections).
    bool Pooled() const;
    std::string Pick(const std::string& sqlite, const std::string& postgres) const;
    std::string Sql(std::string text) const;

    std::unique_ptr<ProviderDatabase> db_;

private:
    FormatSettings saved_;
};
