// EventLoopReadingHost: runs the datasets' background reading in Qt's event
// loop, and shows a progress dialog to a user who waits for rows.
//
// Slices run from a zero-interval timer, which Qt fires only once the events
// already queued (the user's input, paints) are handled, so reading never
// holds up the window. The tasks take turns, one slice per timer event. A
// slice that throws is dropped from the turns; its error goes on to the
// application's error handling, as every event's does.
//
// While a user waits, the progress dialog is modal and events other than the
// user's input are handled between updates, so the window paints on; the
// input waits until the rows are there.
//
// While a provider waits inside a statement (for a lock, a server), the
// connection may be used by nothing else: the slices are held back, and
// before the wait is shown (KeepResponsive) the window paints and answers
// assistive technology while the user's input is dropped, so that no click
// or key starts anything; once shown, its dialog is modal.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <vector>

#include "data/provider/ReadingHost.h"

class EventLoopReadingHost : public QObject, public ReadingHost {
    Q_OBJECT

public:
    // `title` captions the progress dialog.
    explicit EventLoopReadingHost(QString title);
    ~EventLoopReadingHost() override;

    void Start(Task* task) override;
    void Stop(Task* task) noexcept override;
    std::unique_ptr<Wait> BeginWait(size_t total) override;
    std::unique_ptr<Wait> BeginCancellableWait(const std::string& what) override;
    void KeepResponsive(Clock::time_point deadline) override;
    bool InsideWait() const noexcept override { return waits_ > 0; }

    // For as long as it lives, a provider's wait is under way: the host's
    // slices are held back and InsideWait() is true.
    class HeldSlices {
    public:
        explicit HeldSlices(EventLoopReadingHost& host);
        ~HeldSlices();
        HeldSlices(const HeldSlices&) = delete;
        HeldSlices& operator=(const HeldSlices&) = delete;

    private:
        EventLoopReadingHost& host_;
        bool wereRunning_;
    };

private:
    void runSlice();

    QString title_;
    QTimer timer_;
    std::vector<Task*> tasks_;
    size_t next_ = 0;
    int waits_ = 0;
};
