// The client-side result: reading whole or on from a reader within the
// memory budget, the estimate, and rows put in or taken out by editing.
#include "data/result/ResultSet.h"

#include <algorithm>

#include "data/provider/EOleException.h"
#include "data/result/EResultTooLarge.h"
#include "data/result/MemoryBudget.h"

namespace {

// Rows of a result read whole between looks at the memory held, and each
// one call to its provider: a block of the columns.
constexpr size_t kBatch = ResultColumn::kBlockRows;
// Bytes of sealed blocks gathered for one write to the temporary file: large
// writes cost the system far less a byte than one a block. A result that
// keeps little in memory gathers a quarter of that at most.
constexpr uint64_t kGatheredWrite = uint64_t{1} << 20;
// The most a result grows between two looks at the memory left.
constexpr uint64_t kMemoryStep = uint64_t{64} << 20;

}  // namespace

ResultSet::ResultSet(std::vector<ColumnInfo> columns, MemoryBudget budget)
    : infos_(std::move(columns)),
      columns_(infos_.size()),
      budget_(budget),
      keptInMemory_(budget.KeptInMemory(UINT64_MAX)) {}

ResultSet::ResultSet(std::vector<ColumnInfo> columns, std::unique_ptr<ResultReader> reader,
                     size_t bound, MemoryBudget budget)
    : infos_(std::move(columns)),
      columns_(infos_.size()),
      reader_(std::move(reader)),
      bound_(bound),
      budget_(budget),
      keptInMemory_(budget.KeptInMemory(UINT64_MAX)) {
    if (bound_ == 0) finishReading();
}

ResultSet ResultSet::Read(ProviderStatement& statement, const std::vector<bool>& asText,
                          int maxRows, MemoryBudget budget) {
    const int count = statement.ColumnCount();
    std::vector<ColumnInfo> infos;
    infos.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) infos.push_back(statement.Column(i));
    ResultSet result(std::move(infos), budget);
    const size_t limit = maxRows > 0 ? static_cast<size_t>(maxRows) : SIZE_MAX;
    while (result.rows_ < limit) {
        const size_t want = std::min(kBatch, limit - result.rows_);
        const size_t read = statement.AppendRows(result.columns_.data(), asText, want);
        result.rows_ += read;
        const bool ending = read < want || result.rows_ >= limit;
        result.spillIfLarge(ending);
        if (ending) break;
        result.checkMemory();
    }
    for (auto& column : result.columns_) column.Shrink();
    return result;
}

bool ResultSet::ReadMore(size_t rows, Clock::time_point deadline) {
    stretchDiffered_ = false;
    rows = std::min(rows, bound_);
    if (reader_ && RowCount() >= bound_) finishReading();
    while (reader_ && RowCount() < rows) {
        const size_t before = RowCount();
        size_t read = 0;
        try {
            read = reader_->Read(columns_.data(), before, rows - before, bound_ - before, deadline);
        } catch (...) {
            StopReading();
            throw;
        }
        // Compared while the rows are still in memory, before any spill.
        const bool overtaken = compareStretch(before);
        const bool ending = reader_->Done() || RowCount() >= bound_;
        spillIfLarge(ending);
        if (overtaken) {
            stretch_.reset();
            holdAgain();
        }
        if (ending) {
            finishReading();
            break;
        }
        checkMemory();
        if (read == 0 || Clock::now() >= deadline) break;
    }
    raiseEstimate();
    return stretchDiffered_;
}

bool ResultSet::compareStretch(size_t from) {
    if (!stretch_) return false;
    const size_t end = stretch_->first + stretch_->rows;
    for (size_t row = std::max(from, stretch_->first); row < std::min(RowCount(), end); ++row) {
        for (size_t column = 0; column < columns_.size() && !stretchDiffered_; ++column) {
            if (!(columns_[column].At(row) == stretch_->columns[column].At(row - stretch_->first)))
                stretchDiffered_ = true;
        }
    }
    return RowCount() >= end;
}

bool ResultSet::ReadStretch(size_t first, size_t count) {
    if (Complete() || first <= RowCount()) return false;
    const size_t rows = counted_ ? *counted_ : bound_;
    if (first >= rows) return false;
    count = std::min(count, rows - first);
    std::vector<ResultColumn> columns(columns_.size());
    int64_t read = -1;
    try {
        read = reader_->ReadAt(first, count, counted_ ? static_cast<int64_t>(*counted_) : -1,
                               columns.data());
    } catch (const EOleException&) {
        // A shortcut only, as the count is: reading in order tells how the
        // result ends. The user's Cancel (no database error) ends the command.
        return false;
    }
    if (read <= 0) return false;
    for (auto& column : columns) column.Shrink();
    stretch_ = Stretch{first, static_cast<size_t>(read), std::move(columns)};
    return true;
}

Value ResultSet::At(size_t row, int column) const {
    if (row < RowCount()) return columns_[static_cast<size_t>(column)].At(row);
    if (!Holds(row)) return Value::Null();
    return stretch_->columns[static_cast<size_t>(column)].At(row - stretch_->first);
}

