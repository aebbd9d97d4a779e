// The event loop's reading host: background reading in slices between the
// user's events, and the waits for the database. A slice runs only once the
// events queued before it are handled; a wait keeps the window painting, is
// shown once it lasts and is gone when it ends, however it ends. No slice
// runs and no input acts while the host waits.
#include "ui/application/EventLoopReadingHost.h"

#include <QApplication>
#include <QEvent>
#include <QProgressDialog>
#include <algorithm>
#include <climits>
#include <optional>

namespace {

using Clock = ReadingHost::Clock;

// How long a wait goes without the window being told at all: most calls are
// over well within it.
constexpr std::chrono::milliseconds kQuiet{5};
// How often a wait lets the window paint and answer, well within what a user
// or assistive technology notices.
constexpr std::chrono::milliseconds kTurn{10};

// The dialog of a wait that lasts: what is awaited, a busy bar or the
// progress, and Cancel. It is modal, so the
// user's input reaches it alone.
class WaitDialog {
public:
    WaitDialog(const QString& title, ReadingHost::Awaited& awaited) : awaited_(awaited) {
        if (!awaited.HowFar()) dialog_.setObjectName(QStringLiteral("ServerWait"));
        dialog_.setWindowTitle(title);
        dialog_.setWindowModality(Qt::ApplicationModal);
        dialog_.setMinimumDuration(0);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setRange(0, 0);
        Update();
        dialog_.show();
    }

    // Says what the wait now waits for and how far it got, and passes the
    // user's Cancel on.
    void Update() {
        const QString what = QString::fromStdString(awaited_.What());
        if (what != dialog_.labelText()) {
            dialog_.setLabelText(what);
            // Announced to assistive technology with what it waits for.
            dialog_.setAccessibleDescription(what);
        }
        if (const auto far = awaited_.HowFar()) {
            const size_t scale = far->total > 1'000'000'000 ? far->total / 1'000'000'000 + 1 : 1;
            // The goal grows where the end of the rows is not known yet.
            const int maximum = static_cast<int>(std::min<size_t>(far->total / scale, INT_MAX));
            if (maximum > dialog_.maximum()) dialog_.setMaximum(maximum);
            dialog_.setValue(static_cast<int>(std::min<size_t>(far->done / scale, INT_MAX)));
        }
        if (dialog_.wasCanceled()) {
            awaited_.Cancel();
            // The Cancel stays at hand for as long as the wait goes on.
            dialog_.reset();
            dialog_.show();
        }
    }

private:
    ReadingHost::Awaited& awaited_;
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

EventLoopReadingHost::EventLoopReadingHost(QString title) : title_(std::move(title)) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &EventLoopReadingHost::runSlice);
}

EventLoopReadingHost::~EventLoopReadingHost() = default;

void EventLoopReadingHost::Start(Task* task) {
    if (std::find(tasks_.begin(), tasks_.end(), task) == tasks_.end()) tasks_.push_back(task);
    if (waits_ == 0) timer_.start();
}

void EventLoopReadingHost::Stop(Task* task) noexcept {
    auto found = std::find(tasks_.begin(), tasks_.end(), task);
    if (found == tasks_.end()) return;
    tasks_.erase(found);
    if (tasks_.empty()) timer_.stop();
}

void EventLoopReadingHost::Await(Awaited& awaited) {
    if (awaited.Ready(kQuiet)) return;
    // The slices are held back: the connection they read from may be the
    // one waited for, and nothing else is to start meanwhile.
    struct Held {
        EventLoopReadingHost& host;
        explicit Held(EventLoopReadingHost& h) : host(h) {
            host.timer_.stop();
            ++host.waits_;
        }
        ~Held() {
            if (--host.waits_ == 0 && !host.tasks_.empty()) host.timer_.start();
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
    } held(*this);
    std::optional<DroppedInput> dropped(std::in_place);
    std::optional<WaitDialog> shown;
    while (!awaited.Ready(kTurn)) {
        if (!shown && Clock::now() - awaited.Started() >= WaitThreshold()) {
            // From here the dialog is modal: the user's input reaches it
            // alone, for its Cancel.
            dropped.reset();
            shown.emplace(title_, awaited);
        }
        if (shown) shown->Update();
        QApplication::processEvents();
    }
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
