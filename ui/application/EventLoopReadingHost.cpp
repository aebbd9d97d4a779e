// The event loop's reading host: background reading in slices between the
// user's events, and the dialogs of a user who waits. A slice runs only once
// the events queued before it are handled; a dialog shown for a wait keeps
// the window painting and is gone when the wait ends, however it ends. No
// slice runs and no input acts while a provider waits inside a statement.
#include "ui/application/EventLoopReadingHost.h"

#include <QApplication>
#include <QEvent>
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
        dialog_.setWindowModality(Qt::ApplicationModal);
        dialog_.setMinimumDuration(0);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        scale_ = total > 1'000'000'000 ? total / 1'000'000'000 + 1 : 1;
        dialog_.setRange(0, static_cast<int>(total / scale_));
        dialog_.show();
        // The user's input reaches the dialog alone, since it is modal: its
        // Cancel button.
        QApplication::processEvents();
    }

    void Progress(size_t done, size_t total) override {
        // The goal grows where the end of the rows is not known yet.
        const int maximum = static_cast<int>(std::min<size_t>(total / scale_, INT_MAX));
        if (maximum > dialog_.maximum()) dialog_.setMaximum(maximum);
        dialog_.setValue(static_cast<int>(done / scale_));
        QApplication::processEvents();
    }
    bool Cancelled() const override { return dialog_.wasCanceled(); }

private:
    QProgressDialog dialog_;
    size_t scale_ = 1;
};

// A busy indication with a Cancel button. The user's input reaches the
// dialog alone, since it is modal; the host's reading slices are held back
// meanwhile, as the connection they read from may be the one that waits.
class CancellableWait : public ReadingHost::Wait {
public:
    CancellableWait(const QString& title, const QString& what, EventLoopReadingHost& host)
        : held_(host) {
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
    void Progress(size_t, size_t) override { QApplication::processEvents(); }
    bool Cancelled() const override { return dialog_.wasCanceled(); }

private:
    EventLoopReadingHost::HeldSlices held_;
    QProgressDialog dialog_;
};

// Drops the user's input, however it is delivered (from the window system or
// sent straight to a widget), for as long as it is installed.
class DroppedInput : public QObject {
public:
    DroppedInput() { QCoreApplication::instance()->installEventFilter(this); }
    ~DroppedInput() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override {
        return event->isInputEvent() || event->type() == QEvent::Shortcut ||
               event->type() == QEvent::InputMethod;
    }
};

}  // namespace

EventLoopReadingHost::HeldSlices::HeldSlices(EventLoopReadingHost& host)
    : host_(host), wereRunning_(host.timer_.isActive()) {
    host_.timer_.stop();
    ++host_.waits_;
}

EventLoopReadingHost::HeldSlices::~HeldSlices() {
    --host_.waits_;
    if (wereRunning_) host_.timer_.start();
}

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
    return std::make_unique<CancellableWait>(title_, QString::fromStdString(what), *this);
}

void EventLoopReadingHost::KeepResponsive(Clock::time_point) {
    // A wait shown, or one further out, is kept responsive already.
    if (waits_ > 0) return;
    const HeldSlices held(*this);
    const DroppedInput dropped;
    QApplication::processEvents();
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
