// The texts of a result stopped by its temporary file: a full disk says so,
// and any other failure names its folder and the system's own words for it.
#include "data/result/EResultTooLarge.h"

#include <algorithm>
#include <cstring>

namespace {

std::string diskFull(const std::string& folder) {
    return "The result does not fit on the disk: no space left for its temporary file in " + folder;
}

}  // namespace

EResultTooLarge EResultTooLarge::NoFile(size_t rowsRead,
                                        const std::vector<SpillFile::Failure>& failures) {
    const bool full =
        std::all_of(failures.begin(), failures.end(),
                    [](const SpillFile::Failure& failure) { return failure.NoRoom(); });
    if (full && !failures.empty()) return {rowsRead, diskFull(failures.front().folder)};
    std::string text = "The result's temporary file cannot be made";
    for (size_t i = 0; i < failures.size(); ++i) {
        text += (i == 0 ? " in " : ", nor in ") + failures[i].folder + " (" +
                std::strerror(failures[i].error) + ")";
    }
    return {rowsRead, text};
}

EResultTooLarge EResultTooLarge::NotWritten(size_t rowsRead, const SpillFile::Failure& failure) {
    if (failure.NoRoom()) return {rowsRead, diskFull(failure.folder)};
    return {rowsRead, "The result's temporary file in " + failure.folder +
                          " cannot be written: " + std::strerror(failure.error)};
}
