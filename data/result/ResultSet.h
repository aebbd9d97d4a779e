// ResultSet: a result on the client, column by column.
//
// Rows are numbered from 0 here. A result opened with a reader holds only
// its first rows for a while: the rest come from ReadMore(), in order, until
// Complete(); RowCount() is always the rows held, and the result's number of
// rows is known exactly only once it is complete. Until then a control can
// show ShownRowCount(): the provider's estimate, never below the rows held
// (see SetEstimate). Every column holds exactly RowCount() cells.
//
// A result keeps up to its budget's KeptInMemory() bytes of cells in memory
// (MemoryBudget: a share of what it is allowed, measured as it is read);
// past that, every block of cells it seals goes to a temporary file of its own
// (SpillFile), made then, and comes back through a small cache when a reader
// holds its rows (Hold). Reading stops with EResultTooLarge (and the rows
// read so far) once the result would take more memory than its MemoryBudget
// leaves it, or when the temporary file cannot be made or written (its disk
// full, or any other cause, each said as it is); a provider's error stops it
// likewise. Either way the reader is dropped at once.
//
// Reading a cell never does I/O: whoever reads cells holds their rows first
// (Hold), and a cell read whose block is only on the file ends the program
// with a message (see ResultColumn) rather than pass for a value. The
// dataset holds its current row and the grid the rows it shows before they
// are read; edits keep what is held.
//
// Besides the rows read in order, a result may hold one stretch of rows
// further on, [StretchFirst(), StretchEnd()), read at their position by the
// reader's provider inside the same snapshot (ReadStretch), so that a row far
// beyond those read shows without reading every one before it. The stretch is
// a few hundred rows at most and lives in memory, outside the budget. Once
// the reading in order reaches it, the rows read in order take over and the
// stretch goes; each of its rows is compared with the same row read in order
// first, and where any differs (or the result ends before the stretch does),
// ReadMore says so, for the rows read in order to be shown instead.
//
// The result owns the provider's description of its columns, so fields and
// the write-back of changed rows can tell which base column a cell came from.
// Rows are inserted and erased only in a complete result.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "data/provider/ColumnInfo.h"
#include "data/provider/ProviderStatement.h"
#include "data/result/MemoryBudget.h"
#include "data/result/ResultColumn.h"
#include "data/result/ResultReader.h"
#include "data/result/SpillFile.h"

class ResultSet {
public:
    // Reads every row that `statement` yields (at most maxRows when above 0).
    // `asText` marks the columns whose cells are to be kept as text whatever
    // their storage class, as a text field shows them.
    static ResultSet Read(ProviderStatement& statement, const std::vector<bool>& asText,
                          int maxRows, MemoryBudget budget = {});

    explicit ResultSet(std::vector<ColumnInfo> columns, MemoryBudget budget = {});
    // A result of at most `bound` rows, which `reader` reads.
    ResultSet(std::vector<ColumnInfo> columns, std::unique_ptr<ResultReader> reader, size_t bound,
              MemoryBudget budget = {});

    int ColumnCount() const noexcept { return static_cast<int>(columns_.size()); }
    const ColumnInfo& Info(int column) const { return infos_[static_cast<size_t>(column)]; }
    const ResultColumn& Column(int column) const { return columns_[static_cast<size_t>(column)]; }
    ResultColumn& Column(int column) { return columns_[static_cast<size_t>(column)]; }
    size_t RowCount() const noexcept { return columns_.empty() ? rows_ : columns_.front().Size(); }
    bool Complete() const noexcept { return reader_ == nullptr; }

