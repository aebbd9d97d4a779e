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

private:
    void runSlice();

    QString title_;
    QTimer timer_;
    std::vector<Task*> tasks_;
    size_t next_ = 0;
};
