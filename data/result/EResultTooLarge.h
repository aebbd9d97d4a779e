// EResultTooLarge: a result whose reading stopped because there was no room
// for more of its rows: the memory left would not hold them (see
// MemoryBudget), or the disk of its temporary file was full (see SpillFile).
// RowsRead() is how many it holds; the dataset that reads it closes it and
// raises the error under its own name.
#pragma once

#include <cstddef>
#include <string>

#include "data/provider/EDatabaseError.h"

class EResultTooLarge : public EDatabaseError {
public:
    explicit EResultTooLarge(size_t rowsRead)
        : EResultTooLarge(rowsRead, "The result does not fit in the memory left") {}
    EResultTooLarge(size_t rowsRead, const std::string& message)
        : EDatabaseError(message), rowsRead_(rowsRead) {}

    // The disk holding the temporary file in `folder` has no room left.
    static EResultTooLarge DiskFull(size_t rowsRead, const std::string& folder) {
        return {rowsRead,
                "The result does not fit on the disk: no space left for its temporary file in " +
                    folder};
    }

    const char* ClassName() const noexcept override { return "EResultTooLarge"; }
    size_t RowsRead() const noexcept { return rowsRead_; }

private:
    size_t rowsRead_;
};
