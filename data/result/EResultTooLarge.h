// EResultTooLarge: a result whose reading stopped because there was no room
// for more of its rows: the memory left would not hold them (see
// MemoryBudget), or its temporary file (see SpillFile) could not take them:
// its disk was full, or the file could not be made or written at all.
// RowsRead() is how many it holds; the dataset that reads it closes it and
// raises the error under its own name. The memory's message says how much
// the whole result would need, where its number of rows is known or
// estimated, and how much it was allowed; the file's names each folder and
// the system's own words for what failed there, and says "does not fit on
// the disk" only where the disk (or the user's quota) was full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/provider/EDatabaseError.h"
#include "data/result/SpillFile.h"

class EResultTooLarge : public EDatabaseError {
public:
    // `neededBytes` is 0 when the result's size is not known beyond the
    // bytes it held.
    EResultTooLarge(size_t rowsRead, uint64_t neededBytes, uint64_t allowedBytes)
        : EResultTooLarge(rowsRead, text(neededBytes, allowedBytes)) {}
    EResultTooLarge(size_t rowsRead, const std::string& message)
        : EDatabaseError(message), rowsRead_(rowsRead) {}

    // No folder took the temporary file: what failed in each, in order.
    static EResultTooLarge NoFile(size_t rowsRead, const std::vector<SpillFile::Failure>& failures);
    // The temporary file took no more.
    static EResultTooLarge NotWritten(size_t rowsRead, const SpillFile::Failure& failure);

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
