// PostgresParameters: the values bound to a statement's parameters, in the
// form libpq sends them.
//
// Every value goes as text of unspecified type, so the server takes each
// parameter as the type its place in the statement asks for (a number bound
// to a boolean column, a date written as text), as SQLite takes any value
// anywhere; only blobs go as raw bytes. A real number goes as the shortest
// text that reads back as the same double. Parameters never bound are NULL.
#pragma once

#include <string>
#include <vector>

#include "data/provider/Value.h"

class PostgresParameters {
public:
    PostgresParameters() = default;
    // Binds `values` to parameters 1, 2, ... in order.
    explicit PostgresParameters(const std::vector<Value>& values);

    // Binds parameter `index`, from 1.
    void Set(int index, const Value& value);
    int Count() const noexcept { return static_cast<int>(texts_.size()); }

    // The arrays for PQexecParams; valid until the next Set.
    const char* const* Values();
    const int* Lengths() const noexcept { return lengths_.data(); }
    const int* Formats() const noexcept { return formats_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<bool> null_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
    std::vector<const char*> pointers_;
};
