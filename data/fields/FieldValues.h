// FieldValues: the rows a field reads and writes, as its owner (a dataset)
// offers them.
//
// A field holds no value of its own; it asks its owner for the current row's
// cell, a cell of any row already read, and to set a cell of the row being
// edited. The readings only look at rows the owner holds: they never read
// from the provider. The owner outlives its fields.
#pragma once

#include <cstddef>

#include "data/provider/Value.h"

class FieldValues {
public:
    // The current row's value of `column`; NULL when there is no current row.
    virtual Value CurrentValue(int column) const = 0;
    // The value of `column` in row `row` (from 0); NULL for a row not held.
    virtual Value ValueAt(size_t row, int column) const = 0;
    // Whether the owner's result and that column can take changes.
    virtual bool CanModifyColumn(int column) const = 0;
    // Sets one value of the row being edited or inserted.
    virtual void SetFieldValue(int column, Value value) = 0;

protected:
    ~FieldValues() = default;
};