    using Clock = std::chrono::steady_clock;
    // Reads on until at least `rows` rows are held, the result is complete or
    // `deadline` has passed; raises the provider's error. Gives whether rows
    // of the stretch turned out other than the same rows read in order,
    // which replace them.
    bool ReadMore(size_t rows, Clock::time_point deadline);
    // How many rows the whole result is thought to hold, for controls to
    // show until it is complete; 0 for no idea.
    void SetEstimate(size_t rows) noexcept { estimate_ = rows; }
    // Sets the estimate from the reader's provider, while rows remain and
    // it can tell.
    void EstimateFromProvider();
    // The exact count once complete; until then the estimate, raised a
    // quarter above the rows held whenever they reach it, and within the
    // bound. It changes only when it has to.
    size_t ShownRowCount() const noexcept;
    // Whether ShownRowCount() is the exact count: complete, or counted.
    bool CountKnown() const noexcept { return Complete() || counted_.has_value(); }
    // Makes the count exact without reading the rest, where the reader's
    // provider can count the rows inside the snapshot they come from; gives
    // whether the count is exact. A provider that cannot count them, or
    // fails to, leaves the reading as it was; a count the user cancelled
    // raises EWaitCancelled and leaves the result as it was.
    bool CountExactly();
    // Gives up the rows not yet read: the count becomes the rows held.
    void StopReading() noexcept;

    // Reads rows [first, first + count) into the stretch, in place of any
    // stretch before, where they lie beyond the rows read in order and the
    // reader's provider can read rows at a position; gives whether it did.
    // It reads no further than the rows there are, by the count when known.
    // A provider that cannot, or fails to, leaves the result as it was; a
    // read the user cancelled raises EWaitCancelled.
    bool ReadStretch(size_t first, size_t count);
    // The stretch's rows; StretchFirst() == StretchEnd() when there is none.
    size_t StretchFirst() const noexcept { return stretch_ ? stretch_->first : 0; }
    size_t StretchEnd() const noexcept { return stretch_ ? stretch_->first + stretch_->rows : 0; }
    // Whether row `row` is at hand: read in order, or in the stretch.
    bool Holds(size_t row) const noexcept {
        return row < RowCount() || (row >= StretchFirst() && row < StretchEnd());
    }
    // The cell of a row at hand, from the rows read in order or the stretch;
    // NULL for any other. No I/O, as ResultColumn::At.
    Value At(size_t row, int column) const;

    // Who holds rows at hand: each keeps its own rows resident.
    enum class Reader { Window, Current };
    // Makes rows [first, first + count) resident for `reader` until its next
    // call, reading blocks back from the temporary file as needed; raises
    // EDatabaseError when the file cannot be read.
    void Hold(Reader reader, size_t first, size_t count);

    void InsertRow(size_t row, const std::vector<Value>& values);
    void EraseRow(size_t row);
    size_t MemoryBytes() const noexcept;
    // Bytes of cells on the temporary file; 0 while it has none.
    uint64_t FileBytes() const noexcept;

private:
    void finishReading() noexcept;
    // Raises EResultTooLarge, the reading stopped, when no memory is left
    // for more rows; looks at the machine only every so many bytes.
    void checkMemory();
    // Moves the blocks sealed since the last write to the file, once the
    // result holds more than its budget keeps in memory, and there are
    // enough of them or the reading is `ending`; raises EResultTooLarge when
    // the file cannot be made or takes no more.
    void spillIfLarge(bool ending);
    void holdAgain();
    // Keeps the estimate above the rows held while rows remain (ShownRowCount).
    void raiseEstimate() noexcept;
    // Compares the rows from `from` on, just read in order, with the same
    // rows of the stretch; gives whether the stretch is wholly read in order.
    bool compareStretch(size_t from);

    std::vector<ColumnInfo> infos_;
    std::vector<ResultColumn> columns_;
    size_t rows_ = 0;  // for a result without columns
    std::unique_ptr<ResultReader> reader_;
    size_t bound_ = 0;
    size_t estimate_ = 0;
    // The provider's estimate of the rows in all; 0 when it gave none.
    size_t providerEstimate_ = 0;
    // The rows in all, once counted while rows remain.
    std::optional<size_t> counted_;
    MemoryBudget budget_;
    uint64_t nextMemoryCheck_ = 0;
    // Bytes of cells kept in memory before the file (MemoryBudget::
    // KeptInMemory), lowered at each look at the memory left.
    uint64_t keptInMemory_;
    std::unique_ptr<SpillFile> file_;
    struct Held {
        size_t first = 0;
        size_t count = 0;
    };
    Held held_[2];
    struct Stretch {
        size_t first = 0;
        size_t rows = 0;
        std::vector<ResultColumn> columns;
    };
    std::optional<Stretch> stretch_;
    // A row of the stretch differed from the same row read in order.
    bool stretchDiffered_ = false;
};