void ResultSet::checkMemory() {
    const uint64_t bytes = MemoryBytes();
    if (bytes < nextMemoryCheck_) return;
    const uint64_t allowed = budget_.Allowed(bytes);
    if (allowed <= bytes) {
        // The whole result at the bytes per row held so far.
        const size_t rows = RowCount();
        const size_t total = std::min(providerEstimate_, bound_);
        const uint64_t needed =
            rows > 0 && total > rows
                ? static_cast<uint64_t>(static_cast<double>(bytes) / static_cast<double>(rows) *
                                        static_cast<double>(total))
                : 0;
        StopReading();
        throw EResultTooLarge(rows, needed, allowed);
    }
    // What the result keeps in memory follows what it is allowed: less room
    // starts the file sooner.
    keptInMemory_ = std::min(keptInMemory_, budget_.KeptInMemory(allowed));
    const uint64_t left = allowed - bytes;
    // Never more than half the room left before the next look, so the
    // result cannot overshoot what was left when it looked last.
    nextMemoryCheck_ = bytes + std::max<uint64_t>(1, std::min(kMemoryStep, left / 2));
}

void ResultSet::spillIfLarge(bool ending) {
    if (!file_) {
        if (MemoryBytes() <= keptInMemory_) return;
        auto made = SpillFile::Create();
        if (auto* failures = std::get_if<std::vector<SpillFile::Failure>>(&made)) {
            StopReading();
            throw EResultTooLarge::NoFile(RowCount(), *failures);
        }
        file_ = std::make_unique<SpillFile>(std::move(std::get<SpillFile>(made)));
    }
    // Sealed blocks wait in memory until there are enough of them for one
    // large write, or the reading ends.
    uint64_t waiting = 0;
    for (const auto& column : columns_) waiting += column.UnspilledBytes();
    if (waiting != 0 && (waiting >= std::min(kGatheredWrite, keptInMemory_ / 4) || ending)) {
        std::vector<SpillFile::Part> parts;
        for (const auto& column : columns_) column.AddUnspilled(parts);
        const auto written = file_->Write(parts);
        if (const auto* failure = std::get_if<SpillFile::Failure>(&written)) {
            StopReading();
            throw EResultTooLarge::NotWritten(RowCount(), *failure);
        }
        uint64_t at = std::get<uint64_t>(written);
        for (auto& column : columns_) at = column.Spilled(at);
    }
    // A write still on its way may fail yet: the result is whole only once
    // every one is on the file.
    if (ending) {
        if (const auto failure = file_->Finish()) {
            StopReading();
            throw EResultTooLarge::NotWritten(RowCount(), *failure);
        }
    }
}

void ResultSet::Hold(Reader reader, size_t first, size_t count) {
    held_[static_cast<size_t>(reader)] = {first, count};
    holdAgain();
}

void ResultSet::holdAgain() {
    for (auto& column : columns_)
        column.Hold(held_[0].first, held_[0].count, held_[1].first, held_[1].count, file_.get());
}

uint64_t ResultSet::FileBytes() const noexcept {
    uint64_t bytes = 0;
    for (const auto& column : columns_) bytes += column.FileBytes();
    return bytes;
}

void ResultSet::EstimateFromProvider() {
    if (!reader_) return;
    const int64_t estimate = reader_->EstimateRows(RowCount());
    if (estimate <= 0) return;
    providerEstimate_ = static_cast<size_t>(estimate);
    SetEstimate(providerEstimate_);
}

bool ResultSet::CountExactly() {
    if (Complete() || counted_) return true;
    int64_t rows = -1;
    try {
        rows = reader_->CountRows();
    } catch (const EOleException&) {
        // The count is a shortcut only: the rows are read instead, and
        // their reading tells how the result ends. A provider counts in a
        // way that leaves the snapshot's reading as it was. The user's
        // Cancel of the count (no database error) ends the command, with the
        // result as it was, rather than reading every row instead.
        return false;
    }
    if (rows < 0) return false;
    counted_ = std::max(RowCount(), std::min(static_cast<size_t>(rows), bound_));
    estimate_ = *counted_;
    providerEstimate_ = *counted_;
    return true;
}

size_t ResultSet::ShownRowCount() const noexcept {
    if (Complete()) return RowCount();
    if (counted_) return *counted_;
    return std::max(std::min(estimate_, bound_), RowCount());
}

void ResultSet::raiseEstimate() noexcept {
    if (reader_ && estimate_ <= RowCount())
        estimate_ = std::min(bound_, RowCount() + RowCount() / 4 + 1);
}

void ResultSet::StopReading() noexcept {
    if (!reader_) return;
    finishReading();
}

void ResultSet::finishReading() noexcept {
    // Rows of the stretch that the reading never reached do not exist.
    if (stretch_) stretchDiffered_ = true;
    stretch_.reset();
    reader_.reset();
    counted_.reset();
    bound_ = RowCount();
    for (auto& column : columns_) column.Shrink();
}

void ResultSet::InsertRow(size_t row, const std::vector<Value>& values) {
    for (size_t i = 0; i < columns_.size(); ++i) {
        columns_[i].Insert(row, i < values.size() ? values[i] : Value::Null());
    }
    ++rows_;
    holdAgain();
}

void ResultSet::EraseRow(size_t row) {
    for (auto& column : columns_) column.Erase(row);
    --rows_;
    holdAgain();
}

size_t ResultSet::MemoryBytes() const noexcept {
    size_t bytes = 0;
    for (const auto& column : columns_) bytes += column.MemoryBytes();
    return bytes;
}
