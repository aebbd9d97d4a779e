// GuardedApplication: the QApplication behind TApplication.
//
// Its notify() delivers every event inside the application object's error
// handling, so an exception that leaves any event handler is shown by the
// default error display and never unwinds into Qt's event loop. This is the
// safety net: controls catch their own handlers' errors first (through
// Guarded, see ErrorHandling), before Qt's frames are left.
#pragma once

#include <QApplication>

class TApplication;

class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    // `argc` must outlive the object, as QApplication requires.
    GuardedApplication(int& argc, char** argv, TApplication& owner);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    TApplication& owner_;
};
