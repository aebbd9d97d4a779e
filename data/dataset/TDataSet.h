// TDataSet: an open result of rows with a current row, and its fields.
//
// Invariants:
// - State() is dsInactive exactly when no result is held; then there are no
//   fields and every row operation raises "<Name>: Cannot perform this
//   operation on a closed dataset".
// - While open with rows, the current row is one of them; an empty result has
//   no current row and RecNo() is -1.
// - Errors of the dataset's own are EDatabaseError with "<Name>: " in front.
// - Every change is announced to the attached data sources after it is made.
//
// - In dsEdit and dsInsert the current row's values live in a row buffer
//   beside the values as read; the result itself changes only when a post
//   succeeds. A new row is a placeholder row of the result (all NULL) until
//   it is posted or cancelled, so controls can show it in place.
// - Moving to another row posts a modified row and cancels an unmodified
//   one first; closing drops unposted changes without writing them.
//
// - A result may open with its first rows only (see ResultSet); the rest is
//   read by ResultReading, in slices through the dataset's ReadingHost when
//   it has one, inside the snapshot of the open. Until it ends RowCount() is
//   the rows read in order, and ShownRowCount() the estimate that controls
//   show, or the exact count once the provider has counted the rows inside
//   the same snapshot (RecordCount, Last, a row far beyond those read).
// - Whatever moves to a row makes it at hand first, so every answer is
//   exact: a row near those read is read in order; one far beyond them,
//   once the count says it exists, comes with the rows around it in the
//   result's stretch, read at its position in the same snapshot where the
//   provider can (else it is read in order too), while the reading in order
//   goes on. The current row is always at hand: read in order, or in the
//   stretch. A control makes the rows it will show at hand with ShowRows
//   before it shows them. The const accessors (ValueAt, CurrentValue, the
//   fields' texts) only read rows at hand and never reach the provider.
// - When the reading in order reaches the stretch its rows take over; where
//   they differ, they win and the data sources are told to show the rows
//   again (DataSetChanged).
// - Nothing is written while rows remain unread, and nothing works on a row
//   only in the stretch: editing reads up to the row first, and inserting,
//   posting and deleting read the rest first; closing stops the reading at
//   once and drops the stretch. A reading that fails part-way closes the
//   dataset and raises the error with how many rows had been read.
//
// Subclasses supply the rows through InternalOpen() and write changed rows
// back through InternalPost() and InternalDelete().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/dataset/DataSourceList.h"
#include "data/dataset/ResultReading.h"
#include "data/dataset/TDataSetState.h"
#include "data/fields/TField.h"
#include "data/provider/ReadingHost.h"
#include "data/result/ResultSet.h"

class TDataSource;

class TDataSet : public FieldValues {
public:
    explicit TDataSet(std::string name);
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    const std::string& Name() const noexcept { return name_; }
    TDataSetState State() const noexcept { return state_; }
    bool Active() const noexcept { return state_ != TDataSetState::dsInactive; }
    // Opening an open dataset does nothing; after a failed open it is closed.
    void Open();
    // Drops the result and the fields; closing a closed dataset does nothing.
    void Close();

    // The number of rows, exact: the rows not yet read are read first.
    int RecordCount();
    int RecNo() const;
    // Makes row n (from 1) current. The current row itself moves nothing;
    // any other number outside 1..RecordCount() raises EOleException, naming
    // the number and the count, and moves nothing.
    void SetRecNo(int n);
    void First();
    void Last();
    void Next();
    void Prior();
    // Moves up to `distance` rows (back when negative), stopping at either
    // end; gives the rows actually moved. Unlike SetRecNo it is a step, not
    // a jump, for controls that keep their scroll position.
    int MoveBy(int distance);
    bool IsEmpty() const noexcept { return RowCount() == 0; }

    // Starts editing the current row (on an empty result, a new row instead).
    void Edit();
    // Starts a new row before the current one.
    void Insert();
    // Starts a new row after the last one.
    void Append();
    // Writes the row being edited or inserted to the database. On failure the
    // result is left as it was and the row stays in editing with its values,
    // but where the outcome is unknown (EOutcomeUnknown): then editing ends,
    // the row as it was read (a new row goes), so that nothing writes it
    // again, and the message ends with LookBeforeTyping.
    void Post();
    // Drops the row's unposted changes, or the new row.
    void Cancel();
    // Deletes the current row from the database and the result; on failure
    // nothing is deleted.
    void Delete();
    // In dsEdit or dsInsert: whether any value of the row was set.
    bool Modified() const noexcept { return modified_; }
    // Posts a modified row or cancels an unmodified one, so the dataset browses.
    void CheckBrowseMode();
    // Whether rows of the result can be changed at all, and whether a column can.
    bool CanModify() const;
    bool CanModifyColumn(int column) const override;
    // Sets one value of the row being edited or inserted.
    void SetFieldValue(int column, Value value) override;

    int FieldCount() const noexcept { return static_cast<int>(fields_.size()); }
    TField& Fields(int index) const { return *fields_.at(static_cast<size_t>(index)); }
    // The field of that name in any case, or null.
    TField* FindField(std::string_view name) const noexcept;
    // The same, raising "<Name>: Field '<name>' not found".
    TField& FieldByName(std::string_view name) const;

