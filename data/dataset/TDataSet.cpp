// The dataset's current row and its editing: moving (posting or cancelling
// the row being edited first), the row buffer of an edit or insert, and
// handing a finished row to the subclass to write. Reading the rest of the
// result is ResultReading's, telling the controls DataSourceList's.
#include "data/dataset/TDataSet.h"

#include <algorithm>
#include <cctype>

#include "core/TextConversions.h"
#include "data/dataset/TDataSource.h"
#include "data/provider/EDatabaseError.h"
#include "data/provider/EOleException.h"
#include "data/provider/EOutcomeUnknown.h"
#include "data/result/EResultTooLarge.h"

TDataSet::TDataSet(std::string name)
    : name_(std::move(name)),
      reading_(
          name_, [this] { Close(); }, [this] { sources_.RowCountChanged(); },
          [this] { rowsReplaced(); }) {}

TDataSet::~TDataSet() {
    reading_.Stop();
    sources_.DataSetDestroyed();
}

void TDataSet::DatabaseError(const std::string& message) const {
    throw EDatabaseError(name_ + ": " + message);
}

void TDataSet::CheckActive() const {
    if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::SetReadingHost(ReadingHost* host) {
    if (host == reading_.Host()) return;
    Close();
    reading_.SetHost(host);
}

template <typename Change>
void TDataSet::holding(Change&& change) {
    try {
        change();
    } catch (...) {
        // Rows the result cannot read back from its temporary file can be
        // neither shown nor edited: the dataset closes, as after a failed read.
        Close();
        throw;
    }
}

void TDataSet::Open() {
    if (Active()) return;
    Opened opened;
    try {
        opened = InternalOpen();
    } catch (const EResultTooLarge& error) {
        reading_.RaiseStopped(error.RowsRead());
    }
    result_ = std::move(opened.result);
    fields_ = std::move(opened.fields);
    current_ = 0;
    state_ = TDataSetState::dsBrowse;
    holding([&] { result_->Hold(ResultSet::Reader::Current, current_, 1); });
    try {
        reading_.Begin(*result_);
    } catch (...) {
        Close();
        throw;
    }
    sources_.ActiveChanged();
}

void TDataSet::Close() {
    if (!Active()) return;
    reading_.Stop();
    // Unposted changes are dropped, never written.
    buffer_.clear();
    original_.clear();
    changed_.clear();
    modified_ = false;
    state_ = TDataSetState::dsInactive;
    fields_.clear();
    result_.reset();
    current_ = 0;
    sources_.ActiveChanged();
}

int TDataSet::RecordCount() {
    CheckActive();
    return static_cast<int>(exactCount());
}

bool TDataSet::countExactly() {
    const size_t before = result_->ShownRowCount();
    if (!result_->CountExactly()) return false;
    if (result_->ShownRowCount() != before) sources_.RowCountChanged();
    return true;
}

size_t TDataSet::exactCount() {
    if (result_ && !result_->Complete() && countExactly()) return result_->ShownRowCount();
    // The count is exact once every row is read.
    FetchAll();
    return RowCount();
}

bool TDataSet::reach(size_t first, size_t count) {
    if (!result_) return false;
    // Rows past the end, once it is known, need not be at hand.
    const bool counted = result_->CountKnown();
    if (counted && first >= result_->ShownRowCount()) return false;
    const size_t end = counted ? std::min(first + count, result_->ShownRowCount()) : first + count;
    if (result_->Complete() || end <= RowCount()) return first < RowCount();
    if (first >= result_->StretchFirst() && end <= result_->StretchEnd()) return true;
    // A paint behind a wait leaves the rows for later, as FetchRows does.
    if (!reading_.MayRead()) return false;
    // Reading in order up to a row this far on would make the user wait:
    // the rows around it are read at their position instead, once the count
    // says they exist.
    if (first >= RowCount() + kReadInOrderUpTo && countExactly()) {
        const size_t rows = result_->ShownRowCount();
        if (first >= rows) return false;
        const size_t from = first - kStretchMargin;
        const size_t to = std::min(rows, end + kStretchMargin);
        if (result_->ReadStretch(from, to - from) && result_->Holds(first)) return true;
    }
    FetchRows(end);
    return first < RowCount();
}

void TDataSet::rowsReplaced() {
    // The rows read in order win; a current row beyond the rows there turned
    // out to be becomes the last.
    if (result_ && result_->Complete() && RowCount() > 0 && current_ >= RowCount()) {
        current_ = RowCount() - 1;
        result_->Hold(ResultSet::Reader::Current, current_, 1);
    }
    sources_.DataSetChanged();
}

void TDataSet::readUpToCurrent() {
    if (current_ >= RowCount()) FetchRows(current_ + 1);
}

int TDataSet::RecNo() const {
    CheckActive();
    return RowCount() == 0 ? -1 : static_cast<int>(current_) + 1;
}

void TDataSet::SetRecNo(int n) {
    CheckActive();
    if (n == RecNo()) return;
    CheckBrowseMode();
    if (n == RecNo()) return;
    // A row beyond those read is read first, or the rows around it; where
    // the refusal names the count, it is exact.
    if (n < 1 || !reach(static_cast<size_t>(n - 1), 1)) {
        const int count = static_cast<int>(exactCount());
        // The cursor's own refusal, as the provider would raise it: the dataset
        // puts no range check of its own in front.
        throw EOleException("Row " + std::to_string(n) + " does not exist: the result has " +
                                std::to_string(count) + (count == 1 ? " row" : " rows"),
                            0);
    }
    moveTo(static_cast<size_t>(n - 1), true);
}

void TDataSet::moveTo(size_t row, bool centre) {
    int from = RowCount() == 0 ? -1 : static_cast<int>(current_);
    current_ = row;
    if (result_) holding([&] { result_->Hold(ResultSet::Reader::Current, current_, 1); });
    if (static_cast<int>(row) == from) return;
    sources_.CurrentRowMoved(from, centre);
}

void TDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    if (RowCount() == 0) return;
    moveTo(0, false);
}

void TDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    if (RowCount() == 0) return;
    const size_t last = exactCount() - 1;
    if (!reach(last, 1)) return;
    moveTo(last, false);
}

void TDataSet::Next() {
    CheckActive();
    CheckBrowseMode();
    if (RowCount() == 0 || !reach(current_ + 1, 1)) return;
    moveTo(current_ + 1, false);
}

int TDataSet::MoveBy(int distance) {
    CheckActive();
    CheckBrowseMode();
    if (RowCount() == 0 || distance == 0) return 0;
    const auto from = static_cast<int64_t>(current_);
    int64_t to = std::max<int64_t>(0, from + distance);
    // Past the end: the last row, which the count names.
    if (!reach(static_cast<size_t>(to), 1)) {
        to = static_cast<int64_t>(exactCount()) - 1;
        if (!reach(static_cast<size_t>(to), 1)) return 0;
    }
    if (to != from) moveTo(static_cast<size_t>(to), false);
    return static_cast<int>(to - from);
}

void TDataSet::Prior() {
    CheckActive();
    CheckBrowseMode();
    if (RowCount() == 0 || current_ == 0 || !reach(current_ - 1, 1)) return;
    moveTo(current_ - 1, false);
}

TField* TDataSet::FindField(std::string_view name) const noexcept {
    for (const auto& field : fields_) {
        if (SameText(field->FieldName(), name)) return field.get();
    }
    return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) const {
    TField* field = FindField(name);
    if (field == nullptr) DatabaseError("Field '" + std::string(name) + "' not found");
    return *field;
}

std::optional<size_t> TDataSet::CurrentRow() const noexcept {
    if (!Active() || RowCount() == 0) return std::nullopt;
    return current_;
}

Value TDataSet::CurrentValue(int column) const {
    auto row = CurrentRow();
    return row ? ValueAt(*row, column) : Value::Null();
}

Value TDataSet::ValueAt(size_t row, int column) const {
    if (!result_ || !result_->Holds(row)) return Value::Null();
    if (!buffer_.empty() && row == current_) return buffer_[static_cast<size_t>(column)];
    return result_->At(row, column);
}

void TDataSet::ShowRows(size_t first, size_t count) {
    if (result_) reach(first, count);
}

void TDataSet::HoldRows(size_t first, size_t count) {
    if (result_) holding([&] { result_->Hold(ResultSet::Reader::Window, first, count); });
}

std::vector<Value> TDataSet::rowValues(size_t row) const {
    std::vector<Value> values;
    for (int column = 0; column < result_->ColumnCount(); ++column)
        values.push_back(result_->At(row, column));
    return values;
}

bool TDataSet::CanModify() const {
    return Active() && InternalCanModify();
}

bool TDataSet::CanModifyColumn(int column) const {
    return CanModify() && InternalCanModifyColumn(column);
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
    if (modified_) {
        Post();
    } else {
        Cancel();
    }
}

