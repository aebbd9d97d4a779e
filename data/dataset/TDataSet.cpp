#include "data/dataset/TDataSet.h"

#include <algorithm>
#include <cctype>

#include "core/TextConversions.h"
#include "data/dataset/TDataSource.h"
#include "data/provider/EDatabaseError.h"
#include "data/provider/EOleException.h"
#include "data/result/EResultTooLarge.h"

std::chrono::milliseconds TDataSet::WaitShownAfter{500};

TDataSet::TDataSet(std::string name) : name_(std::move(name)) {}

TDataSet::~TDataSet() {
    stopReading();
    for (TDataSource* source : std::vector<TDataSource*>(sources_)) source->dataSetDestroyed();
}

namespace {

// Raises a flag for the length of a scope, whichever way it is left.
class Raised {
public:
    explicit Raised(bool& flag) : flag_(flag) { flag_ = true; }
    ~Raised() { flag_ = false; }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;

private:
    bool& flag_;
};

}  // namespace

template <typename Event>
void TDataSet::notify(Event event) {
    for (TDataSource* source : std::vector<TDataSource*>(sources_)) event(*source);
}

void TDataSet::addDataSource(TDataSource* source) {
    sources_.push_back(source);
}

void TDataSet::removeDataSource(TDataSource* source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void TDataSet::DatabaseError(const std::string& message) const {
    throw EDatabaseError(name_ + ": " + message);
}

void TDataSet::CheckActive() const {
    if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::SetActive(bool active) {
    if (active) {
        Open();
    } else {
        Close();
    }
}

void TDataSet::Open() {
    if (Active()) return;
    Opened opened;
    try {
        opened = InternalOpen();
    } catch (const EResultTooLarge& error) {
        DatabaseError(error.Message() + "; " + stoppedAfter(error.RowsRead()));
    }
    result_ = std::move(opened.result);
    fields_ = std::move(opened.fields);
    current_ = 0;
    result_->Hold(ResultSet::Reader::Current, current_, 1);
    bof_ = true;
    eof_ = result_->RowCount() == 0;
    state_ = TDataSetState::dsBrowse;
    if (!result_->Complete()) {
        readingHost_ = ReadingHost::Current();
        if (readingHost_ != nullptr) {
            readingHost_->Start(this);
        } else {
            // Nobody would read the rest between events: read it now.
            try {
                FetchAll();
            } catch (...) {
                Close();
                throw;
            }
        }
    }
    notify([](TDataSource& source) { source.activeChanged(); });
}

void TDataSet::stopReading() noexcept {
    if (readingHost_ != nullptr) readingHost_->Stop(this);
    readingHost_ = nullptr;
    if (result_) result_->StopReading();
}

bool TDataSet::RunSlice() {
    if (!result_ || result_->Complete()) {
        readingHost_ = nullptr;
        return false;
    }
    // A slice that comes while a read waits on its progress display leaves
    // the rows to it.
    if (fetching_) return true;
    const size_t before = ShownRowCount();
    constexpr auto kSlice = std::chrono::milliseconds(4);
    {
        // A slice can wait on the server, which shows a progress display in
        // turn: reads asked for meanwhile (to paint) leave the rows to it.
        const Raised fetching(fetching_);
        readMore(SIZE_MAX, ResultSet::Clock::now() + kSlice);
    }
    shownCountChanged(before);
    if (!result_->Complete()) return true;
    readingHost_ = nullptr;
    return false;
}

void TDataSet::readMore(size_t rows, ResultSet::Clock::time_point deadline) {
    try {
        result_->ReadMore(rows, deadline);
    } catch (...) {
        readingFailed();
    }
}

void TDataSet::readingFailed() {
    // A part of the result must never pass for the whole: the dataset
    // closes, as after a failed open, and the error says how far it got.
    const std::string stopped = stoppedAfter(result_ ? result_->RowCount() : 0);
    Close();
    try {
        throw;
    } catch (const EResultTooLarge& error) {
        DatabaseError(error.Message() + "; " + stopped);
    } catch (const std::bad_alloc&) {
        DatabaseError("The result does not fit in the memory left; " + stopped);
    } catch (const EOleException& error) {
        throw EOleException(error.Message() + "; " + stopped, error.ErrorCode(), error.Statement(),
                            error.SqlState());
    }
}

std::string TDataSet::stoppedAfter(size_t read) {
    return "reading stopped after " + std::to_string(read) + (read == 1 ? " row" : " rows") +
           ", so the result was closed";
}

void TDataSet::shownCountChanged(size_t before) {
    if (ShownRowCount() != before) notify([](TDataSource& source) { source.rowCountChanged(); });
}

void TDataSet::FetchRows(size_t rows) {
    if (!result_ || result_->Complete() || rows <= result_->RowCount() || fetching_) return;
    const Raised fetching(fetching_);
    const size_t before = ShownRowCount();
    using Clock = ResultSet::Clock;
    const auto start = Clock::now();
    std::unique_ptr<ReadingHost::Wait> wait;
    while (!result_->Complete() && result_->RowCount() < rows) {
        readMore(rows, Clock::now() + std::chrono::milliseconds(50));
        // Up to an unknown end the goal is the estimate, which may grow.
        const size_t goal = std::min(rows, result_->ShownRowCount());
        if (wait) {
            wait->Progress(result_->RowCount(), goal);
        } else if (Clock::now() - start >= WaitShownAfter) {
            ReadingHost* host = ReadingHost::Current();
            if (host != nullptr) wait = host->BeginWait(goal);
            if (wait) wait->Progress(result_->RowCount(), goal);
        }
    }
    wait.reset();
    if (result_->Complete() && readingHost_ != nullptr) {
        readingHost_->Stop(this);
        readingHost_ = nullptr;
    }
    shownCountChanged(before);
}

void TDataSet::Close() {
    if (!Active()) return;
    stopReading();
    // Unposted changes are dropped, never written.
    buffer_.clear();
    original_.clear();
    changed_.clear();
    modified_ = false;
    state_ = TDataSetState::dsInactive;
    fields_.clear();
    result_.reset();
    current_ = 0;
    bof_ = eof_ = true;
    notify([](TDataSource& source) { source.activeChanged(); });
}

int TDataSet::RecordCount() const {
    CheckActive();
    // The count is exact once every row is read; reading on changes nothing
    // the dataset shows.
    const_cast<TDataSet*>(this)->FetchAll();
    return static_cast<int>(RowCount());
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
    // A row beyond those read is read first; where the refusal names the
    // count, every row has been read, so the count is exact.
    if (n < 1) {
        FetchAll();
    } else {
        FetchRows(static_cast<size_t>(n));
    }
    const int count = static_cast<int>(RowCount());
    if (n < 1 || n > count) {
        // The cursor's own refusal, as the provider would raise it: the dataset
        // puts no range check of its own in front.
        throw EOleException("Row " + std::to_string(n) + " does not exist: the result has " +
                                std::to_string(count) + (count == 1 ? " row" : " rows"),
                            0);
    }
    moveTo(static_cast<size_t>(n - 1), true);
}

void TDataSet::moveTo(size_t row, bool centre) {
    FetchRows(row + 1);
    if (row >= RowCount()) row = RowCount() == 0 ? 0 : RowCount() - 1;
    int from = RowCount() == 0 ? -1 : static_cast<int>(current_);
    current_ = row;
    bof_ = row == 0;
    eof_ = false;
    if (result_) result_->Hold(ResultSet::Reader::Current, current_, 1);
    if (static_cast<int>(row) == from) return;
    notify([&](TDataSource& source) { source.currentRowMoved(from, centre); });
}

void TDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    if (RowCount() == 0) return;
    moveTo(0, false);
    bof_ = true;
}

void TDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    FetchAll();
    if (RowCount() == 0) return;
    moveTo(RowCount() - 1, false);
    eof_ = true;
}

