// ResultReading: how a dataset reads the rows of its result after the first
// ones, and what a failed read does.
//
// The rows are read ahead where the statement runs (ResultReader); with a
// reading host, the batches that came are taken over in slices of a few
// milliseconds between the user's events (the host runs this as its task);
// without one, Begin() reads it whole at once. Whatever needs rows not yet
// read waits for them first (ReadUpTo) through the host, which shows the
// progress once the wait lasts; its Cancel ends the wait with
// EWaitCancelled ("Reading the rows was cancelled after <n> seconds") and
// leaves the rows read and the reading as they were. While the host waits
// (ReadingHost::InsideWait) nothing reads: a paint behind a wait leaves the
// rows for later.
//
// A read that fails part-way (the provider's error, or no memory left for
// more rows, see MemoryBudget) has the owner close its dataset first, and
// then raises the error with how many rows had been read ("reading stopped
// after <n> rows, so the result was closed"): a part of a result never
// passes for the whole.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "data/provider/ReadingHost.h"
#include "data/result/ResultSet.h"

class ResultReading : private ReadingHost::Task {
public:
    // `owner` is the dataset's name, which its errors begin with; `close`
    // closes the dataset after a failed read, `shownCountChanged` tells its
    // controls that the row count to show (ShownRowCount) changed, and
    // `rowsReplaced` that rows shown from the result's stretch turned out
    // otherwise when read in order (ResultSet::ReadMore), to be shown again.
    // The owner outlives this.
    ResultReading(const std::string& owner, std::function<void()> close,
                  std::function<void()> shownCountChanged, std::function<void()> rowsReplaced);
    ~ResultReading() override;
    ResultReading(const ResultReading&) = delete;
    ResultReading& operator=(const ResultReading&) = delete;

    // The host that runs the reading between events, or null; set while
    // nothing is being read.
    void SetHost(ReadingHost* host) noexcept { host_ = host; }
    ReadingHost* Host() const noexcept { return host_; }

    // Takes on `result`, just opened with its first rows, and reads the rest:
    // with a host in the background, without one whole before it returns.
    void Begin(ResultSet& result);
    // Stops reading and lets go of the result; the result reads no more.
    void Stop() noexcept;
    // Reads until the result holds `rows` rows (all of them at most).
    void ReadUpTo(size_t rows);
    // Whether the result's provider may be used now: not while the host
    // waits (see above).
    bool MayRead() const noexcept {
        return result_ != nullptr && !(host_ != nullptr && host_->InsideWait());
    }

    // Inside a handler of an error that stopped a read after `read` rows:
    // raises it with the rows read, in the dataset's terms; a provider's error
    // or a Cancel keeps its type.
    [[noreturn]] void RaiseStopped(size_t read) const;

private:
    bool RunSlice() override;
    // Reads on (see ResultSet::ReadMore); a failure closes the dataset and
    // raises the error with the rows read.
    void readMore(size_t rows, ResultSet::Clock::time_point deadline);
    // Inside a handler of a failed read: closes the dataset and raises the
    // error with the rows read.
    [[noreturn]] void failed();
    // Tells the controls when the count they show is no longer `before`.
    void countFrom(size_t before);
    // The reading is done: the host stops running it.
    void finished() noexcept;

    const std::string& owner_;
    std::function<void()> close_;
    std::function<void()> shownCountChanged_;
    std::function<void()> rowsReplaced_;
    ReadingHost* host_ = nullptr;
    ResultSet* result_ = nullptr;  // the dataset's result, null once stopped
    bool running_ = false;         // the host runs the reading's slices
};
