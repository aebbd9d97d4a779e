// ProviderStatement: one prepared statement of a provider connection.
//
// The cell accessors read the row that the last Step() made current and are
// valid until the next Step(). Text() gives text cells, and the bytes of blob
// cells; for a number cell it gives the provider's own text of the number.
// Every failure raises EOleException carrying the statement.
#pragma once

#include <cstdint>
#include <string_view>

#include "ColumnInfo.h"
#include "Value.h"

class ProviderStatement {
public:
    virtual ~ProviderStatement() = default;

    virtual int ColumnCount() const = 0;
    virtual ColumnInfo Column(int index) const = 0;

    // Binds parameter `index` (from 1) for the next run.
    virtual void Bind(int index, const Value& value) = 0;
    // Runs to the next row: true when one is ready, false when done.
    virtual bool Step() = 0;
    // Makes the statement ready to run again with its bindings.
    virtual void Reset() = 0;

    virtual ValueKind Kind(int column) const = 0;
    virtual int64_t Integer(int column) const = 0;
    virtual double Real(int column) const = 0;
    virtual std::string_view Text(int column) const = 0;
};
