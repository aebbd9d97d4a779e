/*
 * Runs reading tasks in slices on the Qt event loop, and shows a modal progress dialog while a
 * caller waits. Start registers a task once and starts a zero-interval timer. Each timeout runs
 * one task through RunTask in round-robin order. Stop removes a task and stops the timer when none
 * remain. BeginWait returns a ProgressWait whose Progress calls advance the dialog and pump events
 * without user input.
 */
#include "EventLoopReadingHost.h"

#include <QApplication>
#include <QProgressDialog>
#include <algorithm>
#include <climits>

namespace {

class ProgressWait : public ReadingHost::Wait {
public:
    ProgressWait(const QString& title, size_t total) {
        dialog_.setWindowTitle(title);
        dialog_.setLabelText(QObject::tr("Reading rows..."));
        dialog_.setCancelButton(nullptr);
        dialog_.setWindowModality(Qt::ApplicationModal);
        dialog_.setMinimumDuration(0);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        // The dialog's range is an int, so totals above a billion are divided down: 5,000,000,000
        // gives scale 6 and a maximum of 833,333,333.
        scale_ = total > 1'000'000'000 ? total / 1'000'000'000 + 1 : 1;
        dialog_.setRange(0, static_cast<int>(total / scale_));
        dialog_.show();
        // Paints the dialog at once, while user input stays queued.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    void Progress(size_t done, size_t total) override {
        // The goal grows where the end of the rows is not known yet.
        const int maximum = static_cast<int>(std::min<size_t>(total / scale_, INT_MAX));
        if (maximum > dialog_.maximum()) dialog_.setMaximum(maximum);
        dialog_.setValue(static_cast<int>(done / scale_));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    QProgressDialog dialog_;
    size_t scale_ = 1;
};

}  // namespace

EventLoopReadingHost::EventLoopReadingHost(QString title) : title_(std::move(title)) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &EventLoopReadingHost::runSlice);
}

EventLoopReadingHost::~EventLoopReadingHost() = default;

void EventLoopReadingHost::Start(Task* task) {
    if (std::find(tasks_.begin(), tasks_.end(), task) == tasks_.end()) tasks_.push_back(task);
    timer_.start();
}

void EventLoopReadingHost::Stop(Task* task) noexcept {
    auto found = std::find(tasks_.begin(), tasks_.end(), task);
    if (found == tasks_.end()) return;
    tasks_.erase(found);
    if (tasks_.empty()) timer_.stop();
}

std::unique_ptr<ReadingHost::Wait> EventLoopReadingHost::BeginWait(size_t total) {
    return std::make_unique<ProgressWait>(title_, total);
}

void EventLoopReadingHost::runSlice() {
    if (tasks_.empty()) {
        timer_.stop();
        return;
    }
    if (next_ >= tasks_.size()) next_ = 0;
    Task* task = tasks_[next_];
    // On a false result next_ is left as it was, so the same slot runs next time.
    if (!RunTask(task)) return;
    // The slice may have stopped other tasks.
    auto found = std::find(tasks_.begin(), tasks_.end(), task);
    // The task is found afresh because its index may have shifted; the next slice starts after it.
    if (found != tasks_.end()) next_ = static_cast<size_t>(found - tasks_.begin()) + 1;
}
