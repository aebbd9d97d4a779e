// EResultTooLarge: a result whose reading stopped because the memory left
// would not hold more of its rows (see MemoryBudget). RowsRead() is how many
// it holds; the dataset that reads it closes it and raises the error under
// its own name.
#pragma once

#include <cstddef>

#include "data/provider/EDatabaseError.h"

class EResultTooLarge : public EDatabaseError {
public:
    explicit EResultTooLarge(size_t rowsRead)
        : EDatabaseError("The result does not fit in the memory left"), rowsRead_(rowsRead) {}

    const char* ClassName() const noexcept override { return "EResultTooLarge"; }
    size_t RowsRead() const noexcept { return rowsRead_; }

private:
    size_t rowsRead_;
};