void TDataSet::Next() {
    CheckActive();
    CheckBrowseMode();
    if (RowCount() != 0) FetchRows(current_ + 2);
    if (RowCount() == 0 || current_ + 1 >= RowCount()) {
        eof_ = true;
        return;
    }
    moveTo(current_ + 1, false);
}

int TDataSet::MoveBy(int distance) {
    CheckActive();
    CheckBrowseMode();
    if (RowCount() == 0 || distance == 0) return 0;
    if (distance > 0) FetchRows(current_ + static_cast<size_t>(distance) + 1);
    const auto last = static_cast<int64_t>(RowCount()) - 1;
    const auto from = static_cast<int64_t>(current_);
    const int64_t to = std::clamp<int64_t>(from + distance, 0, last);
    if (from + distance > last) eof_ = true;
    if (from + distance < 0) bof_ = true;
    if (to != from) {
        bool hitEnd = eof_;
        moveTo(static_cast<size_t>(to), false);
        if (hitEnd) eof_ = true;
    }
    return static_cast<int>(to - from);
}

void TDataSet::Prior() {
    CheckActive();
    CheckBrowseMode();
    if (RowCount() == 0 || current_ == 0) {
        bof_ = true;
        return;
    }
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
    if (!result_) return Value::Null();
    // Reading ahead fills in rows that were always part of the result; what
    // the dataset shows does not change by it.
    if (row >= result_->RowCount()) const_cast<TDataSet*>(this)->FetchRows(row + 1);
    if (!result_ || row >= result_->RowCount()) return Value::Null();
    if (!buffer_.empty() && row == current_) return buffer_[static_cast<size_t>(column)];
    return result_->Column(column).At(row);
}