void TDataSet::Edit() {
    CheckActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
    if (RowCount() == 0) {
        Append();
        return;
    }
    if (!CanModify()) DatabaseError("Cannot modify a read-only dataset");
    // A row shown from the stretch is edited as the reading in order has it.
    readUpToCurrent();
    original_ = rowValues(current_);
    buffer_ = original_;
    changed_.assign(buffer_.size(), false);
    modified_ = false;
    state_ = TDataSetState::dsEdit;
    sources_.EditingChanged();
}

void TDataSet::startInsert(size_t row) {
    if (!CanModify()) DatabaseError("Cannot modify a read-only dataset");
    FetchAll();
    row = std::min(row, RowCount());
    std::vector<Value> empty(static_cast<size_t>(result_->ColumnCount()));
    holding([&] { result_->InsertRow(row, empty); });
    current_ = row;
    original_ = empty;
    buffer_ = empty;
    changed_.assign(empty.size(), false);
    modified_ = false;
    state_ = TDataSetState::dsInsert;
    sources_.DataSetChanged();
    sources_.EditingChanged();
}

void TDataSet::Insert() {
    CheckBrowseMode();
    startInsert(RowCount() == 0 ? 0 : current_);
}

void TDataSet::Append() {
    CheckBrowseMode();
    startInsert(RowCount());
}

void TDataSet::endEditing() {
    buffer_.clear();
    original_.clear();
    changed_.clear();
    modified_ = false;
    state_ = TDataSetState::dsBrowse;
}

void TDataSet::SetFieldValue(int column, Value value) {
    CheckActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) {
        DatabaseError("Dataset not in edit or insert mode");
    }
    auto index = static_cast<size_t>(column);
    buffer_.at(index) = std::move(value);
    changed_[index] = true;
    modified_ = true;
    // Fields stand one per column, in column order.
    TField* field = fields_.at(index).get();
    sources_.RecordChanged(field);
}

void TDataSet::Post() {
    CheckActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) {
        DatabaseError("Dataset not in edit or insert mode");
    }
    const bool inserting = state_ == TDataSetState::dsInsert;
    if (modified_ || inserting) {
        FetchAll();
        // Nothing in the result changes until the database has the row.
        std::vector<Value> stored;
        try {
            stored = InternalPost(RowChange{inserting, original_, buffer_, changed_});
        } catch (EOutcomeUnknown& unknown) {
            // Never written again by this row: the next move would post it
            // anew, twice over where it was applied. The row is as read (a
            // new one goes), and the user looks.
            Cancel();
            unknown.Append(LookBeforeTyping);
            throw;
        }
        for (int column = 0; column < result_->ColumnCount(); ++column) {
            result_->Column(column).Set(current_, stored.at(static_cast<size_t>(column)));
        }
    }
    endEditing();
    sources_.EditingChanged();
    sources_.RecordChanged(nullptr);
}

void TDataSet::Cancel() {
    CheckActive();
    if (state_ == TDataSetState::dsInsert) {
        holding([&] {
            result_->EraseRow(current_);
            if (current_ >= RowCount() && RowCount() > 0) current_ = RowCount() - 1;
            result_->Hold(ResultSet::Reader::Current, current_, 1);
        });
        endEditing();
        sources_.EditingChanged();
        sources_.DataSetChanged();
    } else if (state_ == TDataSetState::dsEdit) {
        endEditing();
        sources_.EditingChanged();
        sources_.RecordChanged(nullptr);
    }
}

void TDataSet::Delete() {
    CheckActive();
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (state_ == TDataSetState::dsEdit) Cancel();
    if (RowCount() == 0) DatabaseError("Cannot perform this operation on an empty dataset");
    if (!CanModify()) DatabaseError("Cannot modify a read-only dataset");
    FetchAll();
    InternalDelete(rowValues(current_));
    holding([&] {
        result_->EraseRow(current_);
        if (current_ >= RowCount() && RowCount() > 0) current_ = RowCount() - 1;
        result_->Hold(ResultSet::Reader::Current, current_, 1);
    });
    sources_.DataSetChanged();
}

std::vector<Value> TDataSet::InternalPost(const RowChange&) {
    DatabaseError("Cannot modify a read-only dataset");
}

void TDataSet::InternalDelete(const std::vector<Value>&) {
    DatabaseError("Cannot modify a read-only dataset");
}
