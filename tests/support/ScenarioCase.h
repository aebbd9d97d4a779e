// ScenarioCase: the cases of a table of scenarios, each scenario once in
// each journal mode, as the parameters of a parameterised test, printed and
// named "<mode>_<scenario>" in test listings. A scenario is any struct with
// a `name`; the table outlives the cases, which point into it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "JournalMode.h"

// A scenario in each journal mode, for a table of test cases.
template <typename Scenario>
struct ScenarioCase {
    JournalMode mode;
    const Scenario* scenario;
    friend void PrintTo(const ScenarioCase& c, std::ostream* out) {
        *out << JournalModeName(c.mode) << " " << c.scenario->name;
    }
    // "<mode>_<scenario>", a test's name.
    static std::string Name(const testing::TestParamInfo<ScenarioCase>& c) {
        return std::string(JournalModeName(c.param.mode)) + "_" + c.param.scenario->name;
    }
};

template <typename Scenario, size_t N>
std::vector<ScenarioCase<Scenario>> InEachJournalMode(const Scenario (&scenarios)[N]) {
    std::vector<ScenarioCase<Scenario>> all;
    for (JournalMode mode : {JournalMode::Wal, JournalMode::Rollback}) {
        for (const Scenario& scenario : scenarios) all.push_back({mode, &scenario});
    }
    return all;
}