void TDataSet::HoldRows(size_t first, size_t count) {
    if (result_) result_->Hold(ResultSet::Reader::Window, first, count);
}

std::vector<Value> TDataSet::rowValues(size_t row) const {
    std::vector<Value> values;
    for (int column = 0; column < result_->ColumnCount(); ++column)
        values.push_back(result_->Column(column).At(row));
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
    original_ = rowValues(current_);
    buffer_ = original_;
    changed_.assign(buffer_.size(), false);
    modified_ = false;
    state_ = TDataSetState::dsEdit;
    notify([](TDataSource& source) { source.editingChanged(); });
}

void TDataSet::startInsert(size_t row) {
    if (!CanModify()) DatabaseError("Cannot modify a read-only dataset");
    FetchAll();
    row = std::min(row, RowCount());
    std::vector<Value> empty(static_cast<size_t>(result_->ColumnCount()));
    result_->InsertRow(row, empty);
    current_ = row;
    bof_ = eof_ = false;
    original_ = empty;
    buffer_ = empty;
    changed_.assign(empty.size(), false);
    modified_ = false;
    state_ = TDataSetState::dsInsert;
    notify([](TDataSource& source) { source.dataSetChanged(); });
    notify([](TDataSource& source) { source.editingChanged(); });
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
    notify([&](TDataSource& source) { source.recordChanged(field); });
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
        std::vector<Value> stored =
            InternalPost(RowChange{inserting, original_, buffer_, changed_});
        for (int column = 0; column < result_->ColumnCount(); ++column) {
            result_->Column(column).Set(current_, stored.at(static_cast<size_t>(column)));
        }
    }
    endEditing();
    notify([](TDataSource& source) { source.editingChanged(); });
    notify([](TDataSource& source) { source.recordChanged(nullptr); });
}

void TDataSet::Cancel() {
    CheckActive();
    if (state_ == TDataSetState::dsInsert) {
        result_->EraseRow(current_);
        if (current_ >= RowCount() && RowCount() > 0) current_ = RowCount() - 1;
        result_->Hold(ResultSet::Reader::Current, current_, 1);
        endEditing();
        notify([](TDataSource& source) { source.editingChanged(); });
        notify([](TDataSource& source) { source.dataSetChanged(); });
    } else if (state_ == TDataSetState::dsEdit) {
        endEditing();
        notify([](TDataSource& source) { source.editingChanged(); });
        notify([](TDataSource& source) { source.recordChanged(nullptr); });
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
    result_->EraseRow(current_);
    if (current_ >= RowCount() && RowCount() > 0) current_ = RowCount() - 1;
    result_->Hold(ResultSet::Reader::Current, current_, 1);
    bof_ = current_ == 0;
    eof_ = RowCount() == 0;
    notify([](TDataSource& source) { source.dataSetChanged(); });
}

std::vector<Value> TDataSet::InternalPost(const RowChange&) {
    DatabaseError("Cannot modify a read-only dataset");
}

void TDataSet::InternalDelete(const std::vector<Value>&) {
    DatabaseError("Cannot modify a read-only dataset");
}
