// EventLoopReadingHost: runs the datasets' background reading in Qt's event
// loop, and is the one place where the program's thread waits for the
// database.
//
// Slices run from a zero-interval timer, which Qt fires only once the events
// already queued (the user's input, paints) are handled, so reading never
// holds up the window. The tasks take turns, one slice per timer event. A
// slice that throws is dropped from the turns; its error goes on to the
// application's error handling, as every event's does.
//
// A wait (Await) that is not over within a few milliseconds keeps the window
// painting and answering assistive technology, every few milliseconds, while
// the user's input is dropped and no slice runs, so that nothing else starts
// meanwhile; once it has lasted WaitThreshold() a modal dialog says what is
// awaited, with its progress where it has one, and its Cancel (Esc) asks the
// wait to end.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <vector>

#include "data/provider/ReadingHost.h"

class EventLoopReadingHost : public QObject, public ReadingHost {
    Q_OBJECT

public:
    // `title` captions the wait's dialog.
    explicit EventLoopReadingHost(QString title);
    ~EventLoopReadingHost() override;

    void Start(Task* task) override;
    void Stop(Task* task) noexcept override;
    void Await(Awaited& awaited) override;
    bool InsideWait() const noexcept override { return waits_ > 0; }

private:
    void runSlice();

    QString title_;
    QTimer timer_;
    std::vector<Task*> tasks_;
    size_t next_ = 0;
    int waits_ = 0;
};
