// The reading of a result after its first rows: slices for the host, reads
// up to a row with the host's progress display, and the re-wrapping of a
// failed read into the dataset's error after its dataset has closed.
#include "data/dataset/ResultReading.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>

#include "data/provider/EDatabaseError.h"
#include "data/provider/EOleException.h"
#include "data/provider/EWaitCancelled.h"
#include "data/result/EResultTooLarge.h"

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

std::string stoppedAfter(size_t read) {
    return "reading stopped after " + std::to_string(read) + (read == 1 ? " row" : " rows") +
           ", so the result was closed";
}

}  // namespace

ResultReading::ResultReading(const std::string& owner, std::function<void()> close,
                             std::function<void()> shownCountChanged,
                             std::function<void()> rowsReplaced)
    : owner_(owner),
      close_(std::move(close)),
      shownCountChanged_(std::move(shownCountChanged)),
      rowsReplaced_(std::move(rowsReplaced)) {}

ResultReading::~ResultReading() {
    Stop();
}

void ResultReading::Begin(ResultSet& result) {
    result_ = &result;
    if (result.Complete()) return;
    if (host_ != nullptr) {
        host_->Start(this);
        running_ = true;
    } else {
        // Nobody would read the rest between events: read it now.
        ReadUpTo(SIZE_MAX);
    }
}

void ResultReading::Stop() noexcept {
    finished();
    if (result_ != nullptr) result_->StopReading();
    result_ = nullptr;
}

void ResultReading::finished() noexcept {
    if (running_) host_->Stop(this);
    running_ = false;
}

bool ResultReading::RunSlice() {
    if (result_ == nullptr || result_->Complete()) {
        running_ = false;
        return false;
    }
    // A slice that comes while a read waits on its progress display leaves
    // the rows to it.
    if (reading_) return true;
    const size_t before = result_->ShownRowCount();
    constexpr auto kSlice = std::chrono::milliseconds(4);
    {
        // A slice can wait on the server, which shows a progress display in
        // turn: reads asked for meanwhile (to paint) leave the rows to it.
        const Raised reading(reading_);
        readMore(SIZE_MAX, ResultSet::Clock::now() + kSlice);
    }
    countFrom(before);
    if (!result_->Complete()) return true;
    running_ = false;
    return false;
}

void ResultReading::ReadUpTo(size_t rows) {
    // While a provider waits inside a statement (a paint behind its wait
    // asks for rows), the connection is not to be used: the rows are left
    // for later.
    if (!MayRead() || result_->Complete() || rows <= result_->RowCount()) return;
    const Raised reading(reading_);
    const size_t before = result_->ShownRowCount();
    using Clock = ResultSet::Clock;
    const auto start = Clock::now();
    std::unique_ptr<ReadingHost::Wait> wait;
    while (!result_->Complete() && result_->RowCount() < rows) {
        // Up to an unknown end the goal is the estimate, which may grow.
        const size_t goal = std::min(rows, result_->ShownRowCount());
        if (wait) {
            wait->Progress(result_->RowCount(), goal);
        } else if (host_ != nullptr && Clock::now() - start >= host_->WaitThreshold()) {
            wait = host_->BeginWait(goal);
            if (wait) wait->Progress(result_->RowCount(), goal);
        }
        if (wait && wait->Cancelled()) {
            // The user's answer: the command ends, and the result keeps the
            // rows read, its reading going on as before.
            wait.reset();
            countFrom(before);
            throw EWaitCancelled("Reading the rows", Clock::now() - start, 0);
        }
        readMore(rows, Clock::now() + std::chrono::milliseconds(50));
    }
    wait.reset();
    if (result_->Complete()) finished();
    countFrom(before);
}

void ResultReading::readMore(size_t rows, ResultSet::Clock::time_point deadline) {
    bool replaced = false;
    try {
        replaced = result_->ReadMore(rows, deadline);
    } catch (...) {
        // A part of the result must never pass for the whole: the dataset
        // closes, as after a failed open, and the error says how far it got.
        const size_t read = result_->RowCount();
        close_();
        RaiseStopped(read);
    }
    if (replaced) rowsReplaced_();
}

void ResultReading::RaiseStopped(size_t read) const {
    const std::string stopped = stoppedAfter(read);
    try {
        throw;
    } catch (const EResultTooLarge& error) {
        throw EDatabaseError(owner_ + ": " + error.Message() + "; " + stopped);
    } catch (const std::bad_alloc&) {
        throw EDatabaseError(owner_ + ": The result does not fit in the memory left; " + stopped);
    } catch (const EOleException& error) {
        throw EOleException(error.Message() + "; " + stopped, error.ErrorCode(), error.Statement(),
                            error.SqlState());
    }
}

void ResultReading::countFrom(size_t before) {
    if (result_ != nullptr && result_->ShownRowCount() != before) shownCountChanged_();
}
