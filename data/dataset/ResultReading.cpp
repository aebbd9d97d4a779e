// The reading of a result after its first rows: slices for the host, waits
// for rows up to one through the host, and the re-wrapping of a failed read
// into the dataset's error after its dataset has closed.
#include "data/dataset/ResultReading.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>

#include "data/provider/EDatabaseError.h"
#include "data/provider/EOleException.h"
#include "data/provider/EWaitCancelled.h"
#include "data/result/EResultTooLarge.h"

namespace {

using Clock = ResultSet::Clock;

std::string stoppedAfter(size_t read) {
    return "reading stopped after " + std::to_string(read) + (read == 1 ? " row" : " rows") +
           ", so the result was closed";
}

// A wait for the result to hold `rows` rows, the batches taken over as they
// come; its errors are kept for after the wait, as none may leave the host.
class RowsAwaited : public ReadingHost::Awaited {
public:
    RowsAwaited(ResultSet& result, size_t rows) : result_(result), rows_(rows) {}

    bool Ready(std::chrono::milliseconds within) override {
        if (over()) return true;
        try {
            replaced_ = result_.ReadMore(rows_, Clock::now() + within) || replaced_;
        } catch (...) {
            error_ = std::current_exception();
        }
        return over();
    }
    Clock::time_point Started() const noexcept override { return started_; }
    std::string What() const override { return "Reading rows..."; }
    Clock::time_point Deadline() const override { return Clock::time_point::max(); }
    std::optional<Progress> HowFar() const override {
        // Up to an unknown end the goal is the estimate, which may grow.
        return Progress{result_.RowCount(), std::min(rows_, result_.ShownRowCount())};
    }
    void Cancel() noexcept override { cancelled_ = true; }

    bool Cancelled() const noexcept { return cancelled_; }
    bool Replaced() const noexcept { return replaced_; }
    const std::exception_ptr& Error() const noexcept { return error_; }

private:
    bool over() const noexcept {
        return error_ || cancelled_ || result_.Complete() || result_.RowCount() >= rows_;
    }

    ResultSet& result_;
    size_t rows_;
    const Clock::time_point started_ = Clock::now();
    bool cancelled_ = false;
    bool replaced_ = false;
    std::exception_ptr error_;
};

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
    const size_t before = result_->ShownRowCount();
    // The slice takes over what has come within a few milliseconds, and
    // sleeps meanwhile: the rows are read where the statement runs.
    constexpr auto kSlice = std::chrono::milliseconds(4);
    readMore(SIZE_MAX, Clock::now() + kSlice);
    countFrom(before);
    if (!result_->Complete()) return true;
    running_ = false;
    return false;
}

void ResultReading::ReadUpTo(size_t rows) {
    // While the host waits (a paint behind its wait asks for rows), the
    // connection is not to be used: the rows are left for later.
    if (!MayRead() || result_->Complete() || rows <= result_->RowCount()) return;
    const size_t before = result_->ShownRowCount();
    RowsAwaited awaited(*result_, rows);
    ReadingHost::Wait(host_, awaited);
    if (awaited.Replaced()) rowsReplaced_();
    if (awaited.Error()) {
        try {
            std::rethrow_exception(awaited.Error());
        } catch (...) {
            failed();
        }
    }
    if (awaited.Cancelled()) {
        // The user's answer: the command ends, and the result keeps the
        // rows read, its reading going on as before.
        countFrom(before);
        throw EWaitCancelled("Reading the rows", Clock::now() - awaited.Started());
    }
    if (result_->Complete()) finished();
    countFrom(before);
}

void ResultReading::readMore(size_t rows, Clock::time_point deadline) {
    bool replaced = false;
    try {
        replaced = result_->ReadMore(rows, deadline);
    } catch (...) {
        failed();
    }
    if (replaced) rowsReplaced_();
}

void ResultReading::failed() {
    // A part of the result must never pass for the whole: the dataset
    // closes, as after a failed open, and the error says how far it got.
    const size_t read = result_->RowCount();
    close_();
    RaiseStopped(read);
}

void ResultReading::RaiseStopped(size_t read) const {
    const std::string stopped = stoppedAfter(read);
    try {
        throw;
    } catch (const EResultTooLarge& error) {
        throw EDatabaseError(owner_ + ": " + error.Message() + "; " + stopped);
    } catch (const std::bad_alloc&) {
        throw EDatabaseError(owner_ + ": The result does not fit in the memory left; " + stopped);
    } catch (EOleException& error) {
        // A lost connection stays one.
        error.Append("; " + stopped);
        throw;
    } catch (EWaitCancelled& error) {
        error.Append("; " + stopped);
        throw;
    }
}

void ResultReading::countFrom(size_t before) {
    if (result_ != nullptr && result_->ShownRowCount() != before) shownCountChanged_();
}
