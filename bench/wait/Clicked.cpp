// A click as the user makes it (QTest's mouse click on the button), its
// command's events handled after its return is timed.
#include "Clicked.h"

#include <QApplication>
#include <QTest>

#include "MonotonicClock.h"
#include "ui/forms/TButton.h"

Clicked Click(TButton* button) {
    Clicked clicked{NowNs(), -1};
    QTest::mouseClick(button, Qt::LeftButton);
    clicked.returnedNs = NowNs();
    QApplication::processEvents();
    return clicked;
}
