// The event loop's reading host: background reading in slices between the
// user's events, and the dialogs of a user who waits. A slice runs only once
// the events queued before it are handled; a dialog shown for a wait keeps
// the window painting and is gone when the wait ends, however it ends.
#include "ui/application/EventLoopReadingHost.h"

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
        // Announced to assistive technology with what it waits for.
        dialog_.setAccessibleDescription(dialog_.labelText());
        dialog_.setCancelButton(nullptr);
        dialog_.setWindowModality(Qt::ApplicationModal);
        dialog_.setMinimumDuration(0);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        scale_ = total > 1'000'000'000 ? total / 1'000'000'000 + 1 : 1;
        dialog_.setRange(0, static_cast<int>(total / scale_));
        dialog_.show();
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

// A busy indication with a Cancel button. The user's input reaches the
// dialog alone, since it is modal; the host's reading slices are held back
// meanwhile, as the connection they read from may be the one that waits.
class CancellableWait : public ReadingHost::Wait {
public:
    CancellableWait(const QString& title, const QString& what, QTimer& slices)
        : slices_(slices), slicesWereRunning_(slices.isActive()) {
        slices_.stop();
        dialog_.setObjectName(QStringLiteral("ServerWait"));
        dialog_.setWindowTitle(title);
        dialog_.setLabelText(what);
        dialog_.setAccessibleDescription(what);
        dialog_.setWindowModality(Qt::ApplicationModal);
        dialog_.setMinimumDuration(0);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setRange(0, 0);
        dialog_.show();
        QApplication::processEvents();
    }
    ~CancellableWait() override {
        if (slicesWereRunning_) slices_.start();
    }

    void Progress(size_t, size_t) override { QApplication::processEvents(); }
    bool Cancelled() const override { return dialog_.wasCanceled(); }

private:
    QTimer& slices_;
    bool slicesWereRunning_;
    QProgressDialog dialog_;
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

std::unique_ptr<ReadingHost::Wait> EventLoopReadingHost::BeginCancellableWait(
    const std::string& what) {
    return std::make_unique<CancellableWait>(title_, QString::fromStdString(what), timer_);
}

void EventLoopReadingHost::runSlice() {
    if (tasks_.empty()) {
        timer_.stop();
        return;
    }
    if (next_ >= tasks_.size()) next_ = 0;
    Task* task = tasks_[next_];
    if (!RunTask(task)) return;
    // The slice may have stopped other tasks.
    auto found = std::find(tasks_.begin(), tasks_.end(), task);
    if (found != tasks_.end()) next_ = static_cast<size_t>(found - tasks_.begin()) + 1;
}
