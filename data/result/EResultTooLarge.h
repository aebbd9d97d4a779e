// EResultTooLarge: a result whose reading stopped because there was no room
// for more of its rows: the memory left would not hold them (see
// MemoryBudget), or the disk of its temporary file was full (see SpillFile).
// RowsRead() is how many it holds; the dataset that reads it closes it and
// raises the error under its own name. The memory's message says how much
// the whole result would need, where its number of rows is known or
// estimated, and how much it was allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/provider/EDatabaseError.h"

class EResultTooLarge : public EDatabaseError {
public:
    // `neededBytes` is 0 when the result's size is not known beyond the
    // bytes it held.
    EResultTooLarge(size_t rowsRead, uint64_t neededBytes, uint64_t allowedBytes)
        : EResultTooLarge(rowsRead, text(neededBytes, allowedBytes)) {}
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
    static std::string mebibytes(uint64_t bytes) {
        return std::to_string((bytes + (uint64_t{1} << 19)) >> 20) + " MiB";
    }
    static std::string text(uint64_t needed, uint64_t allowed) {
        const std::string need =
            needed > allowed ? "about " + mebibytes(needed) + " of the " : "more than the ";
        return "The result does not fit in the memory left (it needs " + need + mebibytes(allowed) +
               " allowed)";
    }

    size_t rowsRead_;
};
