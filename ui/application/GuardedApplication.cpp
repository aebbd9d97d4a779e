// Event delivery inside the application's error handling: every event Qt
// delivers, to any receiver, goes through ErrorHandling::Handle, so no
// exception unwinds into Qt's frames; the event's own answer is kept.
#include "ui/application/GuardedApplication.h"

#include "ui/application/TApplication.h"

GuardedApplication::GuardedApplication(int& argc, char** argv, TApplication& owner)
    : QApplication(argc, argv), owner_(owner) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    // The handler captures two pointers only, so std::function holds it
    // without an allocation for each event.
    struct Delivery {
        QObject* receiver;
        QEvent* event;
        bool handled;
    } delivery{receiver, event, false};
    owner_.Handle([this, &delivery] {
        delivery.handled = QApplication::notify(delivery.receiver, delivery.event);
    });
    return delivery.handled;
}