    // The host that reads the rest of a large result between the user's
    // events and shows the waits, or null: then every result is read whole
    // at Open. A different host closes the dataset first.
    virtual void SetReadingHost(ReadingHost* host);
    ReadingHost* ReadingHostInUse() const noexcept { return reading_.Host(); }
    // Makes sure the first `rows` rows of the result are read in order (all
    // of them at most), showing the reading host's progress once the wait
    // has lasted its WaitThreshold().
    void FetchRows(size_t rows) { reading_.ReadUpTo(rows); }
    // Makes rows [first, first + count) at hand for a control to show, as
    // far as there are rows: read in order, or, far beyond those read, in
    // the stretch (see above).
    void ShowRows(size_t first, size_t count);
    // Reads every row not yet read.
    void FetchAll() { FetchRows(SIZE_MAX); }
    bool AllRowsRead() const noexcept { return !result_ || result_->Complete(); }

    // Row access for controls, without the checks above; rows from 0.
    // RowCount() is the rows read so far (the whole count once AllRowsRead).
    size_t RowCount() const noexcept { return result_ ? result_->RowCount() : 0; }
    // The row count for a control to show: exact once every row is read, an
    // estimate until then; announced through rowCountChanged when it changes.
    size_t ShownRowCount() const noexcept { return result_ ? result_->ShownRowCount() : 0; }
    std::optional<size_t> CurrentRow() const noexcept;
    // Values of rows at hand (the current row always is); NULL for any
    // other row. Neither reads on.
    Value CurrentValue(int column) const override;
    Value ValueAt(size_t row, int column) const override;
    const ResultSet* Result() const noexcept { return result_.get(); }
    // Makes rows [first, first + count) resident for a control to read (see
    // ResultSet::Hold); the current row is always held.
    void HoldRows(size_t first, size_t count);

    [[noreturn]] void DatabaseError(const std::string& message) const;

    // Said after a change whose outcome is unknown, for the user to look at
    // the table before typing the change again.
    static constexpr std::string_view LookBeforeTyping =
        "; list the rows (select) to see whether it was, before typing it again";

protected:
    // Runs the dataset's statement and hands back its result and fields.
    struct Opened {
        std::unique_ptr<ResultSet> result;
        std::vector<std::unique_ptr<TField>> fields;
    };
    virtual Opened InternalOpen() = 0;
    void CheckActive() const;

    // The row as the database holds it after writing `current`, whose
    // `changed` columns were set (a new row when `inserting`); `original` is
    // the row as read. Raises when nothing is written.
    struct RowChange {
        bool inserting;
        const std::vector<Value>& original;
        const std::vector<Value>& current;
        const std::vector<bool>& changed;
    };
    virtual std::vector<Value> InternalPost(const RowChange& change);
    virtual void InternalDelete(const std::vector<Value>& original);
    virtual bool InternalCanModify() const { return false; }
    virtual bool InternalCanModifyColumn(int column) const {
        (void)column;
        return false;
    }

private:
    friend class TDataSource;
    void addDataSource(TDataSource* source) { sources_.Add(source); }
    void removeDataSource(TDataSource* source) { sources_.Remove(source); }
    void moveTo(size_t row, bool centre);
    std::vector<Value> rowValues(size_t row) const;
    // Runs `change` to the rows the result holds at hand (Hold, or a row put
    // in or taken out, after which it holds them again); a failure to read
    // them back closes the dataset and raises the error.
    template <typename Change>
    void holding(Change&& change);
    void startInsert(size_t row);
    void endEditing();

    // The exact number of rows: counted by the provider inside the
    // snapshot the rows come from, where it can, without reading them;
    // else by reading every row.
    size_t exactCount();
    // Has the provider count the rows, telling the controls when the count
    // they show changes; gives whether the count is exact now.
    bool countExactly();
    // Makes rows [first, first + count) at hand, as far as there are rows
    // (see the header); gives whether row `first` exists.
    bool reach(size_t first, size_t count);
    // The current row, if only in the stretch, read in order.
    void readUpToCurrent();
    // Rows shown from the stretch turned out otherwise read in order.
    void rowsReplaced();

    // Rows beyond those read in order that are read in order still, since
    // that takes no time a user notices; a row further on comes in the
    // stretch, with this many rows on either side.
    static constexpr size_t kReadInOrderUpTo = 100'000;
    static constexpr size_t kStretchMargin = 128;

    std::string name_;
    TDataSetState state_ = TDataSetState::dsInactive;
    std::unique_ptr<ResultSet> result_;
    std::vector<std::unique_ptr<TField>> fields_;
    size_t current_ = 0;
    std::vector<Value> buffer_;    // the row being edited or inserted
    std::vector<Value> original_;  // the same row as read
    std::vector<bool> changed_;    // which columns of buffer_ were set
    bool modified_ = false;
    DataSourceList sources_;
    ResultReading reading_;  // declared after what its hooks reach
};
